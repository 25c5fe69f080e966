// SPDX-License-Identifier: MIT
// ondrix-soak: the library in a monitoring program's steady use for a set time, inside a
// private network namespace. One thread runs Get, GetNext and Set Loads and QuickLoads
// against one agent, with now and then a Load to an address where nothing answers and
// one to an agent that answers garbage; a second thread broadcasts. Reports calls,
// failures, open descriptors and resident memory as it goes and at the end.
//
//   ondrix-soak [--agents snmpd|fake] [--seconds N] [--report-seconds N]
//
// With snmpd (the default) the agent is net-snmp's snmpd on 127.0.0.1 and the broadcasts
// go to its address, which it answers like any request; with fake, it is a fake agent
// on 127.0.0.20 and the broadcasts go to 127.255.255.255, answered by four fake agents.
// (snmpd's socket on 127.0.0.1:161 and the fake agents' on 0.0.0.0:161 cannot share one
// namespace, so scripts/soak runs both kinds side by side, each in its own.)
//
// Exits 0 when every call gave what it should and, once warm, the descriptors stayed
// the same and resident memory grew by at most 1 MiB.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mib_table.h"
#include "ondrix.h"
#include "reliability_support.h"
#include "fake_agents.h"
#include "snmp_message.h"
#include "snmpd_agent.h"

namespace ondrix::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kSnmpdAddress[] = "127.0.0.1";
constexpr char kFakeAgent[] = "127.0.0.20";
constexpr char kSilentAddress[] = "127.0.0.99";
constexpr char kGarbageAgent[] = "127.0.0.10";
constexpr int kBroadcastAgents = 4;
constexpr int64_t kMemoryAllowance = 1024 * 1024;

struct Counters {
  std::atomic<int64_t> loads{0};
  std::atomic<int64_t> quickLoads{0};
  std::atomic<int64_t> misses{0};  // expected: the silent address and the garbage agent
  std::atomic<int64_t> broadcasts{0};
  std::atomic<int64_t> failures{0};
  std::atomic<int64_t> slowestAnswerMs{0};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::mutex mutex;

  // The first failures are told as they happen, with the time they happened at.
  void Fail(const std::string& what) {
    if (failures.fetch_add(1) >= 20) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         1000.0;
    std::lock_guard<std::mutex> lock(mutex);
    std::printf("  failure at %.1f s: %s\n", seconds, what.c_str());
    std::fflush(stdout);
  }
  int64_t Calls() const { return loads + quickLoads + misses + broadcasts; }
  void Answered(int64_t milliseconds) {
    int64_t slowest = slowestAnswerMs.load();
    while (milliseconds > slowest && !slowestAnswerMs.compare_exchange_weak(slowest, milliseconds)) {
    }
  }
};

// After a Load the agent left unanswered: how long the agent takes to answer a Get sent
// without the library, so that a stalled agent tells itself apart from a lost answer.
std::string ProbeAgent(const char* agent) {
  WireMessage probe;
  probe.community = "public";
  probe.pduTag = 0xA0;
  probe.requestId = 77;
  probe.bindings.push_back({ParseOid("1.3.6.1.2.1.1.1.0"), WireValue::Null()});
  Stopwatch watch;
  const bool answered = !RawExchange(agent, 161, Encode(probe), 10000).empty();
  return answered ? "; the agent answered a probe of its own after " +
                        std::to_string(watch.Milliseconds()) + " ms"
                  : "; the agent did not answer a probe of its own within 10 s";
}

