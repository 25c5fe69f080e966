// The ondrix command run as a program against fake agents on loopback, inside the test's
// own network namespace: what it prints for each value type, its exit statuses and error
// lines, where a walk stops, what its requests carry, --json, and discovery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fake_agents.h"
#include "json_reader.h"
#include "mib_table.h"
#include "snmp_message.h"
#include "tool_runner.h"

namespace ondrix::test {
namespace {

constexpr const char* kPrivateArc = "1.3.6.1.4.1.32473.2";

std::string Private(int object) { return std::string(kPrivateArc) + "." + std::to_string(object) + ".0"; }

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

// Answers a request from a responder function given the parsed request.
Responder Answering(std::function<std::vector<uint8_t>(const WireMessage&)> answer) {
  return [answer](const std::vector<uint8_t>& bytes) -> std::vector<AgentReply> {
    auto request = Parse(bytes);
    if (!request) return {};
    std::vector<uint8_t> reply = answer(*request);
    if (reply.empty()) return {};
    return {AgentReply{std::move(reply), 0}};
  };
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
      {3, WireValue::Octets(std::string("\x00\x1a\xff", 3)), "Hex-STRING: 00 1A FF"},
      // A zero byte inside the value: the length says where it ends, not the zero.
      {4, WireValue::Octets(std::string("ab\0cd", 5)), "Hex-STRING: 61 62 00 63 64"},
      {5, WireValue::ObjectId(ParseOid("1.3.6.1.4.1.32473")), "OID: 1.3.6.1.4.1.32473"},
      {6, WireValue::IpAddress(10, 1, 2, 3), "IpAddress: 10.1.2.3"},
      {7, WireValue::Unsigned(3000000000u, 0x41), "Counter32: 3000000000"},
      {8, WireValue::Unsigned(4294967295u, 0x42), "Gauge32: 4294967295"},
      {9, WireValue::Unsigned(123456, 0x43), "Timeticks: (123456) 0:20:34.56"},
      {10, WireValue::Null(), "NULL"},
      {11, WireValue::Octets(std::string(255, 'x')), "STRING: \"" + std::string(255, 'x') + "\""},
      {12, WireValue::Octets(std::string("\x01\x02", 2), 0x44), "Opaque: 01 02"},
      {13, WireValue::Integer(2147483647), "INTEGER: 2147483647"},
  };
}

TEST_F(ToolAgents, GetPrintsEveryValueTypeAsALine) {
  auto table = AddTable("127.0.0.2");
  std::vector<std::string> args = {"get", "127.0.0.2"};
  for (const auto& object : EveryType()) {
    table->Put(Private(object.object), object.value);
    args.push_back(Private(object.object));
  }
  Start();
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(run.out);
  const auto objects = EveryType();
  ASSERT_EQ(lines.size(), objects.size()) << run.out;
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(lines[i], Private(objects[i].object) + " = " + objects[i].shown);
  }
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
      {"STRING", JsonValue::Kind::kString, "hello world"},
      {"Hex-STRING", JsonValue::Kind::kString, "00 1A FF"},
      {"Hex-STRING", JsonValue::Kind::kString, "61 62 00 63 64"},
      {"OID", JsonValue::Kind::kString, "1.3.6.1.4.1.32473"},
      {"IpAddress", JsonValue::Kind::kString, "10.1.2.3"},
      {"Counter32", JsonValue::Kind::kNumber, "3000000000"},
      {"Gauge32", JsonValue::Kind::kNumber, "4294967295"},
      {"Timeticks", JsonValue::Kind::kNumber, "123456"},
      {"NULL", JsonValue::Kind::kNull, ""},
      {"STRING", JsonValue::Kind::kString, std::string(255, 'x')},
      {"Opaque", JsonValue::Kind::kString, "01 02"},
      {"INTEGER", JsonValue::Kind::kNumber, "2147483647"},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    auto parsed = ReadJson(lines[i]);
    ASSERT_TRUE(parsed.has_value()) << "not JSON";
    ASSERT_NE(parsed->Member("oid"), nullptr);
    EXPECT_EQ(parsed->Member("oid")->text, Private(EveryType()[i].object));
    ASSERT_NE(parsed->Member("type"), nullptr);
    EXPECT_EQ(parsed->Member("type")->text, kExpected[i].type);
    ASSERT_NE(parsed->Member("value"), nullptr);
    EXPECT_EQ(parsed->Member("value")->kind, kExpected[i].kind);
    EXPECT_EQ(parsed->Member("value")->text, kExpected[i].text);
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
  Start();
  const std::string descr = "1.3.6.1.2.1.1.1.0";
  const std::string missing = "1.3.6.1.2.1.1.99.0";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;  // empty: success, nothing on stderr
    double maxSeconds;
  } kCases[] = {
      {{"get", "127.0.0.2", descr}, 0, "", 5},
      {{"get", "127.0.0.2", descr, missing, "1.3.6.1.2.1.1.5.0"}, 1,
       "agent error: noSuchName (2) at binding 2 (1.3.6.1.2.1.1.99.0)", 5},
      {{"next", "127.0.0.2", "1.3.6.1.2.1.4.20.1.1.10.0.0.1"}, 1,
       "agent error: noSuchName (2) at binding 1 (1.3.6.1.2.1.4.20.1.1.10.0.0.1)", 5},
      {{"set", "-c", "private", "127.0.0.2", descr, "s", "new"}, 1,
       "agent error: readOnly (4) at binding 1 (1.3.6.1.2.1.1.1.0)", 5},
      {{"set", "-c", "private", "127.0.0.2", "1.3.6.1.2.1.1.4.0", "s", "a", "1.3.6.1.2.1.1.5.0",
        "i", "1"},
       1, "agent error: badValue (3) at one of bindings 1 to 2", 5},
      {{"get", "-t", "0.3", "127.0.0.9", descr}, 2, "no answer from 127.0.0.9 within 0.3 s", 2.5},
      {{"get", "-t", "0.3", "-c", "wrong", "127.0.0.2", descr}, 2,
       "no answer from 127.0.0.2 within 0.3 s", 2.5},
      {{"get", "--ipx", "-t", "0.3", "0000000A:0123456789AB", descr}, 2,
       "no answer from 0000000A:0123456789AB", 2.5},
      {{"get", "127.0.0.5", descr}, 3, "bad answer from 127.0.0.5: it cannot be decoded", 5},
      {{"set", "127.0.0.6", "1.3.6.1.2.1.1.4.0", "s", "x"}, 3,
       "bad answer from 127.0.0.6: a value of another type than was set", 5},
      {{"get", "127.0.0.2", "1.x.3"}, 64, "bad OID \"1.x.3\"", 5},
      {{"get", "--ipx", "127.0.0.2", descr}, 64, "cannot read IPX address \"127.0.0.2\"", 5},
      {{"set", "127.0.0.2", descr, "i", "twelve"}, 64, "bad value \"twelve\"", 5},
      {{"frobnicate"}, 64, "unknown subcommand \"frobnicate\"", 5},
      {{"get"}, 64, "get: missing AGENT", 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Joined(c.args));
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_LT(run.seconds, c.maxSeconds);
    if (c.message.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out, "");
    } else {
      ExpectOneErrorLine(run, c.message);
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(ToolAgents, HelpOfEverySubcommandGoesToStdout) {
  for (const char* command : {"get", "next", "walk", "set", "discover", "addresses", "version"}) {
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
}

TEST_F(ToolAgents, WalkReadsTheSubtreeAndStopsAtItsEnd) {
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"walk", "127.0.0.2", "1.3.6.1.2.1.1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[0], "1.3.6.1.2.1.1.1.0 = STRING: \"Ondrix test agent at 127.0.0.2\"");
  EXPECT_EQ(lines[2], "1.3.6.1.2.1.1.3.0 = Timeticks: (123456) 0:20:34.56");
  EXPECT_EQ(lines[6], "1.3.6.1.2.1.1.7.0 = INTEGER: 72");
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
  ASSERT_EQ(lines.size(), 11u) << run.out;  // the whole system-group table
  EXPECT_EQ(lines.back(), "1.3.6.1.2.1.4.20.1.1.10.0.0.1 = IpAddress: 10.0.0.1");
  EXPECT_EQ(run.err, "");
}

TEST_F(ToolAgents, WalkOfAnObjectReadsTheObject) {
  AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"walk", "127.0.0.2", "1.3.6.1.2.1.1.7.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "1.3.6.1.2.1.1.7.0 = INTEGER: 72\n");
  const ToolRun nothing = RunTool({"walk", "127.0.0.2", "1.3.6.1.2.1.1.9"});
  EXPECT_EQ(nothing.exitStatus, 0);
  EXPECT_EQ(nothing.out, "");
  EXPECT_NE(nothing.err.find("no objects under 1.3.6.1.2.1.1.9"), std::string::npos);
}

TEST_F(ToolAgents, WalkStopsOnAnAnswerThatDoesNotIncrease) {
  // The same name for every GetNext, as a broken agent might give it.
  Add("127.0.0.3", Answering([](const WireMessage& request) {
        return ResponseTo(request, {{ParseOid("1.3.6.1.2.1.1.3.0"), WireValue::Integer(1)}});
      }));
  // A name before the one asked, after a first good answer.
  Add("127.0.0.4", Answering([](const WireMessage& request) {
        const Oid fifth = ParseOid("1.3.6.1.2.1.1.5.0");
        const Oid answer = request.bindings.at(0).name < fifth ? fifth : ParseOid("1.3.6.1.2.1.1.2.0");
        return ResponseTo(request, {{answer, WireValue::Integer(1)}});
      }));
  Start();
  const struct {
    const char* agent;
    int index;
    const char* message;
  } kCases[] = {
      {"127.0.0.3", 0, "bad answer from 127.0.0.3: 1.3.6.1.2.1.1.3.0 does not follow 1.3.6.1.2.1.1.3.0"},
      {"127.0.0.4", 1, "bad answer from 127.0.0.4: 1.3.6.1.2.1.1.2.0 does not follow 1.3.6.1.2.1.1.5.0"},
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

TEST_F(ToolAgents, WalkStopsOnAnErrorStatusOrASilence) {
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("x"));
  // genErr for the GetNext that follows sysObjectID.0.
  Add("127.0.0.3", [table](const std::vector<uint8_t>& bytes) -> std::vector<AgentReply> {
    auto request = Parse(bytes);
    if (!request) return {};
    if (request->bindings.at(0).name == ParseOid("1.3.6.1.2.1.1.2.0")) {
      return {AgentReply{ResponseTo(*request, request->bindings, 5, 1), 0}};
    }
    return {AgentReply{table->Answer(*request), 0}};
  });
  // Silent after its second answer.
  auto answered = std::make_shared<int>(0);
  Add("127.0.0.4", [table, answered](const std::vector<uint8_t>& bytes) -> std::vector<AgentReply> {
    auto request = Parse(bytes);
    if (!request || ++*answered > 2) return {};
    return {AgentReply{table->Answer(*request), 0}};
  });
  Start();
  const ToolRun failed = RunTool({"walk", "127.0.0.3", "1.3.6.1.2.1.1"});
  EXPECT_EQ(failed.exitStatus, 1);
  ExpectOneErrorLine(failed, "agent error: genErr (5) at binding 1 (1.3.6.1.2.1.1.2.0)");
  EXPECT_EQ(Lines(failed.out).size(), 2u) << failed.out;

  const ToolRun silent = RunTool({"walk", "-t", "0.3", "127.0.0.4", "1.3.6.1.2.1.1"});
  EXPECT_EQ(silent.exitStatus, 2);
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
            "1.3.6.1.2.1.1.6.0 = STRING: \"test lab\"\n");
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
      {4, "x", "00 1A", WireValue::Octets(std::string("\x00\x1a", 2)), "Hex-STRING: 00 1A"},
      {5, "o", "1.3.6.1.4.1.9", WireValue::ObjectId(ParseOid("1.3.6.1.4.1.9")), "OID: 1.3.6.1.4.1.9"},
      {6, "a", "10.9.8.7", WireValue::IpAddress(10, 9, 8, 7), "IpAddress: 10.9.8.7"},
      {7, "c", "2147483647", WireValue::Integer(2147483647, 0x41), "Counter32: 2147483647"},
      {8, "u", "7", WireValue::Integer(7, 0x42), "Gauge32: 7"},
      {9, "t", "360000", WireValue::Integer(360000, 0x43), "Timeticks: (360000) 1:00:00.00"},
      {10, "n", "", WireValue::Null(), "NULL"},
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
    const ToolRun run = RunTool({"set", "-c", "private", "127.0.0.2", Private(c.object), c.letter, c.value});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, Private(c.object) + " = " + c.shown + "\n");
    auto request = Parse(agents_.Requests(indexes_[0]).back().bytes);
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->bindings.size(), 1u);
    EXPECT_EQ(request->bindings[0].name, ParseOid(Private(c.object)));
    EXPECT_EQ(request->bindings[0].value, c.sent);
    ASSERT_NE(table->Find(Private(c.object)), nullptr);
    EXPECT_EQ(*table->Find(Private(c.object)), c.sent);
    // Read back, as a person checks a Set.
    EXPECT_EQ(RunTool({"get", "127.0.0.2", Private(c.object)}).out,
              Private(c.object) + " = " + c.shown + "\n");
  }
}

