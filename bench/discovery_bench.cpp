// SPDX-License-Identifier: MIT
// Discovery at scale: N fake agents in one helper process (ondrix-bench-agents) answer
// one broadcast to 127.255.255.255 at once. For BroadCastLoad (pausing between polls),
// BroadCastLoadBind (no pause, sending from 127.0.0.1) and net-snmp's broadcast session:
// the answers stored, the wall time of the call and the CPU time it used. Each case
// starts its agents afresh.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "harness.h"
#include "netsnmp_peer.h"
#include "ondrix.h"

namespace ondrix::bench {
namespace {

const char* const kBroadcastAddress = "127.255.255.255";
const char* const kLocalAddress = "127.0.0.1";
// Ondrix asks for this receive buffer on its broadcast sockets; net-snmp gets the same.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

struct Collected {
  double answers = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

// The share of one core is the call's CPU time over the wait it was given, not over its
// wall time, which runs past the wait.
void Report(long count, int wait, const Collected& collected, Figures* figures) {
  figures->push_back({"agents", static_cast<double>(count)});
  figures->push_back({"answers", collected.answers});
  figures->push_back({"wall_s", collected.wallSeconds});
  figures->push_back({"cpu_s", collected.cpuSeconds});
  figures->push_back({"cpu_pct", wait > 0 ? 100.0 * collected.cpuSeconds / wait : 0});
}

// One stored answer as the agents write it: ten values from 127.0.x.y.
bool FirstAnswerHolds(OndrixHandle session) {
  std::vector<BroadcastOidMess> records(11);
  if (GetBroadCastValue(0, records.data(), static_cast<int32_t>(records.size()), session) != 0) {
    return false;
  }
  return std::strncmp(records[0].agentAddress, "127.0.", 6) == 0 &&
         records[0].type == ONDRIX_COUNTER && records[0].length == 1000000001 &&
         records[9].length == 1000000010;
}

bool OndrixDiscovery(long count, int wait, bool bind, Figures* figures, std::string* error) {
  HelperProcess agents("ondrix-bench-agents",
                       {"--count", std::to_string(count), "--lifetime", "120"}, error);
  if (!error->empty()) return false;
  WinsockStart();
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, nullptr);
  const std::vector<OidMess> records = Get10Records();
  SetOidMess(records.data(), static_cast<int32_t>(records.size()), session);
  Collected collected;
  const double wall = WallSeconds();
  const double cpu = ProcessCpuSeconds();
  const int32_t ran = bind ? BroadCastLoadBind(kBroadcastAddress, kLocalAddress, wait, session)
                           : BroadCastLoad(kBroadcastAddress, wait, session);
  collected.cpuSeconds = ProcessCpuSeconds() - cpu;
  collected.wallSeconds = WallSeconds() - wall;
  collected.answers = GetBroadCastSize(session);
  bool held = true;
  if (ran != 1) {
    *error = "the broadcast did not run";
    held = false;
  } else if (collected.answers > 0 && !FirstAnswerHolds(session)) {
    *error = "the first stored answer does not hold the agents' values";
    held = false;
  }
  Quit(session);
  WinsockClose();
  Report(count, wait, collected, figures);
  return held;
}

bool NetSnmpDiscovery(long count, int wait, Figures* figures, std::string* error) {
  HelperProcess agents("ondrix-bench-agents",
                       {"--count", std::to_string(count), "--lifetime", "120"}, error);
  if (!error->empty()) return false;
  const netsnmp::BroadcastResult result = netsnmp::Broadcast(
      kBroadcastAddress, netsnmp::NamesOf(Get10Records()), wait, kReceiveBufferBytes);
  Report(count, wait, {static_cast<double>(result.answers), result.wallSeconds, result.cpuSeconds},
         figures);
  if (!result.sent) *error = "net-snmp did not send the broadcast";
  return result.sent;
}

std::vector<long> ParseCounts(const std::string& text) {
  std::vector<long> counts;
  const char* cursor = text.c_str();
  while (*cursor != '\0') {
    char* end = nullptr;
    const long value = std::strtol(cursor, &end, 10);
    if (end == cursor) break;
    if (value > 0) counts.push_back(value);
    cursor = (*end == ',') ? end + 1 : end;
  }
  return counts;
}

}  // namespace

int RunDiscovery(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 3);
  const std::vector<long> counts = ParseCounts(options.Text("agents", "100,1000,5000"));
  const int wait = static_cast<int>(options.Integer("wait", 2));
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  if (!InPrivateNetworkNamespace()) {
    log.Error("discovery", "-", "runs only inside a private network namespace (scripts/bench)");
    return 1;
  }
  std::vector<Case> cases;
  for (const long count : counts) {
    const std::string row = "discovery_" + std::to_string(count);
    cases.push_back({row, "ondrix_broadcastload", [=](int, Figures* f, std::string* e) {
                       return OndrixDiscovery(count, wait, false, f, e);
                     }});
    cases.push_back({row, "ondrix_broadcastloadbind", [=](int, Figures* f, std::string* e) {
                       return OndrixDiscovery(count, wait, true, f, e);
                     }});
    cases.push_back({row, "netsnmp", [=](int, Figures* f, std::string* e) {
                       return NetSnmpDiscovery(count, wait, f, e);
                     }});
  }
  RunRounds(cases, step, log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

}  // namespace ondrix::bench
