// SPDX-License-Identifier: MIT
// The ondrix command against a real agent: net-snmp's snmpd on 127.0.0.1 inside the test's
// own network namespace. What the command reads is checked against net-snmp's own tools
// where they are installed: walks and tables object by object, values, exit statuses; and
// with SNMPv3 users, net-snmp's failures and that no passphrase reaches any output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "json_reader.h"
#include "mib_table.h"
#include "snmp_message.h"
#include "snmpd_agent.h"
#include "snmpd_v3_users.h"
#include "tool_runner.h"

namespace ondrix::test {
namespace {

constexpr const char* kLoInOctets = "1.3.6.1.2.1.2.2.1.10.1";

bool HaveNetSnmpTools() {
  return NetSnmpToolInstalled("snmpget") && NetSnmpToolInstalled("snmpwalk");
}

// One of net-snmp's tools asking the agent with SNMPv1 as "public", then arguments.
ProgramRun NetSnmp(const std::string& tool, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {tool, "-v1", "-c", "public"});
  return RunNetSnmpTool(arguments);
}

// The same over SNMPv2c.
ProgramRun NetSnmpV2c(const std::string& tool, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {tool, "-v2c", "-c", "public"});
  return RunNetSnmpTool(arguments);
}

// What a run of net-snmp's tool wrote, once it ended well and said nothing on stderr.
std::string OutputOf(const ProgramRun& run) {
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// A suite whose tests share one snmpd, as Suite::MakeAgent() configures it.
template <typename Suite>
class SnmpdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = Suite::MakeAgent();
    if (!agent_->Start(&error_)) error_ += " (log: " + agent_->LogPath() + ")";
  }
  static void TearDownTestSuite() { agent_.reset(); }
  void SetUp() override { ASSERT_TRUE(agent_->Running()) << error_; }

  static inline std::unique_ptr<SnmpdAgent> agent_;
  static inline std::string error_;
};

class ToolSnmpd : public SnmpdTest<ToolSnmpd> {
 public:
  static std::unique_ptr<SnmpdAgent> MakeAgent() {
    return std::make_unique<SnmpdAgent>(/*alsoIpv6=*/true);
  }
};

TEST_F(ToolSnmpd, GetReadsTextTimeticksAndCounters) {
  const ToolRun run = RunTool({"get", "127.0.0.1", "sysDescr.0", kSysUpTime, kLoInOctets});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind("SNMPv2-MIB::sysDescr.0 = STRING: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("SNMPv2-MIB::sysUpTime.0 = Timeticks: (", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("IF-MIB::ifInOctets.1 = Counter32: ", 0), 0u) << lines[2];
  if (HaveNetSnmpTools()) {
    std::string descr = OutputOf(NetSnmp("snmpget", {"-Oqv", "127.0.0.1", kSysDescr}));
    if (!descr.empty() && descr.back() == '\n') descr.pop_back();
    // Without MIB files snmpget quotes the text; with sysDescr's DisplayString hint the
    // tool writes it bare, as snmpget does with the MIBs loaded.
    if (descr.size() >= 2 && descr.front() == '"') descr = descr.substr(1, descr.size() - 2);
    EXPECT_EQ(lines[0], "SNMPv2-MIB::sysDescr.0 = STRING: " + descr);
  }
}

// With no module loaded on either side (-m ''), objects read exactly as snmpget writes
// them; and UCD-SNMP-MIB's, built in, with its units.
TEST_F(ToolSnmpd, UnknownObjectsReadAsSnmpgetWritesThem) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpget is not installed (Debian package snmp)";
  const std::vector<std::string> oids = {".1.3.6.1.4.1.2021.10.1.2.1", ".1.3.6.1.4.1.2021.10.1.2.2",
                                         ".1.3.6.1.4.1.2021.10.1.2.3", ".1.3.6.1.4.1.2021.4.5.0",
                                         ".1.3.6.1.2.1.1.2.0"};
  std::vector<std::string> args = {"-On", "-m", "", "127.0.0.1"};
  args.insert(args.end(), oids.begin(), oids.end());
  const std::string reference = OutputOf(NetSnmp("snmpget", args));
  args.insert(args.begin(), "get");
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, reference);
  const ToolRun known = RunTool({"get", "127.0.0.1", "UCD-SNMP-MIB::memTotalReal.0"});
  ASSERT_EQ(known.exitStatus, 0) << known.err;
  EXPECT_EQ(known.out.rfind("UCD-SNMP-MIB::memTotalReal.0 = INTEGER: ", 0), 0u) << known.out;
  EXPECT_NE(known.out.find(" kB\n"), std::string::npos) << known.out;
}

// Numeric names and value types, as ondrix --json and snmpwalk -v1 -On -Ox see them: the
// type label of net-snmp's line and the value it writes for the types that do not change
// between two walks.
struct WalkedObject {
  std::string oid;
  std::string type;
  std::string value;  // hex for octet strings; empty for values that change
};

