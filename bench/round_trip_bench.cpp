// One GET of sysDescr.0 to net-snmp's snmpd on 127.0.0.1:161, inside the private
// network namespace that scripts/bench makes: Ondrix's Load, which opens and closes
// its socket every time, against net-snmp's synchronous GET on one open session and
// on a session opened and closed per request. Each round is timed on its own, so the
// median and the 99th percentile come out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "netsnmp_peer.h"
#include "ondrix.h"

namespace ondrix::bench {
namespace {

const char* const kAgent = "127.0.0.1";
const char* const kSysDescr = "1.3.6.1.2.1.1.1.0";

// Times each round of body; a failed round ends the benchmark with an error.
template <typename Round>
void TimeRounds(benchmark::State& state, Round&& round) {
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool answered = round();
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    if (!answered) {
      state.SkipWithError("the agent on 127.0.0.1:161 did not answer");
      break;
    }
    micros.push_back(seconds * 1e6);
  }
  if (micros.empty()) return;
  state.counters["median_us"] = Quantile(micros, 0.5);
  state.counters["p99_us"] = Quantile(micros, 0.99);
}

bool Guarded(benchmark::State& state) {
  if (InPrivateNetworkNamespace()) return true;
  state.SkipWithError("runs only inside a private network namespace (scripts/bench)");
  return false;
}

void OndrixLoad(benchmark::State& state) {
  if (!Guarded(state)) return;
  WinsockStart();
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
  SetAddress(kAgent, session);
  const OidMess record = NullRecord(kSysDescr);
  SetOidMess(&record, 1, session);
  TimeRounds(state, [&] {
    if (Load(session) != 0) return false;
    OidMess answer{};
    GetValueEx(0, &answer, session);
    return answer.type == ONDRIX_OCTET_STRING;
  });
  Quit(session);
  WinsockClose();
}

void NetSnmpOpenSession(benchmark::State& state) {
  if (!Guarded(state)) return;
  const netsnmp::Name name = netsnmp::ParseName(kSysDescr);
  netsnmp::SyncSession session(std::string("udp:") + kAgent + ":161", "public");
  if (!session.IsOpen()) {
    state.SkipWithError("snmp_open failed");
    return;
  }
  TimeRounds(state, [&] { return session.Get(name); });
}

void NetSnmpOpenClose(benchmark::State& state) {
  if (!Guarded(state)) return;
  const netsnmp::Name name = netsnmp::ParseName(kSysDescr);
  const std::string peer = std::string("udp:") + kAgent + ":161";
  TimeRounds(state, [&] { return netsnmp::GetOpenClose(peer, "public", name); });
}

}  // namespace

void RegisterRoundTripBenchmarks(int rounds) {
  struct Entry {
    const char* name;
    void (*function)(benchmark::State&);
  };
  for (const Entry& entry : {Entry{"round_trip/ondrix_load", OndrixLoad},
                             Entry{"round_trip/netsnmp_open_session", NetSnmpOpenSession},
                             Entry{"round_trip/netsnmp_open_close", NetSnmpOpenClose}}) {
    benchmark::RegisterBenchmark(entry.name, entry.function)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace ondrix::bench
