// SPDX-License-Identifier: MIT
// Ondrix against agents nobody on this project wrote, object by object with net-snmp's
// snmpwalk and snmpget on the same agent, inside the test's own network namespace:
// - snmpd, its whole default view, on 127.0.0.1 and over IPv6 on [::1];
// - snmpsim, every device recording that its Debian package ships, each under its own
//   community, on 127.0.0.2;
// - the Node.js agent of node-agent/agent.js on the npm package net-snmp, on 127.0.0.3:
//   every SNMPv1 type at its limits, and names of 30, 31 and 100 numbers.
// The library is read through the walker, a host of its 22 exports, and the ondrix tool
// through its JSON output. comparison.h states the rules; each agent's own protocol faults
// are named below. Sets are read back on the agents that take them (snmpd, the Node agent).
// In SNMPv2c each agent is bulk-walked against snmpbulkwalk, Get against snmpget -v2c
// (Counter64 and exception values among the objects), and its interface tables read with
// ondrix table against snmptable -v2c.
// SNMPv3: snmpd's users of every pair of protocols and the Node agent's of both AES-256 key
// extensions, read by the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "comparison.h"
#include "export_session.h"
#include "interop_agents.h"
#include "private_namespace.h"
#include "mib_table.h"
#include "readings.h"
#include "snmpd_agent.h"
#include "snmpd_v3_users.h"

