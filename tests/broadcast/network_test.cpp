// SPDX-License-Identifier: MIT
// Broadcasts over real sockets, inside the test's own network namespace: fake agents on
// 127.0.0.k hear the broadcast to 127.255.255.255 on a shared 0.0.0.0:161 and answer from
// their own address; net-snmp's snmpd answers a broadcast given its unicast address, and
// an SNMPv3 session's discovery finds the engine IDs net-snmp's tools find.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "broadcast_support.h"
#include "child_process.h"
#include "exchange/snmp_session.h"
#include "fake_agents.h"
#include "hex.h"
#include "mib_table.h"
#include "snmpd_agent.h"

namespace ondrix {
namespace {

using test::AgentReply;
using test::Bound;
using test::FakeAgents;
using test::kSysDescr;
using test::kSysLocation;
using test::kSysName;
using test::kSysServices;
using test::MibTable;
using test::NullRecord;
using test::Responder;
using test::WireValue;

using Clock = std::chrono::steady_clock;

constexpr char kBroadcast[] = "127.255.255.255";
constexpr int32_t kRequestId = 500;

std::string Loopback(int k) {
  return "127.0." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
}

// The system group of an agent named after its address, answering after a delay.
Responder SystemGroupAfter(const std::string& name, int delayMilliseconds) {
  return test::Delaying(delayMilliseconds,
                        test::ServeTable(std::make_shared<MibTable>(MibTable::SystemGroup(name))));
}

// Answers to the request with the given bindings, once per delay.
Responder AnswerAt(std::vector<test::WireBinding> bindings, std::vector<int> delays,
                   int64_t errorStatus = 0) {
  return test::OnParsed([bindings, delays, errorStatus](const test::WireMessage& request) {
    std::vector<AgentReply> replies;
    for (int delay : delays) {
      replies.push_back(AgentReply{test::ResponseTo(request, bindings, errorStatus), delay});
    }
    return replies;
  });
}

// Enough descriptors for two sockets per agent.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  if (limit.rlim_max < wanted) limit.rlim_max = limit.rlim_cur;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

class NetworkBroadcastTest : public ::testing::Test {
 protected:
  SocketLayer& platform = PlatformSocketLayer();
  std::unique_ptr<SnmpSession> session;

  void SetUp() override {
    ASSERT_TRUE(platform.Start());
    session = std::make_unique<SnmpSession>("public", 0, 2, kRequestId, platform);
  }
  void TearDown() override {
    session.reset();
    platform.End();
  }

  void LoadBindings(const std::vector<OidMess>& records) {
    ASSERT_EQ(session->SetOidMess(records.data(), static_cast<int32_t>(records.size())), 1);
  }

  void AddAgent(FakeAgents& agents, const std::string& address, Responder responder) {
    std::string error;
    ASSERT_GE(agents.AddBroadcast(address, std::move(responder), &error), 0) << error;
  }

  std::string Address(int32_t index) {
    // A negative max is never exceeded and writes only the address and the status.
    auto records = test::HostArray(1);
    EXPECT_EQ(session->GetBroadCastValue(index, records.data(), -1), ONDRIX_STORE_WRITTEN);
    return test::AddressText(records[0]);
  }

