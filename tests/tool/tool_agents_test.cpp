// SPDX-License-Identifier: MIT
// The ondrix command run as a program against fake agents on loopback, inside the test's
// own network namespace: what it prints for each value type, its exit statuses and error
// lines, retries, objects that fail, where a walk stops, exception values, tables, host
// names and ports, what its requests carry, --json, and discovery, SNMPv3's among it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_agents.h"
#include "json_reader.h"
#include "mib_table.h"
#include "snmp_message.h"
#include "tool_runner.h"
#include "usm_fake_agent.h"

namespace ondrix::test {
namespace {

// net-snmp's tools give a usage error status 1, and so does the command.
constexpr int kUsage = 1;

constexpr const char* kPrivateArc = "1.3.6.1.4.1.32473.2";

std::string Private(int object) {
  return std::string(kPrivateArc) + "." + std::to_string(object) + ".0";
}
// How the tool names such an object: under the nearest name it knows.
std::string PrivateName(int object) {
  return "SNMPv2-SMI::enterprises.32473.2." + std::to_string(object) + ".0";
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// One line on stderr, naming the failure.
void ExpectOneErrorLine(const ToolRun& run, const std::string& message) {
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("ondrix: ", 0), 0u) << run.err;
}

class ToolAgents : public ::testing::Test {
 protected:
  void Add(const std::string& address, Responder responder, bool broadcast = false) {
    std::string error;
    const int index = broadcast ? agents_.AddBroadcast(address, std::move(responder), &error)
                                : agents_.AddUnicast(address, std::move(responder), &error);
    ASSERT_GE(index, 0) << error;
    indexes_.push_back(index);
  }
  std::shared_ptr<MibTable> AddTable(const std::string& address, bool broadcast = false) {
    auto table = std::make_shared<MibTable>(MibTable::SystemGroup("at " + address));
    Add(address, ServeTable(table), broadcast);
    return table;
  }
  void Start() { agents_.Start(); }

  FakeAgents agents_;
  std::vector<int> indexes_;
};

struct TypedObject {
  int object;
  WireValue value;
  std::string shown;
};

std::vector<TypedObject> EveryType() {
  return {
      {1, WireValue::Integer(-5), "INTEGER: -5"},
      {2, WireValue::Octets("hello world"), "STRING: \"hello world\""},
      {3, WireValue::Octets(std::string("\x00\x1a\xff", 3)), "Hex-STRING: 00 1A FF "},
      // A zero byte inside the value: the length says where it ends, not the zero.
      {4, WireValue::Octets(std::string("ab\0cd", 5)), "Hex-STRING: 61 62 00 63 64 "},
      {5, WireValue::ObjectId(ParseOid("1.3.6.1.4.1.32473")), "OID: SNMPv2-SMI::enterprises.32473"},
      {6, WireValue::IpAddress(10, 1, 2, 3), "IpAddress: 10.1.2.3"},
      {7, WireValue::Unsigned(3000000000u, 0x41), "Counter32: 3000000000"},
      {8, WireValue::Unsigned(4294967295u, 0x42), "Gauge32: 4294967295"},
      {9, WireValue::Unsigned(123456, 0x43), "Timeticks: (123456) 0:20:34.56"},
      {10, WireValue::Null(), "NULL"},
      {11, WireValue::Octets(std::string(255, 'x')), "STRING: \"" + std::string(255, 'x') + "\""},
      {12, WireValue::Octets(std::string("\x01\x02", 2), 0x44), "OPAQUE: 01 02 "},
      {13, WireValue::Integer(2147483647), "INTEGER: 2147483647"},
      // Quotes and backslashes escaped; tabs and line ends kept, as snmpget keeps them.
      {14, WireValue::Octets("say \"hi\" \\ back"), "STRING: \"say \\\"hi\\\" \\\\ back\""},
      {15, WireValue::Octets("tab\there\nnew line\r"), "STRING: \"tab\there\nnew line\r\""},
      {16, WireValue::Octets(""), "\"\""},
      // SNMPv2 exceptions that some agents put into SNMPv1 answers.
      {17, WireValue{0x80, {}}, "No Such Object available on this agent at this OID"},
      {18, WireValue{0x81, {}}, "No Such Instance currently exists at this OID"},
  };
}

TEST_F(ToolAgents, GetPrintsEveryValueTypeAsALine) {
  auto table = AddTable("127.0.0.2");
  std::vector<std::string> args = {"get", "127.0.0.2"};
  std::string expected;
  for (const auto& object : EveryType()) {
    table->Put(Private(object.object), object.value);
    args.push_back(Private(object.object));
    expected += PrivateName(object.object) + " = " + object.shown + "\n";
  }
  Start();
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
}

TEST_F(ToolAgents, ValuesOfUnknownObjectsReadAsSnmpgetPrintsThem) {
  if (!NetSnmpToolInstalled("snmpget")) {
    GTEST_SKIP() << "snmpget is not installed (Debian package snmp)";
  }
  auto table = AddTable("127.0.0.2");
  std::vector<std::string> args = {"get", "-On", "127.0.0.2"};
  std::vector<std::string> reference = {"snmpget", "-v1", "-c", "public", "-On", "127.0.0.2"};
  for (const auto& object : EveryType()) {
    table->Put(Private(object.object), object.value);
    args.push_back(Private(object.object));
    reference.push_back(Private(object.object));
  }
  Start();
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // Without MIB files net-snmp writes these objects by their types alone, as the tool does
  // for objects its table does not know, byte for byte (a Hex-STRING ends with a space).
  const ProgramRun snmpget = RunNetSnmpTool(reference);
  ASSERT_EQ(snmpget.exitStatus, 0) << snmpget.err;
  EXPECT_EQ(snmpget.err, "");
  EXPECT_EQ(run.out, snmpget.out);
}

TEST_F(ToolAgents, JsonLinesReadBackToTheValues) {
  auto table = AddTable("127.0.0.2");
  std::vector<std::string> args = {"get", "--json", "127.0.0.2"};
  for (const auto& object : EveryType()) {
    table->Put(Private(object.object), object.value);
    args.push_back(Private(object.object));
  }
  Start();
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), EveryType().size());
  const struct {
    const char* type;
    JsonValue::Kind kind;
    std::string text;
  } kExpected[] = {
      {"INTEGER", JsonValue::Kind::kNumber, "-5"},
      {"OCTET STRING", JsonValue::Kind::kString, "hello world"},
      {"OCTET STRING", JsonValue::Kind::kNull, ""},
      {"OCTET STRING", JsonValue::Kind::kNull, ""},
      {"OBJECT IDENTIFIER", JsonValue::Kind::kString, "1.3.6.1.4.1.32473"},
      {"IpAddress", JsonValue::Kind::kString, "10.1.2.3"},
      {"Counter32", JsonValue::Kind::kNumber, "3000000000"},
      {"Gauge32", JsonValue::Kind::kNumber, "4294967295"},
      {"TimeTicks", JsonValue::Kind::kNumber, "123456"},
      {"NULL", JsonValue::Kind::kNull, ""},
      {"OCTET STRING", JsonValue::Kind::kString, std::string(255, 'x')},
      {"Opaque", JsonValue::Kind::kNull, ""},
      {"INTEGER", JsonValue::Kind::kNumber, "2147483647"},
      {"OCTET STRING", JsonValue::Kind::kString, "say \"hi\" \\ back"},
      {"OCTET STRING", JsonValue::Kind::kString, "tab\there\nnew line\r"},
      {"OCTET STRING", JsonValue::Kind::kString, ""},
      {"noSuchObject", JsonValue::Kind::kNull, ""},
      {"noSuchInstance", JsonValue::Kind::kNull, ""},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    auto parsed = ReadJson(lines[i]);
    ASSERT_TRUE(parsed.has_value()) << "not JSON";
    ASSERT_NE(parsed->Member("oid"), nullptr);
    EXPECT_EQ(parsed->Member("oid")->text, Private(EveryType()[i].object));
    ASSERT_NE(parsed->Member("name"), nullptr);
    EXPECT_EQ(parsed->Member("name")->text, PrivateName(EveryType()[i].object));
    ASSERT_NE(parsed->Member("type"), nullptr);
    EXPECT_EQ(parsed->Member("type")->text, kExpected[i].type);
    ASSERT_NE(parsed->Member("value"), nullptr);
    EXPECT_EQ(parsed->Member("value")->kind, kExpected[i].kind);
    EXPECT_EQ(parsed->Member("value")->text, kExpected[i].text);
    if (kExpected[i].type == std::string("OCTET STRING")) {
      EXPECT_NE(parsed->Member("hex"), nullptr);
    }
  }
}

std::vector<uint8_t> NotSnmp() { return {0x30, 0x03, 0x02, 0x01}; }

