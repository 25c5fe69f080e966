// SPDX-License-Identifier: MIT
// The third-party agents of the interoperability test, each a child process in its own
// process group, started with a bounded wait until it answers and stopped by its id:
// snmpsim serving one device recording, and the Node.js agent on the net-snmp package.
// Only inside a private network namespace.
#pragma once

#include <string>

#include "child_process.h"
#include "snmpd_agent.h"

namespace ondrix::test {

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
