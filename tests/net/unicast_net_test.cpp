// SPDX-License-Identifier: MIT
// Load and QuickLoad through the exports of the shared library over real UDP sockets on
// loopback, inside the test's own network namespace: fake agents capture the exact
// request bytes and answer with scripted ones. Also the wait times on the real backend,
// the host's own addresses on a veth pair made here, and IPX, which Linux lacks.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_agents.h"
#include "hex.h"
#include "mib_table.h"
#include "export_session.h"
#include "net_fixture.h"
#include "ondrix.h"
#include "snmp_message.h"

namespace ondrix::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const char kAgent[] = "127.0.0.1";
constexpr size_t kMaxDatagram = ONDRIX_MAX_DATAGRAM_SIZE;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using Session = ExportSession;

class NetUnicast : public NetFixture {
 protected:
  // A fake agent on 127.0.0.1:161, started, answering each request that parses as answer
  // does; returns its index.
  static int Serve(FakeAgents& agents, ParsedResponder answer) {
    return Start(agents, OnParsed(std::move(answer)));
  }
  // One serving the system group.
  static int ServeSystemGroup(FakeAgents& agents) {
    return Start(agents, ServeTable(std::make_shared<MibTable>(MibTable::SystemGroup("one"))));
  }
  // As Serve, with agents that never answer themselves to send its strays (AgentReply's
  // fromAgent): kOtherAddress from 127.0.0.2:161, kOtherPort from 127.0.0.1:162.
  static constexpr int kOtherAddress = 0;
  static constexpr int kOtherPort = 1;
  static int ServeWithStrays(FakeAgents& agents, ParsedResponder answer) {
    std::string error;
    EXPECT_EQ(agents.AddUnicast("127.0.0.2", Silent(), &error), kOtherAddress) << error;
    EXPECT_EQ(agents.AddUnicast(kAgent, Silent(), &error, 162), kOtherPort) << error;
    return Serve(agents, std::move(answer));
  }

 private:
  static int Start(FakeAgents& agents, Responder responder) {
    std::string error;
    const int agent = agents.AddUnicast(kAgent, std::move(responder), &error);
    EXPECT_GE(agent, 0) << error;
    agents.Start();
    return agent;
  }
};

// The session's Load runs out of a wait of 0.1 s; 0.4 s later, with what came meanwhile
// queued on its kept socket, the session waits up to 2 s again.
void FirstLoadRunsOutOfTime(Session& session) {
  SetWaitTime(0, 100000, session.handle());
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  SetWaitTime(2, 0, session.handle());
}

// The answer to a request: its own request-id plus idDelta, sysDescr.0 set to text.
Bytes AnswerWith(const WireMessage& request, const std::string& text, int64_t idDelta = 0) {
  WireMessage adjusted = request;
  adjusted.requestId += idDelta;
  return ResponseTo(adjusted, {{ParseOid(kSysDescr), WireValue::Octets(text)}});
}

