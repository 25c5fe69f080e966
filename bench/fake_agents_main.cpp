// SPDX-License-Identifier: MIT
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
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent_support.h"

namespace {

using namespace ondrix::bench;
using ondrix::BerReader;

constexpr uint32_t kFirstValue = 1000000000;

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
  if (!ReadElement(datagram, &tag, &message) || tag != kAgentSequence ||
      !ReadElement(message, &tag, &version) || tag != kAgentInteger ||
      !ReadElement(message, &tag, &community) || tag != kAgentOctetString ||
      !ReadElement(message, &tag, &pdu) || (tag & 0xF0) != 0xA0) {
    return {};
  }
  BerReader requestId(nullptr, 0), errorStatus(nullptr, 0), errorIndex(nullptr, 0),
      list(nullptr, 0);
  if (!ReadElement(pdu, &tag, &requestId) || tag != kAgentInteger ||
      !ReadElement(pdu, &tag, &errorStatus) || !ReadElement(pdu, &tag, &errorIndex) ||
      !ReadElement(pdu, &tag, &list) || tag != kAgentSequence) {
    return {};
  }
  std::vector<uint8_t> bindings;
  for (uint32_t position = 1; list.Remaining() > 0; ++position) {
    BerReader binding(nullptr, 0), name(nullptr, 0), value(nullptr, 0);
    if (!ReadElement(list, &tag, &binding) || tag != kAgentSequence ||
        !ReadElement(binding, &tag, &name) || tag != kAgentObjectIdentifier ||
        !ReadElement(binding, &tag, &value)) {
      return {};
    }
    std::vector<uint8_t> answered;
    AppendElement(answered, kAgentObjectIdentifier, ContentOf(name));
    AppendElement(answered, kAgentCounter, CounterContent(kFirstValue + position));
    AppendElement(bindings, kAgentSequence, answered);
  }
  std::vector<uint8_t> pduContent;
  AppendElement(pduContent, kAgentInteger, ContentOf(requestId));
  AppendElement(pduContent, kAgentInteger, {0});
  AppendElement(pduContent, kAgentInteger, {0});
  AppendElement(pduContent, kAgentSequence, bindings);
  std::vector<uint8_t> messageContent;
  AppendElement(messageContent, kAgentInteger, ContentOf(version));
  AppendElement(messageContent, kAgentOctetString, ContentOf(community));
  AppendElement(messageContent, kAgentGetResponse, pduContent);
  std::vector<uint8_t> answer;
  AppendElement(answer, kAgentSequence, messageContent);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  const AgentOptions options = ReadAgentOptions(argc, argv);
  const long count = options.count;
  // 127.0.0.2 up to below 127.255.255.255: at most 2^24 - 3 agents.
  if (count < 1 || count > 0xFFFFFF - 2) {
    std::fprintf(stderr, "usage: ondrix-bench-agents --count N [--cpu C] [--lifetime S]\n");
    return 2;
  }
  if (!SettleAgent("ondrix-bench-agents", options)) return 1;

  const int listener = BoundAgentSocket(INADDR_ANY);
  if (listener < 0) {
    std::perror("ondrix-bench-agents: bind 0.0.0.0:161");
    return 1;
  }
  const std::vector<int> replySockets =
      BindAgentSockets("ondrix-bench-agents", (127u << 24) + 2u, count);
  if (replySockets.empty()) return 1;
  AnnounceReady();

  const double end = AgentSeconds() + options.lifetime;
  uint8_t request[1500];
  for (double now = AgentSeconds(); now < end; now = AgentSeconds()) {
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