TEST_F(ToolAgents, SetOfSeveralObjectsIsOneRequest) {
  auto table = AddTable("127.0.0.2");
  Start();
  const ToolRun run = RunTool({"set", "-c", "private", "127.0.0.2", "1.3.6.1.2.1.1.4.0", "s",
                               "ops@example.net", "1.3.6.1.2.1.1.6.0", "s", "rack 4"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out,
            "1.3.6.1.2.1.1.4.0 = STRING: \"ops@example.net\"\n"
            "1.3.6.1.2.1.1.6.0 = STRING: \"rack 4\"\n");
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
    EXPECT_EQ(values->items[0].Member("type")->text, "Timeticks");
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
  const ToolRun bound = RunTool({"discover", "--wait", "1", "--from", "127.0.0.1", "127.255.255.255"});
  EXPECT_EQ(bound.exitStatus, 0) << bound.err;
  EXPECT_EQ(Lines(bound.out).size(), 4u) << bound.out;
  const ToolRun foreign = RunTool({"discover", "--wait", "1", "--from", "192.0.2.77", "127.255.255.255"});
  EXPECT_EQ(foreign.exitStatus, 2);
  ExpectOneErrorLine(foreign, "cannot broadcast to 127.255.255.255 from 192.0.2.77");
}

TEST_F(ToolAgents, DiscoveryWithoutAnswersFailsWithNoAnswer) {
  Start();
  const ToolRun run = RunTool({"discover", "--wait", "0", "127.255.255.255"});
  EXPECT_EQ(run.exitStatus, 2);
  ExpectOneErrorLine(run, "no agent answered to 127.255.255.255 within 0 s");
  EXPECT_LT(run.seconds, 3);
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
  std::system("ip link del ondrix-t0");
}

TEST(ToolHost, VersionNamesToolAndLibrary) {
  const ToolRun run = RunTool({"version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "ondrix 1.38, library 1.38\n");
  auto json = ReadJson(RunTool({"version", "--json"}).out);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->Member("library")->text, "1.38");
}

}  // namespace
}  // namespace ondrix::test