// Get, GetNext and Set as they go on the wire, byte for byte.
TEST_F(NetUnicast, RequestBytesOnTheWire) {
  FakeAgents agents;
  const int agent = ServeSystemGroup(agents);

  Session get("public", ONDRIX_GET, 7);
  get.Add(kSysDescr, ONDRIX_NULL);
  get.Add(kSysUpTime, ONDRIX_NULL);
  ASSERT_EQ(Load(get.handle()), ONDRIX_OK);
  EXPECT_EQ(get.Text(0), "Ondrix test agent one");
  EXPECT_EQ(get.Value(0).type, ONDRIX_OCTET_STRING);
  EXPECT_EQ(get.Value(1).type, ONDRIX_TIME_TICKS);
  EXPECT_EQ(get.Value(1).length, 123456);
  EXPECT_EQ(GetError_Idx(get.handle()), 2);

  SetOperation(ONDRIX_GET_NEXT, get.handle());
  ASSERT_EQ(Load(get.handle()), ONDRIX_OK);
  EXPECT_STREQ(get.Value(0).oid, "1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(get.Value(0).type, ONDRIX_OBJECT_IDENTIFIER);
  EXPECT_EQ(get.Text(0), "1.3.6.1.4.1.32473.1");
  EXPECT_STREQ(get.Value(1).oid, kSysContact);

  Session set("private", ONDRIX_SET, 7);
  set.Add(kSysContact, ONDRIX_OCTET_STRING, "ops");
  ASSERT_EQ(Load(set.handle()), ONDRIX_OK);
  EXPECT_EQ(GetError_Sts(set.handle()), 0);

  SetOperation(ONDRIX_GET, get.handle());
  OidMessClear(get.handle());
  get.Add(kSysContact, ONDRIX_NULL);
  ASSERT_EQ(Load(get.handle()), ONDRIX_OK);
  EXPECT_EQ(get.Text(0), "ops") << "the Set took effect";

  const auto heard = agents.Requests(agent);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(ToHex(heard[0].bytes),
            ToHex(Hex("30 34 02 01 00 04 06 70 75 62 6C 69 63 A0 27 02 01 08 02 01 00 02 01 00"
                      "30 1C 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00"
                      "30 0C 06 08 2B 06 01 02 01 01 03 00 05 00")));
  EXPECT_EQ(ToHex(heard[1].bytes),
            ToHex(Hex("30 34 02 01 00 04 06 70 75 62 6C 69 63 A1 27 02 01 09 02 01 00 02 01 00"
                      "30 1C 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00"
                      "30 0C 06 08 2B 06 01 02 01 01 03 00 05 00")));
  EXPECT_EQ(ToHex(heard[2].bytes),
            ToHex(Hex("30 2A 02 01 00 04 07 70 72 69 76 61 74 65 A3 1C 02 01 08 02 01 00 02 01 00"
                      "30 11 30 0F 06 08 2B 06 01 02 01 01 04 00 04 03 6F 70 73")));
  for (const HeardRequest& request : heard) {
    EXPECT_EQ(request.fromAddress, kAgent);
    EXPECT_NE(request.fromPort, 161) << "the platform picks the local port";
  }
}

// Init with 7: Load, QuickLoad, Load send 8, 8 and 9; the QuickLoad's bytes are the first's.
TEST_F(NetUnicast, RequestIdSequence) {
  FakeAgents agents;
  const int agent = ServeSystemGroup(agents);
  Session session("public", ONDRIX_GET, 7);
  session.Add(kSysDescr, ONDRIX_NULL);
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
  ASSERT_EQ(QuickLoad(session.handle()), ONDRIX_OK);
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
  const auto heard = agents.Requests(agent);
  ASSERT_EQ(heard.size(), 3u);
  std::vector<int64_t> ids;
  for (const HeardRequest& request : heard) {
    const auto parsed = Parse(request.bytes);
    ASSERT_TRUE(parsed.has_value());
    ids.push_back(parsed->requestId);
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{8, 8, 9}));
  EXPECT_EQ(ToHex(heard[1].bytes), ToHex(heard[0].bytes));
}

// Datagrams from another 127.0.0.x address and from the agent's address on another port,
// and the agent's answer to another request-id, are dropped; the answer after them counts.
TEST_F(NetUnicast, StraysAndMismatchesDroppedThenTheAnswer) {
  for (int64_t firstId : {int64_t{100}, int64_t{-2}}) {
    SCOPED_TRACE("request-id " + std::to_string(firstId + 1));
    FakeAgents agents;
    const int agent = ServeWithStrays(agents, [](const WireMessage& request) {
      return std::vector<AgentReply>{{AnswerWith(request, "from 127.0.0.2"), 0, kOtherAddress},
                                     {AnswerWith(request, "from port 162"), 0, kOtherPort},
                                     {AnswerWith(request, "other request-id", 1), 0},
                                     {AnswerWith(request, "the answer"), 100}};
    });
    Session session("public", ONDRIX_GET, static_cast<int32_t>(firstId));
    session.Add(kSysDescr, ONDRIX_NULL);
    ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
    EXPECT_EQ(session.Text(0), "the answer");
    EXPECT_EQ(agents.RequestCount(agent), 1u);
  }
}

