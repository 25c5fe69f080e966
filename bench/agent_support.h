// SPDX-License-Identifier: MIT
// What the benchmark's own agents (the fake broadcast agents and the fast responder) share:
// reading one element of a received request through the bounds-checked reader, writing the
// elements of an answer, and the sockets, the clock, the processor and the file limit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/ber_reader.h"

namespace ondrix::bench {

inline constexpr uint8_t kAgentInteger = 0x02;
inline constexpr uint8_t kAgentOctetString = 0x04;
inline constexpr uint8_t kAgentObjectIdentifier = 0x06;
inline constexpr uint8_t kAgentSequence = 0x30;
inline constexpr uint8_t kAgentCounter = 0x41;
inline constexpr uint8_t kAgentGetResponse = 0xA2;

// Reads one element's tag and definite length (short form or 0x81 / 0x82) and hands
// back a view of its content.
inline bool ReadElement(BerReader& cursor, uint8_t* outTag, BerReader* outContent) {
  uint8_t first = 0;
  if (!cursor.ReadByte(outTag) || !cursor.ReadByte(&first)) return false;
  size_t length = first;
  if (first == 0x81 || first == 0x82) {
    length = 0;
    for (int i = 0; i < (first & 0x7F); ++i) {
      uint8_t next = 0;
      if (!cursor.ReadByte(&next)) return false;
      length = (length << 8) | next;
    }
  } else if (first > 0x7F) {
    return false;
  }
  return cursor.ReadChild(length, outContent);
}

inline std::vector<uint8_t> ContentOf(const BerReader& view) {
  return std::vector<uint8_t>(view.Data(), view.Data() + view.Remaining());
}

// Appends tag, definite length and content.
inline void AppendElement(std::vector<uint8_t>& out, uint8_t tag,
                          const std::vector<uint8_t>& content) {
  out.push_back(tag);
  const size_t length = content.size();
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
  } else if (length < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(length));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  }
  out.insert(out.end(), content.begin(), content.end());
}

// A UDP socket bound to the IPv4 address (host order) and port 161; -1 when it cannot be.
inline int BoundAgentSocket(uint32_t hostOrderAddress) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(161);
  address.sin_addr.s_addr = htonl(hostOrderAddress);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// count sockets bound to consecutive addresses from first (host order) on; empty, with a
// message naming program, when one cannot be bound.
inline std::vector<int> BindAgentSockets(const char* program, uint32_t first, long count) {
  std::vector<int> sockets;
  sockets.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const int fd = BoundAgentSocket(first + static_cast<uint32_t>(i));
    if (fd < 0) {
      std::fprintf(stderr, "%s: cannot bind agent %ld: %s\n", program, i, std::strerror(errno));
      for (const int open : sockets) close(open);
      return {};
    }
    sockets.push_back(fd);
  }
  return sockets;
}

inline double AgentSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What an agent program is told: --first A.B.C.D (where one needs it), --count N,
// --cpu C (a negative one leaves it unpinned) and --lifetime SECONDS.
struct AgentOptions {
  std::string first;
  long count = 0;
  long cpu = -1;
  double lifetime = 60;
};

inline AgentOptions ReadAgentOptions(int argc, char** argv) {
  AgentOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--first") options.first = argv[i + 1];
    else if (flag == "--count") options.count = std::strtol(argv[i + 1], nullptr, 10);
    else if (flag == "--cpu") options.cpu = std::strtol(argv[i + 1], nullptr, 10);
    else if (flag == "--lifetime") options.lifetime = std::strtod(argv[i + 1], nullptr);
  }
  return options;
}

// Moves the agent to its processor and makes room for a descriptor per agent and a few
// more; false, with a message naming program, when the limit cannot be raised.
inline bool SettleAgent(const char* program, const AgentOptions& options) {
  if (options.cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<int>(options.cpu), &set);
    sched_setaffinity(0, sizeof(set), &set);
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t wanted = static_cast<rlim_t>(options.count) + 64;
  if (files.rlim_cur >= wanted) return true;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY || files.rlim_max >= wanted ? wanted
                                                                                : files.rlim_max;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < wanted) files.rlim_max = wanted;
  if (setrlimit(RLIMIT_NOFILE, &files) == 0) return true;
  std::fprintf(stderr, "%s: cannot raise the limit of open files\n", program);
  return false;
}

// Tells the benchmark that started the agent that every socket is bound.
inline void AnnounceReady() {
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace ondrix::bench