namespace ondrix::test {
namespace {

// The wait for one answer, for net-snmp, the library and the tool alike. snmpsim takes
// seconds for a GetNext that must skip thousands of Counter64 objects.
constexpr const char* kWaitSeconds = "10";
// How often a request without an answer is sent again, by net-snmp's tools, the walker
// (ondrix-interop-walker's kResends) and the tool.
constexpr const char* kResends = "1";
// Bounds of one program run; the largest walk takes about half a minute.
constexpr int kWalkLimitSeconds = 600;
constexpr int kRequestLimitSeconds = 60;
constexpr const char* kWalkRoot = "1.3.6";

constexpr const char* kSnmpdAddress = "127.0.0.1";
constexpr const char* kSnmpdIpv6Address = "[::1]";
constexpr const char* kSnmpsimAddress = "127.0.0.2";
constexpr const char* kNodeAddress = "127.0.0.3";

// Counts of objects in each Get.
constexpr size_t kGetSizes[] = {1, 20, 60};

// Who asks: net-snmp's options that say it ("-v1 -c public", or an SNMPv3 user's -v3 -l
// -u -a -A -x -X), which the tool takes alike but for its version of the community.
using Credentials = std::vector<std::string>;

Credentials Community(const std::string& community, const char* version = "-v1") {
  return {version, "-c", community};
}

// An IPv6 agent as Ondrix names it, "[::1]", is "udp6:[::1]" to net-snmp.
std::string NetSnmpAgent(const std::string& agent) {
  return agent.rfind('[', 0) == 0 ? "udp6:" + agent : agent;
}

std::vector<std::string> NetSnmpCommand(const std::string& tool, const std::string& agent,
                                        const Credentials& credentials) {
  std::vector<std::string> command = {tool};
  command.insert(command.end(), credentials.begin(), credentials.end());
  command.insert(command.end(), {"-On", "-Ox", "-t", kWaitSeconds, "-r", kResends, "-M",
                                 "/nonexistent", NetSnmpAgent(agent)});
  return command;
}

const char* NetSnmpVersion(WalkVersion version) {
  return version == WalkVersion::kSnmpV2c ? "-v2c" : "-v1";
}

Reading Snmpbulkwalk(const std::string& agent, const Credentials& credentials,
                     const std::string& root = kWalkRoot) {
  auto command = NetSnmpCommand("snmpbulkwalk", agent, credentials);
  command.push_back(root);
  const ProgramRun run = RunNetSnmpTool(command, kWalkLimitSeconds);
  return ReadNetSnmp(run.out, run.err);
}

Reading Snmpwalk(const std::string& agent, const Credentials& credentials,
                 const std::string& root = kWalkRoot) {
  auto command = NetSnmpCommand("snmpwalk", agent, credentials);
  command.push_back(root);
  const ProgramRun run = RunNetSnmpTool(command, kWalkLimitSeconds);
  return ReadNetSnmp(run.out, run.err);
}

Reading Snmpget(const std::string& agent, const Credentials& credentials,
                const std::vector<std::string>& oids) {
  auto command = NetSnmpCommand("snmpget", agent, credentials);
  command.insert(command.end(), oids.begin(), oids.end());
  const ProgramRun run = RunNetSnmpTool(command, kRequestLimitSeconds);
  return ReadNetSnmp(run.out, run.err);
}

Reading Walker(const std::string& command, const std::string& agent,
               const std::string& community, const std::vector<std::string>& arguments,
               int limitSeconds, WalkVersion version = WalkVersion::kSnmpV1) {
  std::vector<std::string> argv = {ONDRIX_INTEROP_WALKER, command, agent, community,
                                   kWaitSeconds};
  if (version == WalkVersion::kSnmpV2c) argv.insert(argv.begin() + 1, "-v2c");
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProgramRun run = RunProgram(argv, limitSeconds);
  Reading reading = ReadWalker(run.out);
  if (run.exitStatus != 0) {
    reading.ending = "failed: walker exit " + std::to_string(run.exitStatus) + " " + run.err;
  }
  return reading;
}

// The ondrix tool with --json (numeric names, and hex of every octet value), waiting and
// trying again as net-snmp's tools are told to; the command and its arguments after the
// common options.
Reading ToolAs(const std::string& command, const std::string& agent,
               const Credentials& credentials, const std::vector<std::string>& arguments,
               int limitSeconds) {
  std::vector<std::string> argv = {ONDRIX_TOOL_PATH, command, "--json"};
  argv.insert(argv.end(), credentials.begin(), credentials.end());
  argv.insert(argv.end(), {"-t", kWaitSeconds, "-r", kResends, agent});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProgramRun run = RunProgram(argv, limitSeconds);
  return ReadToolJson(run.out, run.err, run.exitStatus);
}

Reading Tool(const std::string& command, const std::string& agent,
             const std::string& community, const std::vector<std::string>& arguments,
             int limitSeconds, WalkVersion version = WalkVersion::kSnmpV1) {
  Credentials credentials = {"-c", community};
  if (version == WalkVersion::kSnmpV2c) credentials.insert(credentials.end(), {"-v", "2c"});
  return ToolAs(command, agent, credentials, arguments, limitSeconds);
}

// The library's walk. Where it fails, the test starts it again after the object that
// snmpwalk shows next, so that the report names every object it cannot read, not only the
// first. Bounded: a failure without an answer costs the whole wait, and is resumed after
// only a few times.
constexpr int kMaxResumes = 10000;
constexpr int kMaxResumesAfterNoAnswer = 5;

Reading LibraryWalk(const std::string& agent, const std::string& community,
                    const Reading& netSnmp) {
  Reading whole;
  Oid position;
  ParseDotted(kWalkRoot, &position);
  int noAnswers = 0;
  for (int part = 0;; ++part) {
    const Reading piece = Walker("walk", agent, community, {kWalkRoot, DottedText(position)},
                                 kWalkLimitSeconds);
    whole.records.insert(whole.records.end(), piece.records.begin(), piece.records.end());
    whole.unreadable.insert(whole.unreadable.end(), piece.unreadable.begin(),
                            piece.unreadable.end());
    whole.ending = piece.ending;
    if (!piece.records.empty()) position = piece.records.back().name;
    if (piece.ending.rfind("failed", 0) != 0 || part == kMaxResumes) break;
    if (piece.ending.find("result -1,") != std::string::npos &&
        ++noAnswers > kMaxResumesAfterNoAnswer) {
      break;
    }
    // snmpwalk's records come in the order of their names.
    const auto next = std::upper_bound(
        netSnmp.records.begin(), netSnmp.records.end(), position,
        [](const Oid& name, const ObjectRecord& record) { return name < record.name; });
    if (next == netSnmp.records.end()) break;
    whole.stops.push_back({piece.records.empty() && part == 0 ? Oid{} : position, piece.ending});
    position = next->name;
  }
  return whole;
}

struct Walks {
  Reading before;
  Reading library;
  Reading tool;
  Reading after;
};

Walks WalkAgent(const std::string& agent, const std::string& community) {
  Walks walks;
  walks.before = Snmpwalk(agent, Community(community));
  walks.library = LibraryWalk(agent, community, walks.before);
  walks.tool = Tool("walk", agent, community, {kWalkRoot}, kWalkLimitSeconds);
  walks.after = Snmpwalk(agent, Community(community));
  return walks;
}

// Both of Ondrix's walks against snmpwalk's, with a line of figures for the report.
void ExpectWalksAgree(const Walks& walks, const std::vector<AgentFault>& faults,
                      const std::string& label, const std::vector<Oid>& clockColumns = {}) {
  ASSERT_FALSE(walks.before.records.empty())
      << label << ": snmpwalk read nothing (" << walks.before.ending << ")";
  for (const auto& [side, reading] :
       {std::pair<const char*, const Reading*>{"library", &walks.library},
        std::pair<const char*, const Reading*>{"tool", &walks.tool}}) {
    const WalkVerdict verdict =
        CompareWalk(walks.before, walks.after, *reading, faults, clockColumns);
    std::printf("[interop] %s walk, %s: %s\n", label.c_str(), side, verdict.Summary().c_str());
    EXPECT_TRUE(verdict.Agrees()) << label << ", " << side << "'s walk against snmpwalk's:\n"
                                  << ProblemText(verdict.problems);
  }
}

// SNMPv2c (or SNMPv3, as credentials say): the tool's bulkwalk (GetBulk of 10 repetitions,
// as snmpbulkwalk's default) against snmpbulkwalk's, Counter64 values and the end of the
// view included: the endOfMibView bindings of the last answer, which both print, are no
// fault of the agent. The walks, for the Gets after them (no library walk among them).
Walks ExpectBulkWalksAgreeAs(const std::string& agent, const Credentials& netSnmp,
                             const Credentials& tool, const std::string& root,
                             const std::string& label, const std::vector<Oid>& clockColumns) {
  // Only a walk to the end of the view meets it.
  std::vector<AgentFault> endOfView;
  if (root == kWalkRoot) {
    endOfView.push_back(
        {kTypeEndOfMibView, "SNMPv2c: the end of the agent's objects, as the last answer says"});
  }
  Walks walks;
  walks.before = Snmpbulkwalk(agent, netSnmp, root);
  walks.tool = ToolAs("bulkwalk", agent, tool, {root}, kWalkLimitSeconds);
  walks.after = Snmpbulkwalk(agent, netSnmp, root);
  EXPECT_FALSE(walks.before.records.empty())
      << label << ": snmpbulkwalk read nothing (" << walks.before.ending << ")";
  const WalkVerdict verdict = CompareWalk(walks.before, walks.after, walks.tool, endOfView,
                                          clockColumns, WalkVersion::kSnmpV2c);
  std::printf("[interop] %s bulkwalk, tool: %s\n", label.c_str(), verdict.Summary().c_str());
  EXPECT_TRUE(verdict.Agrees()) << label << ", the tool's bulkwalk against snmpbulkwalk's:\n"
                                << ProblemText(verdict.problems);
  return walks;
}

Walks ExpectBulkWalksAgree(const std::string& agent, const std::string& community,
                           const std::string& label, const std::vector<Oid>& clockColumns = {}) {
  return ExpectBulkWalksAgreeAs(agent, Community(community, "-v2c"), {"-c", community},
                                kWalkRoot, label, clockColumns);
}

std::vector<std::string> Names(const std::vector<ObjectRecord>& objects) {
  std::vector<std::string> names;
  for (const auto& object : objects) names.push_back(object.NameText());
  return names;
}

// Names no agent here has, for the exception values of an SNMPv2c Get: an instance below
// an instance (noSuchObject or noSuchInstance, as the agent sees it) and an object of an
// enterprise nobody registered.
std::vector<std::string> AbsentNames(const std::vector<ObjectRecord>& stable) {
  return {stable.front().NameText() + ".4711", "1.3.6.1.4.1.4294967295.1.0"};
}

// An SNMPv2c pick holds a Counter64 where the stable objects have one.
std::vector<ObjectRecord> WithCounter64(std::vector<ObjectRecord> picked,
                                        const std::vector<ObjectRecord>& stable, size_t pick) {
  const auto isCounter64 = [](const ObjectRecord& r) { return r.type == kTypeCounter64; };
  if (picked.size() < 3 || std::any_of(picked.begin(), picked.end(), isCounter64)) return picked;
  std::vector<ObjectRecord> counters;
  std::copy_if(stable.begin(), stable.end(), std::back_inserter(counters), isCounter64);
  if (!counters.empty()) picked.back() = counters[pick % counters.size()];
  return picked;
}

// Gets of 1, 20 and 60 stable objects by snmpget, the library and the tool, each in one
// request. An agent's objects may still go away after the walks (a process that ends):
// when net-snmp itself then fails on a pick, the test takes another, without looking at
// what Ondrix read. In SNMPv2c the picks hold a Counter64 where the agent has one, and
// the Gets of 20 and 60 two names the agent does not have, which both sides must read as
// the same exception values.
constexpr size_t kPicks = 3;

void ExpectGetsAgree(const Walks& walks, const std::string& agent, const std::string& community,
                     const std::string& label, WalkVersion version = WalkVersion::kSnmpV1) {
  const bool v2c = version == WalkVersion::kSnmpV2c;
  const std::string what = std::string(v2c ? "SNMPv2c " : "") + "Get";
  const std::vector<ObjectRecord> stable = StableObjects(walks.before, walks.after, version);
  ASSERT_FALSE(stable.empty()) << label << ": no object read alike by both snmpwalk runs";
  size_t previousPicks = 0;
  bool previousWithAbsent = false;
  bool exceptionsSeen = false;
  for (size_t count : kGetSizes) {
    const bool withAbsent = v2c && count > 1;
    const size_t picks = withAbsent ? count - AbsentNames(stable).size() : count;
    // A recording with fewer stable objects than asked gets one Get of them all.
    if (std::min(picks, stable.size()) == previousPicks && withAbsent == previousWithAbsent) {
      break;
    }
    previousPicks = std::min(picks, stable.size());
    previousWithAbsent = withAbsent;
    for (size_t pick = 0; pick < kPicks; ++pick) {
      std::vector<ObjectRecord> picked = PickForGet(stable, picks, pick);
      if (v2c) picked = WithCounter64(std::move(picked), stable, pick);
      std::vector<std::string> oids = Names(picked);
      if (withAbsent) {
        for (const auto& name : AbsentNames(stable)) oids.push_back(name);
      }
      const Reading before = Snmpget(agent, Community(community, NetSnmpVersion(version)), oids);
      const Reading library = Walker("get", agent, community, oids, kRequestLimitSeconds, version);
      const Reading tool = Tool("get", agent, community, oids, kRequestLimitSeconds, version);
      const Reading after = Snmpget(agent, Community(community, NetSnmpVersion(version)), oids);
      if ((!GetAnswered(before.ending) || !GetAnswered(after.ending)) && pick + 1 < kPicks) {
        std::printf("[interop] %s %s of %zu objects: snmpget ended with %s, another pick\n",
                    label.c_str(), what.c_str(), oids.size(),
                    (!GetAnswered(before.ending) ? before : after).ending.c_str());
        continue;
      }
      size_t counters = 0;
      size_t exceptions = 0;
      for (const auto& record : before.records) {
        counters += record.type == kTypeCounter64;
        exceptions += IsExceptionType(record.type);
      }
      exceptionsSeen = exceptionsSeen || exceptions > 0;
      for (const auto& [side, reading] :
           {std::pair<const char*, const Reading*>{"library", &library},
            std::pair<const char*, const Reading*>{"tool", &tool}}) {
        const auto problems = CompareGet(before, after, *reading);
        std::printf("[interop] %s %s of %zu objects (%zu Counter64, %zu exception values), "
                    "%s: %s\n",
                    label.c_str(), what.c_str(), oids.size(), counters, exceptions, side,
                    problems.empty() ? "alike" : "differs");
        EXPECT_TRUE(problems.empty()) << label << ", " << side << "'s " << what << " of "
                                      << oids.size() << " objects against snmpget's:\n"
                                      << ProblemText(problems);
      }
      break;
    }
  }
  // The names asked for the exception values gave them, so that the comparison held some.
  if (v2c) {
    EXPECT_TRUE(exceptionsSeen) << label << ": snmpget -v2c read no exception value";
  }
}

// The folder of MIB modules that snmptable and the tool both read a table's columns from,
// and the module of the interface tables.
constexpr const char* kMibFolder = ONDRIX_NODE_MODULES "/net-snmp/lib/mibs";
constexpr const char* kTableModule = "IF-MIB";

// A table's cells as snmptable -v2c and `ondrix table -v 2c` write them, with the index
// first and cells apart by '|', both by GetBulk with the same MIB modules.
// The options after the version's, which net-snmp spells -v2c and the tool -v 2c.
std::vector<std::string> TableOptions(const std::string& community) {
  return {"-c", community, "-t", kWaitSeconds, "-r", kResends, "-M", kMibFolder,
          "-m", kTableModule, "-Ci", "-Cf", "|"};
}

Reading Snmptable(const std::string& agent, const std::string& community,
                  const std::string& table) {
  std::vector<std::string> command = {"snmptable", "-v2c"};
  for (const auto& option : TableOptions(community)) command.push_back(option);
  command.insert(command.end(), {NetSnmpAgent(agent), table});
  const ProgramRun run = RunNetSnmpTool(command, kWalkLimitSeconds);
  return ReadTable(run.out, run.err, run.exitStatus);
}

Reading ToolTable(const std::string& agent, const std::string& community,
                  const std::string& table) {
  std::vector<std::string> command = {ONDRIX_TOOL_PATH, "table", "-v", "2c"};
  for (const auto& option : TableOptions(community)) command.push_back(option);
  command.insert(command.end(), {agent, table});
  const ProgramRun run = RunProgram(command, kWalkLimitSeconds);
  return ReadTable(run.out, run.err, run.exitStatus);
}

// The interface tables, where the bulk walk shows their rows: ifTable, and ifXTable with
// its Counter64 columns. Each cell as written by the tool against two snmptable runs around
// it, by the walks' rules: a cell both write alike must be written alike by the tool too.
struct Table {
  const char* name;
  Oid entry;
};
const Table kTables[] = {{"IF-MIB::ifTable", {1, 3, 6, 1, 2, 1, 2, 2, 1}},
                         {"IF-MIB::ifXTable", {1, 3, 6, 1, 2, 1, 31, 1, 1, 1}}};

void ExpectTablesAgree(const Walks& bulkWalks, const std::string& agent,
                       const std::string& community, const std::string& label) {
  size_t read = 0;
  for (const Table& table : kTables) {
    const bool hasRows = std::any_of(
        bulkWalks.before.records.begin(), bulkWalks.before.records.end(),
        [&](const ObjectRecord& record) { return InSubtree(table.entry, record.name); });
    if (!hasRows) continue;
    ++read;
    const Reading before = Snmptable(agent, community, table.name);
    const Reading tool = ToolTable(agent, community, table.name);
    const Reading after = Snmptable(agent, community, table.name);
    ASSERT_EQ(before.ending, "ok") << label << ": snmptable " << table.name;
    const WalkVerdict verdict =
        CompareWalk(before, after, tool, {}, {}, WalkVersion::kSnmpV2c);
    std::printf("[interop] %s %s, tool: %s\n", label.c_str(), table.name,
                verdict.Summary().c_str());
    EXPECT_TRUE(verdict.Agrees()) << label << ", the tool's " << table.name
                                  << " against snmptable's:\n"
                                  << ProblemText(verdict.problems);
  }
  std::printf("[interop] %s: %zu interface tables read\n", label.c_str(), read);
}

// One object to set: its canonical value, and the same value as the tool takes it.
struct SetCase {
  std::string oid;
  int32_t type;
  std::string value;       // canonical, as object_record.h writes it
  std::string toolLetter;  // empty when the tool has no type letter for it
  std::string toolValue;
};

std::vector<std::string> ToolSetArguments(const std::vector<SetCase>& cases) {
  std::vector<std::string> arguments;
  for (const auto& set : cases) {
    arguments.insert(arguments.end(), {set.oid, set.toolLetter, set.toolValue});
  }
  return arguments;
}

// The Set answer must echo the values, and snmpget and the library must read them back.
void ExpectReadBack(const std::vector<SetCase>& cases, const Reading& setAnswer,
                    const std::string& agent, const std::string& readCommunity,
                    const std::string& label) {
  ASSERT_EQ(setAnswer.ending, "ok") << label;
  std::vector<std::string> oids;
  Reading expected;
  expected.ending = "ok";
  for (const auto& set : cases) {
    oids.push_back(set.oid);
    ObjectRecord record;
    ASSERT_TRUE(ParseDotted(set.oid, &record.name));
    record.type = set.type;
    record.value = set.value;
    expected.records.push_back(record);
  }
  EXPECT_EQ(CompareGet(expected, expected, setAnswer), std::vector<std::string>{})
      << label << ": the Set's answer";
  const Reading netSnmp = Snmpget(agent, Community(readCommunity), oids);
  EXPECT_EQ(CompareGet(netSnmp, netSnmp, expected), std::vector<std::string>{})
      << label << ": read back by snmpget";
  const Reading library = Walker("get", agent, readCommunity, oids, kRequestLimitSeconds);
  EXPECT_EQ(CompareGet(expected, expected, library), std::vector<std::string>{})
      << label << ": read back by the library";
}

void ExpectSetsReadBack(const std::vector<SetCase>& byLibrary,
                        const std::vector<SetCase>& byTool, const std::string& agent,
                        const std::string& writeCommunity, const std::string& readCommunity,
                        const std::string& label) {
  std::vector<std::string> arguments;
  for (const auto& set : byLibrary) {
    arguments.insert(arguments.end(), {set.oid, std::to_string(set.type), set.value});
  }
  ExpectReadBack(byLibrary, Walker("set", agent, writeCommunity, arguments, kRequestLimitSeconds),
                 agent, readCommunity, label + ", Set by the library");
  ExpectReadBack(byTool,
                 Tool("set", agent, writeCommunity, ToolSetArguments(byTool), kRequestLimitSeconds),
                 agent, readCommunity, label + ", Set by the tool");
  std::printf("[interop] %s Sets of %zu and %zu objects read back\n", label.c_str(),
              byLibrary.size(), byTool.size());
}

std::string Hex(const std::string& text) {
  return HexText(std::vector<uint8_t>(text.begin(), text.end()));
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    ONDRIX_REQUIRE_PRIVATE_NAMESPACE();
    ONDRIX_REQUIRE(NetSnmpToolInstalled("snmpwalk") && NetSnmpToolInstalled("snmpget"),
                   "net-snmp's tools are not installed (Debian package snmp)");
  }
};

// snmpd: no faults of its own. It leaves out Counter64 objects from an SNMPv1 walk, as
// it should. Its nsCacheStatus column says whether each data cache is still fresh, so what
// a walk reads there depends on how long ago the walk before it filled the cache.
using SnmpdInterop = Interop;

TEST_F(SnmpdInterop, WalkGetsAndSetsAgreeWithNetSnmp) {
  ONDRIX_REQUIRE(!SnmpdAgent::Binary().empty(), "snmpd is not installed (Debian package snmpd)");
  SnmpdAgent agent(/*alsoIpv6=*/true);
  std::string error;
  ASSERT_TRUE(agent.Start(&error)) << error;
  const Walks walks = WalkAgent(kSnmpdAddress, "public");
  const Oid nsCacheStatus = {1, 3, 6, 1, 4, 1, 8072, 1, 5, 3, 1, 3};
  ExpectWalksAgree(walks, {}, "snmpd", {nsCacheStatus});
  ExpectGetsAgree(walks, kSnmpdAddress, "public", "snmpd");
  const Walks bulkWalks = ExpectBulkWalksAgree(kSnmpdAddress, "public", "snmpd", {nsCacheStatus});
  ExpectGetsAgree(bulkWalks, kSnmpdAddress, "public", "snmpd", WalkVersion::kSnmpV2c);
  ExpectTablesAgree(bulkWalks, kSnmpdAddress, "public", "snmpd");

  // The same snmpd on [::1]:161, over IPv6: the bulk walk, the Gets of both versions and
  // the tables.
  const Walks ipv6 = ExpectBulkWalksAgree(kSnmpdIpv6Address, "public", "snmpd over IPv6",
                                          {nsCacheStatus});
  ExpectGetsAgree(ipv6, kSnmpdIpv6Address, "public", "snmpd over IPv6", WalkVersion::kSnmpV2c);
  ExpectGetsAgree(walks, kSnmpdIpv6Address, "public", "snmpd over IPv6");
  ExpectTablesAgree(ipv6, kSnmpdIpv6Address, "public", "snmpd over IPv6");

  const std::string longContact(255, 'c');
  ExpectSetsReadBack(
      {{"1.3.6.1.2.1.1.4.0", 4, Hex(longContact), "", ""},
       {"1.3.6.1.2.1.1.5.0", 4, "", "", ""}},
      {{"1.3.6.1.2.1.1.4.0", 4, Hex("ops@example.net"), "s", "ops@example.net"},
       {"1.3.6.1.2.1.1.5.0", 4, Hex("interop"), "x", Hex("interop")}},
      kSnmpdAddress, "private", "public", "snmpd");
}

// SNMPv3: snmpd with a user for each pair of protocols Debian's net-snmp 5.9 has, one for
// each hash that authenticates only, and one without security (tests/support/
// snmpd_v3_users.h). Each user's Get, walk and bulkwalk of the system group by the tool
// against snmpget's, snmpwalk's and snmpbulkwalk's with the same user, and its Set read
// back; the whole view by one user; and a wrong passphrase, user or level worded as
// net-snmp's tools word it, with their exit status.
TEST_F(SnmpdInterop, SnmpV3UsersOfEveryProtocolPairAgreeWithNetSnmp) {
  ONDRIX_REQUIRE(!SnmpdAgent::Binary().empty(), "snmpd is not installed (Debian package snmpd)");
  SnmpdAgent agent;
  agent.AddConfiguration(SnmpdV3Configuration());
  std::string error;
  ASSERT_TRUE(agent.Start(&error)) << error;
  const std::vector<std::string> oids = {kSysDescr, kSysObjectId, kSysName, kSysLocation,
                                         "1.3.6.1.2.1.1.8.0", kSysContact};
  for (const SnmpdV3User& user : SnmpdV3Users()) {
    const std::string label = "snmpd SNMPv3 " + user.name;
    SCOPED_TRACE(label);
    const Credentials as = user.Options();
    const Reading before = Snmpget(kSnmpdAddress, as, oids);
    const Reading tool = ToolAs("get", kSnmpdAddress, as, oids, kRequestLimitSeconds);
    const Reading after = Snmpget(kSnmpdAddress, as, oids);
    ASSERT_EQ(before.ending, "ok") << label;
    EXPECT_EQ(CompareGet(before, after, tool), std::vector<std::string>{}) << label << " Get";

    const Reading walkBefore = Snmpwalk(kSnmpdAddress, as, kSystemGroup);
    const Reading walk = ToolAs("walk", kSnmpdAddress, as, {kSystemGroup}, kWalkLimitSeconds);
    const Reading walkAfter = Snmpwalk(kSnmpdAddress, as, kSystemGroup);
    ASSERT_FALSE(walkBefore.records.empty()) << label << ": " << walkBefore.ending;
    const WalkVerdict verdict =
        CompareWalk(walkBefore, walkAfter, walk, {}, {}, WalkVersion::kSnmpV2c);
    std::printf("[interop] %s walk, tool: %s\n", label.c_str(), verdict.Summary().c_str());
    EXPECT_TRUE(verdict.Agrees()) << label << ", the tool's walk against snmpwalk's:\n"
                                  << ProblemText(verdict.problems);
    ExpectBulkWalksAgreeAs(kSnmpdAddress, as, as, kSystemGroup, label, {});

    const std::string contact = "set by " + user.name;
    ExpectReadBack({{kSysContact, 4, Hex(contact), "s", contact}},
                   ToolAs("set", kSnmpdAddress, as, {kSysContact, "s", contact},
                          kRequestLimitSeconds),
                   kSnmpdAddress, "public", label + ", Set by the tool");
  }
  const Oid nsCacheStatus = {1, 3, 6, 1, 4, 1, 8072, 1, 5, 3, 1, 3};
  const Credentials strongest = SnmpdV3UserNamed("sha512-aes256").Options();
  ExpectBulkWalksAgreeAs(kSnmpdAddress, strongest, strongest, kWalkRoot,
                         "snmpd SNMPv3 sha512-aes256", {nsCacheStatus});

  const SnmpdV3User& user = SnmpdV3UserNamed("sha-aes");
  const Credentials wrongPassphrase = {"-v3", "-l", "authPriv", "-u", user.name, "-a", user.auth,
                                       "-A", "not-" + user.AuthPassphrase(), "-x", user.priv,
                                       "-X", user.PrivPassphrase()};
  const Credentials wrongUser = {"-v3", "-l", "authNoPriv", "-u", "no-" + user.name, "-a",
                                 user.auth, "-A", user.AuthPassphrase()};
  const Credentials aboveTheUsers = {"-v3", "-l", "authPriv", "-u", "sha-auth", "-a", "SHA", "-A",
                                     "auth-sha-auth", "-x", "AES", "-X", "priv-sha-auth"};
  for (const auto& [mistake, credentials] :
       {std::pair<const char*, Credentials>{"a wrong passphrase", wrongPassphrase},
        {"a wrong user", wrongUser},
        {"a level above the user's", aboveTheUsers}}) {
    for (const auto& [ours, theirs] : {std::pair<std::string, std::string>{"get", "snmpget"},
                                       {"bulkwalk", "snmpbulkwalk"}}) {
      SCOPED_TRACE(std::string(mistake) + ", " + ours);
      std::vector<std::string> toolCommand = {ONDRIX_TOOL_PATH, ours};
      toolCommand.insert(toolCommand.end(), credentials.begin(), credentials.end());
      toolCommand.insert(toolCommand.end(), {kSnmpdAddress, kSysName});
      auto netSnmpCommand = NetSnmpCommand(theirs, kSnmpdAddress, credentials);
      netSnmpCommand.push_back(kSysName);
      const ProgramRun tool = RunProgram(toolCommand, kRequestLimitSeconds);
      const ProgramRun netSnmp = RunNetSnmpTool(netSnmpCommand, kRequestLimitSeconds);
      EXPECT_NE(netSnmp.exitStatus, 0);
      EXPECT_EQ(tool.exitStatus, netSnmp.exitStatus) << tool.err << netSnmp.err;
      const std::string said = netSnmp.err.substr(netSnmp.err.find(": ") + 2);
      EXPECT_EQ(tool.err, "ondrix: " + said);
      std::printf("[interop] snmpd SNMPv3, %s, %s: %s", mistake, ours.c_str(), said.c_str());
    }
  }
}

// snmpsim: each recording it ships, under its own community. Its faults: none named; in
// SNMPv1 it skips Counter64 objects, and past the last object it answers noSuchName. One
// recording is cut short by snmpsim itself: in "public" its numeric variation fails on the
// record after 1.3.6.1.2.1.11.13.0 ("data error" in its log), which it answers as the end
// of its objects; every walk ends there, net-snmp's too, after 602 of 3881 records.
// Not served: variation/, whose files are no recordings of devices but examples of
// snmpsim's variation modules (a database, programs run, traps sent, delays and errors on
// purpose).
struct Recording {
  const char* source;     // under SnmpsimAgent::RecordingsFolder()
  const char* community;  // also the test's name
};

// gtest names a failed case by its parameter.
void PrintTo(const Recording& recording, std::ostream* out) { *out << recording.source; }

constexpr Recording kRecordings[] = {
    {"1.3.6.1.6.1.1.0/127.0.0.1.snmprec", "snmpudpdomain_127_0_0_1"},
    {"bgp.snmprec", "bgp"},
    {"cisco_16_switch.snmprec.gz", "cisco_16_switch"},
    {"foreignformats/linux.snmpwalk.gz", "foreignformats_linux"},
    {"foreignformats/winxp1.snmpwalk.gz", "foreignformats_winxp1"},
    {"foreignformats/winxp2.sapwalk.gz", "foreignformats_winxp2"},
    {"hp_perf.snmprec.gz", "hp_perf"},
    {"hp_perf2.snmprec.gz", "hp_perf2"},
    {"mib2dev/host-resources-mib.snmprec", "mib2dev_host_resources_mib"},
    {"mib2dev/ip-mib.snmprec.gz", "mib2dev_ip_mib"},
    {"mib2dev/tcp-mib.snmprec", "mib2dev_tcp_mib"},
    {"mib2dev/udp-mib.snmprec", "mib2dev_udp_mib"},
    {"public.snmprec.gz", "public"},
    {"public/1.3.6.1.2.1.100.1.13.0.snmprec", "public_transportdomainlocal"},
    {"public/1.3.6.1.2.1.100.1.2.0/__1.snmprec", "public_udpipv6domain_1"},
    {"public/1.3.6.1.6.1.1.0/127.0.0.1.snmprec.gz", "public_snmpudpdomain_127_0_0_1"},
    {"recorded/linksys-system.snmprec", "recorded_linksys_system"},
    {"recorded/linux-full-walk.snmprec.gz", "recorded_linux_full_walk"},
    {"recorded/solaris-system.snmprec", "recorded_solaris_system"},
    {"recorded/udp-endpoint-table-walk.snmprec", "recorded_udp_endpoint_table_walk"},
    {"recorded/winxp-full-walk.snmprec.gz", "recorded_winxp_full_walk"},
};

// The list above is every recording the installed package ships, so that a recording added
// by a later package is not left out unnoticed.
using SnmpsimRecordingList = Interop;

TEST_F(SnmpsimRecordingList, HoldsEveryRecordingThePackageShips) {
  const std::string missing = SnmpsimAgent::Missing();
  ONDRIX_REQUIRE(missing.empty(), missing);
  std::set<std::string> shipped;
  const std::filesystem::path folder = SnmpsimAgent::RecordingsFolder();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().lexically_relative(folder).string();
    const bool recording = path.find(".snmprec") != std::string::npos ||
                           path.find(".snmpwalk") != std::string::npos ||
                           path.find(".sapwalk") != std::string::npos;
    if (entry.is_regular_file() && recording && path.rfind("variation/", 0) != 0) {
      shipped.insert(path);
    }
  }
  std::set<std::string> listed;
  for (const auto& recording : kRecordings) listed.insert(recording.source);
  EXPECT_EQ(listed, shipped);
}

