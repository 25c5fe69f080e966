// ondrix-bench-agents: N fake SNMPv1 agents in one process for the discovery benchmark.
// One socket on 0.0.0.0:161 hears the broadcast; N reply sockets bound to 127.0.x.y:161
// (from 127.0.0.2 on) each answer it at once, so the manager meets a burst of N answers
// from N addresses. Every answer carries the request's names, each with the Counter32
// value 1000000000 + position (1-based), like bench/messages/resp10.bin.
//
//   ondrix-bench-agents --count N [--cpu C] [--lifetime SECONDS]
//
// Prints "ready" on its standard output once every socket is bound, serves every
// request until it is ended or its lifetime (60 s unless told) runs out. Meant to run
// inside a private network namespace only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/ber_reader.h"

namespace {

using ondrix::BerReader;

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kObjectIdentifier = 0x06;
constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kCounter = 0x41;
constexpr uint8_t kGetResponse = 0xA2;
constexpr uint32_t kFirstValue = 1000000000;

// Reads one element's tag and definite length (short form or 0x81 / 0x82) and hands
// back a view of its content.
bool ReadElement(BerReader& cursor, uint8_t* outTag, BerReader* outContent) {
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

std::vector<uint8_t> ContentOf(const BerReader& view) {
  return std::vector<uint8_t>(view.Data(), view.Data() + view.Remaining());
}

void AppendElement(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content) {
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

// The four-byte Counter32 content: values from 2^31 on would need a leading zero byte,
// which the values used here never reach.
std::vector<uint8_t> CounterContent(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// The GetResponse to one request, or an empty vector for what is not a request.
std::vector<uint8_t> AnswerTo(const uint8_t* bytes, size_t count) {
  BerReader datagram(bytes, count);
  uint8_t tag = 0;
  BerReader message(nullptr, 0), version(nullptr, 0), community(nullptr, 0), pdu(nullptr, 0);
  if (!ReadElement(datagram, &tag, &message) || tag != kSequence ||
      !ReadElement(message, &tag, &version) || tag != kInteger ||
      !ReadElement(message, &tag, &community) || tag != kOctetString ||
      !ReadElement(message, &tag, &pdu) || (tag & 0xF0) != 0xA0) {
    return {};
  }
  BerReader requestId(nullptr, 0), errorStatus(nullptr, 0), errorIndex(nullptr, 0),
      list(nullptr, 0);
  if (!ReadElement(pdu, &tag, &requestId) || tag != kInteger ||
      !ReadElement(pdu, &tag, &errorStatus) || !ReadElement(pdu, &tag, &errorIndex) ||
      !ReadElement(pdu, &tag, &list) || tag != kSequence) {
    return {};
  }
  std::vector<uint8_t> bindings;
  for (uint32_t position = 1; list.Remaining() > 0; ++position) {
    BerReader binding(nullptr, 0), name(nullptr, 0), value(nullptr, 0);
    if (!ReadElement(list, &tag, &binding) || tag != kSequence ||
        !ReadElement(binding, &tag, &name) || tag != kObjectIdentifier ||
        !ReadElement(binding, &tag, &value)) {
      return {};
    }
    std::vector<uint8_t> answered;
    AppendElement(answered, kObjectIdentifier, ContentOf(name));
    AppendElement(answered, kCounter, CounterContent(kFirstValue + position));
    AppendElement(bindings, kSequence, answered);
  }
  std::vector<uint8_t> pduContent;
  AppendElement(pduContent, kInteger, ContentOf(requestId));
  AppendElement(pduContent, kInteger, {0});
  AppendElement(pduContent, kInteger, {0});
  AppendElement(pduContent, kSequence, bindings);
  std::vector<uint8_t> messageContent;
  AppendElement(messageContent, kInteger, ContentOf(version));
  AppendElement(messageContent, kOctetString, ContentOf(community));
  AppendElement(messageContent, kGetResponse, pduContent);
  std::vector<uint8_t> answer;
  AppendElement(answer, kSequence, messageContent);
  return answer;
}

int BoundSocket(uint32_t hostOrderAddress) {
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

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 0;
  long cpu = -1;
  double lifetime = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--count") count = std::strtol(argv[i + 1], nullptr, 10);
    else if (flag == "--cpu") cpu = std::strtol(argv[i + 1], nullptr, 10);
    else if (flag == "--lifetime") lifetime = std::strtod(argv[i + 1], nullptr);
  }
  // 127.0.0.2 up to below 127.255.255.255: at most 2^24 - 3 agents.
  if (count < 1 || count > 0xFFFFFF - 2) {
    std::fprintf(stderr, "usage: ondrix-bench-agents --count N [--cpu C] [--lifetime S]\n");
    return 2;
  }
  if (cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<int>(cpu), &set);
    sched_setaffinity(0, sizeof(set), &set);
  }
  // One descriptor per agent and a few more.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t wanted = static_cast<rlim_t>(count) + 64;
  if (files.rlim_cur < wanted) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY || files.rlim_max >= wanted ? wanted
                                                                                  : files.rlim_max;
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < wanted) files.rlim_max = wanted;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
      std::fprintf(stderr, "ondrix-bench-agents: cannot raise the limit of open files\n");
      return 1;
    }
  }

  const int listener = BoundSocket(INADDR_ANY);
  if (listener < 0) {
    std::perror("ondrix-bench-agents: bind 0.0.0.0:161");
    return 1;
  }
  std::vector<int> replySockets;
  replySockets.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const uint32_t address = (127u << 24) + 2u + static_cast<uint32_t>(i);
    const int fd = BoundSocket(address);
    if (fd < 0) {
      std::fprintf(stderr, "ondrix-bench-agents: cannot bind agent %ld: %s\n", i,
                   std::strerror(errno));
      return 1;
    }
    replySockets.push_back(fd);
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const double end = MonotonicSeconds() + lifetime;
  uint8_t request[1500];
  for (double now = MonotonicSeconds(); now < end; now = MonotonicSeconds()) {
    pollfd entry{listener, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>((end - now) * 1000) + 1) <= 0) continue;
    sockaddr_in sender{};
    socklen_t senderLen = sizeof(sender);
    const ssize_t received = recvfrom(listener, request, sizeof(request), 0,
                                      reinterpret_cast<sockaddr*>(&sender), &senderLen);
    if (received <= 0) continue;
    const std::vector<uint8_t> answer = AnswerTo(request, static_cast<size_t>(received));
    if (answer.empty()) continue;
    for (const int fd : replySockets) {
      sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&sender),
             senderLen);
    }
  }
  return 0;
}
