// SPDX-License-Identifier: MIT
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace ondrix::test {
namespace {

// Reads what is ready on fd into *text; false once the other end is closed.
bool Drain(int fd, std::string* text) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof(buffer));
  if (n > 0) {
    text->append(buffer, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, bool stderrOnTerminal, int limitSeconds) {
  ToolRun run;
  int outPipe[2];
  int errFds[2];  // read end, write end
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (stderrOnTerminal) {
    if (openpty(&errFds[0], &errFds[1], nullptr, nullptr, nullptr) != 0) return run;
  } else if (pipe2(errFds, O_CLOEXEC) != 0) {
    return run;
  }
  std::vector<char*> argv;
  std::string program = ONDRIX_TOOL_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errFds[1], STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errFds[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errFds[0]);
    return run;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
  bool open[2] = {true, true};
  const auto deadline = start + std::chrono::seconds(limitSeconds);
  while ((open[0] || open[1]) && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 2; ++i) fds[i].fd = open[i] ? (i == 0 ? outPipe[0] : errFds[0]) : -1;
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A pseudo-terminal reports its closed end as an error (EIO), not as end of file.
      if (open[i] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        open[i] = Drain(fds[i].fd, i == 0 ? &run.out : &run.err);
      }
    }
  }
  int status = 0;
  if (open[0] || open[1]) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else {
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(outPipe[0]);
  close(errFds[0]);
  return run;
}

std::optional<std::string> ShellOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return text;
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

}  // namespace ondrix::test
