// SPDX-License-Identifier: MIT
// Agents that run as programs of their own, for interoperability tests: net-snmp's snmpd
// here (snmpsim and the Node.js agent in tests/interop), each started with a bounded wait
// until it answers and stopped by its id. Only inside a private network namespace.
#pragma once

#include <string>
#include <utility>

#include "child_process.h"

namespace ondrix::test {

// Whether an SNMPv1 agent answers a GetNext of 1.3.6 with this community at address:161,
// asking every 200 ms for at most waitSeconds, and giving up early once program ended.
// *error says which of the two it was.
bool WaitUntilAnswering(const std::string& address, const std::string& community,
                        BackgroundProgram& program, double waitSeconds, std::string* error);

// snmpd on 127.0.0.1:161 or another loopback address (and [::1]:161 when asked) with the
// project's configuration (tests/support/snmpd.conf.template: "public" reads, "private"
// writes) and sysLocation kLocation, in a temporary folder of its own with its state and
// its log.
class SnmpdAgent {
 public:
  static constexpr const char* kAddress = "127.0.0.1";
  static constexpr const char* kLocation = "ondrix test namespace";

  // alsoIpv6: snmpd listens on [::1]:161 as well, for both communities; address: the
  // IPv4 address it listens on, port 161, so that several may run side by side.
  explicit SnmpdAgent(bool alsoIpv6 = false, std::string address = kAddress)
      : alsoIpv6_(alsoIpv6), address_(std::move(address)) {}
  SnmpdAgent(const SnmpdAgent&) = delete;
  SnmpdAgent& operator=(const SnmpdAgent&) = delete;

  // Path of the snmpd binary, or empty when it is not installed.
  static std::string Binary();

  // Lines added after the project's configuration, before Start: SNMPv3 users and their
  // access, for one.
  void AddConfiguration(const std::string& lines) { extraConfiguration_ += lines; }

  // Starts snmpd and waits until it answers (at most 10 s).
  bool Start(std::string* error);
  void Stop() { program_.Stop(); }
  // Whether it still runs; false once it exited or was stopped.
  bool Running() { return program_.Running(); }
  pid_t Pid() const { return program_.Pid(); }
  std::string LogPath() const { return folder_.path() + "/snmpd.log"; }
  std::string Log() const { return ReadWholeFile(LogPath()); }
  const std::string& Address() const { return address_; }

 private:
  bool alsoIpv6_;
  std::string address_;
  std::string extraConfiguration_;
  TemporaryFolder folder_;
  BackgroundProgram program_;
};

}  // namespace ondrix::test
