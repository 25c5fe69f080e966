#include "bench_support.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ondrix::bench {

std::vector<uint8_t> ReadMessage(const std::string& name) {
  std::ifstream in(std::string(ONDRIX_BENCH_MESSAGES) + "/" + name + ".bin", std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

OidMess NullRecord(const char* oidText) {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", oidText);
  record.type = ONDRIX_NULL;
  record.length = 0;
  return record;
}

std::vector<OidMess> Get1Records() { return {NullRecord("1.3.6.1.2.1.1.1.0")}; }

std::vector<OidMess> Get10Records() {
  std::vector<OidMess> records;
  for (int i = 1; i <= 10; ++i) {
    char text[64];
    std::snprintf(text, sizeof(text), "1.3.6.1.2.1.2.2.1.10.%d", i);
    records.push_back(NullRecord(text));
  }
  return records;
}

bool InPrivateNetworkNamespace() {
  char own[128] = {};
  if (readlink("/proc/self/ns/net", own, sizeof(own) - 1) <= 0) return false;
  // Compared with the machine's first namespace where process 1 can be seen, and with
  // the namespace that scripts/bench started in, which it names before leaving it.
  bool compared = false;
  char first[128] = {};
  if (readlink("/proc/1/ns/net", first, sizeof(first) - 1) > 0) {
    if (std::strcmp(own, first) == 0) return false;
    compared = true;
  }
  const char* outer = std::getenv("ONDRIX_BENCH_OUTER_NETNS");
  if (outer != nullptr && *outer != '\0') {
    if (std::strcmp(own, outer) == 0) return false;
    compared = true;
  }
  return compared;
}

double Quantile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  // Nearest rank: the smallest sample with at least q of all samples at or below it.
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
  if (rank == 0) rank = 1;
  return samples[std::min(rank, samples.size()) - 1];
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

long EnvInteger(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (end != nullptr && *end == '\0') ? value : fallback;
}

}  // namespace ondrix::bench
