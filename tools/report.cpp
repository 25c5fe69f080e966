// SPDX-License-Identifier: MIT
// Failures on stderr as text or JSON, and the live count of a long walk.
#include "report.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "command_line.h"
#include "value_text.h"

namespace ondrix::tool {

int Report(const Failure& failure, bool json) {
  std::fflush(stdout);
  if (json) {
    std::string line = "{\"error\":" + JsonString(failure.kind) +
                       ",\"status\":" + std::to_string(failure.exitStatus) +
                       ",\"message\":" + JsonString(failure.message);
    for (const auto& [name, value] : failure.fields) line += "," + JsonString(name) + ":" + value;
    std::fprintf(stderr, "%s}\n", line.c_str());
  } else {
    std::fprintf(stderr, "ondrix: %s\n", failure.message.c_str());
  }
  return failure.exitStatus;
}

const char* FailureKind(int exitStatus) {
  switch (exitStatus) {
    case kExitNoAnswer:
      return "no-answer";
    case kExitAgentError:
      return "agent-error";
    case kExitBadAnswer:
      return "bad-answer";
    default:
      return "failure";
  }
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(2) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

Progress::Progress(const char* what)
    : what_(what),
      terminal_(StderrIsTerminal()),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { BeforeOutput(); }

void Progress::BeforeOutput() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

void Progress::Count(size_t objects) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  if (started_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = started_ = true;
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[K%s: %zu objects read", what_, objects);
  std::fflush(stderr);
}

}  // namespace ondrix::tool