std::vector<WalkedObject> FromSnmpwalk(const std::string& text) {
  std::vector<WalkedObject> objects;
  for (const auto& line : Lines(text)) {
    const size_t equals = line.find(" = ");
    if (line.empty() || line[0] != '.' || equals == std::string::npos) {
      // A value that goes on over several lines (a long Hex-STRING) continues the last one.
      if (!objects.empty() && objects.back().type == "OCTET STRING") {
        std::string hex;
        for (char c : line) {
          if (c != ' ') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        objects.back().value += hex;
      }
      continue;
    }
    WalkedObject object;
    object.oid = line.substr(1, equals - 1);
    const std::string rest = line.substr(equals + 3);
    const size_t colon = rest.find(": ");
    const std::string label = colon == std::string::npos ? rest : rest.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : rest.substr(colon + 2);
    if (label == "Hex-STRING" || rest == "\"\"") {
      object.type = "OCTET STRING";
      for (char c : value) {
        if (c != ' ')
          object.value += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    } else if (label == "OID") {
      object.type = "OBJECT IDENTIFIER";
      object.value = value.substr(1);
    } else if (label == "IpAddress") {
      object.type = "IpAddress";
      object.value = value;
    } else if (label == "Timeticks") {
      object.type = "TimeTicks";
    } else if (rest.rfind("No Such Object", 0) == 0) {
      object.type = "noSuchObject";
    } else if (rest.rfind("No Such Instance", 0) == 0) {
      object.type = "noSuchInstance";
    } else if (rest.rfind("No more variables", 0) == 0) {
      object.type = "endOfMibView";
    } else {
      object.type = label;  // INTEGER, Counter32, Gauge32, Counter64
    }
    objects.push_back(object);
  }
  return objects;
}

WalkedObject FromBinding(const JsonValue& json) {
  WalkedObject object{json.Member("oid")->text, json.Member("type")->text, ""};
  if (object.type == "OCTET STRING") object.value = json.Member("hex")->text;
  if (object.type == "OBJECT IDENTIFIER" || object.type == "IpAddress")
    object.value = json.Member("value")->text;
  return object;
}

std::vector<WalkedObject> FromToolJson(const std::string& text) {
  std::vector<WalkedObject> objects;
  for (const auto& line : Lines(text)) {
    auto json = ReadJson(line);
    EXPECT_TRUE(json.has_value()) << line;
    if (json) objects.push_back(FromBinding(*json));
  }
  return objects;
}

void ExpectSameObjects(const std::vector<WalkedObject>& tool,
                       const std::vector<WalkedObject>& reference,
                       const std::vector<std::string>& changing) {
  ASSERT_EQ(tool.size(), reference.size());
  for (size_t i = 0; i < tool.size(); ++i) {
    SCOPED_TRACE(reference[i].oid);
    EXPECT_EQ(tool[i].oid, reference[i].oid);
    EXPECT_EQ(tool[i].type, reference[i].type);
    const bool changes = std::any_of(
        changing.begin(), changing.end(),
        [&](const std::string& prefix) { return reference[i].oid.rfind(prefix, 0) == 0; });
    if (!changes) {
      EXPECT_EQ(tool[i].value, reference[i].value);
    }
  }
}

TEST_F(ToolSnmpd, WalksAgreeWithSnmpwalk) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpwalk is not installed (Debian package snmp)";
  // Values are compared for the octet, OID and address types; of those only hrSystemDate
  // changes between two walks.
  const std::vector<std::string> changing = {"1.3.6.1.2.1.25.1.2.0"};
  for (const char* root : {"1.3.6.1.2.1.1", "1.3.6.1.2.1.2", "1.3.6.1.2.1.4.20", "1.3.6.1.2.1.11",
                           "1.3.6.1.2.1.25.1", "1.3.6.1.2.1.25.2", "1.3.6.1.6.3.16"}) {
    SCOPED_TRACE(root);
    const ToolRun run = RunTool({"walk", "--json", "127.0.0.1", root});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string reference = OutputOf(NetSnmp("snmpwalk", {"-On", "-Ox", "127.0.0.1", root}));
    ExpectSameObjects(FromToolJson(run.out), FromSnmpwalk(reference), changing);
  }
}

// The UDP listener tables index the walking client's own socket by its port, and snmpd
// serves them from a cache of a few seconds: each walk may see its own row or the other's.
bool OwnSocketRow(const WalkedObject& object) {
  return object.oid.rfind("1.3.6.1.2.1.7.5.", 0) == 0 ||
         object.oid.rfind("1.3.6.1.2.1.7.7.", 0) == 0;
}

// Two walks of snmpd's whole view name the same objects, of the same types, in one order.
void ExpectSameView(std::vector<WalkedObject> tool, std::vector<WalkedObject> expected) {
  std::erase_if(tool, OwnSocketRow);
  std::erase_if(expected, OwnSocketRow);
  ASSERT_EQ(tool.size(), expected.size());
  for (size_t i = 0; i < tool.size(); ++i) {
    EXPECT_EQ(tool[i].oid, expected[i].oid);
    EXPECT_EQ(tool[i].type, expected[i].type) << expected[i].oid;
  }
}

TEST_F(ToolSnmpd, TheWholeViewAgreesWithSnmpwalk) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpwalk is not installed (Debian package snmp)";
  const ToolRun run = RunTool({"walk", "--json", "127.0.0.1", "1.3.6"}, false, 120);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string reference =
      OutputOf(NetSnmp("snmpwalk", {"-On", "-Ox", "127.0.0.1", "1.3.6"}));
  ExpectSameView(FromToolJson(run.out), FromSnmpwalk(reference));
}

