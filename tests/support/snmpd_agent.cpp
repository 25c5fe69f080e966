// SPDX-License-Identifier: MIT
#include "snmpd_agent.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_agents.h"
#include "snmp_message.h"

namespace ondrix::test {

std::string SnmpdAgent::Binary() {
  for (const char* path : {"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

SnmpdAgent::~SnmpdAgent() {
  Stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool SnmpdAgent::Start(std::string* error, const std::string& readCommunity,
                       const std::string& writeCommunity) {
  const std::string binary = Binary();
  if (binary.empty()) {
    *error = "snmpd is not installed (Debian package snmpd)";
    return false;
  }
  char folderTemplate[] = "/tmp/ondrix-snmpd-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) {
    *error = "cannot make a temporary folder";
    return false;
  }
  folder_ = folderTemplate;
  const std::string config = folder_ + "/snmpd.conf";
  logPath_ = folder_ + "/snmpd.log";
  {
    std::ofstream out(config);
    out << "agentAddress udp:127.0.0.1:161\n"
        << "rocommunity " << readCommunity << " 127.0.0.1\n"
        << "rwcommunity " << writeCommunity << " 127.0.0.1\n"
        << "sysLocation ondrix test namespace\n"
        << "dontLogTCPWrappersConnects yes\n";
  }
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    setenv("SNMP_PERSISTENT_DIR", folder_.c_str(), 1);
    setenv("MIBS", "", 1);
    // The address comes from agentAddress alone: given on the command line as well, snmpd
    // opens it twice and exits at once ("Error opening specified endpoint").
    execl(binary.c_str(), "snmpd", "-f", "-C", "-c", config.c_str(), "-Lf", logPath_.c_str(),
          "-M", "/nonexistent", static_cast<char*>(nullptr));
    _exit(127);
  }
  WireMessage probe;
  probe.community = readCommunity;
  probe.pduTag = 0xA0;
  probe.requestId = 4242;
  probe.bindings.push_back({ParseOid("1.3.6.1.2.1.1.1.0"), WireValue::Null()});
  const auto request = Encode(probe);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "snmpd exited at start; see its log";
      return false;
    }
    if (!RawExchange("127.0.0.1", 161, request, 100).empty()) return true;
  }
  *error = "snmpd did not answer within 10 s";
  Stop();
  return false;
}

void SnmpdAgent::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
}

}  // namespace ondrix::test