TEST_F(NetUnicast, OnlyStraysAndMismatches) {
  FakeAgents agents;
  ServeWithStrays(agents, [](const WireMessage& request) {
    return std::vector<AgentReply>{{AnswerWith(request, "stray"), 0, kOtherAddress},
                                   {AnswerWith(request, "other request-id", -1), 0}};
  });
  Session session("public", ONDRIX_GET, 1);
  session.Add(kSysDescr, ONDRIX_NULL);
  SetWaitTime(1, 0, session.handle());
  const auto start = Clock::now();
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  const double elapsed = SecondsSince(start);
  EXPECT_GE(elapsed, 0.9);
  EXPECT_LT(elapsed, 3.0);
  EXPECT_EQ(GetError_Sts(session.handle()), 0);
  EXPECT_EQ(GetError_Idx(session.handle()), 0);
}

// A datagram of any size up to the largest UDP payload is taken whole from the agent
// (and here refused by the decoder, before the answer behind it).
TEST_F(NetUnicast, DatagramSizes) {
  for (const size_t size : {size_t{1500}, size_t{1501}, size_t{65000}, kMaxDatagram}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    FakeAgents agents;
    Serve(agents, [size](const WireMessage& request) {
      return std::vector<AgentReply>{{Bytes(size, 0x30), 0},
                                     {AnswerWith(request, "the answer"), 50}};
    });
    Session session("public", ONDRIX_GET, 1);
    session.Add(kSysDescr, ONDRIX_NULL);
    EXPECT_EQ(Load(session.handle()), ONDRIX_NOT_DECODED);
  }
}

// An answer near the largest datagram, with a value of 65 000 bytes, arrives whole: Load
// says the value is longer than a record, GetValue gives all of it.
TEST_F(NetUnicast, AnAnswerOfAlmostTheLargestDatagramIsReadWhole) {
  std::string value(65000, '\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  FakeAgents agents;
  Serve(agents, [&value](const WireMessage& request) {
    return std::vector<AgentReply>{
        {ResponseTo(request, {{ParseOid(kSysDescr), WireValue::Octets(value)}}), 0}};
  });
  Session session("public", ONDRIX_GET, 1);
  session.Add(kSysDescr, ONDRIX_NULL);
  EXPECT_EQ(Load(session.handle()), ONDRIX_VALUE_TOO_LONG);
  std::string read(value.size(), '\0');
  int32_t size = static_cast<int32_t>(read.size());
  EXPECT_EQ(GetValue(0, read.data(), &size, session.handle()), ONDRIX_OK);
  EXPECT_EQ(size, static_cast<int32_t>(value.size()));
  EXPECT_TRUE(read == value);
  const OidMess record = session.Value(0);
  EXPECT_STREQ(record.oid, kSysDescr);
  EXPECT_EQ(record.type, ONDRIX_OCTET_STRING);
  EXPECT_EQ(record.length, 0);
}

// Wait times on the real backend: the whole wait when nothing answers, microseconds of a
// second or more carried, a negative total and 0 returning at once, an answer within the
// wait taken. The upper bounds are generous.
TEST_F(NetUnicast, WaitTimes) {
  struct Case {
    const char* name;
    int32_t seconds;
    int32_t microseconds;
    double atLeast;
    double below;
  };
  const Case kCases[] = {
      {"1 s", 1, 0, 0.95, 3.0},
      {"0 s and 1500000 us", 0, 1500000, 1.45, 4.0},
      {"-3 s", -3, 0, 0.0, 0.5},
      {"0 and 0", 0, 0, 0.0, 0.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Session session("public", ONDRIX_GET, 1);
    session.Add(kSysDescr, ONDRIX_NULL);
    SetWaitTime(c.seconds, c.microseconds, session.handle());
    const auto start = Clock::now();
    EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, c.atLeast);
    EXPECT_LT(elapsed, c.below);
  }

  FakeAgents agents;
  Serve(agents, [](const WireMessage& request) {
    return std::vector<AgentReply>{{AnswerWith(request, "late but in time"), 300}};
  });
  Session session("public", ONDRIX_GET, 1);
  session.Add(kSysDescr, ONDRIX_NULL);
  SetWaitTime(1, 0, session.handle());
  const auto start = Clock::now();
  EXPECT_EQ(Load(session.handle()), ONDRIX_OK);
  EXPECT_GE(SecondsSince(start), 0.25);
  EXPECT_EQ(session.Text(0), "late but in time");
}

// The late answer to a Load that ran out of time reaches the next Load's wait, on the
// socket the session keeps, and is passed over: it carries the old request-id.
TEST_F(NetUnicast, LateAnswerNotTaken) {
  FakeAgents agents;
  std::atomic<int> served{0};
  Serve(agents, [&served](const WireMessage& request) {
    // The first request is answered after its wait is over,
    // during the wait of the second, which is answered later.
    const int delay = served++ == 0 ? 700 : 500;
    return std::vector<AgentReply>{
        {AnswerWith(request, "answer to " + std::to_string(request.requestId)), delay}};
  });
  Session session("public", ONDRIX_GET, 10);
  session.Add(kSysDescr, ONDRIX_NULL);
  SetWaitTime(0, 400000, session.handle());
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  SetWaitTime(2, 0, session.handle());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Load(session.handle()), ONDRIX_OK);
  EXPECT_EQ(session.Text(0), "answer to 12");
}