TEST_F(ToolAgents, ExitStatusesAndErrorLines) {
  auto table = AddTable("127.0.0.2");
  Add("127.0.0.5", ReplyWith(NotSnmp()));
  // Answers every Set with an INTEGER, whatever was sent.
  Add("127.0.0.6", Answering([](const WireMessage& request) {
        std::vector<WireBinding> bindings = request.bindings;
        for (auto& binding : bindings) binding.value = WireValue::Integer(1);
        return ResponseTo(request, bindings);
      }));
  // Answers with genErr at an error-index that names no binding (0, or past the list).
  for (const int64_t index : {0, 9}) {
    Add(index == 0 ? "127.0.0.7" : "127.0.0.8", Answering([index](const WireMessage& request) {
          return ResponseTo(request, request.bindings, 5, index);
        }));
  }
  Start();
  const std::string descr = "1.3.6.1.2.1.1.1.0";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;  // empty: success, nothing on stderr
    double maxSeconds;
  } kCases[] = {
      {{"get", "127.0.0.2", descr}, 0, "", 5},
      {{"get", "127.0.0.2", "sysDescr.0"}, 0, "", 5},
      {{"next", "127.0.0.2", "1.3.6.1.2.1.4.20.1.1.10.0.0.1"},
       2,
       "agent error: noSuchName (2) at binding 1 (IP-MIB::ipAdEntAddr.10.0.0.1)",
       5},
      {{"set", "-c", "private", "127.0.0.2", descr, "s", "new"},
       2,
       "agent error: readOnly (4) at binding 1 (SNMPv2-MIB::sysDescr.0)",
       5},
      {{"set", "-c", "private", "127.0.0.2", "-On", descr, "s", "new"},
       2,
       "agent error: readOnly (4) at binding 1 (.1.3.6.1.2.1.1.1.0)",
       5},
      // Without modules nothing stops a wrong type from reaching the agent.
      {{"set", "-c", "private", "-m", "", "127.0.0.2", "1.3.6.1.2.1.1.4.0", "s", "a",
        "1.3.6.1.2.1.1.5.0", "i", "1"},
       2,
       "agent error: badValue (3) at binding 2 (iso.3.6.1.2.1.1.5.0)",
       5},
      // The failed object of a Set of several, named from the agent's error-index.
      {{"set", "-c", "private", "127.0.0.2", "sysContact.0", "s", "a", descr, "s", "b"},
       2,
       "agent error: readOnly (4) at binding 2 (SNMPv2-MIB::sysDescr.0)",
       5},
      // An error-index that names no binding leaves the object unknown.
      {{"set", "-c", "private", "127.0.0.7", "sysContact.0", "s", "a", descr, "s", "b"},
       2,
       "agent error: genErr (5) at one of bindings 1 to 2",
       5},
      {{"set", "-c", "private", "127.0.0.8", "sysContact.0", "s", "a", descr, "s", "b"},
       2,
       "agent error: genErr (5) at one of bindings 1 to 2",
       5},
      // With them, snmpset's local refusal, and nothing sent.
      {{"set", "-c", "private", "127.0.0.2", "1.3.6.1.2.1.1.4.0", "s", "a", "sysName.0", "i", "1"},
       kUsage,
       "sysName.0: Bad variable type (Type of attribute is OCTET STRING, not INTEGER)",
       5},
      {{"get", "-t", "0", "127.0.0.2", descr}, kUsage, "bad wait time \"0\"", 5},
      {{"get", "-t", "0.3", "-r", "0", "127.0.0.9", descr},
       1,
       "no answer from 127.0.0.9 within 0.3 s",
       2.5},
      {{"get", "-t", "0.2", "-r", "2", "127.0.0.9", descr},
       1,
       "no answer from 127.0.0.9 after 3 tries of 0.2 s each",
       2.5},
      {{"get", "-t", "0.3", "-r", "0", "-c", "wrong", "127.0.0.2", descr},
       1,
       "no answer from 127.0.0.2 within 0.3 s",
       2.5},
      {{"get", "--ipx", "-t", "0.3", "-r", "0", "0000000A:0123456789AB", descr},
       1,
       "no answer from 0000000A:0123456789AB",
       2.5},
      {{"get", "no-such-host.invalid", descr}, 1, "unknown host \"no-such-host.invalid\"", 10},
      {{"get", "127.0.0.5", descr}, 3, "bad answer from 127.0.0.5: refused as malformed", 5},
      {{"set", "127.0.0.6", "1.3.6.1.2.1.1.4.0", "s", "x"},
       3,
       "bad answer from 127.0.0.6: a value of another type than was set",
       5},
      {{"get", "127.0.0.2", "1.x.3"}, kUsage, "bad OID \"1.x.3\"", 5},
      {{"get", "127.0.0.2", "sys\x1b[31mDescr.0"},
       kUsage,
       "unknown object name \"sys\\x1B[31mDescr\"",
       5},
      {{"get", "--ipx", "127.0.0.2", descr}, kUsage, "cannot read IPX address \"127.0.0.2\"", 5},
      {{"set", "-m", "", "127.0.0.2", descr, "i", "twelve"}, kUsage, "bad value \"twelve\"", 5},
      {{"get", "-v", "4", "127.0.0.2", descr}, kUsage, "SNMP version \"4\" is not supported", 5},
      {{"get", "-v", "3", "127.0.0.2", descr}, kUsage, "No securityName specified", 5},
      {{"frobnicate"}, kUsage, "unknown subcommand \"frobnicate\"", 5},
      {{"get"}, kUsage, "get: missing AGENT", 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Joined(c.args));
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_LT(run.seconds, c.maxSeconds);
    // Nothing typed reaches the terminal raw.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    if (c.message.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out, "");
    } else {
      ExpectOneErrorLine(run, c.message);
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(ToolAgents, ErrorsAreJsonObjectsWithJson) {
  AddTable("127.0.0.2");
  Start();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* kind;
  } kCases[] = {
      {{"get", "--json", "-t", "0.2", "-r", "1", "127.0.0.9", "sysDescr.0"}, 1, "no-answer"},
      {{"next", "--json", "127.0.0.2", "1.3.6.1.2.1.4.20.1.1.10.0.0.1"}, 2, "agent-error"},
      {{"get", "--json", "no-such-host.invalid", "sysDescr.0"}, 1, "unknown-host"},
      {{"get", "--json", "127.0.0.2", "nosuchname.0"}, kUsage, "usage"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Joined(c.args));
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitStatus, c.status);
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    auto error = ReadJson(Lines(run.err)[0]);
    ASSERT_TRUE(error.has_value()) << run.err;
    ASSERT_NE(error->Member("error"), nullptr);
    EXPECT_EQ(error->Member("error")->text, c.kind);
    EXPECT_EQ(error->Member("status")->text, std::to_string(c.status));
    EXPECT_NE(error->Member("message"), nullptr);
  }
  const ToolRun failed = RunTool({"next", "--json", "127.0.0.2", "1.3.6.1.2.1.4.20.1.1.10.0.0.1"});
  auto error = ReadJson(Lines(failed.err).at(0));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Member("errorName")->text, "noSuchName");
  EXPECT_EQ(error->Member("oid")->text, "1.3.6.1.2.1.4.20.1.1.10.0.0.1");
  EXPECT_EQ(error->Member("name")->text, "IP-MIB::ipAdEntAddr.10.0.0.1");
}

TEST_F(ToolAgents, GetOfFailingObjectsNamesThemAndPrintsTheRest) {
  AddTable("127.0.0.2");
  // An error-index naming no binding: each object is asked alone to find the failed ones.
  Add("127.0.0.7", Answering([](const WireMessage& request) {
        return ResponseTo(request, request.bindings, request.bindings.size() > 1 ? 5 : 0, 0);
      }));
  Start();
  const ToolRun run =
      RunTool({"get", "127.0.0.2", "sysDescr.0", "sysORID.99", "sysName.0", "1.3.6.1.2.1.1.98.0"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err,
            "ondrix: agent error: noSuchName (2) at binding 2 (SNMPv2-MIB::sysORID.99)\n"
            "ondrix: agent error: noSuchName (2) at binding 4 (SNMPv2-MIB::system.98.0)\n");
  EXPECT_EQ(run.out,
            "SNMPv2-MIB::sysDescr.0 = STRING: Ondrix test agent at 127.0.0.2\n"
            "SNMPv2-MIB::sysName.0 = STRING: at 127.0.0.2\n");
  // The request, then the others again after each object the error-index named.
  EXPECT_EQ(agents_.RequestCount(indexes_[0]), 3u);
  auto last = Parse(agents_.Requests(indexes_[0]).back().bytes);
  ASSERT_TRUE(last.has_value());
  ASSERT_EQ(last->bindings.size(), 2u);
  EXPECT_EQ(last->bindings[1].name, ParseOid("1.3.6.1.2.1.1.5.0"));

  const ToolRun none = RunTool({"get", "127.0.0.2", "sysORID.99", "sysORID.98"});
  EXPECT_EQ(none.exitStatus, 2);
  EXPECT_EQ(Lines(none.err).size(), 2u) << none.err;
  EXPECT_EQ(none.out, "");

  // Each alone is fine there: the error belongs to the request as a whole.
  const ToolRun whole = RunTool({"get", "127.0.0.7", "sysDescr.0", "sysName.0"});
  EXPECT_EQ(whole.exitStatus, 2);
  EXPECT_EQ(whole.err, "ondrix: agent error: genErr (5) at one of bindings 1 to 2\n");
  EXPECT_EQ(agents_.RequestCount(indexes_[1]), 1u + 2u);
}

TEST_F(ToolAgents, RetriesReachAnAgentThatDropsTheFirstRequests) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("lossy"));
  Add("127.0.0.3", DroppingFirst(2, ServeTable(table)));
  Start();
  const ToolRun fails = RunTool({"get", "-t", "0.2", "-r", "1", "127.0.0.3", "sysName.0"});
  EXPECT_EQ(fails.exitStatus, 1) << fails.err;
  ExpectOneErrorLine(fails, "no answer from 127.0.0.3 after 2 tries of 0.2 s each");
  ASSERT_EQ(agents_.RequestCount(indexes_[0]), 2u);

  // The agent has dropped two; the next try is answered.
  const ToolRun run = RunTool({"get", "-t", "0.2", "-r", "1", "127.0.0.3", "sysName.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "SNMPv2-MIB::sysName.0 = STRING: lossy\n");
  // Every try of one request is the same request: the same request-id.
  const auto heard = agents_.Requests(indexes_[0]);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(Parse(heard[0].bytes)->requestId, Parse(heard[1].bytes)->requestId);
}

TEST_F(ToolAgents, EveryStepOfAWalkRetries) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("lossy"));
  // Drops every third request, so that several steps need a second try.
  auto heard = std::make_shared<int>(0);
  Add("127.0.0.3", Answering([table, heard](const WireMessage& request) {
    return ++*heard % 3 == 0 ? std::vector<uint8_t>{} : table->Answer(request);
  }));
  Start();
  const ToolRun run = RunTool({"walk", "-t", "0.2", "-r", "1", "127.0.0.3", "system"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 7u) << run.out;
  EXPECT_GT(agents_.RequestCount(indexes_[0]), 8u);
}

