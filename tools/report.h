// SPDX-License-Identifier: MIT
// How the ondrix command tells what happened: results on stdout, failures as one line on
// stderr ("ondrix: ...") or, with --json, as one JSON object there; and a live count of
// the objects a long walk or table has read, on a terminal only.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::tool {

// What a failure is, for JSON: its kind, and fields that name what failed.
struct Failure {
  int exitStatus = 0;
  std::string kind;  // usage, unknown-host, no-answer, agent-error, bad-answer, socket
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;  // name, JSON value
};

// Writes the failure on stderr (after flushing stdout) and returns its exit status.
int Report(const Failure& failure, bool json);

// The kind of failure each exit status stands for, when nothing more is known.
const char* FailureKind(int exitStatus);

void PrintLine(const std::string& line);
// Whether stderr is a terminal, where live counts may be shown.
bool StderrIsTerminal();

// Counts objects on stderr while a walk or a table runs longer than a second, when stderr
// is a terminal; erases the count when it ends.
class Progress {
 public:
  explicit Progress(const char* what);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();
  void Count(size_t objects);
  // Erases the count before a line goes to stdout, which may be the same terminal; the next
  // Count shows it again below the line.
  void BeforeOutput();

 private:
  const char* what_;
  bool terminal_;
  bool shown_ = false;    // the count is on the screen now
  bool started_ = false;  // it has been shown once
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace ondrix::tool
