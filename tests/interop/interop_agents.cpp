// SPDX-License-Identifier: MIT
#include "interop_agents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_agents.h"
#include "ondrix.h"
#include "snmp_message.h"

namespace ondrix::test {
namespace {

// Every agent listens on SNMP's own port, each on an address of its own.
constexpr uint16_t kAgentPort = ONDRIX_SNMP_PORT;

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool Drain(int fd, std::string* text) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof(buffer));
  if (n > 0) {
    text->append(buffer, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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

ProgramRun RunProgram(const std::vector<std::string>& argv, int limitSeconds) {
  ProgramRun run;
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers = Pointers(arguments);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    setenv("MIBS", "", 1);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid > 0) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    bool open[2] = {true, true};
    const auto deadline = start + std::chrono::seconds(limitSeconds);
    while ((open[0] || open[1]) && Clock::now() < deadline) {
      fds[0].fd = open[0] ? outPipe[0] : -1;
      fds[1].fd = open[1] ? errPipe[0] : -1;
      if (poll(fds, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (open[i] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          open[i] = Drain(fds[i].fd, i == 0 ? &run.out : &run.err);
        }
      }
    }
    int status = 0;
    if (open[0] || open[1]) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.err += "\n(killed after " + std::to_string(limitSeconds) + " s)";
    } else {
      waitpid(pid, &status, 0);
      if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    }
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(outPipe[0]);
  close(errPipe[0]);
  return run;
}

bool BackgroundProgram::Start(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment,
                              const std::string& logPath, std::string* error) {
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers = Pointers(arguments);
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    setpgid(0, 0);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    for (const auto& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  // The child's own setpgid may not have run yet when Stop signals the group.
  setpgid(pid_, pid_);
  return true;
}

bool BackgroundProgram::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void BackgroundProgram::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Whatever of its group is left (a child it forked) goes with it.
  kill(-pid_, SIGKILL);
  pid_ = -1;
}

bool WaitUntilAnswering(const std::string& address, const std::string& community,
                        BackgroundProgram& program, double waitSeconds, std::string* error) {
  WireMessage probe;
  probe.community = community;
  probe.pduTag = 0xA1;
  probe.requestId = 4242;
  probe.bindings.push_back({ParseOid("1.3.6"), WireValue::Null()});
  const auto request = Encode(probe);
  const auto deadline = Clock::now() + std::chrono::duration<double>(waitSeconds);
  while (Clock::now() < deadline) {
    if (!program.Running()) {
      *error = "it exited at start (its log follows)";
      return false;
    }
    if (!RawExchange(address, kAgentPort, request, 200).empty()) return true;
  }
  char text[80];
  std::snprintf(text, sizeof(text), "it did not answer within %.0f s", waitSeconds);
  *error = text;
  return false;
}

TemporaryFolder::TemporaryFolder() {
  char pattern[] = "/tmp/ondrix-interop-XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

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
    const ProgramRun unpacked = RunProgram({"gzip", "-dc", from}, 30);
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

std::string SnmpsimAgent::Log() const { return ReadWhole(folder_.path() + "/snmpsimd.log"); }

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

std::string NodeAgent::Log() const { return ReadWhole(folder_.path() + "/node-agent.log"); }

}  // namespace ondrix::test
