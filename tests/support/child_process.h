// SPDX-License-Identifier: MIT
// Other programs as the tests run them: one run to its end with its output kept, or a
// program in the background until it is stopped. Each runs in a process group of its own,
// is bounded in time and is ended by its id, never by its name. net-snmp's command-line
// tools run through RunNetSnmpTool, so that they read and write nothing of the machine's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ondrix::test {

struct ProgramRun {
  int exitStatus = -1;  // -1 when it was killed at the time limit, or could not start
  std::string out;
  std::string err;
  double seconds = 0;
};

struct RunOptions {
  // NAME=VALUE settings added to this process's environment for the program.
  std::vector<std::string> environment;
  // A pseudo-terminal as the program's stderr instead of a pipe, as at a shell prompt.
  bool stderrOnTerminal = false;
  int limitSeconds = 30;
};

// Runs argv[0] (a path, or a name looked up in PATH) with argv, keeping what it writes on
// stdout and stderr; after limitSeconds its process group is killed.
ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});
inline ProgramRun RunProgram(const std::vector<std::string>& argv, int limitSeconds) {
  RunOptions options;
  options.limitSeconds = limitSeconds;
  return RunProgram(argv, options);
}

// The lines of what a program wrote, without their newlines.
std::vector<std::string> Lines(const std::string& text);

// A folder under /tmp, removed with everything in it when the object goes; its path is
// empty when it could not be made.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A program that runs in the background until stopped, stdin from /dev/null, its stdout
// and stderr in a log file.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  ~BackgroundProgram() { Stop(); }

  // environment as in RunOptions.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& logPath, std::string* error);
  // Whether it still runs; false once it exited by itself.
  bool Running();
  // SIGTERM to its process group, SIGKILL after a second if it is still there.
  void Stop();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The whole of a file, such as a program's log; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Whether one of net-snmp's command-line tools (snmpget, snmpwalk, snmptranslate) is
// installed.
bool NetSnmpToolInstalled(const std::string& tool);

// The settings under which the tests run net-snmp's programs: no MIB module loaded
// (MIBS="") and stateFolder as their persistent folder. PrepareNetSnmpState makes that
// folder with what the tools would otherwise create at their first run, and announce on
// stderr ("Created directory: .../cert_indexes"), which a test would take for output.
std::vector<std::string> NetSnmpEnvironment(const std::string& stateFolder);
bool PrepareNetSnmpState(const std::string& stateFolder);

// Runs one of net-snmp's tools (argv[0] is its name) in that environment, with a state
// folder made for this run alone.
ProgramRun RunNetSnmpTool(const std::vector<std::string>& argv, int limitSeconds = 30);

}  // namespace ondrix::test
