// SPDX-License-Identifier: MIT
// ondrix-bench: the timing side of every side-by-side benchmark, one step per run:
//   ondrix-bench codec      [--rounds=7] [--min-time=0.2]
//   ondrix-bench exchanges  [--rounds=7] [--requests=2000] [--snmpd=127.0.0.1]
//                           [--responder=127.1.0.1]
//   ondrix-bench polling    [--rounds=5] [--threads=8] [--agents=1000] [--sweeps=5]
//                           [--first-agent=127.1.0.1]
//   ondrix-bench discovery  [--rounds=3] [--agents=100,1000,5000] [--wait=2]
//   ondrix-bench snmpv3     --user=NAME --auth=PASSPHRASE --priv=PASSPHRASE [--rounds=7]
//                           [--requests=2000] [--snmpd=127.0.0.1]
// and, for every step, [--seed=N] [--out=FILE] (JSON lines; standard output by default)
// and [--only=ROW or ROW/SIDE], to run one row or one case alone (under strace, say).
// No allocation counter is linked here: ondrix-bench-allocations counts in a run of its
// own. The exchanges need snmpd on the --snmpd address, and snmpv3 snmpd with that SNMPv3
// user (authPriv, SHA-256, AES-128); the exchanges, the polling and the discovery start
// their own agents too. All of these run only inside a private network namespace, which
// scripts/bench provides.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "harness.h"
#include "netsnmp_peer.h"
#include "operation.h"

namespace ondrix::bench {

int RunPolling(const Options& options);
int RunDiscovery(const Options& options);

namespace {

// The repetitions that make one batch last at least minSeconds, found by growing the
// batch fourfold from one; null when the operation failed.
uint64_t Calibrate(Operation& operation, double minSeconds) {
  uint64_t times = 1;
  for (int growth = 0; growth < 16; ++growth) {
    const double start = WallSeconds();
    if (!operation.Repeat(times)) return 0;
    const double seconds = WallSeconds() - start;
    if (seconds >= minSeconds / 8) {
      return static_cast<uint64_t>(static_cast<double>(times) * minSeconds / seconds) + 1;
    }
    times *= 4;
  }
  return times;
}


int RunCodec(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 7);
  const double minSeconds = options.Number("min-time", 0.2);
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  std::vector<Case> cases;
  for (OperationCase& entry : CodecCases()) {
    if (!Selected(step, entry.row, entry.side)) continue;
    std::string error;
    std::shared_ptr<Operation> operation = entry.prepare(&error);
    const uint64_t times = operation ? Calibrate(*operation, minSeconds) : 0;
    if (times == 0) {
      log.Error(entry.row, entry.side, error.empty() ? "the operation failed" : error);
      continue;
    }
    cases.push_back({entry.row, entry.side, [operation, times](int, Figures* figures,
                                                               std::string* error) {
                       const double start = WallSeconds();
                       const bool held = operation->Repeat(times);
                       const double seconds = WallSeconds() - start;
                       if (!held) *error = "the operation failed while timed";
                       figures->push_back({"ns", seconds * 1e9 / static_cast<double>(times)});
                       return held;
                     }});
  }
  RunRounds(cases, step, log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

// Each request timed on its own, so that the median and the 99th percentile come out, and
// the client's CPU time (getrusage, user + system) over the whole loop. The operation
// comes warmed by its preparation.
bool TimeRequests(Operation& operation, int requests, Figures* figures, std::string* error) {
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(requests));
  const double cpuStart = ProcessCpuSeconds();
  for (int i = 0; i < requests; ++i) {
    const double start = WallSeconds();
    const bool answered = operation.Repeat(1);
    micros.push_back((WallSeconds() - start) * 1e6);
    if (!answered) {
      *error = "request " + std::to_string(i + 1) + " was not answered as expected";
      return false;
    }
  }
  const double cpuMicros = (ProcessCpuSeconds() - cpuStart) * 1e6;
  figures->push_back({"median_us", Quantile(micros, 0.5)});
  figures->push_back({"p99_us", Quantile(micros, 0.99)});
  figures->push_back({"cpu_us", cpuMicros / requests});
  return true;
}

// Each case timed over requests / its requestsPerOperation operations, prepared afresh
// (its session opened, checked and warmed) in every round.
std::vector<Case> TimedCases(std::vector<OperationCase> entries, int requests) {
  std::vector<Case> cases;
  for (OperationCase& entry : entries) {
    const int times = std::max(1, requests / entry.requestsPerOperation);
    cases.push_back({entry.row, entry.side,
                     [prepare = std::move(entry.prepare), times](int, Figures* figures,
                                                                 std::string* failure) {
                       std::unique_ptr<Operation> operation = prepare(failure);
                       return operation && TimeRequests(*operation, times, figures, failure);
                     }});
  }
  return cases;
}

int RunExchanges(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 7);
  const int requests = static_cast<int>(options.Integer("requests", 2000));
  const ExchangeTargets targets = ReadExchangeTargets(options);
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  const std::unique_ptr<HelperProcess> responder = StartExchangeAgents(targets, 3600, log);
  if (!responder) return 1;
  // Each case opens its session afresh in every round and closes it after: net-snmp's
  // traditional API serves every open session in each wait, so a session of another
  // case left open would cost it.
  std::vector<Case> cases = TimedCases(ExchangeCases(targets), requests);
  RunRounds(cases, step, log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

// The SNMPv3 cases, timed as the exchanges are, against snmpd with the user of the
// options.
int RunSnmpV3(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 7);
  const int requests = static_cast<int>(options.Integer("requests", 2000));
  const std::string snmpd = options.Text("snmpd", ExchangeTargets().snmpd);
  const netsnmp::V3User user{options.Text("user", ""), options.Text("auth", ""),
                             options.Text("priv", "")};
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  if (!InPrivateNetworkNamespace()) {
    log.Error("snmpv3", "-", "runs only inside a private network namespace (scripts/bench)");
    return 1;
  }
  if (user.name.empty() || user.authPassphrase.empty() || user.privPassphrase.empty()) {
    log.Error("snmpv3", "-", "--user, --auth and --priv name snmpd's SNMPv3 user");
    return 1;
  }
  std::vector<Case> cases = TimedCases(SnmpV3Cases(snmpd, user), requests);
  RunRounds(cases, step, log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

struct Step {
  const char* name;
  int (*run)(const Options&);
};
constexpr Step kSteps[] = {{"codec", RunCodec},
                           {"exchanges", RunExchanges},
                           {"polling", RunPolling},
                           {"discovery", RunDiscovery},
                           {"snmpv3", RunSnmpV3}};

}  // namespace
}  // namespace ondrix::bench

int main(int argc, char** argv) {
  using namespace ondrix::bench;
  if (argc >= 2) {
    for (const Step& step : kSteps) {
      if (std::strcmp(argv[1], step.name) == 0) {
        netsnmp::Initialize();
        return step.run(Options(argc, argv, 2));
      }
    }
  }
  std::fprintf(stderr, "usage: ondrix-bench codec|exchanges|polling|discovery|snmpv3 [--name=value ...]\n");
  return 2;
}