class SnmpsimInterop : public Interop, public ::testing::WithParamInterface<Recording> {};

TEST_P(SnmpsimInterop, WalkAndGetsAgreeWithNetSnmp) {
  const std::string missing = SnmpsimAgent::Missing();
  ONDRIX_REQUIRE(missing.empty(), missing);
  const Recording& recording = GetParam();
  SnmpsimAgent agent;
  std::string error;
  ASSERT_TRUE(agent.Start(kSnmpsimAddress, recording.source, recording.community, &error))
      << error << "\n" << agent.Log();
  const std::string label = std::string("snmpsim ") + recording.community;
  const Walks walks = WalkAgent(kSnmpsimAddress, recording.community);
  ExpectWalksAgree(walks, {}, label);
  ExpectGetsAgree(walks, kSnmpsimAddress, recording.community, label);
  const Walks bulkWalks = ExpectBulkWalksAgree(kSnmpsimAddress, recording.community, label);
  ExpectGetsAgree(bulkWalks, kSnmpsimAddress, recording.community, label,
                  WalkVersion::kSnmpV2c);
  ExpectTablesAgree(bulkWalks, kSnmpsimAddress, recording.community, label);
}

INSTANTIATE_TEST_SUITE_P(Recordings, SnmpsimInterop, ::testing::ValuesIn(kRecordings),
                         [](const ::testing::TestParamInfo<Recording>& info) {
                           return std::string(info.param.community);
                         });

