// Discovery at scale: N fake agents in one helper process (ondrix-bench-agents) answer
// one broadcast to 127.255.255.255 at once. For BroadCastLoad (pausing between polls),
// BroadCastLoadBind (no pause, sending from 127.0.0.1) and net-snmp's broadcast session:
// the answers stored, the wall time of the call and the CPU time it used.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "netsnmp_peer.h"
#include "ondrix.h"

namespace ondrix::bench {
namespace {

const char* const kBroadcastAddress = "127.255.255.255";
const char* const kLocalAddress = "127.0.0.1";
// Ondrix asks for this receive buffer on its broadcast sockets; net-snmp gets the same.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

std::string HelperPath() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string self = length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
  return self.substr(0, self.rfind('/') + 1) + "ondrix-bench-agents";
}

// The helper process, started with N agents and stopped by its pid.
class FakeAgents {
 public:
  FakeAgents(long count, std::string* error) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
      *error = "pipe failed";
      return;
    }
    const std::string helper = HelperPath();
    const std::string countText = std::to_string(count);
    const std::string cpuText = std::to_string(EnvInteger("ONDRIX_BENCH_AGENT_CPU", -1));
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      execl(helper.c_str(), "ondrix-bench-agents", "--count", countText.c_str(), "--cpu",
            cpuText.c_str(), "--lifetime", "120", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    if (pid_ < 0) {
      close(pipeEnds[0]);
      *error = "fork failed";
      return;
    }
    // Binding thousands of sockets takes a moment; 30 s is far more than it needs.
    char text[16] = {};
    pollfd entry{pipeEnds[0], POLLIN, 0};
    const bool ready = poll(&entry, 1, 30000) == 1 && read(pipeEnds[0], text, 5) == 5 &&
                       std::strncmp(text, "ready", 5) == 0;
    close(pipeEnds[0]);
    if (!ready) *error = "the fake agents did not start (" + helper + "; its message is above)";
  }
  ~FakeAgents() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  FakeAgents(const FakeAgents&) = delete;
  FakeAgents& operator=(const FakeAgents&) = delete;

 private:
  pid_t pid_ = -1;
};

struct Figures {
  double answers = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

void Report(benchmark::State& state, long count, const Figures& figures) {
  state.counters["agents"] = static_cast<double>(count);
  state.counters["answers"] = figures.answers;
  state.counters["wall_s"] = figures.wallSeconds;
  state.counters["cpu_s"] = figures.cpuSeconds;
  state.counters["cpu_pct"] =
      figures.wallSeconds > 0 ? 100.0 * figures.cpuSeconds / figures.wallSeconds : 0;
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

void OndrixDiscovery(benchmark::State& state, long count, int wait, bool bind) {
  if (!InPrivateNetworkNamespace()) {
    state.SkipWithError("runs only inside a private network namespace (scripts/bench)");
    return;
  }
  std::string error;
  FakeAgents agents(count, &error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  WinsockStart();
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, nullptr);
  const std::vector<OidMess> records = Get10Records();
  SetOidMess(records.data(), static_cast<int32_t>(records.size()), session);
  Figures figures;
  for (auto _ : state) {
    const double wall = WallSeconds();
    const double cpu = ProcessCpuSeconds();
    const int32_t ran = bind ? BroadCastLoadBind(kBroadcastAddress, kLocalAddress, wait, session)
                             : BroadCastLoad(kBroadcastAddress, wait, session);
    figures.cpuSeconds = ProcessCpuSeconds() - cpu;
    figures.wallSeconds = WallSeconds() - wall;
    state.SetIterationTime(figures.wallSeconds);
    figures.answers = GetBroadCastSize(session);
    if (ran != 1) state.SkipWithError("the broadcast did not run");
  }
  if (!state.error_occurred() && figures.answers > 0 && !FirstAnswerHolds(session)) {
    state.SkipWithError("the first stored answer does not hold the agents' values");
  }
  Report(state, count, figures);
  Quit(session);
  WinsockClose();
}

void NetSnmpDiscovery(benchmark::State& state, long count, int wait) {
  if (!InPrivateNetworkNamespace()) {
    state.SkipWithError("runs only inside a private network namespace (scripts/bench)");
    return;
  }
  std::string error;
  FakeAgents agents(count, &error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<netsnmp::Name> names;
  for (const OidMess& record : Get10Records()) names.push_back(netsnmp::ParseName(record.oid));
  Figures figures;
  for (auto _ : state) {
    const netsnmp::BroadcastResult result =
        netsnmp::Broadcast(kBroadcastAddress, names, wait, kReceiveBufferBytes);
    figures.answers = static_cast<double>(result.answers);
    figures.wallSeconds = result.wallSeconds;
    figures.cpuSeconds = result.cpuSeconds;
    state.SetIterationTime(result.wallSeconds);
    if (!result.sent) state.SkipWithError("net-snmp did not send the broadcast");
  }
  Report(state, count, figures);
}

}  // namespace

void RegisterDiscoveryBenchmarks(const std::vector<long>& counts, int wait) {
  for (const long count : counts) {
    const std::string prefix = "discovery_" + std::to_string(count) + "/";
    for (auto* registered :
         {benchmark::RegisterBenchmark((prefix + "ondrix_broadcastload").c_str(), OndrixDiscovery,
                                       count, wait, false),
          benchmark::RegisterBenchmark((prefix + "ondrix_broadcastloadbind").c_str(),
                                       OndrixDiscovery, count, wait, true),
          benchmark::RegisterBenchmark((prefix + "netsnmp").c_str(), NetSnmpDiscovery, count,
                                       wait)}) {
      registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace ondrix::bench