// What reached the session's socket between two Loads, after the first ran out of time:
// the late answer to it and three more answers to old request-ids. The next Load sends at
// once, passes over all four in its wait, and takes its own answer.
TEST_F(NetUnicast, WhatCameBetweenTwoLoadsIsDropped) {
  FakeAgents agents;
  std::atomic<int> served{0};
  Serve(agents, [&served](const WireMessage& request) {
    const Bytes answer = AnswerWith(request, "answer to " + std::to_string(request.requestId));
    if (served++ > 0) return std::vector<AgentReply>{{answer, 0}};
    return std::vector<AgentReply>{{answer, 200},
                                   {AnswerWith(request, "old", -5), 200},
                                   {AnswerWith(request, "old", -4), 200},
                                   {AnswerWith(request, "old", -3), 200}};
  });
  Session session("public", ONDRIX_GET, 10);
  session.Add(kSysDescr, ONDRIX_NULL);
  FirstLoadRunsOutOfTime(session);
  EXPECT_EQ(Load(session.handle()), ONDRIX_OK);
  EXPECT_EQ(session.Text(0), "answer to 12");
}

// A port nobody listens on answers with an ICMP port unreachable, which the session's
// socket, tied to the agent, reports: each Load still waits its whole wait, as for a
// silent agent, and once an agent listens there the same session is answered.
TEST_F(NetUnicast, APortUnreachableIsWaitedOutAsASilentAgent) {
  Session session("public", ONDRIX_GET, 10);
  session.Add(kSysDescr, ONDRIX_NULL);
  SetAddress("127.0.0.1:1161", session.handle());
  SetWaitTime(0, 300000, session.handle());
  for (int k = 0; k < 3; ++k) {
    const auto start = Clock::now();
    EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 0.29);
    EXPECT_LT(elapsed, 2.0);
  }
  std::string error;
  FakeAgents answering;
  ASSERT_GE(answering.AddUnicast(
                kAgent, OnParsed([](const WireMessage& request) {
                  return std::vector<AgentReply>{{AnswerWith(request, "listening now"), 0}};
                }),
                &error, 1161),
            0)
      << error;
  answering.Start();
  EXPECT_EQ(Load(session.handle()), ONDRIX_OK);
  EXPECT_EQ(session.Text(0), "listening now");
}

// QuickLoad sends the Load's request again, request-id and all: the agent's answer to the
// Load's try, come after that try gave up, is the answer, taken at once; the request still
// goes out again.
TEST_F(NetUnicast, AQuickLoadTakesALateAnswerToTheSameRequest) {
  FakeAgents agents;
  std::atomic<int> served{0};
  const int agent = Serve(agents, [&served](const WireMessage& request) {
    const bool first = served++ == 0;
    return std::vector<AgentReply>{
        {AnswerWith(request, first ? "first try" : "second try"), first ? 200 : 1500}};
  });
  Session session("public", ONDRIX_GET, 10);
  session.Add(kSysDescr, ONDRIX_NULL);
  FirstLoadRunsOutOfTime(session);
  const auto start = Clock::now();
  EXPECT_EQ(QuickLoad(session.handle()), ONDRIX_OK);
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_EQ(session.Text(0), "first try");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto heard = agents.Requests(agent);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].bytes, heard[1].bytes);
}

