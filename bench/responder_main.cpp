// SPDX-License-Identifier: MIT
// ondrix-bench-responder: the fast agent of the round trips and of the polling benchmark.
// It binds N sockets to consecutive addresses from --first on (port 161) and answers every
// request at once from the socket it came to, with a canned GetResponse into which only the
// request's request-id is copied: bench/messages/resp1s.bin for a request of one binding,
// resp10.bin for any other. So an exchange costs the agent two system calls and a copy, and
// the client's own time shows.
//
//   ondrix-bench-responder --first A.B.C.D --count N [--cpu C] [--lifetime SECONDS]
//
// Prints "ready" once every socket is bound, then serves until it is ended or its lifetime
// (60 s unless told) runs out. Meant to run inside a private network namespace only.
#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent_support.h"
#include "bench_support.h"

namespace {

using namespace ondrix::bench;
using ondrix::BerReader;

// An INTEGER request-id of a 32-bit value takes at most five content bytes.
constexpr size_t kMaxRequestIdLen = 5;
constexpr size_t kMaxAnswerLen = 1500;
constexpr int kEventsPerWait = 64;
constexpr int kDatagramsPerWakeup = 16;

// One canned answer for each length of request-id, with the place the id is copied to.
struct CannedAnswer {
  uint8_t bytes[kMaxAnswerLen] = {};
  size_t length = 0;
  size_t requestIdOffset = 0;
};
struct CannedAnswers {
  CannedAnswer byRequestIdLen[kMaxRequestIdLen + 1];
};

// Takes a recorded GetResponse apart around its request-id and builds it again for every
// length of request-id, the id's own bytes left to be copied in.
bool Prepare(const std::vector<uint8_t>& recorded, CannedAnswers* out) {
  BerReader datagram(recorded.data(), recorded.size());
  uint8_t tag = 0;
  uint8_t pduTag = 0;
  BerReader message(nullptr, 0), version(nullptr, 0), community(nullptr, 0), pdu(nullptr, 0),
      requestId(nullptr, 0);
  if (!ReadElement(datagram, &tag, &message) || tag != kAgentSequence ||
      !ReadElement(message, &tag, &version) || !ReadElement(message, &tag, &community) ||
      !ReadElement(message, &pduTag, &pdu) || pduTag != kAgentGetResponse ||
      !ReadElement(pdu, &tag, &requestId) || tag != kAgentInteger) {
    return false;
  }
  // What follows the request-id: error-status, error-index and the bindings.
  const uint8_t* restStart = pdu.Data() + pdu.Offset();
  const std::vector<uint8_t> rest(restStart, restStart + pdu.Remaining());
  for (size_t idLen = 1; idLen <= kMaxRequestIdLen; ++idLen) {
    std::vector<uint8_t> pduContent;
    AppendElement(pduContent, kAgentInteger, std::vector<uint8_t>(idLen, 0));
    pduContent.insert(pduContent.end(), rest.begin(), rest.end());
    std::vector<uint8_t> messageContent;
    AppendElement(messageContent, kAgentInteger, ContentOf(version));
    AppendElement(messageContent, kAgentOctetString, ContentOf(community));
    AppendElement(messageContent, pduTag, pduContent);
    std::vector<uint8_t> answer;
    AppendElement(answer, kAgentSequence, messageContent);
    if (answer.size() > kMaxAnswerLen) return false;
    CannedAnswer& canned = out->byRequestIdLen[idLen];
    std::memcpy(canned.bytes, answer.data(), answer.size());
    canned.length = answer.size();
    canned.requestIdOffset = answer.size() - rest.size() - idLen;
  }
  return true;
}

// The request's request-id and whether it holds exactly one binding; false for what is
// not a request.
bool ReadRequest(const uint8_t* bytes, size_t count, BerReader* outRequestId,
                 bool* outOneBinding) {
  BerReader datagram(bytes, count);
  uint8_t tag = 0;
  BerReader message(nullptr, 0), skipped(nullptr, 0), pdu(nullptr, 0), list(nullptr, 0);
  if (!ReadElement(datagram, &tag, &message) || tag != kAgentSequence ||
      !ReadElement(message, &tag, &skipped) || tag != kAgentInteger ||
      !ReadElement(message, &tag, &skipped) || tag != kAgentOctetString ||
      !ReadElement(message, &tag, &pdu) || (tag & 0xF0) != 0xA0 ||
      !ReadElement(pdu, &tag, outRequestId) || tag != kAgentInteger ||
      outRequestId->Remaining() < 1 || outRequestId->Remaining() > kMaxRequestIdLen ||
      !ReadElement(pdu, &tag, &skipped) || !ReadElement(pdu, &tag, &skipped) ||
      !ReadElement(pdu, &tag, &list) || tag != kAgentSequence) {
    return false;
  }
  BerReader binding(nullptr, 0);
  *outOneBinding = ReadElement(list, &tag, &binding) && list.Remaining() == 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const AgentOptions options = ReadAgentOptions(argc, argv);
  const long count = options.count;
  in_addr firstAddress{};
  if (inet_pton(AF_INET, options.first.c_str(), &firstAddress) != 1 || count < 1 ||
      count > 65536) {
    std::fprintf(stderr, "usage: ondrix-bench-responder --first A.B.C.D --count N (1..65536)"
                         " [--cpu C] [--lifetime S]\n");
    return 2;
  }
  static CannedAnswers oneBindingAnswers, tenBindingAnswers;
  if (!Prepare(ReadMessage("resp1s"), &oneBindingAnswers) ||
      !Prepare(ReadMessage("resp10"), &tenBindingAnswers)) {
    std::fprintf(stderr, "ondrix-bench-responder: cannot read the canned answers in %s\n",
                 ONDRIX_BENCH_MESSAGES);
    return 1;
  }
  if (!SettleAgent("ondrix-bench-responder", options)) return 1;
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  if (poller < 0) {
    std::perror("ondrix-bench-responder: epoll_create1");
    return 1;
  }
  const std::vector<int> sockets =
      BindAgentSockets("ondrix-bench-responder", ntohl(firstAddress.s_addr), count);
  if (sockets.empty()) return 1;
  for (const int fd : sockets) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.fd = fd;
    if (epoll_ctl(poller, EPOLL_CTL_ADD, fd, &interest) != 0) {
      std::perror("ondrix-bench-responder: epoll_ctl");
      return 1;
    }
  }
  AnnounceReady();