TEST_F(ToolSnmpd, BulkwalkOfTheWholeViewAgreesWithSnmpbulkwalk) {
  if (!NetSnmpToolInstalled("snmpbulkwalk")) GTEST_SKIP() << "snmpbulkwalk is not installed";
  for (const char* repetitions : {"10", "25"}) {
    SCOPED_TRACE(repetitions);
    const ToolRun run = RunTool(
        {"bulkwalk", "--json", std::string("-Cr") + repetitions, "127.0.0.1", "1.3.6"}, false, 60);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string reference = OutputOf(NetSnmpV2c(
        "snmpbulkwalk", {std::string("-Cr") + repetitions, "-On", "-Ox", "127.0.0.1", "1.3.6"}));
    const auto tool = FromToolJson(run.out);
    ExpectSameView(tool, FromSnmpwalk(reference));
    // SNMPv2c reaches the 64-bit counters, and the walk ends on the end of the view.
    EXPECT_TRUE(std::any_of(tool.begin(), tool.end(),
                            [](const WalkedObject& o) { return o.type == "Counter64"; }));
    ASSERT_FALSE(tool.empty());
    EXPECT_EQ(tool.back().type, "endOfMibView");
  }
}

TEST_F(ToolSnmpd, Version2cWalksAndBulkgetsAgreeWithNetSnmp) {
  if (!NetSnmpToolInstalled("snmpbulkget")) GTEST_SKIP() << "net-snmp's tools are not installed";
  // ifXTable holds Counter64; the view-based access tables end the view.
  for (const char* root : {"1.3.6.1.2.1.31.1.1", "1.3.6.1.6.3.16", "1.3.6.1.2.1.1.1.0"}) {
    SCOPED_TRACE(root);
    const ToolRun run = RunTool({"walk", "-v", "2c", "--json", "127.0.0.1", root});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string reference =
        OutputOf(NetSnmpV2c("snmpwalk", {"-On", "-Ox", "127.0.0.1", root}));
    ExpectSameObjects(FromToolJson(run.out), FromSnmpwalk(reference), {});
  }
  const std::vector<std::string> asked = {"-Cn1", "-Cr4", "127.0.0.1", "1.3.6.1.2.1.1.3",
                                          "1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.31.1.1.1.6"};
  std::vector<std::string> args = {"bulkget", "--json"};
  args.insert(args.end(), asked.begin(), asked.end());
  const ToolRun bulk = RunTool(args);
  ASSERT_EQ(bulk.exitStatus, 0) << bulk.err;
  std::vector<std::string> peer = {"-On", "-Ox"};
  peer.insert(peer.end(), asked.begin(), asked.end());
  const auto expected = FromSnmpwalk(OutputOf(NetSnmpV2c("snmpbulkget", peer)));
  ExpectSameObjects(FromToolJson(bulk.out), expected, {});
  EXPECT_EQ(expected.size(), 9u);
}

TEST_F(ToolSnmpd, Version2cExceptionsPrintAsSnmpgetPrintsThem) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpget is not installed (Debian package snmp)";
  const std::vector<std::string> asked = {"-m", "", "-On", "127.0.0.1", "1.3.6.1.2.1.1.1.1",
                                          "1.3.6.1.2.1.99.1.0", "1.3.6.1.2.1.1.5.0"};
  std::vector<std::string> args = {"get", "-v", "2c"};
  args.insert(args.end(), asked.begin(), asked.end());
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, OutputOf(NetSnmpV2c("snmpget", asked)));
  EXPECT_NE(run.out.find(" = No Such Instance currently exists at this OID\n"),
            std::string::npos);
  EXPECT_NE(run.out.find(" = No Such Object available on this agent at this OID\n"),
            std::string::npos);
  // The same request over SNMPv1 fails whole on the missing objects.
  args.erase(args.begin() + 1, args.begin() + 3);
  EXPECT_EQ(RunTool(args).exitStatus, 2);
}