// The sockets of the process, the library's kept ones among them.
int OpenSockets() {
  int count = 0;
  char target[64];
  for (int fd = 0; fd < 4096; ++fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind("socket:", 0) == 0) ++count;
  }
  return count;
}

// The sessions keep at most half as many sockets as the process may open descriptors,
// looked at when a socket would be kept: under a soft limit of 400, 300 sessions hold 200
// between them after a Load each, and every Load is answered; once the limit is raised
// again, the next Loads keep the rest. Quit closes them all.
TEST_F(NetUnicast, KeptSocketsFollowTheDescriptorLimit) {
  FakeAgents agents;
  ServeSystemGroup(agents);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_GE(saved.rlim_cur, 1024u) << "the test needs a soft limit of 1024 to raise again";
  const int before = OpenSockets();
  std::vector<std::unique_ptr<Session>> sessions;
  for (int k = 0; k < 300; ++k) {
    sessions.push_back(std::make_unique<Session>("public", ONDRIX_GET, 1000 * k));
    sessions.back()->Add(kSysDescr, ONDRIX_NULL);
  }
  EXPECT_EQ(OpenSockets(), before) << "a session opens no socket before its first exchange";
  rlimit lowered = saved;
  lowered.rlim_cur = 400;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  for (int round = 0; round < 2; ++round) {
    for (const auto& session : sessions) ASSERT_EQ(Load(session->handle()), ONDRIX_OK);
    EXPECT_EQ(OpenSockets(), before + 200);
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const auto& session : sessions) ASSERT_EQ(Load(session->handle()), ONDRIX_OK);
  EXPECT_EQ(OpenSockets(), before + 300);
  sessions.erase(sessions.begin(), sessions.begin() + 100);
  EXPECT_EQ(OpenSockets(), before + 200);
  sessions.clear();
  EXPECT_EQ(OpenSockets(), before);
}

// LoadMany over real sockets: 300 agents on 127.0.1.x and 127.0.2.x answer, each with
// its own text (one with a value of 65 000 bytes, read whole through its session), one is
// silent, one answers with an error-status. Every session's result and value are those of
// a Load of its own, and the batch waits once.
TEST_F(NetUnicast, LoadManyGivesEachSessionItsOwnLoadsResult) {
  constexpr int kAgents = 300;
  const std::string longValue(65000, 'x');
  FakeAgents agents;
  std::vector<std::string> addresses;
  std::string error;
  for (int k = 0; k < kAgents; ++k) {
    addresses.push_back("127.0." + std::to_string(1 + k / 250) + "." +
                        std::to_string(1 + k % 250));
    const std::string name = "agent " + std::to_string(k);
    Responder responder =
        k == 7 ? Silent()
               : OnParsed([k, name, &longValue](const WireMessage& request) {
                   WireMessage answer = request;
                   answer.pduTag = 0xA2;
                   if (k == 8) answer.errorStatus = 5, answer.errorIndex = 1;
                   answer.bindings = {{ParseOid(kSysDescr),
                                       WireValue::Octets(k == 9 ? longValue : name)}};
                   return std::vector<AgentReply>{{Encode(answer), k % 3}};
                 });
    ASSERT_GE(agents.AddUnicast(addresses.back(), std::move(responder), &error), 0) << error;
  }
  agents.Start();
  std::vector<std::unique_ptr<Session>> batch;
  std::vector<std::unique_ptr<Session>> alone;
  std::vector<OndrixHandle> handles;
  for (int k = 0; k < kAgents; ++k) {
    for (auto* sessions : {&batch, &alone}) {
      sessions->push_back(std::make_unique<Session>("public", ONDRIX_GET, 100 * k,
                                                    ONDRIX_TRANSPORT_UDP, addresses[k].c_str()));
      sessions->back()->Add(kSysDescr, ONDRIX_NULL);
      SetWaitTime(0, 500000, sessions->back()->handle());
    }
    handles.push_back(batch.back()->handle());
  }
  std::vector<int32_t> results(kAgents, 99);
  const auto start = Clock::now();
  const int32_t answered = LoadMany(handles.data(), kAgents, results.data());
  const double took = SecondsSince(start);
  EXPECT_EQ(answered, kAgents - 3);
  EXPECT_GE(took, 0.45);
  EXPECT_LT(took, 2.0) << "the batch waits once";
  for (int k = 0; k < kAgents; ++k) {
    SCOPED_TRACE(addresses[k]);
    const int32_t expected =
        k == 7 ? ONDRIX_NO_ANSWER : k == 8 ? 5 : k == 9 ? ONDRIX_VALUE_TOO_LONG : ONDRIX_OK;
    EXPECT_EQ(results[k], expected);
    EXPECT_EQ(Load(alone[k]->handle()), expected);
    if (expected == ONDRIX_OK) {
      EXPECT_EQ(batch[k]->Text(0), "agent " + std::to_string(k));
    }
  }
  std::string read(longValue.size(), '\0');
  int32_t size = static_cast<int32_t>(read.size());
  EXPECT_EQ(GetValue(0, read.data(), &size, handles[9]), ONDRIX_OK);
  EXPECT_TRUE(read == longValue);
  EXPECT_EQ(LoadMany(nullptr, 1, results.data()), -1);
  EXPECT_EQ(LoadMany(handles.data(), -1, results.data()), -1);
}

