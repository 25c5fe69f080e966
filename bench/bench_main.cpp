// ondrix-bench: every side-by-side benchmark in one process. Besides Google Benchmark's
// own flags it takes
//   --rounds=N          round trips per round-trip benchmark (2000)
//   --agents=A,B,...    fake agent counts of the discovery benchmarks (100,1000,5000)
//   --wait=S            seconds each broadcast collects (2)
// The round trips need snmpd on 127.0.0.1:161 and, like the discovery, a private network
// namespace; scripts/bench provides both and filters what runs where.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netsnmp_peer.h"

namespace ondrix::bench {
void RegisterCodecBenchmarks();
void RegisterRoundTripBenchmarks(int rounds);
void RegisterDiscoveryBenchmarks(const std::vector<long>& counts, int wait);
}  // namespace ondrix::bench

namespace {

std::vector<long> ParseCounts(const char* text) {
  std::vector<long> counts;
  while (*text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) break;
    if (value > 0) counts.push_back(value);
    text = (*end == ',') ? end + 1 : end;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int rounds = 2000;
  int wait = 2;
  std::vector<long> counts = {100, 1000, 5000};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--rounds=", 9) == 0) {
      rounds = std::atoi(arg + 9);
    } else if (std::strncmp(arg, "--agents=", 9) == 0) {
      counts = ParseCounts(arg + 9);
    } else if (std::strncmp(arg, "--wait=", 7) == 0) {
      wait = std::atoi(arg + 7);
    } else {
      std::fprintf(stderr, "ondrix-bench: unknown argument %s\n", arg);
      return 2;
    }
  }
  if (rounds < 1) rounds = 1;
  ondrix::bench::netsnmp::Initialize();
  ondrix::bench::RegisterCodecBenchmarks();
  ondrix::bench::RegisterRoundTripBenchmarks(rounds);
  ondrix::bench::RegisterDiscoveryBenchmarks(counts, wait);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
