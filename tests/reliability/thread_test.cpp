// SPDX-License-Identifier: MIT
// Eight threads, each with sessions of its own, running Load, QuickLoad, broadcasts, the
// readers and the process-wide calls in a loop against the same agents. Each thread's
// session has its own community and request-ids, and every answer names the community
// and request-id it answers, so an answer, a value or a stored broadcast entry that
// crossed from one session into another shows. Every pass of every thread must give
// exactly what the same pass gave when that thread ran alone. Run in the
// ThreadSanitizer build too (scripts/test), where any data race fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_agents.h"
#include "mib_table.h"
#include "ondrix.h"
#include "reliability_support.h"
#include "snmp_message.h"

namespace ondrix::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kThreads = 8;
constexpr int kBroadcastAgentsPerThread = 2;
constexpr int kIterations = 60;  // unicast rounds of one pass
constexpr auto kConcurrentTime = std::chrono::seconds(8);
constexpr int kMaxPasses = 30;
constexpr char kEchoAgent[] = "127.0.0.2";

std::string Community(int thread) { return "thread-" + std::to_string(thread); }
int32_t FirstRequestId(int thread) { return 100000 * (thread + 1); }
std::string BroadcastAgent(int thread, int k) {
  return "127.0.1." + std::to_string(kBroadcastAgentsPerThread * thread + k + 1);
}

// The agent every thread asks: a Set is echoed; a Get is answered with the request's
// community and request-id as the value of every binding; a GetNext with the same
// under the name one component longer.
std::vector<uint8_t> Echo(const WireMessage& request) {
  if (request.pduTag == 0xA3) return ResponseTo(request, request.bindings);
  const std::string stamp = request.community + " " + std::to_string(request.requestId);
  std::vector<WireBinding> bindings;
  for (const auto& asked : request.bindings) {
    Oid name = asked.name;
    if (request.pduTag == 0xA1) name.push_back(0);
    bindings.push_back({name, WireValue::Octets(stamp)});
  }
  return ResponseTo(request, bindings);
}

// What one pass of one thread saw (its transcript) and what was wrong with it.
struct Pass {
  std::vector<std::string> lines;
  std::vector<std::string> failures;

  void Line(std::string line) { lines.push_back(std::move(line)); }
  void Expect(bool holds, const std::string& what) {
    if (!holds && failures.size() < 20) failures.push_back(what);
  }
};

std::string Value(OndrixHandle session, int32_t index) {
  OidMess record{};
  GetValueEx(index, &record, session);
  return std::string(record.oid) + "=" + RecordText(record);
}

void BroadcastStep(OndrixHandle session, int thread, Pass& pass) {
  AwaitFreshSecond();
  const int32_t result = BroadCastLoad("127.255.255.255", 0, session);
  const int32_t size = GetBroadCastSize(session);
  pass.Line("broadcast " + std::to_string(result) + " stored " + std::to_string(size));
  pass.Expect(result == 1 && size == kBroadcastAgentsPerThread,
              "broadcast " + std::to_string(result) + " stored " + std::to_string(size));
  std::vector<std::string> entries;
  for (int32_t index = 0; index < size; ++index) {
    BroadcastOidMess records[2] = {};
    const int32_t read = GetBroadCastValue(index, records, 2, session);
    const std::string sender = SenderText(records[0]);
    const std::string name(records[1].value, records[1].length > 0 ? records[1].length : 0);
    entries.push_back(sender + " " + std::to_string(read) + " " + records[1].oid + "=" + name);
    bool ours = false;
    for (int k = 0; k < kBroadcastAgentsPerThread; ++k) {
      ours = ours || (sender == BroadcastAgent(thread, k) && name == Community(thread) + "-" + sender);
    }
    pass.Expect(read == 0 && ours, "broadcast entry " + entries.back());
  }
  // The two agents answer in either order.
  std::sort(entries.begin(), entries.end());
  for (auto& entry : entries) pass.Line("  " + entry);
}