TEST_F(ToolAgents, AnAgentLateOnEveryAnswerIsReachedByARetry) {
  // Every answer comes 1.5 times the wait late: each try's own answer only after it gave
  // up, but the first try's answer while the second waits, and that one counts.
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("late"));
  Add("127.0.0.3", Delaying(450, ServeTable(table)));
  Start();
  const ToolRun once = RunTool({"get", "-t", "0.3", "-r", "0", "127.0.0.3", "sysName.0"});
  EXPECT_EQ(once.exitStatus, 1) << once.err;
  const ToolRun run = RunTool({"get", "-t", "0.3", "-r", "1", "127.0.0.3", "sysName.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "SNMPv2-MIB::sysName.0 = STRING: late\n");
  EXPECT_GE(run.seconds, 0.4);
  EXPECT_LT(run.seconds, 0.6 + 1.0);  // less than both tries' full waits, and slack
}

TEST_F(ToolAgents, AnAgentThatStallsIsReachedByTheNextTry) {
  // Busy for 1.5 times the wait with the first request: that answer comes after the first
  // try has given up, while the second try waits.
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("slow"));
  Add("127.0.0.3", Stalling(600, ServeTable(table)));
  Start();
  const ToolRun run = RunTool({"get", "-t", "0.4", "-r", "1", "127.0.0.3", "sysName.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "SNMPv2-MIB::sysName.0 = STRING: slow\n");
  EXPECT_GE(run.seconds, 0.55);
  EXPECT_LT(run.seconds, 0.8 + 1.0);  // less than both tries' full waits, and slack
  const auto heard = agents_.Requests(indexes_[0]);
  ASSERT_EQ(heard.size(), 2u);
  // QuickLoad sends the same request again: an answer to either try is the answer.
  EXPECT_EQ(Parse(heard[0].bytes)->requestId, Parse(heard[1].bytes)->requestId);
  EXPECT_EQ(heard[0].bytes, heard[1].bytes);
}

TEST_F(ToolAgents, HelpOfEverySubcommandGoesToStdout) {
  for (const char* command :
       {"get", "next", "walk", "set", "table", "discover", "addresses", "names", "version"}) {
    SCOPED_TRACE(command);
    const ToolRun run = RunTool({command, "--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.rfind(std::string("usage: ondrix ") + command, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(RunTool({command, "-h"}).out, run.out);
  }
  const ToolRun overview = RunTool({"--help"});
  EXPECT_EQ(overview.exitStatus, 0);
  EXPECT_NE(overview.out.find("discover"), std::string::npos);
  for (const char* option : {"--version", "-V"}) {
    const ToolRun version = RunTool({option});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "ondrix 1.38, library 1.38\n");
  }
}

TEST_F(ToolAgents, WalkReadsTheSubtreeAndStopsAtItsEnd) {
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"walk", "127.0.0.2", "1.3.6.1.2.1.1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;
  // sysDescr is a DisplayString: its hint writes it as text, without quotes.
  EXPECT_EQ(lines[0], "SNMPv2-MIB::sysDescr.0 = STRING: Ondrix test agent at 127.0.0.2");
  EXPECT_EQ(lines[1], "SNMPv2-MIB::sysObjectID.0 = OID: SNMPv2-SMI::enterprises.32473.1");
  EXPECT_EQ(lines[2], "SNMPv2-MIB::sysUpTime.0 = Timeticks: (123456) 0:20:34.56");
  EXPECT_EQ(lines[6], "SNMPv2-MIB::sysServices.0 = INTEGER: 72");
  // Seven answers in the subtree and the one that left it.
  EXPECT_EQ(agents_.RequestCount(indexes_[0]), 8u);
  for (const auto& heard : agents_.Requests(indexes_[0])) {
    auto request = Parse(heard.bytes);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->pduTag, 0xA1);
    ASSERT_EQ(request->bindings.size(), 1u);
    EXPECT_EQ(request->bindings[0].value, WireValue::Null());
  }
}

TEST_F(ToolAgents, WalkOfTheWholeMibEndsAtTheAgentsLastObject) {
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"walk", "127.0.0.2"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  // The whole system-group table, then the line snmpwalk ends such a walk with.
  ASSERT_EQ(lines.size(), 12u) << run.out;
  EXPECT_EQ(lines[10], "IP-MIB::ipAdEntAddr.10.0.0.1 = IpAddress: 10.0.0.1");
  EXPECT_EQ(lines.back(), "End of MIB");
  const ToolRun numeric = RunTool({"walk", "-On", "127.0.0.2"});
  EXPECT_EQ(Lines(numeric.out)[10], ".1.3.6.1.2.1.4.20.1.1.10.0.0.1 = IpAddress: 10.0.0.1");
  EXPECT_EQ(run.err, "");
  // The root of the whole tree, as snmpwalk takes it.
  const ToolRun everything = RunTool({"walk", "-On", "127.0.0.2", ".1"});
  ASSERT_EQ(everything.exitStatus, 0) << everything.err;
  EXPECT_EQ(Lines(everything.out).size(), 12u) << everything.out;
  EXPECT_EQ(Lines(everything.out)[0], ".1.3.6.1.2.1.1.1.0 = STRING: Ondrix test agent at 127.0.0.2");
}

// OID values longer than a record shows (256 characters; 32 numbers near 2^32, 333
// characters) are read whole and printed, and the walk goes on past them, as snmpwalk
// does.
TEST_F(ToolAgents, AWalkReadsOnPastLongObjectIdentifierValues) {
  auto table = std::make_shared<MibTable>();
  const auto tenDigitNumbers = [](int count) {
    std::string text = "1.3";
    for (int i = 0; i < count; ++i) text += ".4294967295";
    return text;
  };
  const std::string values[] = {tenDigitNumbers(30), tenDigitNumbers(23)};
  ASSERT_EQ(values[0].size(), 333u);
  ASSERT_EQ(values[1].size(), 256u);
  for (int object : {1, 2}) {
    table->Put(Private(object), WireValue::ObjectId(ParseOid(values[object - 1])));
  }
  for (int object = 3; object <= 12; ++object) {
    table->Put(Private(object), WireValue::Integer(object));
  }
  Add("127.0.0.2", ServeTable(table));
  Start();
  const ToolRun walk = RunTool({"walk", "-On", "127.0.0.2", kPrivateArc});
  ASSERT_EQ(walk.exitStatus, 0) << walk.err;
  EXPECT_EQ(walk.err, "");
  const auto lines = Lines(walk.out);
  // The agent's last objects: the walk ends as snmpwalk ends it there.
  ASSERT_EQ(lines.size(), 13u) << walk.out;
  EXPECT_EQ(lines[0], "." + Private(1) + " = OID: ." + values[0]);
  EXPECT_EQ(lines[1], "." + Private(2) + " = OID: ." + values[1]);
  EXPECT_EQ(lines[11], "." + Private(12) + " = INTEGER: 12");
  EXPECT_EQ(lines[12], "End of MIB");
  const ToolRun get = RunTool({"get", "-On", "127.0.0.2", Private(1), Private(3)});
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  EXPECT_EQ(get.out, "." + Private(1) + " = OID: ." + values[0] + "\n." + Private(3) +
                         " = INTEGER: 3\n");
}

TEST_F(ToolAgents, WalkOfAnObjectReadsTheObject) {
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"walk", "127.0.0.2", "1.3.6.1.2.1.1.7.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "SNMPv2-MIB::sysServices.0 = INTEGER: 72\n");
  const ToolRun nothing = RunTool({"walk", "127.0.0.2", "1.3.6.1.2.1.1.9"});
  EXPECT_EQ(nothing.exitStatus, 0);
  EXPECT_EQ(nothing.out, "");
  EXPECT_NE(nothing.err.find("no objects under SNMPv2-MIB::sysORTable"), std::string::npos);
}

// snmpwalk's -C letters, as snmpwalk -v1 gives them on snmpd's system group.
TEST_F(ToolAgents, WalkOptionsAsSnmpwalkTakesThem) {
  AddTable("127.0.0.2");
  Start();
  const std::string descr = "SNMPv2-MIB::sysDescr.0 = STRING: Ondrix test agent at 127.0.0.2\n";
  const std::string services = "SNMPv2-MIB::sysServices.0 = INTEGER: 72\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{"-Cp", "1.3.6.1.2.1.1.7"}, services + "Variables found: 1\n"},
      // -Ci asks for the root itself first; -CI never asks for it.
      {{"-Ci", "-Cp", "1.3.6.1.2.1.1.7.0"}, services + "Variables found: 1\n"},
      {{"-CI", "-Cp", "1.3.6.1.2.1.1.7.0"}, "Variables found: 0\n"},
      {{"-Ci", "1.3.6.1.2.1.1.1"}, descr},
      // -CE ends the walk before the object named, also past the root's subtree.
      {{"-CE", "sysObjectID.0", "1.3.6.1.2.1.1"}, descr},
      {{"-CE", "sysObjectID.0", "1.3.6.1.2.1.1.1"}, descr},
      {{"-CE", "sysObjectID.0", "-Cp", "1.3.6.1.2.1.1.5"}, "Variables found: 0\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"walk", "127.0.0.2"};
    args.insert(args.begin() + 1, c.args.begin(), c.args.end() - 1);
    args.push_back(c.args.back());
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const ToolRun beyond = RunTool({"walk", "-CE", "sysUpTime.0", "127.0.0.2", "sysDescr"});
  EXPECT_EQ(Lines(beyond.out).size(), 2u) << beyond.out;
  const ToolRun timed = RunTool({"walk", "-Ct", "127.0.0.2", "sysServices"});
  EXPECT_EQ(timed.out, services);
  EXPECT_NE(timed.err.find("Total traversal time = "), std::string::npos) << timed.err;
}

TEST_F(ToolAgents, WalkStopsOnAnAnswerThatDoesNotIncrease) {
  // The same name for every GetNext, as a broken agent might give it.
  Add("127.0.0.3", Answering([](const WireMessage& request) {
        return ResponseTo(request, {{ParseOid("1.3.6.1.2.1.1.3.0"), WireValue::Integer(1)}});
      }));
  // A name before the one asked, after a first good answer.
  Add("127.0.0.4", Answering([](const WireMessage& request) {
        const Oid fifth = ParseOid("1.3.6.1.2.1.1.5.0");
        const Oid answer =
            request.bindings.at(0).name < fifth ? fifth : ParseOid("1.3.6.1.2.1.1.2.0");
        return ResponseTo(request, {{answer, WireValue::Integer(1)}});
      }));
  Start();
  const struct {
    const char* agent;
    int index;
    const char* message;
  } kCases[] = {
      {"127.0.0.3", 0,
       "bad answer from 127.0.0.3: SNMPv2-MIB::sysUpTime.0 does not follow "
       "SNMPv2-MIB::sysUpTime.0"},
      {"127.0.0.4", 1,
       "bad answer from 127.0.0.4: SNMPv2-MIB::sysObjectID.0 does not follow "
       "SNMPv2-MIB::sysName.0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.agent);
    const ToolRun run = RunTool({"walk", c.agent, "1.3.6.1.2.1.1"}, false, 10);
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    ExpectOneErrorLine(run, c.message);
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
    EXPECT_EQ(agents_.RequestCount(indexes_[static_cast<size_t>(c.index)]), 2u);
  }
}

// -Cc takes an answer that goes back, as snmpwalk -Cc does; without it the walk fails there.
TEST_F(ToolAgents, WalkWithCcTakesAnAnswerThatGoesBack) {
  // sysName.0, then sysContact.0 (back), then sysLocation.0, then out of the subtree.
  Add("127.0.0.3", Answering([](const WireMessage& request) {
        const Oid asked = request.bindings.at(0).name;
        Oid answer = ParseOid("1.3.6.1.2.1.2.1.0");
        if (asked < ParseOid("1.3.6.1.2.1.1.5.0")) answer = ParseOid("1.3.6.1.2.1.1.5.0");
        if (asked == ParseOid("1.3.6.1.2.1.1.5.0")) answer = ParseOid("1.3.6.1.2.1.1.4.0");
        if (asked == ParseOid("1.3.6.1.2.1.1.4.0")) answer = ParseOid("1.3.6.1.2.1.1.6.0");
        return ResponseTo(request, {{answer, WireValue::Octets("x")}});
      }));
  Start();
  const ToolRun strict = RunTool({"walk", "-On", "127.0.0.3", "1.3.6.1.2.1.1"});
  EXPECT_EQ(strict.exitStatus, 3) << strict.err;
  const ToolRun taken = RunTool({"walk", "-On", "-Cc", "127.0.0.3", "1.3.6.1.2.1.1"});
  EXPECT_EQ(taken.exitStatus, 0) << taken.err;
  EXPECT_EQ(taken.out,
            ".1.3.6.1.2.1.1.5.0 = STRING: x\n.1.3.6.1.2.1.1.4.0 = STRING: x\n"
            ".1.3.6.1.2.1.1.6.0 = STRING: x\n");
}

TEST_F(ToolAgents, WalkStopsOnAnErrorStatusOrASilence) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("x"));
  // genErr for the GetNext that follows sysObjectID.0.
  Add("127.0.0.3", Answering([table](const WireMessage& request) {
    if (request.bindings.at(0).name == ParseOid("1.3.6.1.2.1.1.2.0")) {
      return ResponseTo(request, request.bindings, 5, 1);
    }
    return table->Answer(request);
  }));
  // Silent after its second answer.
  auto answered = std::make_shared<int>(0);
  Add("127.0.0.4", Answering([table, answered](const WireMessage& request) {
    return ++*answered > 2 ? std::vector<uint8_t>{} : table->Answer(request);
  }));
  Start();
  const ToolRun failed = RunTool({"walk", "127.0.0.3", "1.3.6.1.2.1.1"});
  EXPECT_EQ(failed.exitStatus, 2);
  ExpectOneErrorLine(failed, "agent error: genErr (5) at binding 1 (SNMPv2-MIB::sysObjectID.0)");
  EXPECT_EQ(Lines(failed.out).size(), 2u) << failed.out;

  const ToolRun silent = RunTool({"walk", "-t", "0.3", "-r", "0", "127.0.0.4", "1.3.6.1.2.1.1"});
  EXPECT_EQ(silent.exitStatus, 1);
  ExpectOneErrorLine(silent, "no answer from 127.0.0.4 within 0.3 s");
  EXPECT_EQ(Lines(silent.out).size(), 2u) << silent.out;
  EXPECT_LT(silent.seconds, 3);
}

TEST_F(ToolAgents, WalkJsonIsOneObjectPerLine) {
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"walk", "--json", "127.0.0.2", "1.3.6.1.2.1.1"});
  ASSERT_EQ(run.exitStatus, 0);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u);
  for (const auto& line : lines) {
    auto parsed = ReadJson(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    EXPECT_EQ(parsed->kind, JsonValue::Kind::kObject);
    EXPECT_EQ(parsed->Member("oid")->text.rfind("1.3.6.1.2.1.1.", 0), 0u);
  }
  EXPECT_EQ(ReadJson(lines[6])->Member("value")->text, "72");
}