// One session polls several agents in turn on its one kept socket, SetAddress before each
// poll, as a host with a session per thread does. The first agent answers its first
// request only after that Load gave up, and with it sends an answer carrying the next
// request-id, the one the second agent is then asked with: both reach the socket during
// the second agent's wait and are dropped as from another sender. From then on the first
// agent answers at once and again 50 ms later. Every later poll, the QuickLoad after a
// SetAddress among them, takes its own agent's answer.
TEST_F(NetUnicast, OneSessionPollsAgentsInTurn) {
  const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  FakeAgents agents;
  std::string error;
  auto served = std::make_shared<std::atomic<int>>(0);
  for (size_t k = 0; k < addresses.size(); ++k) {
    const std::string name = "agent " + std::to_string(k);
    ASSERT_GE(
        agents.AddUnicast(
            addresses[k], OnParsed([name, first = k == 0, served](const WireMessage& request) {
              const std::string text = name + " to " + std::to_string(request.requestId);
              const Bytes answer = AnswerWith(request, text);
              if (first && (*served)++ == 0) {
                return std::vector<AgentReply>{{answer, 300}, {AnswerWith(request, text, 1), 300}};
              }
              if (first) return std::vector<AgentReply>{{answer, 0}, {answer, 50}};
              return std::vector<AgentReply>{{answer, 400}};
            }),
            &error),
        0)
        << error;
  }
  agents.Start();
  const int before = OpenSockets();
  Session session("public", ONDRIX_GET, 10, ONDRIX_TRANSPORT_UDP, addresses[0].c_str());
  session.Add(kSysDescr, ONDRIX_NULL);
  SetWaitTime(0, 100000, session.handle());
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  SetWaitTime(2, 0, session.handle());
  int32_t id = 12;  // the first Load sent 11
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (size_t step = 1; step <= addresses.size(); ++step, ++id) {
      const size_t k = step % addresses.size();
      SCOPED_TRACE("sweep " + std::to_string(sweep) + ", agent " + std::to_string(k));
      SetAddress(addresses[k].c_str(), session.handle());
      ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
      EXPECT_EQ(session.Text(0), "agent " + std::to_string(k) + " to " + std::to_string(id));
      EXPECT_EQ(OpenSockets(), before + 1);
    }
  }
  // The last Load asked agent 0 with id - 1, and its second copy of that answer is queued
  // by now; the same request sent again to agent 1 takes agent 1's answer alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  SetAddress(addresses[1].c_str(), session.handle());
  EXPECT_EQ(QuickLoad(session.handle()), ONDRIX_OK);
  EXPECT_EQ(session.Text(0), "agent 1 to " + std::to_string(id - 1));
  EXPECT_EQ(OpenSockets(), before + 1);
}