  std::vector<BroadcastOidMess> Values(int32_t index, size_t count) {
    auto records = test::HostArray(count);
    EXPECT_EQ(session->GetBroadCastValue(index, records.data(), static_cast<int32_t>(count)), ONDRIX_STORE_WRITTEN);
    return records;
  }
};

TEST_F(NetworkBroadcastTest, AgentsAreStoredInTheOrderTheirAnswersArrive) {
  LoadBindings({NullRecord(kSysName), NullRecord(kSysServices)});
  FakeAgents agents;
  AddAgent(agents, "127.0.0.2", SystemGroupAfter("agent-2", 450));
  AddAgent(agents, "127.0.0.3", SystemGroupAfter("agent-3", 50));
  AddAgent(agents, "127.0.0.4", SystemGroupAfter("agent-4", 250));
  agents.Start();

  ASSERT_EQ(session->BroadCastLoad(kBroadcast, 1), 1);
  agents.Stop();
  ASSERT_EQ(session->GetBroadCastSize(), 3);
  const std::vector<std::string> order = {"127.0.0.3", "127.0.0.4", "127.0.0.2"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto records = Values(i, 2);
    EXPECT_EQ(test::AddressText(records[0]), order[i]);
    EXPECT_EQ(records[0].errorStatus, 0);
    EXPECT_STREQ(records[0].oid, kSysName);
    EXPECT_EQ(std::string(records[0].value), "agent-" + order[i].substr(8));
    EXPECT_EQ(records[0].type, 4);
    EXPECT_STREQ(records[1].oid, kSysServices);
    EXPECT_EQ(records[1].length, 72);
    EXPECT_EQ(records[1].type, 2);
  }
  // Each agent heard the one request, with the session's request-id.
  for (int agent = 0; agent < 3; ++agent) {
    auto heard = agents.Requests(agent);
    ASSERT_EQ(heard.size(), 1u) << agent;
    auto request = test::Parse(heard[0].bytes);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->requestId, kRequestId);
  }
}

// Duplicates are stored twice; what is not a well-formed answer to the broadcast with
// error-status 0 is passed over. Answers longer than 1500 bytes, up to the largest
// datagram, are taken whole.
TEST_F(NetworkBroadcastTest, OnlyWellFormedAnswersAreStoredDuplicatesIncluded) {
  LoadBindings({NullRecord(kSysName)});
  const std::vector<test::WireBinding> name = {Bound(kSysName, WireValue::Octets("twice"))};
  // A well-formed answer padded behind its end to exactly the given size; the decoder
  // stops at the end of the binding list.
  auto paddedTo = [](size_t size, const char* text) {
    return test::OnParsed([size, text](const test::WireMessage& request) {
      auto answer = test::ResponseTo(request, {Bound(kSysName, WireValue::Octets(text))});
      answer.resize(size, 0);
      return std::vector<AgentReply>{{std::move(answer), 400}};
    });
  };
  FakeAgents agents;
  AddAgent(agents, "127.0.0.5", AnswerAt(name, {50, 150}));
  AddAgent(agents, "127.0.0.6", test::ReplyWith(test::Hex("6e 6f 74 20 73 6e 6d 70"), 100));
  AddAgent(agents, "127.0.0.7", paddedTo(1500, "exactly 1500"));
  AddAgent(agents, "127.0.0.8", paddedTo(1501, "one more"));
  AddAgent(agents, "127.0.0.10", paddedTo(ONDRIX_MAX_DATAGRAM_SIZE, "the largest"));
  AddAgent(agents, "127.0.0.9", AnswerAt({Bound(kSysName, WireValue::Octets("x"))}, {600}, 2));
  // An answer to another request-id, a stale one to an earlier broadcast for instance.
  AddAgent(agents, "127.0.0.11", test::OnParsed([](test::WireMessage request) {
    request.requestId -= 1;
    return std::vector<AgentReply>{
        {test::ResponseTo(request, {Bound(kSysName, WireValue::Octets("stale"))}), 200}};
  }));
  agents.Start();

  ASSERT_EQ(session->BroadCastLoad(kBroadcast, 1), 1);
  agents.Stop();
  ASSERT_EQ(session->GetBroadCastSize(), 5);
  EXPECT_EQ(Address(0), "127.0.0.5");
  EXPECT_EQ(Address(1), "127.0.0.5");
  EXPECT_EQ(std::string(Values(1, 1)[0].value), "twice");
  std::set<std::string> padded;
  for (int32_t index = 2; index < 5; ++index) {
    padded.insert(Address(index) + " " + std::string(Values(index, 1)[0].value));
  }
  EXPECT_EQ(padded, (std::set<std::string>{"127.0.0.7 exactly 1500", "127.0.0.8 one more",
                                           "127.0.0.10 the largest"}));
  // The error answer came last and was decoded, not stored.
  EXPECT_EQ(session->GetError_Sts(), 2);
}

TEST_F(NetworkBroadcastTest, TheCallLastsTheWaitInWholeSeconds) {
  LoadBindings({NullRecord(kSysName)});
  for (int32_t wait : {0, 1, 2}) {
    SCOPED_TRACE(wait);
    const auto start = Clock::now();
    ASSERT_EQ(session->BroadCastLoad(kBroadcast, wait), 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(seconds, wait);
    EXPECT_LT(seconds, wait + 2.5);
  }
}

TEST_F(NetworkBroadcastTest, BoundBroadcastSendsFromTheGivenAddress) {
  LoadBindings({NullRecord(kSysName)});
  FakeAgents agents;
  AddAgent(agents, "127.0.0.12", SystemGroupAfter("bound-12", 20));
  AddAgent(agents, "127.0.0.13", SystemGroupAfter("bound-13", 120));
  agents.Start();

  ASSERT_EQ(session->BroadCastLoadBind(kBroadcast, "127.0.0.1", 1), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 2);
  EXPECT_EQ(Address(0), "127.0.0.12");
  EXPECT_EQ(Address(1), "127.0.0.13");
  auto heard = agents.Requests(0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].fromAddress, "127.0.0.1");
  EXPECT_NE(heard[0].fromPort, 161);

  // An address of no interface here, and the limited broadcast address in every spelling
  // that reads as it, which Linux would bind to and hear nothing on: 0 at once, nothing
  // sent, and the store emptied all the same.
  for (const char* local : {"192.0.2.1", "255.255.255.255", "4294967295", "0xffffffff"}) {
    SCOPED_TRACE(local);
    ASSERT_EQ(session->BroadCastLoadBind(kBroadcast, "127.0.0.1", 0), 1);
    ASSERT_GT(session->GetBroadCastSize(), 0);
    const auto start = Clock::now();
    EXPECT_EQ(session->BroadCastLoadBind(kBroadcast, local, 1), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
    EXPECT_EQ(session->GetBroadCastSize(), 0);
  }
  agents.Stop();
  // The first broadcast and the four that emptied the store before each refusal.
  EXPECT_EQ(agents.RequestCount(0), 5u);
}

// A destination with a port reaches the agents on that port only.
TEST_F(NetworkBroadcastTest, ADestinationWithAPortReachesThatPort) {
  LoadBindings({NullRecord(kSysName)});
  FakeAgents agents;
  std::string error;
  ASSERT_GE(agents.AddBroadcast("127.0.0.14", SystemGroupAfter("on-1161", 20), &error, 1161), 0)
      << error;
  AddAgent(agents, "127.0.0.15", SystemGroupAfter("on-161", 20));
  agents.Start();
  ASSERT_EQ(session->BroadCastLoad("127.255.255.255:1161", 1), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  EXPECT_EQ(Address(0), "127.0.0.14");
  EXPECT_EQ(std::string(Values(0, 1)[0].value), "on-1161");
  ASSERT_EQ(session->BroadCastLoadBind("127.255.255.255:1161", "127.0.0.1", 1), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  EXPECT_EQ(Address(0), "127.0.0.14");
  agents.Stop();
  EXPECT_EQ(agents.RequestCount(0), 2u);
  EXPECT_EQ(agents.RequestCount(1), 0u);
}

TEST_F(NetworkBroadcastTest, IpxIsNotOfferedHere) {
  LoadBindings({NullRecord(kSysName)});
  session->transport = 6;
  EXPECT_EQ(session->BroadCastLoad("0000abcd", 0), 0);
  EXPECT_EQ(session->BroadCastLoadBind("0000abcd", "127.0.0.1", 0), 0);
}

TEST_F(NetworkBroadcastTest, ABurstOfFiveHundredAnswersIsStoredWhole) {
  constexpr int kAgents = 500;
  ASSERT_TRUE(RaiseDescriptorLimit(2 * kAgents + 64)) << "cannot raise the descriptor limit";
  LoadBindings({NullRecord(kSysName)});
  FakeAgents agents;
  std::set<std::string> expected;
  for (int k = 0; k < kAgents; ++k) {
    const std::string address = Loopback(k + 20);
    expected.insert(address);
    AddAgent(agents, address, SystemGroupAfter(address, 0));
  }
  agents.Start();
  // Two seconds, so that a loaded machine still answers within the collection.
  ASSERT_EQ(session->BroadCastLoad(kBroadcast, 2), 1);
  agents.Stop();

  ASSERT_EQ(session->GetBroadCastSize(), kAgents);
  std::set<std::string> answered;
  for (int32_t i = 0; i < kAgents; ++i) {
    auto records = Values(i, 1);
    const std::string address = test::AddressText(records[0]);
    EXPECT_EQ(std::string(records[0].value), address);
    answered.insert(address);
  }
  EXPECT_EQ(answered, expected);
}

// snmpd does not answer a datagram sent to a broadcast address, but a broadcast given its
// unicast address reaches it like any other agent.
TEST_F(NetworkBroadcastTest, SnmpdAnswersABroadcastToItsOwnAddress) {
  if (test::SnmpdAgent::Binary().empty() && std::getenv("CI") == nullptr) {
    GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
  }
  test::SnmpdAgent snmpd;
  std::string error;
  ASSERT_TRUE(snmpd.Start(&error)) << error;

  test::WireMessage probe;
  probe.pduTag = 0xA0;
  probe.requestId = 7;
  probe.bindings = {Bound(kSysDescr, WireValue::Null())};
  auto answer = test::Parse(test::RawExchange("127.0.0.1", 161, test::Encode(probe), 2000));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->bindings.size(), 1u);
  const std::vector<uint8_t>& descr = answer->bindings[0].value.content;
  const std::string sysDescr(descr.begin(), descr.end());
  ASSERT_FALSE(sysDescr.empty());

  LoadBindings({NullRecord(kSysDescr), NullRecord(kSysLocation)});
  ASSERT_EQ(session->BroadCastLoad("127.0.0.1", 1), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  auto records = Values(0, 2);
  EXPECT_EQ(test::AddressText(records[0]), "127.0.0.1");
  EXPECT_EQ(records[0].type, 4);
  EXPECT_EQ(records[0].length, static_cast<int32_t>(std::min<size_t>(sysDescr.size(), 256)));
  EXPECT_EQ(std::string(records[0].value, static_cast<size_t>(records[0].length)),
            sysDescr.substr(0, 256));
  EXPECT_STREQ(records[1].value, test::SnmpdAgent::kLocation);

  // Sent to the broadcast address, it stays silent.
  ASSERT_EQ(session->BroadCastLoad(kBroadcast, 0), 1);
  EXPECT_EQ(session->GetBroadCastSize(), 0);
}

// The engine ID snmpget -v3 finds at an agent: its discovery, then snmpEngineID.0 read by
// a noAuthNoPriv user, as hexadecimal bytes ("80 00 1F 88 ..."); empty on a failure.
std::string EngineIdAsNetSnmpFindsIt(const std::string& address, const std::string& user) {
  const test::ProgramRun run = test::RunNetSnmpTool(
      {"snmpget", "-v3", "-l", "noAuthNoPriv", "-u", user, "-On", "-Ox", "-t", "2", "-r", "1",
       address, "1.3.6.1.6.3.10.2.1.1.0"});
  const std::string prefix = ".1.3.6.1.6.3.10.2.1.1.0 = Hex-STRING: ";
  if (run.exitStatus != 0 || run.out.rfind(prefix, 0) != 0) return "";
  // snmpget writes 16 bytes a line.
  std::string hex;
  for (const std::string& line : test::Lines(run.out.substr(prefix.size()))) {
    std::string bytes = line;
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (!bytes.empty()) hex += (hex.empty() ? "" : " ") + bytes;
  }
  return hex;
}

// snmpd hears no datagram sent to a broadcast address (it listens on its own address
// only, and two cannot share one), so each of these snmpd instances sits behind a
// broadcast agent (on port 1161, as 0.0.0.0:161 would clash with snmpd's sockets) that
// hands every datagram it hears to its snmpd and snmpd's answer, unchanged, back from its
// own address. An SNMPv3 session's broadcast then finds each
// instance's engine ID as snmpget -v3 does, and as its configuration names it; broadcast
// to its unicast address, snmpd itself answers.
TEST_F(NetworkBroadcastTest, AnSnmpV3DiscoveryFindsTheEngineIdsOfSnmpdInstances) {
  if (test::SnmpdAgent::Binary().empty() && std::getenv("CI") == nullptr) {
    GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
  }
  constexpr char kProbeUser[] = "probe";
  struct Instance {
    std::string relay;     // the broadcast agent's address
    std::string engineId;  // snmpd's engineID line: net-snmp makes it 80 00 1F 88 04 + text
    std::unique_ptr<test::SnmpdAgent> snmpd;
  };
  std::vector<Instance> instances;
  for (int k = 2; k <= 3; ++k) {
    Instance instance{"127.0.0." + std::to_string(k), "ondrix-engine-" + std::to_string(k),
                      std::make_unique<test::SnmpdAgent>(false, "127.0.1." + std::to_string(k))};
    instance.snmpd->AddConfiguration("engineID " + instance.engineId + "\ncreateUser " +
                                     kProbeUser + "\nrouser " + kProbeUser + " noauth\n");
    std::string error;
    ASSERT_TRUE(instance.snmpd->Start(&error)) << error;
    instances.push_back(std::move(instance));
  }
  constexpr uint16_t kRelayPort = 1161;
  FakeAgents relays;
  for (const Instance& instance : instances) {
    const std::string snmpd = instance.snmpd->Address();
    std::string error;
    ASSERT_GE(relays.AddBroadcast(
                  instance.relay,
                  [snmpd](const std::vector<uint8_t>& request) {
                    std::vector<uint8_t> answer = test::RawExchange(snmpd, 161, request, 2000);
                    if (answer.empty()) return std::vector<AgentReply>{};
                    return std::vector<AgentReply>{{std::move(answer), 0}};
                  },
                  &error, kRelayPort),
              0)
        << error;
  }
  relays.Start();

  ASSERT_EQ(session->SetVersion(ONDRIX_SNMP_V3), 1);
  LoadBindings({NullRecord(kSysDescr)});
  ASSERT_EQ(session->BroadCastLoad("127.255.255.255:1161", 1), 1);
  relays.Stop();
  std::map<std::string, std::string> found;  // sender -> engine ID in hexadecimal
  for (int32_t i = 0; i < session->GetBroadCastSize(); ++i) {
    const BroadcastOidMess record = Values(i, 1)[0];
    EXPECT_STREQ(record.oid, "1.3.6.1.6.3.10.2.1.1.0");
    EXPECT_EQ(record.type, ONDRIX_OCTET_STRING);
    found[test::AddressText(record)] = test::ToHex(
        reinterpret_cast<const uint8_t*>(record.value), static_cast<size_t>(record.length));
  }
  ASSERT_EQ(found.size(), instances.size());
  for (const Instance& instance : instances) {
    SCOPED_TRACE(instance.relay);
    const std::string configured =
        "80 00 1F 88 04 " +
        test::ToHex(reinterpret_cast<const uint8_t*>(instance.engineId.data()),
                    instance.engineId.size());
    const std::string byNetSnmp =
        EngineIdAsNetSnmpFindsIt(instance.snmpd->Address(), kProbeUser);
    EXPECT_EQ(byNetSnmp, configured);
    ASSERT_EQ(found.count(instance.relay), 1u);
    EXPECT_EQ(found[instance.relay], byNetSnmp);
    // Each relay heard the one discovery.
    EXPECT_EQ(relays.RequestCount(static_cast<int>(&instance - instances.data())), 1u);
  }

  const Instance& first = instances[0];
  ASSERT_EQ(session->BroadCastLoad(first.snmpd->Address().c_str(), 1), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  const BroadcastOidMess record = Values(0, 1)[0];
  EXPECT_EQ(test::AddressText(record), first.snmpd->Address());
  EXPECT_EQ(test::ToHex(reinterpret_cast<const uint8_t*>(record.value),
                        static_cast<size_t>(record.length)),
            found[first.relay]);
}

}  // namespace
}  // namespace ondrix