// The Node.js agent. Its fault: past its last object it answers an SNMPv1 GetNext with
// endOfMibView, not noSuchName.
using NodeAgentInterop = Interop;

TEST_F(NodeAgentInterop, WalkGetsAndSetsAgreeWithNetSnmp) {
  const std::string missing = NodeAgent::Missing();
  ONDRIX_REQUIRE(missing.empty(), missing);
  NodeAgent agent;
  std::string error;
  ASSERT_TRUE(agent.Start(kNodeAddress, "public", &error)) << error << "\n" << agent.Log();
  const Walks walks = WalkAgent(kNodeAddress, "public");
  ExpectWalksAgree(walks,
                   {{kTypeEndOfMibView,
                     "the net-snmp package's Agent answers an SNMPv1 GetNext past its last "
                     "object with endOfMibView (0x82), not with noSuchName"}},
                   "node agent");
  ExpectGetsAgree(walks, kNodeAddress, "public", "node agent");
  const Walks bulkWalks = ExpectBulkWalksAgree(kNodeAddress, "public", "node agent");
  ExpectGetsAgree(bulkWalks, kNodeAddress, "public", "node agent", WalkVersion::kSnmpV2c);

  // The longest octet value a Set takes (the library's binding holds 255 bytes). The agent
  // keeps a Set's OCTET STRING as UTF-8 text (Buffer.toString()), so a byte from 0x80 up
  // that is no UTF-8 would come back as EF BF BD: its fault, not one of SNMP, and no Set
  // here sends such bytes in an OCTET STRING. Opaque values it keeps as they came.
  std::string asciiBytes;
  for (int i = 0; i < 255; ++i) asciiBytes += static_cast<char>(i % 128);
  const std::string writable = "1.3.6.1.3.7411.4.";
  const std::string lastRowOctets = "1.3.6.1.3.7411.2.1.3.4294967295";
  ExpectSetsReadBack(
      {{writable + "1.0", 2, "-2147483648", "", ""},
       {writable + "2.0", 4, Hex(asciiBytes), "", ""},
       {writable + "3.0", 6, "1.3.6.1.4294967295.2147483648", "", ""},
       {writable + "4.0", 64, "255.255.255.255", "", ""},
       {writable + "5.0", 65, "2147483647", "", ""},
       {writable + "6.0", 66, "2147483647", "", ""},
       {writable + "7.0", 67, "2147483647", "", ""},
       {writable + "8.0", 68, "00ff80", "", ""},
       {lastRowOctets, 4, "", "", ""}},
      {{writable + "1.0", 2, "2147483647", "i", "2147483647"},
       {writable + "2.0", 4, Hex(std::string(255, 'z')), "s", std::string(255, 'z')},
       {writable + "3.0", 6, "0.0", "o", "0.0"},
       {writable + "4.0", 64, "0.0.0.0", "a", "0.0.0.0"},
       {writable + "5.0", 65, "0", "c", "0"},
       {writable + "6.0", 66, "0", "u", "0"},
       {writable + "7.0", 67, "0", "t", "0"},
       {lastRowOctets, 4, Hex("set by the tool"), "x", Hex("set by the tool")}},
      kNodeAddress, "public", "public", "node agent");
}