  const double end = AgentSeconds() + options.lifetime;
  epoll_event events[kEventsPerWait];
  uint8_t request[kMaxAnswerLen];
  for (double now = AgentSeconds(); now < end; now = AgentSeconds()) {
    const int waitMillis = static_cast<int>(end - now < 1 ? (end - now) * 1000 + 1 : 1000);
    const int ready = epoll_wait(poller, events, kEventsPerWait, waitMillis);
    for (int e = 0; e < ready; ++e) {
      const int fd = events[e].data.fd;
      for (int k = 0; k < kDatagramsPerWakeup; ++k) {
        sockaddr_in sender{};
        socklen_t senderLen = sizeof(sender);
        const ssize_t received = recvfrom(fd, request, sizeof(request), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&sender), &senderLen);
        if (received < 0) break;
        BerReader requestId(nullptr, 0);
        bool oneBinding = false;
        if (!ReadRequest(request, static_cast<size_t>(received), &requestId, &oneBinding)) {
          continue;
        }
        CannedAnswer& answer = (oneBinding ? oneBindingAnswers : tenBindingAnswers)
                                   .byRequestIdLen[requestId.Remaining()];
        std::memcpy(answer.bytes + answer.requestIdOffset, requestId.Data(),
                    requestId.Remaining());
        sendto(fd, answer.bytes, answer.length, 0, reinterpret_cast<const sockaddr*>(&sender),
               senderLen);
      }
    }
  }
  return 0;
}