TEST_F(ToolAgents, RequestsCarryTheCommunityAndThePduKind) {
  AddTable("127.0.0.2");
  Start();
  const struct {
    std::vector<std::string> args;
    uint8_t pduTag;
    const char* community;
  } kCases[] = {
      {{"get", "127.0.0.2", "1.3.6.1.2.1.1.5.0"}, 0xA0, "public"},
      {{"next", "-c", "public", "127.0.0.2", "1.3.6.1.2.1.1.5.0"}, 0xA1, "public"},
      {{"set", "-c", "private", "127.0.0.2", "1.3.6.1.2.1.1.5.0", "s", "r1"}, 0xA3, "private"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Joined(c.args));
    const size_t before = agents_.RequestCount(indexes_[0]);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto heard = agents_.Requests(indexes_[0]);
    ASSERT_EQ(heard.size(), before + 1);
    auto request = Parse(heard.back().bytes);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->pduTag, c.pduTag);
    EXPECT_EQ(request->community, c.community);
  }
  EXPECT_EQ(RunTool({"next", "127.0.0.2", "1.3.6.1.2.1.1.5.0"}).out,
            "SNMPv2-MIB::sysLocation.0 = STRING: test lab\n");
}

TEST_F(ToolAgents, SetSendsEveryTypeLetterAsItsValue) {
  auto table = AddTable("127.0.0.2");
  const struct {
    int object;
    const char* letter;
    const char* value;
    WireValue sent;
    std::string shown;
  } kCases[] = {
      {1, "i", "-5", WireValue::Integer(-5), "INTEGER: -5"},
      {2, "i", "2147483647", WireValue::Integer(2147483647), "INTEGER: 2147483647"},
      {3, "s", "hello", WireValue::Octets("hello"), "STRING: \"hello\""},
      {4, "x", "00 1A", WireValue::Octets(std::string("\x00\x1a", 2)), "Hex-STRING: 00 1A "},
      {5, "o", "1.3.6.1.4.1.9", WireValue::ObjectId(ParseOid("1.3.6.1.4.1.9")),
       "OID: SNMPv2-SMI::enterprises.9"},
      {6, "a", "10.9.8.7", WireValue::IpAddress(10, 9, 8, 7), "IpAddress: 10.9.8.7"},
      {7, "c", "2147483647", WireValue::Integer(2147483647, 0x41), "Counter32: 2147483647"},
      {8, "u", "7", WireValue::Integer(7, 0x42), "Gauge32: 7"},
      {9, "t", "360000", WireValue::Integer(360000, 0x43), "Timeticks: (360000) 1:00:00.00"},
      {10, "n", "", WireValue::Null(), "NULL"},
      {11, "d", "1.2.255", WireValue::Octets("\x01\x02\xff"), "Hex-STRING: 01 02 FF "},
      // The unsigned types to 4294967295, sent as the unsigned value (42 05 00 FF FF FF FF).
      {12, "u", "4294967295", WireValue::Unsigned(4294967295u, 0x42), "Gauge32: 4294967295"},
      {13, "c", "3000000000", WireValue::Unsigned(3000000000u, 0x41), "Counter32: 3000000000"},
      {14, "t", "4294967295", WireValue::Unsigned(4294967295u, 0x43),
       "Timeticks: (4294967295) 497 days, 2:27:52.95"},
      {15, "b", "0,9", WireValue::Octets("\x80\x40"), "Hex-STRING: 80 40 "},
  };
  for (const auto& c : kCases) {
    // Writable, of the same type, holding another value.
    WireValue before = c.sent;
    before.content.push_back(0x01);
    if (c.sent.tag == 0x05) before.content.clear();
    table->Put(Private(c.object), before, true);
  }
  Start();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.value);
    const ToolRun run =
        RunTool({"set", "-c", "private", "127.0.0.2", Private(c.object), c.letter, c.value});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, PrivateName(c.object) + " = " + c.shown + "\n");
    auto request = Parse(agents_.Requests(indexes_[0]).back().bytes);
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->bindings.size(), 1u);
    EXPECT_EQ(request->bindings[0].name, ParseOid(Private(c.object)));
    EXPECT_EQ(request->bindings[0].value, c.sent);
    ASSERT_NE(table->Find(Private(c.object)), nullptr);
    EXPECT_EQ(*table->Find(Private(c.object)), c.sent);
    // Read back, as a person checks a Set.
    EXPECT_EQ(RunTool({"get", "127.0.0.2", Private(c.object)}).out,
              PrivateName(c.object) + " = " + c.shown + "\n");
  }
}