// While no WinsockStart is outstanding no socket opens: Load and QuickLoad end with -1 at
// once, and the agent hears nothing.
TEST_F(NetUnicast, NothingSentWithoutAStart) {
  FakeAgents agents;
  const int agent = ServeSystemGroup(agents);
  Session session("public", ONDRIX_GET, 1);
  session.Add(kSysDescr, ONDRIX_NULL);
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK) << "a QuickLoad would have a request to send";
  SetWaitTime(5, 0, session.handle());
  ASSERT_EQ(WinsockClose(), 0);
  const auto start = Clock::now();
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  EXPECT_EQ(QuickLoad(session.handle()), ONDRIX_NO_ANSWER);
  EXPECT_LT(SecondsSince(start), 2.0) << "no socket, so no wait";
  EXPECT_EQ(GetError_Sts(session.handle()), 0);
  EXPECT_EQ(GetError_Idx(session.handle()), 0);
  ASSERT_EQ(WinsockStart(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(agents.RequestCount(agent), 1u);
  EXPECT_EQ(Load(session.handle()), ONDRIX_OK) << "started again";
}

// Linux has no IPX sockets: Load and QuickLoad end with -1 at once, nothing received.
TEST_F(NetUnicast, IpxDoesNotOpen) {
  Session session("public", ONDRIX_GET, 1, ONDRIX_TRANSPORT_IPX);
  SetAddress("0000abcd:0060b0123456", session.handle());
  session.Add(kSysDescr, ONDRIX_NULL);
  const auto start = Clock::now();
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  EXPECT_EQ(QuickLoad(session.handle()), ONDRIX_NO_ANSWER);
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_EQ(GetError_Sts(session.handle()), 0);
  SetAddress("0000abcd0060b0123456", session.handle());
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER) << "the socket fails before the text is read";
}

std::set<std::string> Addresses(int32_t max, int32_t* outResult) {
  char slots[16 * 8];
  std::memset(slots, '#', sizeof(slots));
  *outResult = GetMyIPAddress(slots, 16, max);
  std::set<std::string> texts;
  for (int32_t i = 0; i < *outResult; ++i) {
    const char* slot = slots + 16 * i;
    texts.insert(std::string(slot, strnlen(slot, 16)));
    for (size_t j = std::strlen(slot); j < 16; ++j) EXPECT_EQ(slot[j], '\0') << "padding";
  }
  for (int32_t i = std::max(*outResult, 0); i < 8; ++i) {
    EXPECT_EQ(slots[16 * i], '#') << "slot " << i << " untouched";
  }
  return texts;
}

bool Ip(const std::string& arguments) {
  return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// The host's addresses are those of its interfaces that are up and not loopback: none in a
// fresh namespace, then those of a veth pair made here as its ends come up.
TEST_F(NetUnicast, MyAddressesOnAVethPair) {
  int32_t result = 0;
  EXPECT_TRUE(Addresses(4, &result).empty());
  EXPECT_EQ(result, 0) << "lo is not listed";

  ASSERT_TRUE(Ip("link add ondrix0 type veth peer name ondrix1") &&
              Ip("addr add 192.0.2.1/24 dev ondrix0") &&
              Ip("addr add 198.51.100.1/24 dev ondrix1") && Ip("link set ondrix0 up"))
      << "cannot make a veth pair in this namespace";
  EXPECT_EQ(Addresses(4, &result), (std::set<std::string>{"192.0.2.1"}));
  EXPECT_EQ(result, 1) << "a down interface is not listed";

  ASSERT_TRUE(Ip("link set ondrix1 up"));
  EXPECT_EQ(Addresses(4, &result), (std::set<std::string>{"192.0.2.1", "198.51.100.1"}));
  EXPECT_EQ(result, 2);
  Addresses(1, &result);
  EXPECT_EQ(result, 1) << "max slots filled";
  EXPECT_EQ(GetMyIPAddress(nullptr, 16, 0), ONDRIX_NO_SLOTS);
  Ip("link del ondrix0");
}

}  // namespace
}  // namespace ondrix::test