TEST_F(ToolSnmpd, Ipv6AgentsAnswerAsOverIpv4) {
  const ToolRun ipv4 = RunTool({"get", "127.0.0.1", "sysName.0", "sysLocation.0"});
  ASSERT_EQ(ipv4.exitStatus, 0) << ipv4.err;
  for (const std::vector<std::string>& spelling :
       {std::vector<std::string>{"-v", "2c", "udp6:[::1]:161"}, {"-v", "2c", "udp6:::1"},
        {"[::1]"}, {"-v2c", "[::1]:161"}, {"::1"}}) {
    SCOPED_TRACE(spelling.back());
    std::vector<std::string> args = {"get"};
    args.insert(args.end(), spelling.begin(), spelling.end());
    args.insert(args.end(), {"sysName.0", "sysLocation.0"});
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, ipv4.out);
  }
  const ToolRun walked = RunTool({"bulkwalk", "udp6:[::1]", "system"});
  ASSERT_EQ(walked.exitStatus, 0) << walked.err;
  EXPECT_EQ(walked.out.rfind("SNMPv2-MIB::sysDescr.0 = STRING: ", 0), 0u) << walked.out;
  // Nobody on another port: the failure names the agent as it was given.
  const ToolRun silent = RunTool({"get", "-t", "0.2", "-r", "0", "udp6:[::1]:1161", "sysName.0"});
  EXPECT_EQ(silent.exitStatus, 1);
  EXPECT_NE(silent.err.find("no answer from [::1]:1161"), std::string::npos) << silent.err;
}

// get --agent over every kind of agent text: each agent's lines, without it, are what get
// of that agent alone prints, over SNMPv1 and SNMPv2c alike.
TEST_F(ToolSnmpd, GetOfManyAgentsOfEveryKindGivesWhatEachGivesAlone) {
  const std::vector<std::string> agents = {"127.0.0.1", "udp:127.0.0.1:161", "udp6:[::1]:161",
                                           "[::1]", "[::1]:161", "udp6:::1"};
  const std::vector<std::string> oids = {"sysName.0", "sysLocation.0", "sysUpTime.0"};
  for (const std::string version : {"1", "2c"}) {
    SCOPED_TRACE(version);
    std::vector<std::string> args = {"get", "-v", version, "-Ov"};
    for (const auto& agent : agents) args.insert(args.end(), {"--agent", agent});
    args.insert(args.end(), oids.begin(), oids.end());
    const ToolRun many = RunTool(args);
    ASSERT_EQ(many.exitStatus, 0) << many.err << many.out;
    std::vector<std::string> lines = Lines(many.out);
    ASSERT_EQ(lines.size(), agents.size() * oids.size()) << many.out;
    for (size_t a = 0; a < agents.size(); ++a) {
      SCOPED_TRACE(agents[a]);
      std::vector<std::string> alone = {"get", "-v", version, "-Ov", agents[a]};
      alone.insert(alone.end(), oids.begin(), oids.end());
      const std::vector<std::string> single = Lines(RunTool(alone).out);
      ASSERT_EQ(single.size(), oids.size());
      for (size_t o = 0; o < oids.size(); ++o) {
        const std::string& line = lines[a * oids.size() + o];
        ASSERT_EQ(line.rfind(agents[a] + " ", 0), 0u) << line;
        // The uptime ticks on between the two runs; its type stays.
        if (oids[o] == "sysUpTime.0") {
          EXPECT_EQ(line.rfind(agents[a] + " Timeticks: (", 0), 0u) << line;
        } else {
          EXPECT_EQ(line.substr(agents[a].size() + 1), single[o]);
        }
      }
    }
  }
}

// A table is what a walk of its row gives, cell by cell.
TEST_F(ToolSnmpd, TablesAgreeWithAWalkOfTheirRows) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpwalk is not installed (Debian package snmp)";
  const struct {
    const char* table;
    const char* entry;
  } kTables[] = {{"IF-MIB::ifTable", "1.3.6.1.2.1.2.2.1"},
                 {"HOST-RESOURCES-MIB::hrStorageTable", "1.3.6.1.2.1.25.2.3.1"},
                 {"SNMP-VIEW-BASED-ACM-MIB::vacmAccessTable", "1.3.6.1.6.3.16.1.4.1"},
                 {"IF-MIB::ifXTable", "1.3.6.1.2.1.31.1.1.1"}};
  // SNMPv1 with GetNext, SNMPv2c with GetBulk of a few repetitions, which the tables
  // outgrow, and with GetNext (-CB).
  const std::vector<std::vector<std::string>> versions = {
      {"-v", "1"}, {"-v", "2c", "-Cr", "3"}, {"-v", "2c", "-CB"}};
  for (const auto& t : kTables) {
   for (const auto& version : versions) {
    SCOPED_TRACE(std::string(t.table) + " " + version[1] + " " + version.back());
    std::vector<std::string> args = {"table", "--json", "127.0.0.1", t.table};
    args.insert(args.begin() + 1, version.begin(), version.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string reference =
        version[1] == "1" ? OutputOf(NetSnmp("snmpwalk", {"-On", "-Ox", "127.0.0.1", t.entry}))
                          : OutputOf(NetSnmpV2c("snmpwalk", {"-On", "-Ox", "127.0.0.1", t.entry}));
    std::vector<WalkedObject> cells;
    for (const auto& line : Lines(run.out)) {
      auto row = ReadJson(line);
      ASSERT_TRUE(row.has_value()) << line;
      for (const auto& [column, value] : row->Member("columns")->members) {
        cells.push_back(FromBinding(value));
      }
    }
    // The walk goes column by column, the table row by row: compare in one order.
    auto walked = FromSnmpwalk(reference);
    const auto byOid = [](const WalkedObject& a, const WalkedObject& b) { return a.oid < b.oid; };
    std::sort(cells.begin(), cells.end(), byOid);
    std::sort(walked.begin(), walked.end(), byOid);
    ExpectSameObjects(cells, walked, {});
    ASSERT_FALSE(cells.empty());
   }
  }
  const ToolRun text = RunTool({"table", "-Ci", "127.0.0.1", "IF-MIB::ifTable"});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  const auto lines = Lines(text.out);
  ASSERT_GE(lines.size(), 4u) << text.out;
  EXPECT_EQ(lines[0], "SNMP table: IF-MIB::ifTable");
  EXPECT_EQ(lines[2].rfind(" index ifIndex ifDescr", 0), 0u) << lines[2];
  EXPECT_NE(lines[3].find(" lo softwareLoopback "), std::string::npos) << lines[3];
}

