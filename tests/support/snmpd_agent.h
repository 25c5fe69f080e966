// SPDX-License-Identifier: MIT
// net-snmp's snmpd as a real agent for interoperability tests: started with a
// configuration of its own in a temporary folder, on 127.0.0.1:161, and stopped by pid.
// Only inside a private network namespace.
#pragma once

#include <string>
#include <sys/types.h>

namespace ondrix::test {

class SnmpdAgent {
 public:
  SnmpdAgent() = default;
  SnmpdAgent(const SnmpdAgent&) = delete;
  SnmpdAgent& operator=(const SnmpdAgent&) = delete;
  ~SnmpdAgent();

  // Path of the snmpd binary, or empty when it is not installed.
  static std::string Binary();

  // Starts snmpd and waits until it answers a Get of sysDescr.0 (at most a few seconds).
  // read and write are the communities it grants to 127.0.0.1.
  bool Start(std::string* error, const std::string& readCommunity = "public",
             const std::string& writeCommunity = "private");
  void Stop();
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& LogPath() const { return logPath_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string logPath_;
};

}  // namespace ondrix::test
