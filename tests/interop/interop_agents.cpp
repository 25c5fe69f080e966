// SPDX-License-Identifier: MIT
#include "interop_agents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ondrix.h"

namespace ondrix::test {
namespace {

// Every agent listens on SNMP's own port, each on an address of its own.
constexpr uint16_t kAgentPort = ONDRIX_SNMP_PORT;

// Whether this process is root of the machine, not only of a user namespace: snmpsimd, run
// as root, must drop to a user that exists in the namespace.
bool RealRoot() {
  if (geteuid() != 0) return false;
  std::ifstream map("/proc/self/uid_map");
  uint64_t inside = 1, outside = 1, count = 0;
  map >> inside >> outside >> count;
  return inside == 0 && outside == 0 && count == 4294967295u;
}

}  // namespace

std::string SnmpsimAgent::RecordingsFolder() { return "/usr/share/doc/snmpsim/examples/data"; }

std::string SnmpsimAgent::Missing() {
  if (access("/usr/bin/snmpsimd", X_OK) != 0 ||
      !std::filesystem::is_directory(RecordingsFolder())) {
    return "snmpsim is not installed (Debian package snmpsim)";
  }
  if (geteuid() == 0 && !RealRoot()) {
    return "snmpsimd runs here only as root of the machine: as root it must drop to a user of "
           "its own, which a user namespace does not allow";
  }
  return "";
}

bool SnmpsimAgent::Start(const std::string& address, const std::string& source,
                         const std::string& community, std::string* error) {
  const std::string& folder = folder_.path();
  if (folder.empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  std::string extension = source;
  if (extension.size() > 3 && extension.compare(extension.size() - 3, 3, ".gz") == 0) {
    extension.resize(extension.size() - 3);
  }
  extension = extension.substr(extension.rfind('.'));
  const std::string data = folder + "/data";
  const std::string cache = folder + "/cache";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(cache);
  // Debian compresses the larger recordings; snmpsimd reads only plain files.
  const std::string from = RecordingsFolder() + "/" + source;
  const std::string to = data + "/" + community + extension;
  if (source.size() > 3 && source.compare(source.size() - 3, 3, ".gz") == 0) {
    const ProgramRun unpacked = RunProgram({"gzip", "-dc", from});
    if (unpacked.exitStatus != 0) {
      *error = "cannot unpack " + from + ": " + unpacked.err;
      return false;
    }
    std::ofstream(to, std::ios::binary) << unpacked.out;
  } else {
    std::error_code failed;
    std::filesystem::copy_file(from, to, failed);
    if (failed) {
      *error = "cannot copy " + from + ": " + failed.message();
      return false;
    }
  }
  // As root, snmpsimd drops to a user of its own, which must read the data and write the
  // index it builds. In a user namespace only root exists, so it stays root.
  chmod(folder.c_str(), 0755);
  chmod(data.c_str(), 0755);
  chmod(to.c_str(), 0644);
  chmod(cache.c_str(), 0777);
  const bool realRoot = RealRoot();
  const std::string endpoint = address + ":" + std::to_string(kAgentPort);
  std::vector<std::string> argv = {"snmpsimd", "--data-dir=" + data, "--cache-dir=" + cache,
                                   "--agent-udpv4-endpoint=" + endpoint,
                                   "--logging-method=null"};
  if (geteuid() == 0) {
    argv.push_back(std::string("--process-user=") + (realRoot ? "nobody" : "root"));
    argv.push_back(std::string("--process-group=") + (realRoot ? "nogroup" : "root"));
  }
  if (!program_.Start(argv, {}, folder + "/snmpsimd.log", error)) return false;
  // Indexing the largest recording takes a few seconds.
  if (!WaitUntilAnswering(address, community, program_, 60, error)) {
    *error = "snmpsimd: " + *error;
    program_.Stop();
    return false;
  }
  return true;
}

std::string SnmpsimAgent::Log() const { return ReadWholeFile(folder_.path() + "/snmpsimd.log"); }

std::string NodeAgent::Missing() {
  if (RunProgram({"node", "--version"}, 10).exitStatus != 0) {
    return "node is not installed (Debian package nodejs)";
  }
  if (!std::filesystem::is_directory(std::string(ONDRIX_NODE_MODULES) + "/net-snmp")) {
    return std::string("the npm package net-snmp is not installed in ") + ONDRIX_NODE_MODULES +
           " (scripts/test installs it: npm ci there)";
  }
  return "";
}

bool NodeAgent::Start(const std::string& address, const std::string& community,
                      std::string* error) {
  if (folder_.path().empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  const std::string missing = Missing();
  if (!missing.empty()) {
    *error = missing;
    return false;
  }
  const std::string port = std::to_string(kAgentPort);
  if (!program_.Start({"node", ONDRIX_NODE_AGENT_SCRIPT, address, port, community},
                      {std::string("NODE_PATH=") + ONDRIX_NODE_MODULES},
                      folder_.path() + "/node-agent.log", error)) {
    return false;
  }
  if (!WaitUntilAnswering(address, community, program_, 30, error)) {
    *error = "the Node.js agent: " + *error;
    program_.Stop();
    return false;
  }
  return true;
}

std::string NodeAgent::Log() const { return ReadWholeFile(folder_.path() + "/node-agent.log"); }

}  // namespace ondrix::test
