// SPDX-License-Identifier: MIT
// Fake SNMP agents on real UDP sockets, for tests inside a private network namespace.
// Any number of agents run on one thread; each answers with a responder function, and
// every request it hears is kept for the test to look at.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mib_table.h"

namespace ondrix::test {

struct AgentReply {
  std::vector<uint8_t> bytes;
  int delayMilliseconds = 0;
  // The agent whose socket sends it (its index): a stray from another address or port.
  // kOwnSocket: the agent that heard the request.
  int fromAgent = kOwnSocket;
  static constexpr int kOwnSocket = -1;
};

struct HeardRequest {
  std::vector<uint8_t> bytes;
  std::string fromAddress;
  uint16_t fromPort = 0;
};

using Responder = std::function<std::vector<AgentReply>(const std::vector<uint8_t>& request)>;
using ParsedResponder = std::function<std::vector<AgentReply>(const WireMessage& request)>;

// Answers each request that parses as answer does; the others get no answer.
Responder OnParsed(ParsedResponder answer);
// Answers each request that parses at once with what answer makes of it, or not at all
// where that is nothing.
Responder Answering(std::function<std::vector<uint8_t>(const WireMessage& request)> answer);

// Answers from a table of objects; requests that do not parse get no answer.
Responder ServeTable(std::shared_ptr<MibTable> table);
// Answers every request with the same bytes.
Responder ReplyWith(std::vector<uint8_t> bytes, int delayMilliseconds = 0);
// Answers nothing: an agent that only sends the strays of another.
Responder Silent();
// Stays silent for the first count requests, then answers as inner does: a datagram lost on
// the way, count times.
Responder DroppingFirst(size_t count, Responder inner);
// Answers as inner does, each answer delayMilliseconds late: a slow agent.
Responder Delaying(int delayMilliseconds, Responder inner);
// Busy for stallMilliseconds with the first request, then as inner: what comes in while it
// is busy is answered when the stall ends, as a single-threaded agent does.
Responder Stalling(int stallMilliseconds, Responder inner);

class FakeAgents {
 public:
  FakeAgents();
  FakeAgents(const FakeAgents&) = delete;
  FakeAgents& operator=(const FakeAgents&) = delete;
  ~FakeAgents();

  // An agent answering datagrams sent to address:port. Returns its index, or -1 with
  // the reason in *error.
  int AddUnicast(const std::string& address, Responder responder, std::string* error = nullptr,
                 uint16_t port = 161);
  // An agent that also hears broadcasts to the port (on a socket bound to 0.0.0.0, shared
  // with the other broadcast agents) and answers every request from address:port.
  int AddBroadcast(const std::string& address, Responder responder, std::string* error = nullptr,
                   uint16_t port = 161);

  // Whether the requests heard are kept for Requests (the default); a long run that
  // never looks at them turns this off so that its memory stays as it was.
  void KeepRequests(bool keep) { keepRequests_ = keep; }

  void Start();
  void Stop();

  std::vector<HeardRequest> Requests(int agent) const;
  size_t RequestCount(int agent) const;

 private:
  struct Agent;
  int Add(const std::string& address, Responder responder, bool broadcast, std::string* error,
          uint16_t port);
  void Run();

  std::vector<std::unique_ptr<Agent>> agents_;
  mutable std::mutex mutex_;
  std::atomic<bool> stopping_{false};
  bool keepRequests_ = true;
  std::thread thread_;
};

// address:port as a socket address: IPv6 where the text has a colon ("::1"), else IPv4.
// False when the text reads as neither.
bool SocketAddress(const std::string& address, uint16_t port, sockaddr_storage* out,
                   socklen_t* length);
// The address text and port of a socket address of either family.
std::string AddressText(const sockaddr_storage& address, uint16_t* port);

// A UDP socket bound to address:port (IPv4 or IPv6, as SocketAddress reads it), with
// address reuse and broadcasts allowed and 4 MiB buffers each way, so that a flood does
// not overrun it; -1 with the reason in *error.
int BoundUdpSocket(const std::string& address, uint16_t port, std::string* error);

// A raw UDP exchange from a socket of its own, for tests that need to talk to an agent
// without the library: sends bytes to address:port and waits up to waitMilliseconds for
// one answer. Empty when none came.
std::vector<uint8_t> RawExchange(const std::string& address, uint16_t port,
                                 const std::vector<uint8_t>& request, int waitMilliseconds);

}  // namespace ondrix::test