TEST_F(ToolAgents, SetOfSeveralObjectsIsOneRequest) {
  auto table = AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"set", "-c", "private", "127.0.0.2", "1.3.6.1.2.1.1.4.0", "s",
                               "ops@example.net", "1.3.6.1.2.1.1.6.0", "s", "rack 4"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out,
            "SNMPv2-MIB::sysContact.0 = STRING: ops@example.net\n"
            "SNMPv2-MIB::sysLocation.0 = STRING: rack 4\n");
  EXPECT_EQ(agents_.RequestCount(indexes_[0]), 1u);
  EXPECT_EQ(*table->Find("1.3.6.1.2.1.1.6.0"), WireValue::Octets("rack 4"));
}

class ToolDiscovery : public ToolAgents {
 protected:
  void SetUp() override {
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) AddTable(address, true);
    Start();
  }
};

TEST_F(ToolDiscovery, TableHasEveryAgentWithItsValues) {
  const ToolRun run = RunTool({"discover", "--wait", "1", "127.255.255.255"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no countdown when stderr is not a terminal";
  EXPECT_GE(run.seconds, 1.0);
  EXPECT_LT(run.seconds, 4.0);
  auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0].substr(0, 5), "AGENT");
  EXPECT_NE(lines[0].find("sysName.0"), std::string::npos);
  EXPECT_NE(lines[0].find("sysDescr.0"), std::string::npos);
  std::vector<std::string> rows(lines.begin() + 1, lines.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows[0], "127.0.0.2  at 127.0.0.2  Ondrix test agent at 127.0.0.2");
  EXPECT_EQ(rows[2], "127.0.0.4  at 127.0.0.4  Ondrix test agent at 127.0.0.4");
}

TEST_F(ToolDiscovery, JsonIsOneObjectPerAgent) {
  const ToolRun run = RunTool({"discover", "--json", "--wait", "1", "127.255.255.255",
                               "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.7.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  std::vector<std::string> agents;
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    auto parsed = ReadJson(line);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_NE(parsed->Member("agent"), nullptr);
    agents.push_back(parsed->Member("agent")->text);
    const JsonValue* values = parsed->Member("values");
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->items.size(), 2u);
    EXPECT_EQ(parsed->Member("answers")->text, "1");
    EXPECT_EQ(values->items[0].Member("type")->text, "TimeTicks");
    EXPECT_EQ(values->items[0].Member("name")->text, "SNMPv2-MIB::sysUpTime.0");
    EXPECT_EQ(values->items[0].Member("value")->text, "123456");
    EXPECT_EQ(values->items[1].Member("oid")->text, "1.3.6.1.2.1.1.7.0");
    EXPECT_EQ(values->items[1].Member("value")->text, "72");
  }
  std::sort(agents.begin(), agents.end());
  EXPECT_EQ(agents, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
}

TEST_F(ToolDiscovery, CountdownShowsOnlyOnATerminal) {
  const ToolRun run = RunTool({"discover", "--wait", "1", "127.255.255.255"}, true);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("s left"), std::string::npos) << run.err;
  // The countdown line is erased at the end, before the table comes.
  EXPECT_NE(run.err.rfind("\r\033[K"), std::string::npos);
  EXPECT_EQ(run.err.substr(run.err.rfind("\r\033[K")), "\r\033[K");
  EXPECT_EQ(Lines(run.out).size(), 4u);
}

TEST_F(ToolDiscovery, FromALocalAddressOrNot) {
  const ToolRun bound =
      RunTool({"discover", "--wait", "1", "--from", "127.0.0.1", "127.255.255.255"});
  EXPECT_EQ(bound.exitStatus, 0) << bound.err;
  EXPECT_EQ(Lines(bound.out).size(), 4u) << bound.out;
  const ToolRun foreign =
      RunTool({"discover", "--wait", "1", "--from", "192.0.2.77", "127.255.255.255"});
  EXPECT_EQ(foreign.exitStatus, 1);
  ExpectOneErrorLine(foreign, "cannot broadcast to 127.255.255.255 from 192.0.2.77");
}

