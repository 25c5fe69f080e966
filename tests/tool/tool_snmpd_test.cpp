// The ondrix command against a real agent: net-snmp's snmpd on 127.0.0.1 inside the test's
// own network namespace. What the command reads is checked against net-snmp's own tools
// where they are installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "json_reader.h"
#include "snmp_message.h"
#include "snmpd_agent.h"
#include "tool_runner.h"

namespace ondrix::test {
namespace {

constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysUpTime = "1.3.6.1.2.1.1.3.0";
constexpr const char* kSysContact = "1.3.6.1.2.1.1.4.0";
constexpr const char* kLoInOctets = "1.3.6.1.2.1.2.2.1.10.1";

// The output of a shell command, or nullopt when it failed.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return text;
}

bool HaveNetSnmpTools() { return std::system("command -v snmpwalk >/dev/null 2>&1") == 0; }

class ToolSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = new SnmpdAgent;
    if (!agent_->Start(&error_)) error_ += " (log: " + agent_->LogPath() + ")";
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(agent_->Running()) << error_; }

  static SnmpdAgent* agent_;
  static std::string error_;
};

SnmpdAgent* ToolSnmpd::agent_ = nullptr;
std::string ToolSnmpd::error_;

TEST_F(ToolSnmpd, GetReadsTextTimeticksAndCounters) {
  const ToolRun run = RunTool({"get", "127.0.0.1", kSysDescr, kSysUpTime, kLoInOctets});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind(std::string(kSysDescr) + " = STRING: \"", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(std::string(kSysUpTime) + " = Timeticks: (", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(std::string(kLoInOctets) + " = Counter32: ", 0), 0u) << lines[2];
  if (HaveNetSnmpTools()) {
    auto descr = Output("snmpget -v1 -c public -Oqv 127.0.0.1 " + std::string(kSysDescr));
    ASSERT_TRUE(descr.has_value());
    if (!descr->empty() && descr->back() == '\n') descr->pop_back();
    // snmpget quotes the text as we do; -Oqv leaves only the value.
    if (descr->size() >= 2 && descr->front() == '"') *descr = descr->substr(1, descr->size() - 2);
    EXPECT_EQ(lines[0], std::string(kSysDescr) + " = STRING: \"" + *descr + "\"");
  }
}

TEST_F(ToolSnmpd, WalkOfTheSystemGroupMatchesSnmpwalk) {
  const ToolRun run = RunTool({"walk", "127.0.0.1", "1.3.6.1.2.1.1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> names;
  Oid previous;
  for (const auto& line : Lines(run.out)) {
    const std::string name = line.substr(0, line.find(' '));
    EXPECT_EQ(name.rfind("1.3.6.1.2.1.1.", 0), 0u) << line;
    const Oid oid = ParseOid(name);
    EXPECT_LT(previous, oid) << line;
    previous = oid;
    names.push_back(name);
  }
  ASSERT_GE(names.size(), 7u) << run.out;
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpwalk is not installed (Debian package snmp)";
  auto reference = Output("snmpwalk -v1 -c public -On -Oq 127.0.0.1 1.3.6.1.2.1.1");
  ASSERT_TRUE(reference.has_value());
  std::vector<std::string> expected;
  for (const auto& line : Lines(*reference)) expected.push_back(line.substr(1, line.find(' ') - 1));
  EXPECT_EQ(names, expected);
}

TEST_F(ToolSnmpd, SetOfSysContactReadsBack) {
  const ToolRun set =
      RunTool({"set", "-c", "private", "127.0.0.1", kSysContact, "s", "ops@example.net"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(set.out, std::string(kSysContact) + " = STRING: \"ops@example.net\"\n");
  const ToolRun get = RunTool({"get", "127.0.0.1", kSysContact});
  EXPECT_EQ(get.out, set.out);
  // The read-only community may not set.
  const ToolRun refused = RunTool({"set", "127.0.0.1", kSysContact, "s", "nobody"});
  EXPECT_EQ(refused.exitStatus, 1) << refused.err;
  EXPECT_EQ(refused.err.rfind("ondrix: agent error: ", 0), 0u) << refused.err;
  EXPECT_EQ(RunTool({"get", "127.0.0.1", kSysContact}).out, set.out);
}

TEST_F(ToolSnmpd, ErrorsOfARealAgent) {
  const ToolRun missing = RunTool({"get", "127.0.0.1", kSysDescr, "1.3.6.1.2.1.1.99.0"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err,
            "ondrix: agent error: noSuchName (2) at binding 2 (1.3.6.1.2.1.1.99.0)\n");
  EXPECT_EQ(missing.out, "");
  const ToolRun wrongCommunity = RunTool({"get", "-c", "nope", "-t", "0.5", "127.0.0.1", kSysDescr});
  EXPECT_EQ(wrongCommunity.exitStatus, 2);
  EXPECT_EQ(wrongCommunity.err, "ondrix: no answer from 127.0.0.1 within 0.5 s\n");
  EXPECT_LT(wrongCommunity.seconds, 3);
}

TEST_F(ToolSnmpd, JsonOfARealAgent) {
  const ToolRun run = RunTool({"get", "--json", "127.0.0.1", kSysUpTime, kSysDescr});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  auto upTime = ReadJson(lines[0]);
  ASSERT_TRUE(upTime.has_value()) << lines[0];
  EXPECT_EQ(upTime->Member("type")->text, "Timeticks");
  EXPECT_EQ(upTime->Member("value")->kind, JsonValue::Kind::kNumber);
  auto descr = ReadJson(lines[1]);
  ASSERT_TRUE(descr.has_value()) << lines[1];
  EXPECT_EQ(descr->Member("type")->text, "STRING");
}

TEST_F(ToolSnmpd, DiscoverGivenTheAgentsOwnAddressFindsIt) {
  // snmpd does not answer broadcasts, but a broadcast sent to its unicast address reaches it.
  const ToolRun run = RunTool({"discover", "--wait", "1", "127.0.0.1", kSysDescr});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1].rfind("127.0.0.1  ", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace ondrix::test