// SNMPv3 with the agent's users, AES-256 of both key extensions among them (Reeder's,
// which net-snmp's tools lack): each reads the scalars an SNMPv1 session reads, value for
// value; the other extension's key does not decrypt, and the agent answers nothing.
TEST_F(NodeAgentInterop, SnmpV3UsersOfBothKeyExtensionsReadWhatSnmpV1Reads) {
  const std::string missing = NodeAgent::Missing();
  ONDRIX_REQUIRE(missing.empty(), missing);
  NodeAgent agent;
  std::string error;
  ASSERT_TRUE(agent.Start(kNodeAddress, "public", &error)) << error << "\n" << agent.Log();
  ASSERT_EQ(WinsockStart(), 1);
  // An INTEGER, 256 bytes of every value, an OID value past 2^31 and a Counter32 at its top.
  const char* const names[] = {"1.3.6.1.3.7411.1.1.0", "1.3.6.1.3.7411.1.7.0",
                               "1.3.6.1.3.7411.1.12.0", "1.3.6.1.3.7411.1.18.0"};
  ExportSession plain("public", ONDRIX_GET, 1, ONDRIX_TRANSPORT_UDP, kNodeAddress);
  for (const char* name : names) plain.Add(name);
  ASSERT_EQ(Load(plain.handle()), ONDRIX_OK);
  const struct {
    const char* user;
    int32_t auth, priv, otherExtension;
  } users[] = {
      {"sha-aes256c", ONDRIX_AUTH_SHA, ONDRIX_PRIV_AES256C, ONDRIX_PRIV_AES256},
      {"md5-aes256c", ONDRIX_AUTH_MD5, ONDRIX_PRIV_AES256C, ONDRIX_PRIV_AES256},
      {"sha512-aes256c", ONDRIX_AUTH_SHA512, ONDRIX_PRIV_AES256C, 0},
      {"sha-aes256", ONDRIX_AUTH_SHA, ONDRIX_PRIV_AES256, ONDRIX_PRIV_AES256C},
      {"sha256-aes", ONDRIX_AUTH_SHA256, ONDRIX_PRIV_AES, 0},
  };
  for (const auto& user : users) {
    SCOPED_TRACE(user.user);
    const std::string authPassphrase = std::string("auth-") + user.user;
    const std::string privPassphrase = std::string("priv-") + user.user;
    for (const int32_t priv : {user.priv, user.otherExtension}) {
      if (priv == 0) continue;
      ExportSession v3("", ONDRIX_GET, 1, ONDRIX_TRANSPORT_UDP, kNodeAddress);
      ASSERT_EQ(SetVersion(ONDRIX_SNMP_V3, v3.handle()), 1);
      ASSERT_EQ(SetSecurity(user.user, ONDRIX_AUTH_PRIV, user.auth, authPassphrase.c_str(), priv,
                            privPassphrase.c_str(), v3.handle()),
                ONDRIX_OK);
      SetWaitTime(1, 0, v3.handle());
      for (const char* name : names) v3.Add(name);
      if (priv != user.priv) {
        EXPECT_EQ(Load(v3.handle()), ONDRIX_NO_ANSWER) << "the other key extension";
        continue;
      }
      ASSERT_EQ(Load(v3.handle()), ONDRIX_OK);
      for (int32_t i = 0; i < 4; ++i) {
        const OidMess read = v3.Value(i);
        const OidMess expected = plain.Value(i);
        EXPECT_EQ(read.type, expected.type);
        EXPECT_EQ(read.length, expected.length);
        // Octets by their length, the other types' value as the text records show.
        if (read.type == ONDRIX_OCTET_STRING) {
          EXPECT_EQ(v3.Text(i), plain.Text(i));
        } else {
          EXPECT_STREQ(read.value, expected.value);
        }
      }
    }
  }
  EXPECT_EQ(WinsockClose(), 0);
}