double Mebibytes(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

bool Bind(OndrixHandle session, const std::vector<OidMess>& records) {
  OidMessClear(session);
  return SetOidMess(records.data(), static_cast<int32_t>(records.size()), session) == 1;
}

// One round of the unicast thread: four kinds of Load, on odd rounds a QuickLoad of the
// Set, and every 50th round the two calls that must fail.
void UnicastRound(OndrixHandle session, const char* agent, int64_t round,
                  std::string& lastContact, std::string& descr, Counters& counters) {
  const std::string contact = "soak " + std::to_string(round);
  struct Step {
    std::vector<OidMess> records;
    int32_t operation;
  };
  const Step steps[] = {
      {{NullRecord(kSysDescr)}, ONDRIX_GET},
      {{NullRecord(kSysDescr)}, ONDRIX_GET_NEXT},
      {{OctetRecord(kSysContact, contact)}, ONDRIX_SET},
      {{NullRecord(kSysContact), NullRecord(kSysName)}, ONDRIX_GET},
  };
  SetAddress(agent, session);
  SetWaitTime(1, 0, session);
  for (size_t k = 0; k < 4; ++k) {
    const std::string where = "round " + std::to_string(round) + " step " + std::to_string(k);
    if (!Bind(session, steps[k].records)) {
      counters.Fail(where + ": binding refused");
      continue;
    }
    SetOperation(steps[k].operation, session);
    counters.loads.fetch_add(1);
    Stopwatch watch;
    const int32_t result = Load(session);
    const int64_t milliseconds = watch.Milliseconds();
    OidMess first{};
    GetValueEx(0, &first, session);
    const std::string value = RecordText(first);
    if (result != 0) {
      counters.Fail(where + ": Load gave " + std::to_string(result) + " after " +
                    std::to_string(milliseconds) + " ms" + (result == -1 ? ProbeAgent(agent) : ""));
      continue;
    }
    counters.Answered(milliseconds);
    if (k == 0) {
      if (descr.empty()) descr = value;
      if (value.empty() || value != descr) counters.Fail(where + ": sysDescr.0 '" + value + "'");
    } else if (k == 1) {
      if (std::strcmp(first.oid, kSysObjectId) != 0) {
        counters.Fail(where + ": GetNext gave " + first.oid);
      }
    } else if (k == 2) {
      if (value != contact) counters.Fail(where + ": Set answered '" + value + "'");
      lastContact = contact;
      if (round % 2 == 1) {
        // The same Set once more, unchanged.
        counters.quickLoads.fetch_add(1);
        const int32_t again = QuickLoad(session);
        GetValueEx(0, &first, session);
        if (again != 0 || RecordText(first) != contact) {
          counters.Fail(where + ": QuickLoad gave " + std::to_string(again));
        }
      }
    } else if (value != lastContact) {
      counters.Fail(where + ": sysContact.0 is '" + value + "', not '" + lastContact + "'");
    }
  }
  if (round % 50 == 0) {
    SetWaitTime(0, 100000, session);
    Bind(session, {NullRecord(kSysDescr)});
    SetOperation(ONDRIX_GET, session);
    SetAddress(kSilentAddress, session);
    if (Load(session) != -1) counters.Fail("a Load to a silent address was answered");
    SetAddress(kGarbageAgent, session);
    if (Load(session) != -3) counters.Fail("a garbage answer was not refused");
    counters.misses.fetch_add(2);
  }
}

// One broadcast of sysDescr.0 and sysName.0: every expected sender answers once, its
// sysName naming it (the fake agents) or its sysDescr the one the Loads read (snmpd).
void BroadcastRound(OndrixHandle session, const char* address, int32_t expected,
                    const std::string& descr, Counters& counters) {
  counters.broadcasts.fetch_add(1);
  AwaitFreshSecond();
  if (BroadCastLoad(address, 0, session) != 1) {
    counters.Fail("broadcast returned 0");
    return;
  }
  const int32_t size = GetBroadCastSize(session);
  if (size != expected) {
    counters.Fail("broadcast stored " + std::to_string(size));
    return;
  }
  for (int32_t index = 0; index < size; ++index) {
    BroadcastOidMess records[2] = {};
    const bool read = GetBroadCastValue(index, records, 2, session) == 0;
    const std::string sender = SenderText(records[0]);
    const std::string name(records[1].value, records[1].length > 0 ? records[1].length : 0);
    const std::string description(records[0].value, records[0].length > 0 ? records[0].length : 0);
    const bool right = descr.empty() ? name == "soak-" + sender
                                     : sender == kSnmpdAddress && description == descr;
    if (!read || std::strcmp(records[1].oid, kSysName) != 0 || !right) {
      counters.Fail("broadcast entry " + std::to_string(index) + " of " + sender + " wrong");
    }
  }
}

int Run(bool withSnmpd, int64_t seconds, int64_t reportSeconds) {
  std::string error;
  SnmpdAgent snmpd;
  // Hours of requests: the agents keep no record of them.
  FakeAgents agents;
  agents.KeepRequests(false);
  if (withSnmpd && !snmpd.Start(&error)) {
    std::fprintf(stderr, "ondrix-soak: %s\n", error.c_str());
    return 2;
  }
  const Bytes garbage = {0x30, 0x03, 0x02, 0x01};
  bool added = agents.AddUnicast(kGarbageAgent, ReplyWith(garbage), &error) >= 0;
  if (!withSnmpd) {
    auto table = std::make_shared<MibTable>(MibTable::SystemGroup("soak-" + std::string(kFakeAgent)));
    added = added && agents.AddUnicast(kFakeAgent, ServeTable(table), &error) >= 0;
    for (int k = 0; k < kBroadcastAgents && added; ++k) {
      const std::string address = "127.0.0." + std::to_string(k + 2);
      added = agents.AddBroadcast(
                  address, ServeTable(std::make_shared<MibTable>(MibTable::SystemGroup("soak-" + address))),
                  &error) >= 0;
    }
  }
  if (!added) {
    std::fprintf(stderr, "ondrix-soak: %s\n", error.c_str());
    return 2;
  }
  agents.Start();
  if (WinsockStart() != 1) return 2;
  const char* agent = withSnmpd ? kSnmpdAddress : kFakeAgent;

  Counters counters;
  std::atomic<bool> stop{false};
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            start)
        .count();
  };

  // Every socket the calls open is closed again, so only these stay open throughout.
  const int descriptorsBefore = OpenDescriptors();
  std::mutex descrMutex;
  std::string sharedDescr;
  std::thread unicast([&] {
    OndrixHandle session = Init("private", ONDRIX_GET, 2, 1, nullptr);
    std::string lastContact;
    std::string descr;
    for (int64_t round = 0; !stop.load(); ++round) {
      UnicastRound(session, agent, round, lastContact, descr, counters);
      if (round == 0) {
        std::lock_guard<std::mutex> lock(descrMutex);
        sharedDescr = descr;
      }
    }
    Quit(session);
  });
  std::thread broadcast([&] {
    OndrixHandle session = Init("public", ONDRIX_GET, 2, 1, nullptr);
    const std::vector<OidMess> records = {NullRecord(kSysDescr), NullRecord(kSysName)};
    SetOidMess(records.data(), 2, session);
    std::string descr;
    while (!stop.load()) {
      if (withSnmpd && descr.empty()) {
        std::lock_guard<std::mutex> lock(descrMutex);
        descr = sharedDescr;
        if (descr.empty()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
      }
      BroadcastRound(session, withSnmpd ? kSnmpdAddress : "127.255.255.255",
                     withSnmpd ? 1 : kBroadcastAgents, descr, counters);
    }
    Quit(session);
  });

  // Warm once the first report is due (or a tenth of a short run has passed).
  const int64_t warmAt = std::min<int64_t>(reportSeconds, std::max<int64_t>(1, seconds / 10));
  int64_t warmResident = -1;
  int64_t maxResident = 0;
  int64_t nextReport = reportSeconds;
  while (elapsed() < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t now = elapsed();
    const int64_t resident = ResidentBytes();
    maxResident = std::max(maxResident, resident);
    if (warmResident < 0 && now >= warmAt) warmResident = resident;
    if (now >= nextReport) {
      nextReport += reportSeconds;
      std::printf("%7.2f min: %lld calls, %lld failures, %d descriptors open now, resident %.2f MiB\n",
                  static_cast<double>(now) / 60.0, static_cast<long long>(counters.Calls()),
                  static_cast<long long>(counters.failures.load()), OpenDescriptors(),
                  Mebibytes(resident));
      std::fflush(stdout);
    }
  }
  stop = true;
  unicast.join();
  broadcast.join();
  const int descriptors = OpenDescriptors();
  const int64_t resident = ResidentBytes();
  WinsockClose();

  const int64_t growth = resident - warmResident;
  std::printf(
      "soak (%s): %.1f minutes, %lld calls (%lld Load, %lld QuickLoad, %lld broadcasts, %lld "
      "expected misses), %lld failures\n"
      "soak (%s): descriptors %d before, %d at the end; resident %.2f MiB once warm, %.2f MiB "
      "at the end (%+lld bytes), at most %.2f MiB; slowest answered Load %lld ms\n",
      withSnmpd ? "snmpd" : "fake agents", static_cast<double>(seconds) / 60.0,
      static_cast<long long>(counters.Calls()), static_cast<long long>(counters.loads.load()),
      static_cast<long long>(counters.quickLoads.load()),
      static_cast<long long>(counters.broadcasts.load()),
      static_cast<long long>(counters.misses.load()),
      static_cast<long long>(counters.failures.load()), withSnmpd ? "snmpd" : "fake agents",
      descriptorsBefore, descriptors,
      Mebibytes(warmResident), Mebibytes(resident), static_cast<long long>(growth),
      Mebibytes(maxResident), static_cast<long long>(counters.slowestAnswerMs.load()));
  const bool memoryHeld = !kResidentMemoryMeaningful || growth <= kMemoryAllowance;
  return counters.failures.load() == 0 && descriptors == descriptorsBefore && memoryHeld ? 0 : 1;
}

}  // namespace
}  // namespace ondrix::test

int main(int argc, char** argv) {
  const char* usage = "usage: ondrix-soak [--agents snmpd|fake] [--seconds N] [--report-seconds N]\n";
  bool withSnmpd = true;
  int64_t seconds = 60;
  int64_t reportSeconds = 60;
  if (argc % 2 == 0) {
    std::fputs(usage, stderr);
    return 64;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--agents" && (value == "snmpd" || value == "fake")) {
      withSnmpd = value == "snmpd";
    } else if (option == "--seconds") {
      seconds = std::atoll(value.c_str());
    } else if (option == "--report-seconds") {
      reportSeconds = std::atoll(value.c_str());
    } else {
      std::fputs(usage, stderr);
      return 64;
    }
  }
  if (seconds <= 0 || reportSeconds <= 0) {
    std::fputs(usage, stderr);
    return 64;
  }
  return ondrix::test::Run(withSnmpd, seconds, reportSeconds);
}
