// SPDX-License-Identifier: MIT
// Sustained use: ten thousand Loads and two thousand SNMPv2c GetBulks over both address
// families against net-snmp's snmpd, and two hundred broadcasts against fake agents, each
// call answered, with the process's descriptors and resident memory the same once warm
// (the session's kept sockets aside, closed by Quit).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_agents.h"
#include "mib_table.h"
#include "ondrix.h"
#include "reliability_support.h"
#include "snmpd_agent.h"

namespace ondrix::test {
namespace {

// One MiB, 1048576 bytes, is how far resident memory may grow between the warm sample and the last
// one; both tests use it.
constexpr int64_t kMemoryAllowance = 1024 * 1024;

// Collects what went wrong without a flood of assertion messages.
class Failures {
 public:
  // Only the first ten messages are kept while every failure is counted: if all 10000 calls
  // failed, count() would give 10000 and Summary() ten lines.
  void Add(const std::string& what) {
    if (messages_.size() < 10) messages_.push_back(what);
    ++count_;
  }
  int count() const { return count_; }
  std::string Summary() const {
    std::string text;
    for (const auto& message : messages_) text += "  " + message + "\n";
    return text;
  }

 private:
  int count_ = 0;
  std::vector<std::string> messages_;
};

// Ties WinsockClose to a WinsockStart that returned 1, so a refused start is never closed. Declare
// it before any Session: locals are destroyed in reverse order, so the sessions then quit first,
// even when an ASSERT leaves the test early.
class WinsockScope {
 public:
  WinsockScope() { started_ = WinsockStart() == 1; }
  ~WinsockScope() {
    if (started_) WinsockClose();
  }
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

// What a run of calls left of the process's descriptors and resident memory.
struct Steadiness {
  int descriptorsBefore = 0;  // before the session
  int descriptorsWarm = 0;    // once it keeps its sockets
  int descriptorsAfter = 0;   // after the last call
  int64_t warmResident = 0;
  int64_t finalResident = 0;
};

// After Quit: the session kept keptSockets sockets and no more, Quit closed them, and
// resident memory grew by no more than the allowance from warmCalls to calls.
void ExpectSteady(const Steadiness& figures, int keptSockets, int warmCalls, int calls) {
  EXPECT_EQ(figures.descriptorsWarm, figures.descriptorsBefore + keptSockets)
      << "the session keeps " << keptSockets << " sockets";
  EXPECT_EQ(figures.descriptorsAfter, figures.descriptorsWarm);
  EXPECT_EQ(OpenDescriptors(), figures.descriptorsBefore) << "Quit closes them";
  const int64_t growth = figures.finalResident - figures.warmResident;
  if (kResidentMemoryMeaningful) {
    EXPECT_LE(growth, kMemoryAllowance)
        << "resident " << figures.warmResident << " bytes after " << warmCalls << " calls, "
        << figures.finalResident << " after " << calls;
  }
  ::testing::Test::RecordProperty("resident_growth_bytes", std::to_string(growth));
}

// snmpd on 127.0.0.1 and [::1], the socket layer started, and the descriptors counted
// before any session.
class LoadAgainstSnmpd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(agent_.Start(&error)) << error;
    ASSERT_TRUE(winsock_.started());
    figures.descriptorsBefore = OpenDescriptors();
  }