TEST_F(ToolSnmpd, SetOfSysContactReadsBack) {
  const ToolRun set =
      RunTool({"set", "-c", "private", "127.0.0.1", "sysContact.0", "s", "ops@example.net"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(set.out, "SNMPv2-MIB::sysContact.0 = STRING: ops@example.net\n");
  const ToolRun get = RunTool({"get", "127.0.0.1", kSysContact});
  EXPECT_EQ(get.out, set.out);
  // The read-only community may not set.
  const ToolRun refused = RunTool({"set", "127.0.0.1", kSysContact, "s", "nobody"});
  EXPECT_EQ(refused.exitStatus, 2) << refused.err;
  EXPECT_EQ(refused.err.rfind("ondrix: agent error: ", 0), 0u) << refused.err;
  EXPECT_EQ(RunTool({"get", "127.0.0.1", kSysContact}).out, set.out);
}

// A Set of two whose second is read-only: snmpd's error-index names it, as snmpset's
// "Failed object" does.
TEST_F(ToolSnmpd, SetOfSeveralNamesTheFailedObject) {
  const std::vector<std::string> objects = {kSysContact, "s", "x", kSysDescr, "s", "y"};
  std::vector<std::string> ours = {"set", "-c", "private", "-On", "127.0.0.1"};
  ours.insert(ours.end(), objects.begin(), objects.end());
  const ToolRun set = RunTool(ours);
  EXPECT_EQ(set.exitStatus, 2);
  EXPECT_EQ(set.err, "ondrix: agent error: noSuchName (2) at binding 2 (.1.3.6.1.2.1.1.1.0)\n");
  if (HaveNetSnmpTools()) {
    std::vector<std::string> theirs = {"snmpset", "-v1", "-c", "private", "-On", "127.0.0.1"};
    theirs.insert(theirs.end(), objects.begin(), objects.end());
    const ProgramRun snmpset = RunNetSnmpTool(theirs);
    EXPECT_EQ(snmpset.exitStatus, set.exitStatus);
    EXPECT_NE(snmpset.err.find("Failed object: .1.3.6.1.2.1.1.1.0\n"), std::string::npos)
        << snmpset.err;
  }
}

TEST_F(ToolSnmpd, ErrorsOfARealAgent) {
  const ToolRun missing = RunTool({"get", "127.0.0.1", kSysDescr, "1.3.6.1.2.1.1.99.0"});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.err,
            "ondrix: agent error: noSuchName (2) at binding 2 (SNMPv2-MIB::system.99.0)\n");
  EXPECT_EQ(missing.out.rfind("SNMPv2-MIB::sysDescr.0 = STRING: ", 0), 0u) << missing.out;
  const ToolRun wrongCommunity =
      RunTool({"get", "-c", "nope", "-t", "0.5", "-r", "0", "127.0.0.1", kSysDescr});
  EXPECT_EQ(wrongCommunity.exitStatus, 1);
  EXPECT_EQ(wrongCommunity.err, "ondrix: no answer from 127.0.0.1 within 0.5 s\n");
  EXPECT_LT(wrongCommunity.seconds, 3);
  if (HaveNetSnmpTools()) {
    // The same statuses as snmpget's.
    EXPECT_EQ(NetSnmp("snmpget", {"127.0.0.1", kSysDescr, "1.3.6.1.2.1.1.99.0"}).exitStatus,
              missing.exitStatus);
    EXPECT_EQ(RunNetSnmpTool({"snmpget", "-v1", "-c", "nope", "-t", "0.5", "-r", "0", "127.0.0.1",
                              kSysDescr})
                  .exitStatus,
              wrongCommunity.exitStatus);
  }
}

TEST_F(ToolSnmpd, JsonOfARealAgent) {
  const ToolRun run = RunTool({"get", "--json", "127.0.0.1", kSysUpTime, kSysDescr});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  auto upTime = ReadJson(lines[0]);
  ASSERT_TRUE(upTime.has_value()) << lines[0];
  EXPECT_EQ(upTime->Member("type")->text, "TimeTicks");
  EXPECT_EQ(upTime->Member("name")->text, "SNMPv2-MIB::sysUpTime.0");
  EXPECT_EQ(upTime->Member("value")->kind, JsonValue::Kind::kNumber);
  auto descr = ReadJson(lines[1]);
  ASSERT_TRUE(descr.has_value()) << lines[1];
  EXPECT_EQ(descr->Member("type")->text, "OCTET STRING");
}

TEST_F(ToolSnmpd, DiscoverGivenTheAgentsOwnAddressFindsIt) {
  // snmpd does not answer broadcasts, but a broadcast sent to its unicast address reaches it.
  const ToolRun run = RunTool({"discover", "--wait", "1", "127.0.0.1", kSysDescr});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1].rfind("127.0.0.1  ", 0), 0u) << lines[1];
}

