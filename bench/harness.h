// SPDX-License-Identifier: MIT
// The rounds every benchmark step runs: each case of the step once per round, in an order
// shuffled anew every round, so that whatever else the machine does falls on every side
// alike. Each case's figures of each round go out as one JSON line; the report pairs the
// two sides of a row round by round.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::bench {

// A named figure of one round, such as {"median_us", 31.5}.
using Figures = std::vector<std::pair<std::string, double>>;

// Writes the JSON lines of one step to a file, or to standard output for "-".
class ResultLog {
 public:
  explicit ResultLog(const std::string& path);
  ~ResultLog();
  ResultLog(const ResultLog&) = delete;
  ResultLog& operator=(const ResultLog&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::string& row, const std::string& side, int round, const Figures& figures);
  // A case that could not run or gave a wrong answer; the report fails on it.
  void Error(const std::string& row, const std::string& side, const std::string& message);
  int ErrorCount() const { return errors_; }

 private:
  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  int errors_ = 0;
};

// One side of one row. run measures the case once for the given round (1-based) and fills
// figures; false (with error set) drops the case from later rounds.
struct Case {
  std::string row;
  std::string side;
  std::function<bool(int round, Figures* figures, std::string* error)> run;
};


// The command line of a step: --name=value pairs, read with a fallback.
class Options {
 public:
  Options(int argc, char** argv, int first);
  std::string Text(const char* name, const std::string& fallback) const;
  long Integer(const char* name, long fallback) const;
  double Number(const char* name, double fallback) const;
  // The names given that no read asked for, to report a typing mistake.
  std::vector<std::string> Unread() const;

 private:
  const std::string* Find(const char* name) const;
  std::vector<std::pair<std::string, std::string>> given_;
  mutable std::vector<bool> read_;
};

// False, with a message, when an option was given that the step did not read.
bool KnownOptionsOnly(const Options& options);

// What every step takes: --rounds, --seed (of the order), --out (the JSON lines' file,
// "-" for standard output) and --only=ROW or --only=ROW/SIDE, which keeps one row or one
// case (to profile it, say).
struct StepOptions {
  int rounds = 1;
  uint64_t seed = 1;
  std::string out = "-";
  std::string only;
};
StepOptions ReadStepOptions(const Options& options, int defaultRounds);

// Whether --only keeps the case.
bool Selected(const StepOptions& step, const std::string& row, const std::string& side);

// Runs every case once per round, step.rounds times: the rows in an order drawn anew each
// round from step.seed, the sides of a row one after another, also in a drawn order.
void RunRounds(std::vector<Case>& cases, const StepOptions& step, ResultLog& log);

}  // namespace ondrix::bench
