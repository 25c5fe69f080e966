// SPDX-License-Identifier: MIT
#include "bench_support.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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

std::vector<OidMess> Get10Records() { return NumberedRecords(10); }

std::vector<OidMess> NumberedRecords(int count) {
  std::vector<OidMess> records;
  for (int i = 1; i <= count; ++i) {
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

HelperProcess::HelperProcess(const std::string& program,
                             const std::vector<std::string>& arguments, std::string* error) {
  char self[PATH_MAX] = {};
  const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::string selfPath = selfLen > 0 ? std::string(self, static_cast<size_t>(selfLen)) : "";
  const std::string path = selfPath.substr(0, selfPath.rfind('/') + 1) + program;
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const long cpu = EnvInteger("ONDRIX_BENCH_AGENT_CPU", -1);
  if (cpu >= 0) {
    words.push_back("--cpu");
    words.push_back(std::to_string(cpu));
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    *error = "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execv(path.c_str(), argv.data());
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
  if (!ready) *error = program + " did not start (" + path + "; its message is above)";
}

HelperProcess::~HelperProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string AddressAfter(const std::string& first, uint32_t offset) {
  in_addr address{};
  if (inet_pton(AF_INET, first.c_str(), &address) != 1) return "";
  address.s_addr = htonl(ntohl(address.s_addr) + offset);
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof(text)) != nullptr ? text : "";
}

}  // namespace ondrix::bench