// snmpd with SNMPv3 users (tests/support/snmpd_v3_users.h), in a suite of its own.
class ToolSnmpdV3 : public SnmpdTest<ToolSnmpdV3> {
 public:
  static std::unique_ptr<SnmpdAgent> MakeAgent() {
    auto agent = std::make_unique<SnmpdAgent>();
    agent->AddConfiguration(SnmpdV3Configuration());
    return agent;
  }
};

// The command with the environment given, as a shell would start it.
ToolRun RunToolWith(const std::vector<std::string>& environment,
                    const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ONDRIX_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.environment = environment;
  return RunProgram(argv, options);
}

std::vector<std::string> Concatenated(std::vector<std::string> first,
                                      const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Users of each level, the protocols of each kind among them, read what snmpget reads.
TEST_F(ToolSnmpdV3, UsersOfEveryLevelGetWhatSnmpgetGets) {
  for (const char* name : {"md5-des", "sha-aes", "sha224-aes192", "sha512-aes256", "sha384-auth",
                           "plain"}) {
    SCOPED_TRACE(name);
    const SnmpdV3User& user = SnmpdV3UserNamed(name);
    const ToolRun tool = RunTool(Concatenated(
        {"get", "-Oqv", "-On"}, Concatenated(user.Options(), {"127.0.0.1", kSysLocation})));
    ASSERT_EQ(tool.exitStatus, 0) << tool.err;
    EXPECT_EQ(tool.out, std::string(SnmpdAgent::kLocation) + "\n");
    if (HaveNetSnmpTools()) {
      const ProgramRun netSnmp = RunNetSnmpTool(Concatenated(
          Concatenated({"snmpget", "-Oqv"}, user.Options()), {"127.0.0.1", kSysLocation}));
      EXPECT_EQ(netSnmp.exitStatus, 0) << netSnmp.err;
      EXPECT_NE(netSnmp.out.find(SnmpdAgent::kLocation), std::string::npos) << netSnmp.out;
    }
  }
}

// SNMPv3 carries SNMPv2c's PDUs: a walk ends on the end of the view and a Get prints the
// exception values, as snmpwalk -v3 and snmpget -v3 do.
TEST_F(ToolSnmpdV3, WalksAndExceptionsAsNetSnmpsSnmpV3) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "net-snmp's tools are not installed";
  const std::vector<std::string> as = SnmpdV3UserNamed("sha-aes").Options();
  for (const char* root : {"1.3.6.1.6.3.16", kSystemGroup}) {
    SCOPED_TRACE(root);
    const ToolRun run =
        RunTool(Concatenated(Concatenated({"walk", "--json"}, as), {"127.0.0.1", root}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string reference = OutputOf(RunNetSnmpTool(
        Concatenated(Concatenated({"snmpwalk", "-On", "-Ox"}, as), {"127.0.0.1", root})));
    ExpectSameObjects(FromToolJson(run.out), FromSnmpwalk(reference), {kSysUpTime});
  }
  const std::vector<std::string> asked = {"-m", "", "-On", "127.0.0.1", "1.3.6.1.2.1.1.1.1",
                                          "1.3.6.1.2.1.99.1.0", kSysName};
  const ToolRun get = RunTool(Concatenated(Concatenated({"get"}, as), asked));
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  EXPECT_EQ(get.out, OutputOf(RunNetSnmpTool(Concatenated(Concatenated({"snmpget"}, as), asked))));
  EXPECT_NE(get.out.find(" = No Such Object available on this agent at this OID\n"),
            std::string::npos);
}

// A wrong passphrase, user or level: for each subcommand that asks an agent, the words and
// the exit status of net-snmp's tool of the same request.
TEST_F(ToolSnmpdV3, FailuresAsNetSnmpsToolsSayThem) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "net-snmp's tools are not installed";
  const SnmpdV3User& user = SnmpdV3UserNamed("sha256-aes");
  const SnmpdV3User& authOnly = SnmpdV3UserNamed("sha256-auth");
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* words;  // what both say; empty: neither has an answer
  } cases[] = {
      {"a wrong authentication passphrase",
       {"-v3", "-l", "authPriv", "-u", user.name, "-a", "SHA-256", "-A", "not-the-passphrase",
        "-x", "AES", "-X", user.PrivPassphrase()},
       "Authentication failure (incorrect password, community or key)"},
      {"an unknown user",
       {"-v3", "-l", "authNoPriv", "-u", "nobody", "-a", "SHA-256", "-A", "auth-nobody"},
       "Unknown user name"},
      {"a level above the user's",
       {"-v3", "-l", "authPriv", "-u", authOnly.name, "-a", "SHA-256", "-A",
        authOnly.AuthPassphrase(), "-x", "AES", "-X", "priv-passphrase"},
       "Unsupported security level"},
      // snmpd drops what it cannot decrypt.
      {"a wrong privacy passphrase",
       {"-v3", "-l", "authPriv", "-u", user.name, "-a", "SHA-256", "-A", user.AuthPassphrase(),
        "-x", "AES", "-X", "not-the-passphrase", "-t", "1", "-r", "0"},
       ""},
  };
  const struct {
    const char* ours;
    const char* theirs;
    std::vector<std::string> operands;
  } requests[] = {
      {"get", "snmpget", {"127.0.0.1", kSysName}},
      {"next", "snmpgetnext", {"127.0.0.1", kSysName}},
      {"walk", "snmpwalk", {"127.0.0.1", kSystemGroup}},
      {"bulkwalk", "snmpbulkwalk", {"127.0.0.1", kSystemGroup}},
      {"set", "snmpset", {"127.0.0.1", kSysContact, "s", "not set"}},
  };
  for (const auto& c : cases) {
    for (const auto& request : requests) {
      SCOPED_TRACE(std::string(c.name) + ", " + request.ours);
      const ProgramRun theirs = RunNetSnmpTool(
          Concatenated(Concatenated({request.theirs}, c.options), request.operands));
      const ToolRun ours =
          RunTool(Concatenated(Concatenated({request.ours}, c.options), request.operands));
      EXPECT_EQ(ours.exitStatus, theirs.exitStatus) << ours.err << theirs.err;
      EXPECT_EQ(ours.out, "");
      if (c.words[0] == '\0') continue;
      EXPECT_EQ(theirs.err, std::string(request.theirs) + ": " + c.words + "\n");
      EXPECT_EQ(ours.err, std::string("ondrix: ") + c.words + "\n");
    }
  }
}

