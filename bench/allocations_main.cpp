// SPDX-License-Identifier: MIT
// ondrix-bench-allocations: the heap allocations of the benchmarks' operations, counted in
// a run of their own so that no timing binary carries the counting allocator.
//   ondrix-bench-allocations codec      the codec cases of ondrix-bench, both sides, and
//                                       SetOidMess alone: into a fresh session, and again
//                                       after OidMessClear with as many records (1, 10, 100)
//   ondrix-bench-allocations exchanges  the exchange cases of ondrix-bench against the fast
//                       [--snmpd=...]   responder it starts and snmpd (inside a private
//                       [--responder=...] network namespace only)
// Options [--out=FILE]. Every figure is a count per operation: calls of malloc, calloc,
// realloc and the aligned forms, and the bytes they asked for.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_support.h"
#include "harness.h"
#include "netsnmp_peer.h"
#include "ondrix.h"
#include "operation.h"

namespace ondrix::bench {
namespace {

// Allocations per operation over times repetitions, after one that warms it.
bool Count(Operation& operation, uint64_t times, Figures* figures) {
  if (!operation.Repeat(1)) return false;
  const AllocationCount start = AllocationsSoFar();
  const bool held = operation.Repeat(times);
  const AllocationCount end = AllocationsSoFar();
  const double perOperation = static_cast<double>(times);
  figures->push_back({"allocs", static_cast<double>(end.calls - start.calls) / perOperation});
  figures->push_back({"alloc_bytes", static_cast<double>(end.bytes - start.bytes) / perOperation});
  return held;
}

void CountCases(std::vector<OperationCase> cases, uint64_t times, ResultLog& log) {
  for (OperationCase& entry : cases) {
    std::string error;
    std::unique_ptr<Operation> operation = entry.prepare(&error);
    Figures figures;
    if (!operation) {
      log.Error(entry.row, entry.side, error);
    } else if (!Count(*operation, std::max<uint64_t>(1, times / entry.requestsPerOperation),
                      &figures)) {
      log.Error(entry.row, entry.side, "the operation failed while counted");
    } else {
      log.Write(entry.row, entry.side, 1, figures);
    }
  }
}

// The allocations of the SetOidMess call alone: into a session that never held bindings,
// and into one that OidMessClear emptied of as many.
void CountSetOidMess(ResultLog& log) {
  constexpr int kSessions = 50;
  WinsockStart();
  for (const int count : {1, 10, 100}) {
    const std::vector<OidMess> records = NumberedRecords(count);
    AllocationCount first{}, reload{};
    bool held = true;
    for (int i = 0; i < kSessions; ++i) {
      OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
      const AllocationCount a = AllocationsSoFar();
      held &= SetOidMess(records.data(), count, session) == 1;
      const AllocationCount b = AllocationsSoFar();
      OidMessClear(session);
      const AllocationCount c = AllocationsSoFar();
      held &= SetOidMess(records.data(), count, session) == 1;
      const AllocationCount d = AllocationsSoFar();
      first.calls += b.calls - a.calls;
      first.bytes += b.bytes - a.bytes;
      reload.calls += d.calls - c.calls;
      reload.bytes += d.bytes - c.bytes;
      Quit(session);
    }
    // Formatted rather than joined: g++ 12 warns wrongly on a joined short literal.
    char firstRow[48], reloadRow[48];
    std::snprintf(firstRow, sizeof(firstRow), "setoidmess_first_%d", count);
    std::snprintf(reloadRow, sizeof(reloadRow), "setoidmess_reload_%d", count);
    if (!held) {
      log.Error(firstRow, "ondrix", "SetOidMess refused the records");
      continue;
    }
    log.Write(firstRow, "ondrix", 1,
              {{"allocs", static_cast<double>(first.calls) / kSessions},
               {"alloc_bytes", static_cast<double>(first.bytes) / kSessions}});
    log.Write(reloadRow, "ondrix", 1,
              {{"allocs", static_cast<double>(reload.calls) / kSessions},
               {"alloc_bytes", static_cast<double>(reload.bytes) / kSessions}});
  }
  WinsockClose();
}

int RunCodec(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 1);
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  CountCases(CodecCases(), 1000, log);
  CountSetOidMess(log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

int RunExchanges(const Options& options) {
  const StepOptions step = ReadStepOptions(options, 1);
  const ExchangeTargets targets = ReadExchangeTargets(options);
  if (!KnownOptionsOnly(options)) return 2;
  ResultLog log(step.out);
  const std::unique_ptr<HelperProcess> responder = StartExchangeAgents(targets, 600, log);
  if (!responder) return 1;
  CountCases(ExchangeCases(targets), 200, log);
  return log.ErrorCount() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace ondrix::bench

int main(int argc, char** argv) {
  using namespace ondrix::bench;
  if (argc >= 2 && (std::strcmp(argv[1], "codec") == 0 || std::strcmp(argv[1], "exchanges") == 0)) {
    netsnmp::Initialize();
    const Options options(argc, argv, 2);
    return std::strcmp(argv[1], "codec") == 0 ? RunCodec(options) : RunExchanges(options);
  }
  std::fprintf(stderr, "usage: ondrix-bench-allocations codec|exchanges [--name=value ...]\n");
  return 2;
}
