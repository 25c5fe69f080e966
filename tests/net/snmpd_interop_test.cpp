// SPDX-License-Identifier: MIT
// Interoperability with a real agent: net-snmp's snmpd on 127.0.0.1:161 and [::1]:161
// inside the test's own network namespace, reached through the exports of the shared
// library, over SNMPv1 and SNMPv2c. Where the answer can be read independently, net-snmp's
// own tools (snmpget, snmpwalk, snmpbulkwalk) read it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "fake_agents.h"
#include "export_session.h"
#include "mib_table.h"
#include "net_fixture.h"
#include "ondrix.h"
#include "snmp_message.h"
#include "snmpd_agent.h"

namespace ondrix::test {
namespace {

using Clock = std::chrono::steady_clock;

const char kAgent[] = "127.0.0.1";
const char kMissing[] = "1.3.6.1.2.1.1.99.0";
const char kSnmpInPkts[] = "1.3.6.1.2.1.11.1.0";

using Session = ExportSession;

// What one of net-snmp's tools wrote on stdout, given its arguments after the community,
// waiting at most 2 s twice; it must end well and say nothing on stderr.
std::string Tool(const std::string& tool, const std::vector<std::string>& arguments,
                 const std::string& version = "-v1") {
  std::vector<std::string> argv = {tool, version, "-c", "public", "-t", "2", "-r", "1"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProgramRun run = RunNetSnmpTool(argv);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

std::string Unquoted(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

bool ToolsInstalled() {
  return NetSnmpToolInstalled("snmpget") && NetSnmpToolInstalled("snmpwalk") &&
         NetSnmpToolInstalled("snmpbulkwalk");
}

// snmpd, started once for the whole suite.
class SnmpdInterop : public NetFixture {
 protected:
  static void TearDownTestSuite() { agent_.reset(); }

  void SetUp() override {
    NetFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ONDRIX_REQUIRE(!SnmpdAgent::Binary().empty() && ToolsInstalled(),
                   "snmpd or net-snmp's tools are not installed (Debian packages snmpd and snmp)");
    if (agent_ == nullptr) {
      agent_ = std::make_unique<SnmpdAgent>(/*alsoIpv6=*/true);
      std::string error;
      if (!agent_->Start(&error)) {
        const std::string log = agent_->Log();
        agent_.reset();
        FAIL() << "snmpd did not start: " << error << "\n" << log;
      }
    }
  }

  static std::unique_ptr<SnmpdAgent> agent_;
};

std::unique_ptr<SnmpdAgent> SnmpdInterop::agent_;

// sysDescr.0 as snmpget reads it, sysUpTime.0 as TimeTicks that advance with the clock,
// and snmpInPkts.0 as a Counter32 that counts the requests.
TEST_F(SnmpdInterop, GetScalars) {
  Session session("public", ONDRIX_GET);
  session.Add(kSysDescr);
  session.Add(kSysUpTime);
  session.Add(kSnmpInPkts);
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
  EXPECT_EQ(GetError_Sts(session.handle()), 0);
  EXPECT_EQ(GetError_Idx(session.handle()), 3);

  EXPECT_STREQ(session.Value(0).oid, kSysDescr);
  EXPECT_EQ(session.Value(0).type, ONDRIX_OCTET_STRING);
  EXPECT_EQ(session.Text(0),
            Unquoted(Tool("snmpget", {"-Oqv", kAgent, kSysDescr})));
  EXPECT_EQ(session.Value(1).type, ONDRIX_TIME_TICKS);
  EXPECT_EQ(session.Value(2).type, ONDRIX_COUNTER);
  const int32_t ticks = session.Value(1).length;
  const int32_t packets = session.Value(2).length;
  EXPECT_GT(packets, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(QuickLoad(session.handle()), ONDRIX_OK);
  const int32_t elapsedTicks = session.Value(1).length - ticks;
  EXPECT_GE(elapsedTicks, 25) << "hundredths of a second";
  EXPECT_LT(elapsedTicks, 1000);
  EXPECT_GE(session.Value(2).length - packets, 2) << "the snmpget and the QuickLoad";
}

struct WalkEntry {
  std::string oid;
  int32_t type = 0;
  std::string text;  // the value of a STRING; in a bulk walk of an INTEGER or an OID
};

// snmpwalk -On output: ".1.3.6.1.2.1.1.1.0 = STRING: "Linux ..."".
std::vector<WalkEntry> Snmpwalk(const std::string& root) {
  std::vector<WalkEntry> entries;
  std::istringstream lines(Tool("snmpwalk", {"-On", kAgent, root}));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find(" = ");
    const size_t colon = line.find(": ", equals);
    if (line.empty() || line[0] != '.' || equals == std::string::npos ||
        colon == std::string::npos) {
      continue;
    }
    WalkEntry entry;
    entry.oid = line.substr(1, equals - 1);
    const std::string type = line.substr(equals + 3, colon - equals - 3);
    if (type == "STRING") {
      entry.type = ONDRIX_OCTET_STRING;
      entry.text = Unquoted(line.substr(colon + 2));
    } else if (type == "OID") {
      entry.type = ONDRIX_OBJECT_IDENTIFIER;
    } else if (type == "Timeticks") {
      entry.type = ONDRIX_TIME_TICKS;
    } else if (type == "INTEGER") {
      entry.type = ONDRIX_INTEGER;
    }
    entries.push_back(entry);
  }
  return entries;
}

// A GetNext walk of the system group, one binding at a time, until the agent's answer
// leaves the group: the same objects, in the same order and of the same types as snmpwalk.
TEST_F(SnmpdInterop, GetNextWalkOfTheSystemGroup) {
  const std::vector<WalkEntry> expected = Snmpwalk(kSystemGroup);
  ASSERT_GE(expected.size(), 7u) << "snmpwalk gave too little";

  Session session("public", ONDRIX_GET_NEXT);
  std::vector<WalkEntry> walked;
  std::string next = kSystemGroup;
  for (int step = 0; step < 200; ++step) {
    OidMessClear(session.handle());
    session.Add(next);
    ASSERT_EQ(Load(session.handle()), ONDRIX_OK) << "after " << next;
    const OidMess record = session.Value(0);
    next = record.oid;
    if (next.rfind(std::string(kSystemGroup) + ".", 0) != 0) break;
    WalkEntry entry{next, record.type, ""};
    if (record.type == ONDRIX_OCTET_STRING) entry.text = session.Text(0);
    walked.push_back(entry);
  }
  ASSERT_EQ(walked.size(), expected.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    SCOPED_TRACE(expected[i].oid);
    EXPECT_EQ(walked[i].oid, expected[i].oid);
    EXPECT_EQ(walked[i].type, expected[i].type);
    EXPECT_EQ(walked[i].text, expected[i].text);
  }
  EXPECT_EQ(walked.front().oid, kSysDescr);
}

// A Set of sysContact.0 with the write community, read back by the library and by
// snmpget; the read community and a wrong type get the agent's error-status.
TEST_F(SnmpdInterop, SetSysContactAndReadBack) {
  const std::string contact = "ondrix@example.net";
  Session set("private", ONDRIX_SET);
  set.Add(kSysContact, ONDRIX_OCTET_STRING, contact);
  ASSERT_EQ(Load(set.handle()), ONDRIX_OK);
  EXPECT_EQ(GetError_Sts(set.handle()), 0);
  EXPECT_EQ(GetError_Idx(set.handle()), 1);
  EXPECT_EQ(set.Text(0), contact);

  Session get("public", ONDRIX_GET);
  get.Add(kSysContact);
  ASSERT_EQ(Load(get.handle()), ONDRIX_OK);
  EXPECT_EQ(get.Text(0), contact);
  EXPECT_EQ(Unquoted(Tool("snmpget", {"-Oqv", kAgent, kSysContact})),
            contact);

  Session readOnly("public", ONDRIX_SET);
  readOnly.Add(kSysContact, ONDRIX_OCTET_STRING, "not allowed");
  EXPECT_EQ(Load(readOnly.handle()), ONDRIX_ERROR_STATUS_NO_SUCH_NAME) << "SNMPv1 reports a read-only community as noSuchName";

  Session wrongType("private", ONDRIX_SET);
  OidMess integer{};
  std::strcpy(integer.oid, kSysContact);
  integer.type = ONDRIX_INTEGER;
  integer.length = 5;
  ASSERT_EQ(SetOidMess(&integer, 1, wrongType.handle()), 1);
  EXPECT_EQ(Load(wrongType.handle()), ONDRIX_ERROR_STATUS_BAD_VALUE);
  EXPECT_EQ(GetError_Sts(wrongType.handle()), 3);

  ASSERT_EQ(Load(get.handle()), ONDRIX_OK);
  EXPECT_EQ(get.Text(0), contact) << "neither refused Set changed it";
}

// A missing object among three: error-status 2 (noSuchName). The agent names the second
// binding in its error-index, but GetError_Idx gives the number of bindings the answer
// carried, all three.
TEST_F(SnmpdInterop, GetOfAMissingObject) {
  WireMessage request;
  request.pduTag = 0xA0;
  request.requestId = 77;
  for (const char* oid : {kSysDescr, kMissing, kSysName}) {
    request.bindings.push_back({ParseOid(oid), WireValue::Null()});
  }
  const auto raw = Parse(RawExchange(kAgent, 161, Encode(request), 2000));
  ASSERT_TRUE(raw.has_value()) << "snmpd did not answer the raw request";
  EXPECT_EQ(raw->errorStatus, 2);
  EXPECT_EQ(raw->errorIndex, 2);
  ASSERT_EQ(raw->bindings.size(), 3u);

  Session session("public", ONDRIX_GET);
  session.Add(kSysDescr);
  session.Add(kMissing);
  session.Add(kSysName);
  EXPECT_EQ(Load(session.handle()), ONDRIX_ERROR_STATUS_NO_SUCH_NAME);
  EXPECT_EQ(GetError_Sts(session.handle()), 2);
  EXPECT_EQ(GetError_Idx(session.handle()), 3);
  EXPECT_STREQ(session.Value(1).oid, kMissing);
}

// snmpd does not answer a community it does not know: -1 once the wait is over.
TEST_F(SnmpdInterop, WrongCommunity) {
  Session session("nobody", ONDRIX_GET);
  session.Add(kSysDescr);
  SetWaitTime(1, 0, session.handle());
  const auto start = Clock::now();
  EXPECT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(elapsed, 0.95);
  EXPECT_LT(elapsed, 3.0);
  EXPECT_EQ(GetError_Sts(session.handle()), 0);
  EXPECT_EQ(GetError_Idx(session.handle()), 0);
}

// --- SNMPv2c, over IPv4 and IPv6 --------------------------------------------------------

// The agent's two addresses, as the library and as net-snmp's tools name them.
struct AgentAddress {
  const char* library;
  const char* tools;
};
const AgentAddress kAddresses[] = {{"127.0.0.1", "udp:127.0.0.1:161"},
                                   {"[::1]", "udp6:[::1]:161"},
                                   {"[::1]:161", "udp6:[::1]:161"}};

// A session of the given version on the agent at address.
class VersionedSession : public Session {
 public:
  VersionedSession(const char* community, int32_t operation, const char* address,
                   int32_t version = ONDRIX_SNMP_V2C)
      : Session(community, operation, 1000, ONDRIX_TRANSPORT_UDP, address) {
    EXPECT_EQ(SetVersion(version, handle()), 1);
  }
};

// The type labels snmpbulkwalk writes with -On -Oe, by type code ("" is an empty STRING).
int32_t TypeOfLabel(const std::string& label) {
  static const std::pair<const char*, int32_t> kLabels[] = {
      {"INTEGER", ONDRIX_INTEGER},      {"STRING", ONDRIX_OCTET_STRING},
      {"Hex-STRING", ONDRIX_OCTET_STRING}, {"OID", ONDRIX_OBJECT_IDENTIFIER},
      {"IpAddress", ONDRIX_IP_ADDRESS}, {"Counter32", ONDRIX_COUNTER},
      {"Gauge32", ONDRIX_GAUGE},        {"Timeticks", ONDRIX_TIME_TICKS},
      {"Opaque", ONDRIX_OPAQUE},        {"Counter64", ONDRIX_COUNTER64},
      {"\"\"", ONDRIX_OCTET_STRING}};
  for (const auto& [text, type] : kLabels) {
    if (label == text) return type;
  }
  return -1;
}

bool ComparesValue(int32_t type) {
  return type == ONDRIX_INTEGER || type == ONDRIX_OBJECT_IDENTIFIER;
}

// snmpbulkwalk -v2c of root: ".1.3.6.1.2.1.2.1.0 = INTEGER: 1".
std::vector<WalkEntry> Snmpbulkwalk(const std::string& agent, const std::string& root) {
  std::vector<WalkEntry> entries;
  std::istringstream lines(
      Tool("snmpbulkwalk", {"-On", "-Oe", "-Cr25", agent, root}, "-v2c"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find(" = ");
    if (line.empty() || line[0] != '.' || equals == std::string::npos) continue;
    WalkEntry entry;
    entry.oid = line.substr(1, equals - 1);
    const std::string rest = line.substr(equals + 3);
    const size_t colon = rest.find(": ");
    entry.type = TypeOfLabel(colon == std::string::npos ? rest : rest.substr(0, colon));
    if (ComparesValue(entry.type) && colon != std::string::npos) {
      entry.text = rest.substr(colon + 2);
      if (entry.type == ONDRIX_OBJECT_IDENTIFIER && !entry.text.empty()) {
        entry.text.erase(0, 1);  // the leading dot
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

// A GetBulk walk of root, 25 repetitions a request, until a binding leaves the subtree or
// the view ends.
std::vector<WalkEntry> BulkWalk(const char* address, const std::string& root) {
  VersionedSession session("public", ONDRIX_GET_BULK, address);
  EXPECT_EQ(SetBulk(0, 25, session.handle()), 1);
  std::vector<WalkEntry> walked;
  std::string next = root;
  for (int request = 0; request < 2000; ++request) {
    OidMessClear(session.handle());
    session.Add(next);
    EXPECT_EQ(Load(session.handle()), ONDRIX_OK) << "after " << next;
    const int32_t count = GetValueCount(session.handle());
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 25);
    for (int32_t i = 0; i < count; ++i) {
      const OidMess record = session.Value(i);
      if (record.type == ONDRIX_END_OF_MIB_VIEW ||
          std::string(record.oid).rfind(root + ".", 0) != 0) {
        return walked;
      }
      WalkEntry entry{record.oid, record.type, ""};
      if (record.type == ONDRIX_INTEGER) entry.text = std::to_string(record.length);
      if (record.type == ONDRIX_OBJECT_IDENTIFIER) entry.text = record.value;
      walked.push_back(entry);
      next = record.oid;
    }
    if (count <= 0) break;
  }
  ADD_FAILURE() << "the walk of " << root << " did not end";
  return walked;
}

// The system, interfaces and ifXTable groups (the 64-bit counters among them) read with
// GetBulk give what snmpbulkwalk -v2c gives: the same names, types and, where they hold
// still, values; over IPv4 and over IPv6.
TEST_F(SnmpdInterop, BulkWalksMatchSnmpbulkwalk) {
  for (const AgentAddress& address : kAddresses) {
    SCOPED_TRACE(address.library);
    for (const std::string root : {"1.3.6.1.2.1.1", "1.3.6.1.2.1.2", "1.3.6.1.2.1.31.1.1"}) {
      SCOPED_TRACE(root);
      const std::vector<WalkEntry> expected = Snmpbulkwalk(address.tools, root);
      ASSERT_GE(expected.size(), 7u) << "snmpbulkwalk gave too little";
      const std::vector<WalkEntry> walked = BulkWalk(address.library, root);
      ASSERT_EQ(walked.size(), expected.size());
      bool counter64 = false;
      for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(expected[i].oid);
        EXPECT_EQ(walked[i].oid, expected[i].oid);
        EXPECT_EQ(walked[i].type, expected[i].type);
        EXPECT_EQ(walked[i].text, expected[i].text);
        counter64 |= walked[i].type == ONDRIX_COUNTER64;
      }
      if (root == "1.3.6.1.2.1.31.1.1") {
        EXPECT_TRUE(counter64) << "ifXTable holds the 64-bit counters";
      }
    }
  }
}

// ifHCInOctets.1 (lo's) through both readers: GetValue's uint64 and the record's text
// are the same number, and between two readings by snmpget (snmpd refreshes it every few
// seconds, so they may all be one).
TEST_F(SnmpdInterop, Counter64AsNumberAndText) {
  const std::string hcInOctets = "1.3.6.1.2.1.31.1.1.1.6.1";
  auto snmpget = [&] {
    return std::stoull(Tool("snmpget", {"-Oqv", kAgent, hcInOctets}, "-v2c"));
  };
  const uint64_t before = snmpget();
  VersionedSession session("public", ONDRIX_GET, kAgent);
  session.Add(hcInOctets);
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
  const OidMess record = session.Value(0);
  EXPECT_EQ(record.type, ONDRIX_COUNTER64);
  uint64_t number = 0;
  int32_t size = sizeof(number);
  ASSERT_EQ(GetValue(0, &number, &size, session.handle()), 0);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(std::to_string(number), std::string(record.value, record.length));
  const uint64_t after = snmpget();
  EXPECT_GE(number, before);
  EXPECT_LE(number, after);
}

// What SNMPv2c answers where SNMPv1 has noSuchName: exception values (RFC 3416 4.2.1),
// read as values with Load's 0, as snmpget -v2c reads them.
TEST_F(SnmpdInterop, ExceptionValuesAsSnmpgetReadsThem) {
  struct Case {
    int32_t operation;
    const char* oid;
    int32_t type;
    const char* snmpgetSays;  // what snmpget (or snmpgetnext) -v2c prints
  };
  const Case cases[] = {
      {ONDRIX_GET, kMissing, ONDRIX_NO_SUCH_OBJECT, "No Such Object"},
      {ONDRIX_GET, "1.3.6.1.2.1.1.1.1", ONDRIX_NO_SUCH_INSTANCE, "No Such Instance"},
      {ONDRIX_GET_NEXT, "1.3.6.1.6.3.999", ONDRIX_END_OF_MIB_VIEW, "No more variables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    const std::string tool = c.operation == ONDRIX_GET ? "snmpget" : "snmpgetnext";
    EXPECT_NE(Tool(tool, {kAgent, c.oid}, "-v2c").find(c.snmpgetSays), std::string::npos);
    VersionedSession session("public", c.operation, "[::1]");
    session.Add(c.oid);
    session.Add(kSysName);
    ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
    EXPECT_EQ(session.Value(0).type, c.type);
    EXPECT_EQ(session.Value(0).length, 0);
    EXPECT_STREQ(session.Value(0).value, "");
    EXPECT_EQ(GetValueCount(session.handle()), 2);
  }
}

// SNMPv2c's error-status values from a real agent: a read-only object and a value of the
// wrong type, where SNMPv1 hears noSuchName and badValue.
TEST_F(SnmpdInterop, SnmpV2ErrorStatusValues) {
  VersionedSession readOnly("private", ONDRIX_SET, kAgent);
  readOnly.Add(kSysDescr, ONDRIX_OCTET_STRING, "not writable");
  EXPECT_EQ(Load(readOnly.handle()), ONDRIX_ERROR_STATUS_NOT_WRITABLE);

  VersionedSession wrongType("private", ONDRIX_SET, "[::1]");
  OidMess integer{};
  std::strcpy(integer.oid, kSysContact);
  integer.type = ONDRIX_INTEGER;
  integer.length = 5;
  ASSERT_EQ(SetOidMess(&integer, 1, wrongType.handle()), 1);
  EXPECT_EQ(Load(wrongType.handle()), ONDRIX_ERROR_STATUS_WRONG_TYPE);
}

// A GetBulk of one non-repeater and two repeated columns: sysUpTime.0 once, then the
// two columns row by row, as RFC 3416 4.2.3 lays them out.
TEST_F(SnmpdInterop, GetBulkLaysOutNonRepeatersAndRepetitions) {
  VersionedSession session("public", ONDRIX_GET_BULK, "[::1]");
  ASSERT_EQ(SetBulk(1, 3, session.handle()), 1);
  session.Add("1.3.6.1.2.1.1.3");
  session.Add("1.3.6.1.2.1.2.2.1.1");  // ifIndex
  session.Add("1.3.6.1.2.1.2.2.1.2");  // ifDescr
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
  const int32_t count = GetValueCount(session.handle());
  ASSERT_EQ(count, 7) << "1 + 3 x 2";
  EXPECT_STREQ(session.Value(0).oid, kSysUpTime);
  EXPECT_EQ(session.Value(0).type, ONDRIX_TIME_TICKS);
  EXPECT_EQ(session.Value(1).type, ONDRIX_INTEGER);
  EXPECT_EQ(std::string(session.Value(2).oid).rfind("1.3.6.1.2.1.2.2.1.2.", 0), 0u);
  EXPECT_EQ(session.Text(2), "lo");
  std::vector<OidMess> records(static_cast<size_t>(count));
  EXPECT_EQ(GetValuesEx(records.data(), count - 1, session.handle()), -1);
  ASSERT_EQ(GetValuesEx(records.data(), count, session.handle()), 0);
  EXPECT_STREQ(records[6].oid, session.Value(6).oid);
}

// The same Get over IPv4 and both IPv6 texts, SNMPv1 and SNMPv2c alike, QuickLoad too.
TEST_F(SnmpdInterop, EveryAddressAndVersionReadsTheSameObject) {
  for (const AgentAddress& address : kAddresses) {
    for (const int32_t version : {ONDRIX_SNMP_V1, ONDRIX_SNMP_V2C}) {
      SCOPED_TRACE(std::string(address.library) + " version " + std::to_string(version));
      VersionedSession session("public", ONDRIX_GET, address.library, version);
      session.Add(kSysLocation);
      ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
      EXPECT_EQ(session.Text(0), SnmpdAgent::kLocation);
      ASSERT_EQ(QuickLoad(session.handle()), ONDRIX_OK);
      EXPECT_EQ(session.Text(0), SnmpdAgent::kLocation);
    }
  }
}

// What one Load of sysDescr.0 costs on loopback: a measurement, not a test, run by hand
// with --gtest_also_run_disabled_tests (the benchmarks measure it properly).
TEST_F(SnmpdInterop, DISABLED_LoadRoundTrip) {
  constexpr int kLoads = 2000;
  Session session("public", ONDRIX_GET);
  session.Add(kSysDescr);
  std::vector<double> micros;
  micros.reserve(kLoads);
  for (int i = 0; i < kLoads; ++i) {
    const auto start = Clock::now();
    ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // The same request from a bare socket of its own each time, for comparison.
  WireMessage request;
  request.pduTag = 0xA0;
  request.requestId = 5;
  request.bindings.push_back({ParseOid(kSysDescr), WireValue::Null()});
  const std::vector<uint8_t> bytes = Encode(request);
  std::vector<double> rawMicros;
  rawMicros.reserve(kLoads);
  for (int i = 0; i < kLoads; ++i) {
    const auto start = Clock::now();
    ASSERT_FALSE(RawExchange(kAgent, 161, bytes, 2000).empty());
    rawMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  for (auto* sample : {&micros, &rawMicros}) {
    std::sort(sample->begin(), sample->end());
    std::printf("%s, %d round trips: min %.1f us, median %.1f us, p90 %.1f us, p99 %.1f us\n",
                sample == &micros ? "Load of sysDescr.0" : "bare socket, same request", kLoads,
                sample->front(), (*sample)[kLoads / 2], (*sample)[kLoads * 9 / 10],
                (*sample)[kLoads * 99 / 100]);
  }
}

}  // namespace
}  // namespace ondrix::test