// A table read by an SNMPv3 user is the table SNMPv2c reads, row for row.
TEST_F(ToolSnmpdV3, TablesReadAsWithSnmpV2c) {
  const ToolRun v2c = RunTool({"table", "-v", "2c", "-Cr", "3", "127.0.0.1", "sysORTable"});
  ASSERT_EQ(v2c.exitStatus, 0) << v2c.err;
  ASSERT_GE(Lines(v2c.out).size(), 4u) << v2c.out;
  const std::vector<std::string> as = SnmpdV3UserNamed("md5-aes").Options();
  const ToolRun v3 =
      RunTool(Concatenated(Concatenated({"table", "-Cr", "3"}, as), {"127.0.0.1", "sysORTable"}));
  ASSERT_EQ(v3.exitStatus, 0) << v3.err;
  EXPECT_EQ(v3.out, v2c.out);
}

// Told an engine ID the agent does not have, the request draws snmpd's Report of
// usmStatsUnknownEngineIDs, which the command names (net-snmp's tools wait it out instead).
TEST_F(ToolSnmpdV3, AnEngineIdTheAgentLacksIsNamed) {
  const ToolRun run = RunTool(
      Concatenated(Concatenated({"get"}, SnmpdV3UserNamed("plain").Options()),
                   {"-e", "0x80001f8880aabbccdd", "-t", "2", "-r", "0", "127.0.0.1", kSysName}));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "ondrix: Unknown engine ID\n");
}

