// What the benchmarks share: the messages of bench/messages, the records that describe
// them, the guard that keeps traffic inside a private network namespace, and the few
// statistics the round trips report.
#pragma once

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
OidMess NullRecord(const char* oidText);

// True when this process runs in a network namespace other than the machine's first
// one and other than the one ONDRIX_BENCH_OUTER_NETNS names (scripts/bench sets it to
// where it started); false when neither can be compared.
bool InPrivateNetworkNamespace();

// The value of a median or of a higher quantile (0..1) of the samples; sorts them.
double Quantile(std::vector<double>& samples, double q);

// Process CPU time (user + system) in seconds.
double ProcessCpuSeconds();
// Monotonic wall time in seconds.
double WallSeconds();

// Hex text of bytes, for reporting a mismatch.
std::string Hex(const uint8_t* bytes, size_t count);

// An integer from the environment, or fallback.
long EnvInteger(const char* name, long fallback);

}  // namespace ondrix::bench