// One pass: a session made and destroyed, one broadcast, and kIterations rounds of Get,
// QuickLoad, Set and GetNext with every reader, inside a WinsockStart of its own.
Pass RunPass(int thread) {
  Pass pass;
  const std::string community = Community(thread);
  pass.Line("WinsockStart " + std::to_string(WinsockStart()));
  double version = 0;
  Get_VersionInfo(&version);
  char addresses[4][16] = {};
  pass.Line("version " + std::to_string(version) + " addresses " +
            std::to_string(GetMyIPAddress(addresses[0], 16, 4)));

  Session session(community.c_str(), ONDRIX_GET, FirstRequestId(thread));
  pass.Expect(static_cast<bool>(session), "no session");
  if (!session) return pass;
  OndrixHandle handle = session.handle();
  SetAddress(kEchoAgent, handle);
  SetWaitTime(2, 0, handle);

  session.Bind({NullRecord(kSysDescr), NullRecord(kSysName)});
  BroadcastStep(handle, thread, pass);

  int32_t requestId = FirstRequestId(thread);
  for (int i = 0; i < kIterations; ++i) {
    const std::string round = "round " + std::to_string(i) + ": ";
    // Get of two objects, then the same request once more.
    session.Bind({NullRecord(kSysDescr), NullRecord(kSysName)});
    SetOperation(ONDRIX_GET, handle);
    int32_t result = Load(handle);
    ++requestId;
    const std::string stamp = community + " " + std::to_string(requestId);
    pass.Line(round + "Get " + std::to_string(result) + " " + Value(handle, 0) + " " + Value(handle, 1));
    pass.Expect(result == 0 && Value(handle, 1) == std::string(kSysName) + "=" + stamp,
                round + "Get answered " + Value(handle, 1) + ", not " + stamp);
    result = QuickLoad(handle);
    std::vector<OidMess> both(2);
    const int32_t all = GetValuesEx(both.data(), 2, handle);
    pass.Line(round + "QuickLoad " + std::to_string(result) + " " + std::to_string(all) + " " +
              RecordText(both[0]) + " " + std::to_string(GetError_Sts(handle)) + " " +
              std::to_string(GetError_Idx(handle)));
    pass.Expect(result == 0 && RecordText(both[0]) == stamp && GetError_Idx(handle) == 2,
                round + "QuickLoad answered " + RecordText(both[0]) + ", not " + stamp);

    // Set of an octet value and an integer, read back with GetValue.
    const std::string contact = community + " set " + std::to_string(i);
    session.Bind({OctetRecord(kSysContact, contact), IntegerRecord(kSysServices, 40 + i)});
    SetOperation(ONDRIX_SET, handle);
    result = Load(handle);
    ++requestId;
    char buffer[256] = {};
    int32_t size = sizeof(buffer);
    const int32_t copied = GetValue(0, buffer, &size, handle);
    const int32_t services = GetValue(1, nullptr, nullptr, handle);
    const std::string echoed(buffer, size > 0 ? static_cast<size_t>(size) : 0);
    pass.Line(round + "Set " + std::to_string(result) + " " + std::to_string(copied) + " " + echoed +
              " " + std::to_string(services));
    pass.Expect(result == 0 && copied == 0 && echoed == contact && services == 40 + i,
                round + "Set echoed " + echoed + " and " + std::to_string(services));

    // GetNext: the next name and the stamp of this request.
    session.Bind({NullRecord(kSysDescr)});
    SetOperation(ONDRIX_GET_NEXT, handle);
    result = Load(handle);
    ++requestId;
    const std::string next = std::string(kSysDescr) + ".0=" + community + " " + std::to_string(requestId);
    pass.Line(round + "GetNext " + std::to_string(result) + " " + Value(handle, 0));
    pass.Expect(result == 0 && Value(handle, 0) == next, round + "GetNext gave " + Value(handle, 0));
  }
  pass.Line("WinsockClose " + std::to_string(WinsockClose()));
  return pass;
}

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_GE(agents_.AddUnicast(kEchoAgent, Answering(Echo), &error), 0) << error;
    for (int t = 0; t < kThreads; ++t) {
      for (int k = 0; k < kBroadcastAgentsPerThread; ++k) {
        // Each thread's agents know only that thread's community and stay silent to
        // the others' broadcasts.
        const std::string address = BroadcastAgent(t, k);
        auto table = std::make_shared<MibTable>(
            MibTable::SystemGroup(Community(t) + "-" + address, Community(t)));
        ASSERT_GE(agents_.AddBroadcast(address, ServeTable(table), &error), 0) << error;
      }
    }
    agents_.Start();
    ASSERT_EQ(WinsockStart(), 1);
  }
  void TearDown() override {
    WinsockClose();
    agents_.Stop();
  }

  FakeAgents agents_;
};

TEST_F(ThreadsTest, EightThreadsGiveWhatEachGivesAlone) {
  // Alone: one thread at a time.
  std::vector<Pass> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    std::thread([&, t] { alone[t] = RunPass(t); }).join();
    EXPECT_TRUE(alone[t].failures.empty()) << "thread " << t << " alone: " << alone[t].failures[0];
  }

  // Together: every thread repeats its pass until the time is up.
  struct Together {
    int passes = 0;
    int differing = 0;
    std::string firstDifference;
    std::vector<std::string> failures;
  };
  std::vector<Together> together(kThreads);
  std::atomic<bool> go{false};
  const auto deadline = std::chrono::steady_clock::now() + kConcurrentTime;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      Together& mine = together[t];
      while (mine.passes < kMaxPasses &&
             (mine.passes == 0 || std::chrono::steady_clock::now() < deadline)) {
        Pass pass = RunPass(t);
        ++mine.passes;
        if (mine.failures.empty()) mine.failures = pass.failures;
        if (pass.lines != alone[t].lines) {
          ++mine.differing;
          if (mine.firstDifference.empty()) {
            for (size_t i = 0; i < pass.lines.size() && i < alone[t].lines.size(); ++i) {
              if (pass.lines[i] != alone[t].lines[i]) {
                mine.firstDifference = "'" + pass.lines[i] + "' where alone '" + alone[t].lines[i] + "'";
                break;
              }
            }
            if (mine.firstDifference.empty()) mine.firstDifference = "a transcript of another length";
          }
        }
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();

  int passes = 0;
  for (int t = 0; t < kThreads; ++t) {
    passes += together[t].passes;
    EXPECT_GE(together[t].passes, 1);
    EXPECT_EQ(together[t].differing, 0) << "thread " << t << ": " << together[t].firstDifference;
    EXPECT_TRUE(together[t].failures.empty()) << "thread " << t << ": " << together[t].failures[0];
  }
  std::printf("%d threads, %d passes together, each of %d exchanges and a broadcast\n", kThreads,
              passes, 4 * kIterations);
}

}  // namespace
}  // namespace ondrix::test