TEST_F(ToolAgents, DiscoverListsAnAgentThatAnswersTwiceOnce) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("at 127.0.0.2"));
  Add(
      "127.0.0.2",
      OnParsed([table](const WireMessage& request) -> std::vector<AgentReply> {
        const std::vector<uint8_t> answer = table->Answer(request);
        // The second answer differs: the first one's values are the ones shown.
        table->Put("1.3.6.1.2.1.1.5.0", WireValue::Octets("renamed"), true);
        return {AgentReply{answer, 0}, AgentReply{table->Answer(request), 100}};
      }),
      true);
  AddTable("127.0.0.3", true);
  Start();
  const ToolRun run = RunTool({"discover", "--wait", "1", "127.255.255.255", "sysName.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "127.0.0.2  at 127.0.0.2");
  EXPECT_EQ(lines[2], "127.0.0.3  at 127.0.0.3");
  const ToolRun json =
      RunTool({"discover", "--json", "--wait", "1", "127.255.255.255", "sysName.0"});
  std::map<std::string, std::string> answers;
  for (const auto& line : Lines(json.out)) {
    auto parsed = ReadJson(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    answers[parsed->Member("agent")->text] = parsed->Member("answers")->text;
  }
  EXPECT_EQ(answers, (std::map<std::string, std::string>{{"127.0.0.2", "2"}, {"127.0.0.3", "1"}}));
}

TEST_F(ToolAgents, DiscoveryWithoutAnswersFailsWithNoAnswer) {
  Start();
  const ToolRun run = RunTool({"discover", "--wait", "0", "127.255.255.255"});
  EXPECT_EQ(run.exitStatus, 1);
  ExpectOneErrorLine(run, "no agent answered to 127.255.255.255 within 0 s");
  EXPECT_LT(run.seconds, 3);
}

// SNMPv3's discovery by broadcast: two engines whose Reports answer it, one whose Reports
// answer another msgID (strays) and an SNMPv1 agent, which cannot read it.
class ToolV3Discovery : public ToolAgents {
 protected:
  void SetUp() override {
    AddEngine("127.0.0.2", {0x80, 0x00, 0x1f, 0x88, 0x80, 0x01, 0x02, 0x03, 0x04});
    AddEngine("127.0.0.3", {0x80, 0x00, 0x1f, 0x88, 0x04, 'o', 'n', 'd', 'r', 'i', 'x'});
    AddEngine("127.0.0.4", {0x80, 0x00, 0x1f, 0x88, 0x80, 0xee, 0xee, 0xee, 0xee})
        ->reportMsgIdShift = 1;
    AddTable("127.0.0.5", true);
    Start();
  }
  std::shared_ptr<UsmTestAgent> AddEngine(const std::string& address,
                                          std::vector<uint8_t> engineId) {
    auto engine = std::make_shared<UsmTestAgent>("ondrix", AuthProtocol::kNone, "",
                                                 PrivProtocol::kNone, "");
    engine->engineId = std::move(engineId);
    Add(address, AnsweringAsUsmAgent(engine), true);
    return engine;
  }
};

TEST_F(ToolV3Discovery, EachEngineThatReportsIsALineWithItsEngineId) {
  const ToolRun run = RunTool({"discover", "-v", "3", "--wait", "1", "127.255.255.255"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "AGENT      snmpEngineID.0");
  std::sort(lines.begin() + 1, lines.end());
  // As snmpget -v3 -Oq prints snmpEngineID.0: hex, the text engine ID too.
  EXPECT_EQ(lines[1], "127.0.0.2  80 00 1F 88 80 01 02 03 04 ");
  EXPECT_EQ(lines[2], "127.0.0.3  80 00 1F 88 04 6F 6E 64 72 69 78 ");
  // The stray's and the SNMPv1 agent's sockets heard the broadcast.
  EXPECT_EQ(agents_.RequestCount(indexes_[2]), 1u);
  EXPECT_EQ(agents_.RequestCount(indexes_[3]), 1u);
}

TEST_F(ToolV3Discovery, JsonIsOneObjectPerEngine) {
  const ToolRun run =
      RunTool({"discover", "-v", "3", "--json", "--wait", "1", "127.255.255.255"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::map<std::string, std::string> engines;  // agent -> the engine ID in hex
  for (const auto& line : Lines(run.out)) {
    SCOPED_TRACE(line);
    auto parsed = ReadJson(line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Member("answers")->text, "1");
    const JsonValue* values = parsed->Member("values");
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->items.size(), 1u);
    const JsonValue& value = values->items[0];
    EXPECT_EQ(value.Member("oid")->text, "1.3.6.1.6.3.10.2.1.1.0");
    EXPECT_EQ(value.Member("name")->text, "SNMP-FRAMEWORK-MIB::snmpEngineID.0");
    EXPECT_EQ(value.Member("type")->text, "OCTET STRING");
    engines[parsed->Member("agent")->text] = value.Member("hex")->text;
  }
  EXPECT_EQ(engines, (std::map<std::string, std::string>{{"127.0.0.2", "80001f888001020304"},
                                                         {"127.0.0.3", "80001f88046f6e64726978"}}));
}

TEST_F(ToolV3Discovery, WithoutAReportFailsWithNoAnswer) {
  const ToolRun run = RunTool({"discover", "-v", "3", "--wait", "0", "127.255.255.255:1161"});
  EXPECT_EQ(run.exitStatus, 1);
  ExpectOneErrorLine(run, "no agent answered to 127.255.255.255:1161 within 0 s");
}

// Answers GetNext past the last object with endOfMibView, as some agents do in SNMPv1.
Responder EndOfMibViewAgent(std::shared_ptr<MibTable> table) {
  return Answering([table](const WireMessage& request) {
    std::vector<uint8_t> answer = table->Answer(request);
    auto parsed = Parse(answer);
    if (parsed && parsed->errorStatus == 2 && request.pduTag == 0xA1) {
      std::vector<WireBinding> bindings = request.bindings;
      for (auto& binding : bindings) binding.value = WireValue{0x82, {}};
      answer = ResponseTo(request, bindings);
    }
    return answer;
  });
}

TEST_F(ToolAgents, EndOfMibViewEndsAWalkAndPrintsAsNetSnmpDoes) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("v2ish"));
  Add("127.0.0.3", EndOfMibViewAgent(table));
  Start();
  const ToolRun walk = RunTool({"walk", "127.0.0.3"});
  ASSERT_EQ(walk.exitStatus, 0) << walk.err;
  EXPECT_EQ(walk.err, "");
  EXPECT_EQ(Lines(walk.out).size(), 11u) << walk.out;
  const ToolRun next = RunTool({"next", "127.0.0.3", "1.3.6.1.2.1.4.20.1.1.10.0.0.1"});
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_EQ(next.out,
            "IP-MIB::ipAdEntAddr.10.0.0.1 = No more variables left in this MIB View (It is past "
            "the end of "
            "the MIB tree)\n");
}

// A small ifTable, the last objects of its agent: row 1 lacks ifPhysAddress.
std::shared_ptr<MibTable> InterfaceTable() {
  auto table = std::make_shared<MibTable>();
  const std::string entry = "1.3.6.1.2.1.2.2.1.";
  table->Put(entry + "1.1", WireValue::Integer(1));
  table->Put(entry + "1.2", WireValue::Integer(2));
  table->Put(entry + "2.1", WireValue::Octets("lo"));
  table->Put(entry + "2.2", WireValue::Octets("eth0"));
  table->Put(entry + "3.1", WireValue::Integer(24));
  table->Put(entry + "3.2", WireValue::Integer(6));
  table->Put(entry + "6.2", WireValue::Octets(std::string("\x52\x54\x00\x12\x34\x56", 6)));
  table->Put(entry + "8.1", WireValue::Integer(1));
  table->Put(entry + "8.2", WireValue::Integer(2));
  return table;
}

TEST_F(ToolAgents, TableAsSnmptablePrintsIt) {
  Add("127.0.0.3", ServeTable(InterfaceTable()));
  Start();
  const ToolRun run = RunTool({"table", "127.0.0.3", "IF-MIB::ifTable"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // As snmptable: every column of the table, '?' where the agent gave no value, also for
  // a column without any.
  const std::string unanswered = "     ?       ?";
  std::string rest;  // ifLastChange to ifSpecific: each '?' under its column's name
  for (const char* name :
       {"ifLastChange", "ifInOctets", "ifInUcastPkts", "ifInNUcastPkts", "ifInDiscards",
        "ifInErrors", "ifInUnknownProtos", "ifOutOctets", "ifOutUcastPkts", "ifOutNUcastPkts",
        "ifOutDiscards", "ifOutErrors", "ifOutQLen", "ifSpecific"})
    rest += std::string(std::string_view(name).size(), ' ') + "?";
  rest += "\n";
  EXPECT_EQ(run.out,
            "SNMP table: IF-MIB::ifTable\n"
            "\n"
            " ifIndex ifDescr           ifType ifMtu ifSpeed    ifPhysAddress ifAdminStatus "
            "ifOperStatus ifLastChange ifInOctets ifInUcastPkts ifInNUcastPkts ifInDiscards "
            "ifInErrors ifInUnknownProtos ifOutOctets ifOutUcastPkts ifOutNUcastPkts "
            "ifOutDiscards ifOutErrors ifOutQLen ifSpecific\n"
            "       1      lo softwareLoopback" + unanswered + "                ?             ?"
            "           up" + rest +
            "       2    eth0   ethernetCsmacd" + unanswered + " 52:54:0:12:34:56             ?"
            "         down" + rest);
  // Columns go together in a request; past the agent's last object they go one at a time.
  EXPECT_LT(agents_.RequestCount(indexes_[0]), 40u);

  const std::string unanswered14 = ",?,?,?,?,?,?,?,?,?,?,?,?,?,?";
  const ToolRun separated = RunTool({"table", "-Ci", "-Cf", ",", "127.0.0.3", "ifEntry"});
  ASSERT_EQ(separated.exitStatus, 0) << separated.err;
  EXPECT_EQ(separated.out,
            "SNMP table: IF-MIB::ifTable\n"
            "\n"
            "index,ifIndex,ifDescr,ifType,ifMtu,ifSpeed,ifPhysAddress,ifAdminStatus,"
            "ifOperStatus,ifLastChange,ifInOctets,ifInUcastPkts,ifInNUcastPkts,ifInDiscards,"
            "ifInErrors,ifInUnknownProtos,ifOutOctets,ifOutUcastPkts,ifOutNUcastPkts,"
            "ifOutDiscards,ifOutErrors,ifOutQLen,ifSpecific\n"
            "1,1,lo,softwareLoopback,?,?,?,?,up" + unanswered14 + "\n"
            "2,2,eth0,ethernetCsmacd,?,?,52:54:0:12:34:56,?,down" + unanswered14 + "\n");
  const ToolRun bare = RunTool({"table", "-CH", "-Cf;", "127.0.0.3", "ifTable"});
  EXPECT_EQ(bare.out,
            "1;lo;softwareLoopback;?;?;?;?;up;?;?;?;?;?;?;?;?;?;?;?;?;?;?\n"
            "2;eth0;ethernetCsmacd;?;?;52:54:0:12:34:56;?;down;?;?;?;?;?;?;?;?;?;?;?;?;?;?\n");
  // -Os names the title as snmptable -Os does; -Ch asks the agent nothing.
  const size_t asked = agents_.RequestCount(indexes_[0]);
  const ToolRun headers = RunTool({"table", "-Os", "-Ch", "-Cb", "127.0.0.3", "ifTable"});
  ASSERT_EQ(headers.exitStatus, 0) << headers.err;
  EXPECT_EQ(headers.out,
            " Index Descr Type Mtu Speed PhysAddress AdminStatus OperStatus LastChange InOctets "
            "InUcastPkts InNUcastPkts InDiscards InErrors InUnknownProtos OutOctets OutUcastPkts "
            "OutNUcastPkts OutDiscards OutErrors OutQLen Specific\n"
            "ifTable: No entries\n");
  EXPECT_EQ(agents_.RequestCount(indexes_[0]), asked);

  const ToolRun json = RunTool({"table", "--json", "127.0.0.3", "ifTable"});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  const auto lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u) << json.out;
  auto first = ReadJson(lines[0]);
  ASSERT_TRUE(first.has_value()) << lines[0];
  EXPECT_EQ(first->Member("index")->text, "1");
  const JsonValue* columns = first->Member("columns");
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->members.size(), 4u);
  EXPECT_EQ(columns->Member("ifDescr")->Member("value")->text, "lo");
  EXPECT_EQ(columns->Member("ifOperStatus")->Member("enum")->text, "up");
  auto second = ReadJson(lines[1]);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Member("columns")->Member("ifPhysAddress")->Member("hex")->text,
            "525400123456");
}

TEST_F(ToolAgents, HostNamesResolveAndPortsReachTheAgent) {
  AddTable("127.0.0.1");
  auto onPort = std::make_shared<MibTable>(MibTable::SystemGroup("on port 1161"));
  std::string error;
  const int portAgent = agents_.AddUnicast("127.0.0.3", ServeTable(onPort), &error, 1161);
  ASSERT_GE(portAgent, 0) << error;
  Start();
  for (const char* agent : {"localhost", "localhost:161", "udp:localhost:161", "udp:127.0.0.1"}) {
    SCOPED_TRACE(agent);
    const ToolRun run = RunTool({"get", agent, "sysName.0"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "SNMPv2-MIB::sysName.0 = STRING: at 127.0.0.1\n");
  }
  const ToolRun unknown =
      RunTool({"get", "-t", "0.2", "-r", "0", "no-such-host.invalid:1161", "sysName.0"});
  EXPECT_EQ(unknown.exitStatus, 1);
  ExpectOneErrorLine(unknown, "unknown host \"no-such-host.invalid\"");

  const ToolRun port = RunTool({"get", "-t", "0.5", "-r", "0", "127.0.0.3:1161", "sysName.0"});
  ASSERT_EQ(port.exitStatus, 0) << port.err;
  EXPECT_EQ(agents_.RequestCount(portAgent), 1u);
  EXPECT_EQ(port.out, "SNMPv2-MIB::sysName.0 = STRING: on port 1161\n");
  const ToolRun named = RunTool({"walk", "-t", "0.2", "-r", "0", "udp:localhost:1161", "system"});
  EXPECT_EQ(named.exitStatus, 1) << "localhost is 127.0.0.1, where nothing listens on 1161";
}

// What real agents send and the library reads, names of up to 128 numbers, datagrams of
// up to 65 507 bytes and values longer than a record: the tool shows it all.
TEST_F(ToolAgents, LongNamesBigAnswersAndLongValuesArePrintedWhole) {
  auto table = AddTable("127.0.0.2");
  std::string longName = kPrivateArc;
  for (int i = 0; i < 100; ++i) longName += "." + std::to_string(i);
  table->Put(longName, WireValue::Integer(7));
  const std::string longValue(1024, 'v');
  table->Put(Private(90), WireValue::Octets(longValue));
  std::vector<std::string> many = {"get", "127.0.0.2"};
  for (int object = 100; object < 160; ++object) {
    table->Put(Private(object), WireValue::Octets(std::string(40, 'm')));
    many.push_back(Private(object));
  }
  Start();
  const ToolRun name = RunTool({"get", "-t", "0.3", "-r", "0", "127.0.0.2", longName});
  const ToolRun value =
      RunTool({"get", "-t", "0.3", "-r", "0", "127.0.0.2", "sysServices.0", Private(90)});
  const ToolRun big = RunTool(many);
  ASSERT_EQ(name.exitStatus, 0) << name.err;
  EXPECT_EQ(name.out, "SNMPv2-SMI::enterprises" +
                          longName.substr(std::string("1.3.6.1.4.1").size()) + " = INTEGER: 7\n");
  ASSERT_EQ(value.exitStatus, 0) << value.err;
  EXPECT_EQ(value.out, "SNMPv2-MIB::sysServices.0 = INTEGER: 72\n" + PrivateName(90) +
                           " = STRING: \"" + longValue + "\"\n");
  ASSERT_EQ(big.exitStatus, 0) << big.err;
  EXPECT_EQ(Lines(big.out).size(), 60u);
}

TEST_F(ToolAgents, ALongWalkCountsOnATerminalOnly) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("slow"));
  Add("127.0.0.3", Delaying(150, ServeTable(table)));
  Start();
  const ToolRun terminal = RunTool({"walk", "127.0.0.3"}, true);
  ASSERT_EQ(terminal.exitStatus, 0) << terminal.err;
  EXPECT_GT(terminal.seconds, 1.2);
  EXPECT_NE(terminal.err.find("walk: "), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find(" objects read"), std::string::npos) << terminal.err;
  // Erased at the end.
  ASSERT_GE(terminal.err.size(), 4u);
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K");
  EXPECT_EQ(Lines(terminal.out).size(), 12u);  // and End of MIB
  const ToolRun pipe = RunTool({"walk", "127.0.0.3"});
  EXPECT_EQ(pipe.exitStatus, 0);
  EXPECT_EQ(pipe.err, "");
  EXPECT_EQ(pipe.out, terminal.out);
}

