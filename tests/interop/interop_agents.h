// SPDX-License-Identifier: MIT
// The third-party agents of the interoperability test, each a child process in its own
// process group, started with a bounded wait until it answers and stopped by its id:
// snmpsim serving one device recording, and the Node.js agent on the net-snmp package.
// Also the runner of the programs that read them (net-snmp's tools, the walker, the tool).
// Only inside a private network namespace.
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

// Runs argv[0] (a path, or a name looked up in PATH) with the environment of this process
// plus MIBS="" (net-snmp's tools then load no MIB module), for at most limitSeconds.
ProgramRun RunProgram(const std::vector<std::string>& argv, int limitSeconds);

// A program that runs in the background until stopped, its output in a log file.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  ~BackgroundProgram() { Stop(); }

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& logPath, std::string* error);
  // Whether it still runs; false once it exited by itself.
  bool Running();
  // SIGTERM to its process group, SIGKILL after a second if it is still there.
  void Stop();

 private:
  pid_t pid_ = -1;
};

// Whether an SNMPv1 agent answers a GetNext of 1.3.6 with this community at address:161,
// asking every 200 ms for at most waitSeconds, and giving up early once program ended.
// *error says which of the two it was.
bool WaitUntilAnswering(const std::string& address, const std::string& community,
                        BackgroundProgram& program, double waitSeconds, std::string* error);

// A folder under /tmp that is removed with everything in it.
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

// snmpsim's snmpsimd serving one recording, under the recording's name as community.
class SnmpsimAgent {
 public:
  // Where the Debian package snmpsim puts its recordings.
  static std::string RecordingsFolder();
  // An empty text when snmpsim can run here, else why not.
  static std::string Missing();

  // source is a recording under RecordingsFolder() (maybe gzip-compressed); it is copied,
  // uncompressed, into a data folder of the agent's own as community + its extension.
  bool Start(const std::string& address, const std::string& source, const std::string& community,
             std::string* error);
  void Stop() { program_.Stop(); }
  std::string Log() const;

 private:
  TemporaryFolder folder_;
  BackgroundProgram program_;
};

// The Node.js agent of node-agent/agent.js, on the npm package net-snmp.
class NodeAgent {
 public:
  // An empty text when node and the installed package are there, else what is missing.
  static std::string Missing();

  bool Start(const std::string& address, const std::string& community, std::string* error);
  void Stop() { program_.Stop(); }
  std::string Log() const;

 private:
  TemporaryFolder folder_;
  BackgroundProgram program_;
};

}  // namespace ondrix::test
