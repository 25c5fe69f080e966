// SPDX-License-Identifier: MIT
// What the benchmarks share: the messages of bench/messages, the records that describe
// them, the guard that keeps traffic inside a private network namespace, the helper
// processes that play agents, and the few statistics and clocks the rounds report.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ondrix.h"

namespace ondrix::bench {

// The bytes of bench/messages/<name>.bin; empty when the file cannot be read.
std::vector<uint8_t> ReadMessage(const std::string& name);

// The names of get1 (sysDescr.0) and get10 (ifInOctets.1 .. .10), each with a NULL value.
std::vector<OidMess> Get1Records();
std::vector<OidMess> Get10Records();
// NULL records named ifInOctets.1 .. .count.
std::vector<OidMess> NumberedRecords(int count);
OidMess NullRecord(const char* oidText);

// True when this process runs in a network namespace other than the machine's first
// one and other than the one ONDRIX_BENCH_OUTER_NETNS names (scripts/bench sets it to
// where it started); false when neither can be compared.
bool InPrivateNetworkNamespace();

// The value of a median or of a higher quantile (0..1) of the samples; sorts them.
double Quantile(std::vector<double>& samples, double q);

// Keeps the compiler from dropping a result, or the writes behind a pointer, that only
// the timing depends on.
inline void Escape(const void* pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

// Process CPU time (user + system, getrusage) in seconds.
double ProcessCpuSeconds();
// Monotonic wall time in seconds.
double WallSeconds();

// Hex text of bytes, for reporting a mismatch.
std::string Hex(const uint8_t* bytes, size_t count);

// An integer from the environment, or fallback.
long EnvInteger(const char* name, long fallback);

// A helper program of the benchmarks (the fake agents, the fast responder) from the
// directory of this executable, given the arguments and, when ONDRIX_BENCH_AGENT_CPU names
// a processor, "--cpu" with it. Ready once it printed "ready" (error is set otherwise);
// ended by its pid when the object goes.
class HelperProcess {
 public:
  HelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                std::string* error);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

 private:
  pid_t pid_ = -1;
};

// The dotted text of the IPv4 address that lies offset addresses after first.
std::string AddressAfter(const std::string& first, uint32_t offset);

}  // namespace ondrix::bench