TEST_F(ToolAgents, NamesListsTheBuiltInNames) {
  const ToolRun run = RunTool({"names", "ifOper"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "ifOperStatus\n");
  const ToolRun qualified = RunTool({"names", "--json", "SNMPv2-MIB::sysDesc"});
  auto json = ReadJson(qualified.out);
  ASSERT_TRUE(json.has_value()) << qualified.out;
  EXPECT_EQ(json->Member("name")->text, "SNMPv2-MIB::sysDescr");
  EXPECT_EQ(json->Member("oid")->text, "1.3.6.1.2.1.1.1");
}

TEST(ToolHost, AddressesListTheHostsInterfaces) {
  // A veth pair gives the namespace an address besides loopback.
  if (std::system("ip link add ondrix-t0 type veth peer name ondrix-t1 2>/dev/null") != 0) {
    GTEST_SKIP() << "cannot make a veth pair here";
  }
  ASSERT_EQ(std::system("ip addr add 192.0.2.1/24 dev ondrix-t0 && ip link set ondrix-t0 up && "
                        "ip link set ondrix-t1 up"),
            0);
  const ToolRun run = RunTool({"addresses"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("192.0.2.1\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("127.0.0.1"), std::string::npos);
  const ToolRun json = RunTool({"addresses", "--json"});
  bool found = false;
  for (const auto& line : Lines(json.out)) {
    auto parsed = ReadJson(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    found = found || parsed->Member("address")->text == "192.0.2.1";
  }
  EXPECT_TRUE(found) << json.out;
  EXPECT_EQ(std::system("ip link del ondrix-t0"), 0);
}

// As snmptranslate (with the same modules, it writes these alike): nothing is sent.
TEST(ToolHost, TranslateWritesOidsInTheStyleOfO) {
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
  } kCases[] = {
      {{".1", "IF-MIB::ifOperStatus.2", "ipAddressIfIndex.ipv4.\"127.0.0.1\""}, 0,
       "iso\nIF-MIB::ifOperStatus.2\nIP-MIB::ipAddressIfIndex.ipv4.\"127.0.0.1\"\n"},
      {{"-On", "iso", "IF-MIB::ifOperStatus.2"}, 0, ".1\n.1.3.6.1.2.1.2.2.1.8.2\n"},
      {{"-Of", ".1.3.6.1.2.1.2.2.1.8.2"}, 0,
       ".iso.org.dod.internet.mgmt.mib-2.interfaces.ifTable.ifEntry.ifOperStatus.2\n"},
      {{"-Os", "--json", "1.3.6.1.2.1.1.1.0"}, 0,
       "{\"oid\":\"1.3.6.1.2.1.1.1.0\",\"name\":\"sysDescr.0\"}\n"},
      {{"nope.0"}, 1, ""},
      {{}, 1, ""},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"translate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// -Td and -Tp of a module read from its file, as snmptranslate prints them from the same
// folders. The first case is written out, so that it holds without snmptranslate too.
TEST(ToolHost, TranslateDefinitionsAndTreesAsSnmptranslate) {
  const std::string folders = std::string(ONDRIX_TEST_MIB_DIR) + ":" + ONDRIX_MIB_IMPORT_PATH;
  const std::vector<std::string> modules = {"-m", "ONDRIX-TEST-MIB", "-M", folders};
  const auto translate = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"translate"};
    all.insert(all.end(), modules.begin(), modules.end());
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all);
  };
  const ToolRun temperature = translate({"-Td", "ONDRIX-TEST-MIB::testTemperature"});
  EXPECT_EQ(temperature.exitStatus, 0) << temperature.err;
  EXPECT_EQ(temperature.out,
            "ONDRIX-TEST-MIB::testTemperature\n"
            "testTemperature OBJECT-TYPE\n"
            "  -- FROM\tONDRIX-TEST-MIB\n"
            "  -- TEXTUAL CONVENTION Tenths\n"
            "  SYNTAX\tInteger32\n"
            "  DISPLAY-HINT\t\"d-1\"\n"
            "  UNITS\t\t\"degrees\"\n"
            "  MAX-ACCESS\tread-only\n"
            "  STATUS\tcurrent\n"
            "  DESCRIPTION\t\"A temperature in tenths of a degree.\"\n"
            "::= { iso(1) org(3) dod(6) internet(1) private(4) enterprises(1) 32473 "
            "ondrixTestMIB(9) testObjects(1) 2 }\n");
  const ToolRun bad = translate({"-Tx", "ONDRIX-TEST-MIB::testTemperature"});
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.err.find("bad -T letter \"x\""), std::string::npos) << bad.err;
  if (!test::NetSnmpToolInstalled("snmptranslate")) {
    GTEST_SKIP() << "snmptranslate is not installed (Debian package snmp)";
  }
  const std::vector<std::vector<std::string>> kCases = {
      {"-Td", "ONDRIX-TEST-MIB::testTemperature"},
      {"-Td", "ONDRIX-TEST-MIB::testMode.0"},  // an instance: its number after the name
      {"-Td", "ONDRIX-TEST-MIB::testFlags"},
      {"-Td", "ONDRIX-TEST-MIB::testEntry"},  // a row: its index, not accessible
      {"-Td", "ONDRIX-TEST-MIB::testName"},
      {"-Td", "ONDRIX-TEST-MIB::ondrixTestMIB"},  // the module's identity
      {"-Td", "ONDRIX-TEST-MIB::testObjects"},
      {"-Tp", "ONDRIX-TEST-MIB::ondrixTestMIB"},  // every kind of node, drawn
      {"-Tp", "ONDRIX-TEST-MIB::testTable"},
      {"-Tp", "ONDRIX-TEST-MIB::testMode"},  // a leaf alone
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    std::vector<std::string> theirs = {"snmptranslate"};
    theirs.insert(theirs.end(), modules.begin(), modules.end());
    theirs.insert(theirs.end(), c.begin(), c.end());
    const test::ProgramRun snmptranslate = test::RunNetSnmpTool(theirs);
    ASSERT_EQ(snmptranslate.exitStatus, 0) << snmptranslate.err;
    const ToolRun ours = translate(c);
    EXPECT_EQ(ours.exitStatus, 0) << ours.err;
    EXPECT_EQ(ours.out, snmptranslate.out);
  }
}

TEST(ToolHost, VersionNamesToolAndLibrary) {
  const ToolRun run = RunTool({"version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "ondrix 1.38, library 1.38\n");
  auto json = ReadJson(RunTool({"version", "--json"}).out);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->Member("library")->text, "1.38");
}

// get --agents and --agent: every agent asked at once, each agent's lines led by it.
class ToolManyAgents : public ToolAgents {
 protected:
  // A file of agents in the test's own folder, removed with the test.
  std::string AgentsFile(const std::string& text) {
    const std::string path = testing::TempDir() + "ondrix-agents-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();
    FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
      std::fputs(text.c_str(), file);
      std::fclose(file);
    }
    files_.push_back(path);
    return path;
  }
  ~ToolManyAgents() override {
    for (const auto& path : files_) std::remove(path.c_str());
  }
  // The lines led by agent, without it.
  static std::vector<std::string> LinesOf(const std::string& out, const std::string& agent) {
    std::vector<std::string> lines;
    for (const auto& line : Lines(out)) {
      if (line.rfind(agent + " ", 0) == 0) lines.push_back(line.substr(agent.size() + 1));
    }
    return lines;
  }

  std::vector<std::string> files_;
};

TEST_F(ToolManyAgents, EachAgentGivesWhatGetOfItAloneGives) {
  AddTable("127.0.0.2");
  AddTable("127.0.0.3");
  Add("127.0.0.4", Silent());
  // Answers genErr to every request that asks for sysName.0, naming no binding when the
  // request asks for more, so that each object is asked alone.
  Add("127.0.0.5", Answering([](const WireMessage& request) {
        const auto& bindings = request.bindings;
        const bool named = std::any_of(bindings.begin(), bindings.end(), [](const auto& b) {
          return b.name == ParseOid("1.3.6.1.2.1.1.5.0");
        });
        if (named) return ResponseTo(request, bindings, 5, bindings.size() == 1 ? 1 : 0);
        std::vector<WireBinding> answered = bindings;
        for (auto& binding : answered) binding.value = WireValue::Octets("fine");
        return ResponseTo(request, answered);
      }));
  Start();
  const std::string file = AgentsFile(
      "# the lab\n127.0.0.2\n\n  udp:127.0.0.3:161   # the second\n127.0.0.4\n"
      "127.0.0.2:99999\nno-such-host.invalid\n");
  const std::vector<std::string> oids = {"sysDescr.0", "sysName.0", "1.3.6.1.2.1.1.99.0"};
  std::vector<std::string> args = {"get", "-t", "0.3", "-r", "1", "--agents", file,
                                   "--agent", "127.0.0.5"};
  args.insert(args.end(), oids.begin(), oids.end());
  const ToolRun many = RunTool(args);
  // One agent did not answer: that outweighs the agents' errors.
  EXPECT_EQ(many.exitStatus, 1) << many.err;
  EXPECT_EQ(many.err, "");
  const std::vector<std::string> agents = {"127.0.0.2", "udp:127.0.0.3:161", "127.0.0.4",
                                           "127.0.0.2:99999", "no-such-host.invalid",
                                           "127.0.0.5"};
  // Every line is led by an agent, in the order given.
  size_t next = 0;
  for (const auto& line : Lines(many.out)) {
    while (next < agents.size() && line.rfind(agents[next] + " ", 0) != 0) ++next;
    ASSERT_LT(next, agents.size()) << "out of order or unled: " << line;
  }
  for (const auto& agent : agents) {
    SCOPED_TRACE(agent);
    std::vector<std::string> alone = {"get", "-t", "0.3", "-r", "1", agent};
    alone.insert(alone.end(), oids.begin(), oids.end());
    const ToolRun single = RunTool(alone);
    std::vector<std::string> values;
    std::vector<std::string> failures;
    for (const auto& line : LinesOf(many.out, agent)) {
      (line.find(" = ") != std::string::npos ? values : failures).push_back(line);
    }
    // The same values, and an error for each object get names on stderr.
    EXPECT_EQ(values, Lines(single.out));
    ASSERT_FALSE(single.err.empty() && failures.size() > 0);
    if (single.exitStatus == 2) {
      for (const auto& failure : failures) {
        const std::string object = failure.substr(failure.rfind("Failed object: ") + 15);
        EXPECT_NE(single.err.find("(" + object + ")"), std::string::npos) << single.err;
      }
      EXPECT_EQ(failures.size(), Lines(single.err).size());
    } else if (single.exitStatus != 0) {
      EXPECT_EQ(failures.size(), 1u);
    } else {
      EXPECT_TRUE(failures.empty());
    }
  }
  EXPECT_EQ(LinesOf(many.out, "127.0.0.4"),
            std::vector<std::string>{"Timeout: No Response from 127.0.0.4."});
  EXPECT_EQ(LinesOf(many.out, "127.0.0.2").at(2),
            "Error in packet; Reason: (noSuchName) There is no such variable name in this MIB.; "
            "Failed object: SNMPv2-MIB::system.99.0");
  EXPECT_EQ(LinesOf(many.out, "127.0.0.5"),
            (std::vector<std::string>{
                "SNMPv2-MIB::sysDescr.0 = STRING: fine",
                "Error in packet; Reason: (genError) A general failure occured; Failed object: "
                "SNMPv2-MIB::sysName.0",
                "SNMPv2-MIB::system.99.0 = STRING: \"fine\""}));
  EXPECT_EQ(LinesOf(many.out, "127.0.0.2:99999").size(), 1u);
  EXPECT_EQ(LinesOf(many.out, "no-such-host.invalid").size(), 1u);
}

TEST_F(ToolManyAgents, SilentAgentsAreWaitedForTogether) {
  constexpr int kSilent = 6;
  std::string file;
  for (int i = 0; i < kSilent; ++i) {
    Add("127.0.1." + std::to_string(i + 1), Silent());
    file += "127.0.1." + std::to_string(i + 1) + "\n";
  }
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"get", "-t", "1", "-r", "1", "--agents", AgentsFile(file),
                               "--agent", "127.0.0.2", "sysName.0"});
  EXPECT_EQ(run.exitStatus, 1);
  // Two tries of a second each for all of them, not for each in turn (which takes 12 s).
  EXPECT_LT(run.seconds, 6.0);
  EXPECT_GE(run.seconds, 2.0);
  EXPECT_EQ(Lines(run.out).size(), kSilent + 1u) << run.out;
  EXPECT_EQ(LinesOf(run.out, "127.0.0.2"),
            std::vector<std::string>{"SNMPv2-MIB::sysName.0 = STRING: at 127.0.0.2"});
  for (int i = 0; i < kSilent; ++i) EXPECT_EQ(agents_.RequestCount(indexes_[i]), 2u);
}

