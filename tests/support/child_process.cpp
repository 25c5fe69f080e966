// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ondrix::test {
namespace {

using Clock = std::chrono::steady_clock;

// The argument vector execvp takes; the texts must outlive it.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: a group of its own, so that the whole of it can be
// ended, and the settings added to its environment.
void BecomeChild(const std::vector<std::string>& environment) {
  setpgid(0, 0);
  for (const auto& assignment : environment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) continue;
    setenv(assignment.substr(0, equals).c_str(), assignment.c_str() + equals + 1, 1);
  }
}

// Reads what is ready on fd into *text; false once the other end is closed.
bool Drain(int fd, std::string* text) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof(buffer));
  if (n > 0) {
    text->append(buffer, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;
}

void CloseBoth(int ends[2]) {
  close(ends[0]);
  close(ends[1]);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  ProgramRun run;
  int outPipe[2];
  int errEnds[2];  // read end, write end
  if (argv.empty() || pipe2(outPipe, O_CLOEXEC) != 0) return run;
  const bool opened = options.stderrOnTerminal
                          ? openpty(&errEnds[0], &errEnds[1], nullptr, nullptr, nullptr) == 0
                          : pipe2(errEnds, O_CLOEXEC) == 0;
  if (!opened) {
    CloseBoth(outPipe);
    return run;
  }
  // As the pipes' are, so that the program holds only its own end, as stderr.
  fcntl(errEnds[0], F_SETFD, FD_CLOEXEC);
  fcntl(errEnds[1], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers = Pointers(arguments);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    BecomeChild(options.environment);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errEnds[1], STDERR_FILENO);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errEnds[1]);
  if (pid > 0) {
    const int readEnds[2] = {outPipe[0], errEnds[0]};
    std::string* texts[2] = {&run.out, &run.err};
    pollfd fds[2] = {{readEnds[0], POLLIN, 0}, {readEnds[1], POLLIN, 0}};
    bool open[2] = {true, true};
    const auto deadline = start + std::chrono::seconds(options.limitSeconds);
    while ((open[0] || open[1]) && Clock::now() < deadline) {
      for (int i = 0; i < 2; ++i) fds[i].fd = open[i] ? readEnds[i] : -1;
      if (poll(fds, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // A pseudo-terminal reports its closed end as an error (EIO), not as end of file.
        if (open[i] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          open[i] = Drain(fds[i].fd, texts[i]);
        }
      }
    }
    int status = 0;
    if (open[0] || open[1]) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.err += "\n(killed after " + std::to_string(options.limitSeconds) + " s)";
    } else {
      waitpid(pid, &status, 0);
      if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    }
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(outPipe[0]);
  close(errEnds[0]);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TemporaryFolder::TemporaryFolder() {
  char pattern[] = "/tmp/ondrix-test-XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool BackgroundProgram::Start(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment,
                              const std::string& logPath, std::string* error) {
  if (argv.empty()) {
    *error = "no program to start";
    return false;
  }
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers = Pointers(arguments);
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    BecomeChild(environment);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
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

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool NetSnmpToolInstalled(const std::string& tool) {
  return access(("/usr/bin/" + tool).c_str(), X_OK) == 0;
}

std::vector<std::string> NetSnmpEnvironment(const std::string& stateFolder) {
  return {"MIBS=", "SNMP_PERSISTENT_DIR=" + stateFolder};
}

bool PrepareNetSnmpState(const std::string& stateFolder) {
  std::error_code failed;
  std::filesystem::create_directories(stateFolder + "/cert_indexes", failed);
  return !failed;
}

ProgramRun RunNetSnmpTool(const std::vector<std::string>& argv, int limitSeconds) {
  const TemporaryFolder folder;
  const std::string state = folder.path() + "/state";
  if (folder.path().empty() || !PrepareNetSnmpState(state)) {
    ProgramRun run;
    run.err = "cannot make a state folder for " + (argv.empty() ? "" : argv[0]);
    return run;
  }
  RunOptions options;
  options.environment = NetSnmpEnvironment(state);
  options.limitSeconds = limitSeconds;
  return RunProgram(argv, options);
}

}  // namespace ondrix::test