// The tool with the Node agent's SNMPv3 users, AES-256 of both key extensions among them
// (-x AES-256, Blumenthal's, and -x AES256C, Reeder's): each reads what the tool reads with
// SNMPv1, value for value; with the other extension's key the agent answers nothing.
TEST_F(NodeAgentInterop, TheToolsSnmpV3UsersReadWhatItsSnmpV1Reads) {
  const std::string missing = NodeAgent::Missing();
  ONDRIX_REQUIRE(missing.empty(), missing);
  NodeAgent agent;
  std::string error;
  ASSERT_TRUE(agent.Start(kNodeAddress, "public", &error)) << error << "\n" << agent.Log();
  const std::vector<std::string> names = {"1.3.6.1.3.7411.1.1.0", "1.3.6.1.3.7411.1.7.0",
                                          "1.3.6.1.3.7411.1.12.0", "1.3.6.1.3.7411.1.18.0"};
  const Reading plain = Tool("get", kNodeAddress, "public", names, kRequestLimitSeconds);
  ASSERT_EQ(plain.ending, "ok");
  const struct {
    const char* user;
    const char* auth;
    const char* priv;
    const char* otherExtension;  // or nullptr
  } users[] = {
      {"sha-aes256c", "SHA", "AES256C", "AES-256"},
      {"md5-aes256c", "MD5", "AES256C", "AES256"},
      {"sha512-aes256c", "SHA-512", "AES256C", nullptr},
      {"sha-aes256", "SHA", "AES-256", "AES256C"},
      {"sha256-aes", "SHA-256", "AES", nullptr},
  };
  for (const auto& user : users) {
    SCOPED_TRACE(user.user);
    const auto as = [&](const char* priv) {
      return Credentials{"-v", "3", "-l", "authPriv", "-u", user.user, "-a", user.auth, "-A",
                         std::string("auth-") + user.user, "-x", priv, "-X",
                         std::string("priv-") + user.user};
    };
    const Reading v3 = ToolAs("get", kNodeAddress, as(user.priv), names, kRequestLimitSeconds);
    EXPECT_EQ(CompareGet(plain, plain, v3), std::vector<std::string>{});
    if (user.otherExtension == nullptr) continue;
    Credentials other = as(user.otherExtension);
    other.insert(other.end(), {"-t", "1", "-r", "0"});
    std::vector<std::string> command = {ONDRIX_TOOL_PATH, "get"};
    command.insert(command.end(), other.begin(), other.end());
    command.insert(command.end(), {kNodeAddress, names[0]});
    const ProgramRun run = RunProgram(command, kRequestLimitSeconds);
    EXPECT_EQ(run.exitStatus, 1) << "the other key extension: " << run.err;
    EXPECT_EQ(run.err.rfind("ondrix: no answer from", 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace ondrix::test