// A passphrase or key given on the command line, in a file or in the environment reaches no
// output: not the help, a usage error, a too-short passphrase's message, the agent's
// refusal, the answers, nor their JSON.
TEST_F(ToolSnmpdV3, NoPassphraseOrKeyReachesAnyOutput) {
  const SnmpdV3User& user = SnmpdV3UserNamed("sha-aes");
  const std::string secret = "Wv8-distinctive-Secret";
  const std::string shortSecret = "Wv8-sho";
  const std::string key = "0x5ec5ec5ec5ec5ec5ec5ec5ec5ec5ec5ec5ec5e";  // SHA's 20 bytes, wrong
  const std::string folder = ::testing::TempDir();
  const std::string authFile = folder + "ondrix-v3-auth";
  const std::string privFile = folder + "ondrix-v3-priv";
  for (const auto& [path, text] : {std::pair{authFile, user.AuthPassphrase()},
                                   std::pair{privFile, user.PrivPassphrase()}}) {
    std::ofstream(path) << text << "\n";
  }
  const std::vector<std::string> asUser = {"-v", "3", "-u", user.name, "-l", "authPriv", "-a",
                                           "SHA", "-x", "AES"};
  const auto with = [&](std::vector<std::string> options) {
    return Concatenated(Concatenated({"get"}, asUser), Concatenated(options, {"127.0.0.1",
                                                                              kSysName}));
  };
  const struct {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> args;
    int exitStatus;
    std::vector<std::string> secrets;
  } cases[] = {
      {"help", {}, Concatenated(with({"-A", secret, "-X", secret}), {"--help"}), 0, {secret}},
      {"a usage error", {}, with({"-A", secret, "-X", secret, "-l", "bogus"}), 1, {secret}},
      {"a too-short passphrase", {}, with({"-A", shortSecret, "-X", secret}), 1,
       {secret, shortSecret}},
      {"a too-short privacy passphrase", {}, with({"-A", secret, "-X", shortSecret}), 1,
       {secret, shortSecret}},
      {"the agent's refusal", {}, with({"-A", secret, "-X", secret}), 1, {secret}},
      {"a key that does not fit", {}, with({"-3k", "0x5ec5", "-3K", "0x5ec5"}), 1, {"5ec5"}},
      {"a key the agent refuses", {}, with({"-3k", key, "-3K", key}), 1, {key.substr(2)}},
      {"the answer",
       {},
       with({"-A", user.AuthPassphrase(), "-X", user.PrivPassphrase()}),
       0,
       {user.AuthPassphrase(), user.PrivPassphrase()}},
      {"passphrases of files", {}, with({"--auth-file", authFile, "--priv-file", privFile}), 0,
       {user.AuthPassphrase(), user.PrivPassphrase()}},
      {"passphrases of the environment",
       {"ONDRIX_AUTH_PASSPHRASE=" + user.AuthPassphrase(),
        "ONDRIX_PRIV_PASSPHRASE=" + user.PrivPassphrase()},
       with({}),
       0,
       {user.AuthPassphrase(), user.PrivPassphrase()}},
      {"a wrong passphrase of the environment",
       {"ONDRIX_AUTH_PASSPHRASE=" + secret, "ONDRIX_PRIV_PASSPHRASE=" + secret}, with({}), 1,
       {secret}},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
      std::vector<std::string> args = c.args;
      if (json) args.insert(args.begin() + 1, "--json");
      const ToolRun run = RunToolWith(c.environment, args);
      EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
      EXPECT_FALSE(run.out.empty() && run.err.empty()) << "says nothing";
      for (const std::string& text : c.secrets) {
        EXPECT_EQ(run.out.find(text), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(text), std::string::npos) << run.err;
      }
    }
  }
  std::remove(authFile.c_str());
  std::remove(privFile.c_str());
}

// The command wipes its copies of the passphrases once the library has them: with many
// agents, only once every agent's session has its user, so each reads what get alone reads.
TEST_F(ToolSnmpdV3, EveryAgentOfManyHasTheUsersPassphrases) {
  const SnmpdV3User& user = SnmpdV3UserNamed("sha-aes");
  const std::string authFile = ::testing::TempDir() + "ondrix-v3-many-auth";
  std::ofstream(authFile) << user.AuthPassphrase() << "\n";
  const std::vector<std::string> asUser = {"get",      "-v", "3",   "-u",          user.name,
                                           "-l",       "authPriv", "-a", "SHA", "-x", "AES",
                                           "--auth-file", authFile, "-X", user.PrivPassphrase(),
                                           "-Ov"};
  const std::vector<std::string> agents = {"127.0.0.1", "udp:127.0.0.1:161", "127.0.0.1:161"};
  std::vector<std::string> args = asUser;
  for (const auto& agent : agents) args.insert(args.end(), {"--agent", agent});
  args.push_back(kSysName);
  const ToolRun many = RunTool(args);
  std::remove(authFile.c_str());
  ASSERT_EQ(many.exitStatus, 0) << many.err << many.out;
  const std::vector<std::string> lines = Lines(many.out);
  ASSERT_EQ(lines.size(), agents.size()) << many.out;
  for (size_t a = 0; a < agents.size(); ++a) {
    EXPECT_EQ(lines[a].rfind(agents[a] + " STRING: ", 0), 0u) << lines[a];
  }
}

// A USM refusal of one of many agents is told in net-snmp's words, as get alone tells it.
TEST_F(ToolSnmpdV3, ManyAgentsTellAUsmRefusalInNetSnmpsWords) {
  const SnmpdV3User& user = SnmpdV3UserNamed("sha-aes");
  const std::vector<std::string> agents = {"127.0.0.1", "udp:127.0.0.1:161"};
  std::vector<std::string> args = {"get", "-v", "3", "-u", user.name, "-l", "authNoPriv",
                                   "-a", "SHA", "-A", "not-" + user.AuthPassphrase()};
  for (const auto& agent : agents) args.insert(args.end(), {"--agent", agent});
  args.push_back(kSysName);
  const ToolRun many = RunTool(args);
  EXPECT_EQ(many.exitStatus, 1) << many.err << many.out;
  const std::vector<std::string> lines = Lines(many.out);
  ASSERT_EQ(lines.size(), agents.size()) << many.out;
  for (size_t a = 0; a < agents.size(); ++a) {
    EXPECT_EQ(lines[a],
              agents[a] + " Authentication failure (incorrect password, community or key)");
  }
}

}  // namespace
}  // namespace ondrix::test
