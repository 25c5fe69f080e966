// SPDX-License-Identifier: MIT
// The runner every test starts other programs with: what it keeps of a run, the bounds it
// sets, and net-snmp's tools run as on a machine where they never ran before.
#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ondrix::test {
namespace {

TEST(RunProgram, KeepsTheExitStatusAndEachStreamApart) {
  const struct {
    std::vector<std::string> argv;
    RunOptions options;
    int exitStatus;
    std::string out;
    std::string err;
  } kCases[] = {
      {{"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, 3, "out\n", "err\n"},
      {{"sh", "-c", "echo \"$ONDRIX_PROBE\""}, {{"ONDRIX_PROBE=a=b c"}, false, 30}, 0, "a=b c\n",
       ""},
      {{"sh", "-c", "test -t 2 && echo terminal"}, {{}, true, 30}, 0, "terminal\n", ""},
      {{"sh", "-c", "test -t 2 || echo pipe"}, {}, 0, "pipe\n", ""},
      {{"/nonexistent/program"}, {}, 127, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argv.back());
    const ProgramRun run = RunProgram(c.argv, c.options);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// At the limit the program is killed, and the run says so.
TEST(RunProgram, EndsAProgramAtItsTimeLimit) {
  const ProgramRun run = RunProgram({"sh", "-c", "sleep 60 & sleep 60"}, 1);
  EXPECT_EQ(run.exitStatus, -1);
  EXPECT_NE(run.err.find("killed after 1 s"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 20);
}

// A setting of this process's environment for as long as the object lives.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentSetting() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// On a machine where net-snmp's tools never ran, their persistent folder does not exist
// yet: the first run makes it and says so on stderr, which a test would take for the
// tool's output. Here this process's persistent folder is one that does not exist, as on
// such a machine. Run through RunNetSnmpTool, the tool writes its answer alone; run as any
// other program, it says it made the folder.
TEST(RunNetSnmpTool, AToolThatNeverRanHereWritesOnlyItsAnswer) {
  if (!NetSnmpToolInstalled("snmptranslate")) {
    GTEST_SKIP() << "snmptranslate is not installed (Debian package snmp)";
  }
  const TemporaryFolder machine;
  ASSERT_FALSE(machine.path().empty());
  const EnvironmentSetting fresh("SNMP_PERSISTENT_DIR", machine.path() + "/var/lib/snmp");
  const std::vector<std::string> translate = {"snmptranslate", "-m", "", "-On", "iso.3.6.1"};

  const ProgramRun tool = RunNetSnmpTool(translate);
  EXPECT_EQ(tool.exitStatus, 0);
  EXPECT_EQ(tool.out, ".1.3.6.1\n");
  EXPECT_EQ(tool.err, "");

  const ProgramRun plain = RunProgram(translate);
  EXPECT_EQ(plain.out, ".1.3.6.1\n");
  EXPECT_NE(plain.err.find("Created directory"), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace ondrix::test