  SnmpdAgent agent_{/*alsoIpv6=*/true};
  WinsockScope winsock_;
  Steadiness figures;
};
TEST_F(LoadAgainstSnmpd, TenThousandMixedLoads) {
  auto session = std::make_unique<Session>("private", ONDRIX_GET, 1000);
  ASSERT_TRUE(*session);
  const OndrixHandle handle = session->handle();
  SetAddress("127.0.0.1", handle);
  // Answers come in well under a millisecond; the wait only bounds a pause of the agent's
  // own (snmpd now and then takes hundreds of milliseconds, in a soak once over a second).
  SetWaitTime(5, 0, handle);

  constexpr int kCalls = 10000;
  constexpr int kWarmCalls = 1000;
  Failures failures;
  std::string firstDescr;
  std::string lastContact;
  for (int call = 0; call < kCalls; ++call) {
    if (call == 1) figures.descriptorsWarm = OpenDescriptors();
    if (call == kWarmCalls) figures.warmResident = ResidentBytes();
    const int kind = call % 4;
    const std::string contact = "ondrix load " + std::to_string(call);
    std::vector<OidMess> records;
    int32_t operation = ONDRIX_GET;
    switch (kind) {
      case 0: records = {NullRecord(kSysDescr)}; break;
      case 1: records = {NullRecord(kSysDescr)}; operation = ONDRIX_GET_NEXT; break;
      case 2: records = {OctetRecord(kSysContact, contact)}; operation = ONDRIX_SET; break;
      default: records = {NullRecord(kSysContact)}; break;
    }
    if (!session->Bind(records)) {
      failures.Add("call " + std::to_string(call) + ": binding refused");
      continue;
    }
    SetOperation(operation, handle);
    const int32_t result = Load(handle);
    OidMess answer{};
    GetValueEx(0, &answer, handle);
    const std::string value = RecordText(answer);
    const std::string where = "call " + std::to_string(call) + " kind " + std::to_string(kind);
    if (result != 0 || GetError_Sts(handle) != 0 || GetError_Idx(handle) != 1) {
      failures.Add(where + ": result " + std::to_string(result) + " error-status " +
                   std::to_string(GetError_Sts(handle)));
      continue;
    }
    switch (kind) {
      case 0:
        if (firstDescr.empty()) firstDescr = value;
        if (answer.type != ONDRIX_OCTET_STRING || value.empty() || value != firstDescr) {
          failures.Add(where + ": sysDescr.0 read as '" + value + "'");
        }
        break;
      case 1:
        if (std::string(answer.oid) != kSysObjectId || answer.type != ONDRIX_OBJECT_IDENTIFIER) {
          failures.Add(where + ": GetNext gave " + answer.oid);
        }
        break;
      case 2:
        if (value != contact) failures.Add(where + ": Set answered '" + value + "'");
        lastContact = contact;
        break;
      default:
        if (value != lastContact) {
          failures.Add(where + ": sysContact.0 is '" + value + "', set was '" + lastContact + "'");
        }
        break;
    }
  }
  figures.descriptorsAfter = OpenDescriptors();
  figures.finalResident = ResidentBytes();
  session.reset();

  EXPECT_EQ(failures.count(), 0) << failures.Summary();
  ExpectSteady(figures, 1, kWarmCalls, kCalls);
}

// SNMPv2c: two thousand GetBulks of mib-2 against snmpd, over IPv4 and IPv6 in turn, of 1
// to 60 repetitions, every binding of each answer read by index; the descriptors (a kept
// socket for each family) and resident memory the same once warm.
TEST_F(LoadAgainstSnmpd, TwoThousandGetBulksOverBothFamilies) {
  auto session = std::make_unique<Session>("public", ONDRIX_GET_BULK, 1000);
  ASSERT_TRUE(*session);
  const OndrixHandle handle = session->handle();
  ASSERT_EQ(SetVersion(ONDRIX_SNMP_V2C, handle), 1);
  ASSERT_TRUE(session->Bind({NullRecord("1.3.6.1.2.1")}));
  SetWaitTime(5, 0, handle);

  constexpr int kCalls = 2000;
  constexpr int kWarmCalls = 200;
  constexpr int32_t kMostRepetitions = 60;
  Failures failures;
  int64_t bindingsRead = 0;
  for (int call = 0; call < kCalls; ++call) {
    if (call == 2) figures.descriptorsWarm = OpenDescriptors();
    if (call == kWarmCalls) figures.warmResident = ResidentBytes();
    const int32_t repetitions = 1 + call % kMostRepetitions;
    SetAddress(call % 2 == 0 ? "127.0.0.1" : "[::1]", handle);
    SetBulk(0, repetitions, handle);
    const std::string where = "call " + std::to_string(call);
    const int32_t result = Load(handle);
    const int32_t carried = GetValueCount(handle);
    // snmpd sends fewer where the answer would pass its message size.
    if (result != 0 || carried < 1 || carried > repetitions || GetError_Idx(handle) != carried) {
      failures.Add(where + ": result " + std::to_string(result) + ", " +
                   std::to_string(carried) + " bindings of " + std::to_string(repetitions));
      continue;
    }
    std::string previous = "1.3.6.1.2.1";
    for (int32_t i = 0; i < carried; ++i) {
      OidMess record{};
      GetValueEx(i, &record, handle);
      if (record.oid[0] == '\0' || record.oid == previous) {
        failures.Add(where + ": binding " + std::to_string(i) + " named '" + record.oid + "'");
        break;
      }
      previous = record.oid;
      ++bindingsRead;
    }
  }
  figures.descriptorsAfter = OpenDescriptors();
  figures.finalResident = ResidentBytes();
  session.reset();

  EXPECT_EQ(failures.count(), 0) << failures.Summary();
  // 30.5 repetitions asked on average: the answers must mostly carry them.
  EXPECT_GT(bindingsRead, 20 * kCalls);
  ExpectSteady(figures, 2, kWarmCalls, kCalls);  // a kept socket for each family
}

// Four fake agents answering broadcasts from 127.0.0.2 to 127.0.0.5, each naming itself.
struct BroadcastAgents {
  static constexpr int kAgents = 4;
  FakeAgents agents;
  std::string error;