TEST_F(ToolManyAgents, AnAgentThatDropsTheFirstRequestIsAskedAgain) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("lossy"));
  Add("127.0.0.3", DroppingFirst(1, ServeTable(table)));
  AddTable("127.0.0.2");
  Start();
  const std::vector<std::string> args = {"get", "-t", "0.3", "-r", "1", "--agent", "127.0.0.2",
                                         "--agent", "127.0.0.3", "sysName.0"};
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.out,
            "127.0.0.2 SNMPv2-MIB::sysName.0 = STRING: at 127.0.0.2\n"
            "127.0.0.3 SNMPv2-MIB::sysName.0 = STRING: lossy\n");
  // The agent that answered at once was asked once.
  EXPECT_EQ(agents_.RequestCount(indexes_[1]), 1u);
  EXPECT_EQ(agents_.RequestCount(indexes_[0]), 2u);
}

TEST_F(ToolManyAgents, JsonIsOneDocumentWithAnEntryPerAgent) {
  AddTable("127.0.0.2");
  Add("127.0.0.4", Silent());
  Start();
  const ToolRun run = RunTool({"get", "--json", "-t", "0.2", "-r", "1", "--agent", "127.0.0.2",
                               "--agent", "127.0.0.4", "--agent", "bad agent", "sysName.0",
                               "1.3.6.1.2.1.1.99.0"});
  EXPECT_EQ(run.exitStatus, 1);
  const auto document = ReadJson(run.out);
  ASSERT_TRUE(document.has_value()) << run.out;
  const JsonValue* entries = document->Member("agents");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->items.size(), 3u);
  const JsonValue& answered = entries->items[0];
  EXPECT_EQ(answered.Member("agent")->text, "127.0.0.2");
  EXPECT_EQ(answered.Member("status")->text, "2");
  ASSERT_EQ(answered.Member("values")->items.size(), 1u);
  EXPECT_EQ(answered.Member("values")->items[0].Member("value")->text, "at 127.0.0.2");
  ASSERT_EQ(answered.Member("failed")->items.size(), 1u);
  const JsonValue& failed = answered.Member("failed")->items[0];
  EXPECT_EQ(failed.Member("oid")->text, "1.3.6.1.2.1.1.99.0");
  EXPECT_EQ(failed.Member("errorName")->text, "noSuchName");
  EXPECT_EQ(answered.Member("error"), nullptr);
  const JsonValue& silent = entries->items[1];
  EXPECT_EQ(silent.Member("status")->text, "1");
  EXPECT_EQ(silent.Member("error")->text, "no-answer");
  EXPECT_EQ(silent.Member("tries")->text, "2");
  EXPECT_TRUE(silent.Member("values")->items.empty());
  // A text no agent is written as: quoted, as every message quotes what was typed.
  EXPECT_EQ(entries->items[2].Member("agent")->text, "\"bad agent\"");
  EXPECT_EQ(entries->items[2].Member("error")->text, "unknown-host");
}

TEST_F(ToolManyAgents, UsageErrorsSendNothing) {
  AddTable("127.0.0.2");
  Start();
  const std::string empty = AgentsFile("# nobody yet\n\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {{"get", "--agents", "/nonexistent/agents", "sysName.0"},
       "cannot read the agents' file \"/nonexistent/agents\""},
      {{"get", "--agents", empty, "sysName.0"}, "--agents names no agent"},
      {{"get", "--agent", "127.0.0.2"}, "get: missing OID"},
      {{"next", "--agent", "127.0.0.2", "sysName.0"}, "option --agent does not apply to next"},
      {{"get", "--agent", "127.0.0.2", "nosuchname.0"}, "unknown object name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Joined(c.args));
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitStatus, kUsage);
    ExpectOneErrorLine(run, c.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(agents_.RequestCount(indexes_[0]), 0u);
}

}  // namespace
}  // namespace ondrix::test