  // Adds all the agents before starting them. Agent k gets its own table, and its name ends in the
  // last part of its address: k = 0 is "agent-2" at 127.0.0.2. BroadcastAndCheck relies on that
  // match. On false, error holds the reason.
  bool Start() {
    for (int k = 0; k < kAgents; ++k) {
      const std::string name = "agent-" + std::to_string(k + 2);
      auto table = std::make_shared<MibTable>(MibTable::SystemGroup(name));
      if (agents.AddBroadcast(Address(k), ServeTable(table), &error) < 0) return false;
    }
    agents.Start();
    return true;
  }
  static std::string Address(int k) { return "127.0.0." + std::to_string(k + 2); }
};

// One broadcast of five Gets on a session and the checks of what it stored: one entry per
// agent, each with five values and its own name under the sender's address.
void BroadcastAndCheck(OndrixHandle session, int round, Failures& failures) {
  const std::string where = "round " + std::to_string(round);
  // A round begun 950 ms into a second would collect for only 50 ms and could miss agents; this
  // moves it to the start of the next second.
  AwaitFreshSecond();
  if (BroadCastLoad("127.255.255.255", 0, session) != 1) {
    failures.Add(where + ": broadcast returned 0");
    return;
  }
  const int32_t size = GetBroadCastSize(session);
  if (size != BroadcastAgents::kAgents) {
    failures.Add(where + ": " + std::to_string(size) + " answers stored");
    return;
  }
  std::set<std::string> senders;
  for (int32_t index = 0; index < size; ++index) {
    // Five entries for the five bindings the test sets, in the same order: 0 is sysDescr, 2
    // sysUpTime and 4 sysName. Changing that list means changing these indexes.
    std::vector<BroadcastOidMess> records(5);
    if (GetBroadCastValue(index, records.data(), 5, session) != 0) {
      failures.Add(where + ": entry " + std::to_string(index) + " not readable");
      continue;
    }
    const std::string sender = SenderText(records[0]);
    senders.insert(sender);
    const std::string name(records[4].value, records[4].length > 0 ? records[4].length : 0);
    if (std::string(records[4].oid) != kSysName || name != "agent-" + sender.substr(8) ||
        records[0].errorStatus != 0 || std::string(records[2].oid) != kSysUpTime) {
      failures.Add(where + ": entry of " + sender + " holds " + records[4].oid + " = " + name);
    }
  }
  // The size check alone would accept an agent stored twice in place of another: four entries from
  // .2, .3, .3 and .5 make only three distinct senders.
  if (senders.size() != BroadcastAgents::kAgents) {
    failures.Add(where + ": " + std::to_string(senders.size()) + " distinct senders");
  }
}

// A broadcast of wait 0 lasts until the next whole second, so the two hundred run as
// eight sessions of twenty-five on eight threads.
TEST(Load, TwoHundredBroadcastsAgainstFakeAgents) {
  BroadcastAgents agents;
  ASSERT_TRUE(agents.Start()) << agents.error;
  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());

  constexpr int kThreads = 8;
  constexpr int kRoundsPerThread = 25;
  const std::vector<OidMess> records = {NullRecord(kSysDescr), NullRecord(kSysObjectId),
                                        NullRecord(kSysUpTime), NullRecord(kSysContact),
                                        NullRecord(kSysName)};
  // Held by pointer because a Session can be neither copied nor moved. Each one is used by a
  // single thread at a time, and all stay open until the test ends.
  std::vector<std::unique_ptr<Session>> sessions;
  for (int t = 0; t < kThreads; ++t) {
    sessions.push_back(std::make_unique<Session>("public", ONDRIX_GET, 100 * t));
    ASSERT_TRUE(*sessions.back());
    ASSERT_TRUE(sessions.back()->Bind(records));
  }
  // One collector per thread, so Add needs no lock; the vector has its full size before any thread
  // starts and never reallocates under them.
  std::vector<Failures> failures(kThreads);
  auto runRounds = [&](int rounds, int firstRound) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop changes it while the threads run. The other captures are
      // references, which stay valid since runRounds joins every thread before it returns.
      threads.emplace_back([&, t] {
        for (int round = 0; round < rounds; ++round) {
          BroadcastAndCheck(sessions[t]->handle(), firstRound + round, failures[t]);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  };

  runRounds(1, -1);  // warm: threads, their allocator arenas, the store's first growth
  // Both pairs of samples are taken with the workers joined and the sessions still open, so the
  // descriptor counts must be equal, with no extra socket to allow for.
  const int descriptorsBefore = OpenDescriptors();
  const int64_t residentBefore = ResidentBytes();
  // Eight threads of 25 rounds make the 200 broadcasts, labelled 0 to 24 in messages; a failure
  // labelled round -1 comes from the warm run, which is checked just the same.
  runRounds(kRoundsPerThread, 0);
  const int descriptorsAfter = OpenDescriptors();
  const int64_t residentAfter = ResidentBytes();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t].count(), 0) << "thread " << t << ":\n" << failures[t].Summary();
  }
  EXPECT_EQ(descriptorsAfter, descriptorsBefore);
  if (kResidentMemoryMeaningful) {
    EXPECT_LE(residentAfter - residentBefore, kMemoryAllowance);
  }
  RecordProperty("resident_growth_bytes", std::to_string(residentAfter - residentBefore));
}

}  // namespace
}  // namespace ondrix::test
