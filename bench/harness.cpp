// SPDX-License-Identifier: MIT
#include "harness.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ondrix::bench {
namespace {

// JSON text of a string: the benchmark's names and messages hold no control characters
// but perhaps a quote or a backslash.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  }
  return quoted + "\"";
}

}  // namespace

ResultLog::ResultLog(const std::string& path) {
  if (path == "-") {
    file_ = stdout;
  } else {
    file_ = std::fopen(path.c_str(), "w");
    ownsFile_ = file_ != nullptr;
  }
}

ResultLog::~ResultLog() {
  if (ownsFile_) std::fclose(file_);
}

void ResultLog::Write(const std::string& row, const std::string& side, int round,
                      const Figures& figures) {
  std::string line = "{\"row\": " + Quoted(row) + ", \"side\": " + Quoted(side) +
                     ", \"round\": " + std::to_string(round);
  for (const auto& [name, value] : figures) {
    char number[64];
    std::snprintf(number, sizeof(number), std::isfinite(value) ? "%.6g" : "null", value);
    line += ", " + Quoted(name) + ": " + number;
  }
  std::fprintf(file_, "%s}\n", line.c_str());
  std::fflush(file_);
}

void ResultLog::Error(const std::string& row, const std::string& side,
                      const std::string& message) {
  ++errors_;
  std::fprintf(file_, "{\"row\": %s, \"side\": %s, \"error\": %s}\n", Quoted(row).c_str(),
               Quoted(side).c_str(), Quoted(message).c_str());
  std::fflush(file_);
  std::fprintf(stderr, "%s/%s: %s\n", row.c_str(), side.c_str(), message.c_str());
}

bool Selected(const StepOptions& step, const std::string& row, const std::string& side) {
  return step.only.empty() || step.only == row || step.only == row + "/" + side;
}

void RunRounds(std::vector<Case>& cases, const StepOptions& step, ResultLog& log) {
  // The rows in a random order, and the sides of each row one after the other in a random
  // order too: the sides compared are measured close together in time.
  std::vector<std::vector<size_t>> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!Selected(step, cases[i].row, cases[i].side)) continue;
    auto same = std::find_if(rows.begin(), rows.end(), [&](const std::vector<size_t>& row) {
      return cases[row.front()].row == cases[i].row;
    });
    if (same == rows.end()) {
      rows.push_back({i});
    } else {
      same->push_back(i);
    }
  }
  std::mt19937_64 draw(step.seed);
  std::vector<bool> failed(cases.size(), false);
  for (int round = 1; round <= step.rounds; ++round) {
    std::shuffle(rows.begin(), rows.end(), draw);
    for (std::vector<size_t>& row : rows) {
      std::shuffle(row.begin(), row.end(), draw);
      for (const size_t index : row) {
        if (failed[index]) continue;
        Case& entry = cases[index];
        Figures figures;
        std::string error;
        if (entry.run(round, &figures, &error)) {
          log.Write(entry.row, entry.side, round, figures);
        } else {
          failed[index] = true;
          log.Error(entry.row, entry.side, error.empty() ? "failed" : error);
        }
      }
    }
  }
}

Options::Options(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    const char* arg = argv[i];
    const char* equals = std::strchr(arg, '=');
    if (std::strncmp(arg, "--", 2) != 0 || equals == nullptr) {
      given_.emplace_back(arg, "");
    } else {
      given_.emplace_back(std::string(arg + 2, equals), std::string(equals + 1));
    }
  }
  read_.assign(given_.size(), false);
}

const std::string* Options::Find(const char* name) const {
  const std::string* found = nullptr;
  for (size_t i = 0; i < given_.size(); ++i) {
    if (given_[i].first == name) {
      read_[i] = true;
      found = &given_[i].second;
    }
  }
  return found;
}

std::string Options::Text(const char* name, const std::string& fallback) const {
  const std::string* value = Find(name);
  return value != nullptr ? *value : fallback;
}

long Options::Integer(const char* name, long fallback) const {
  const std::string* value = Find(name);
  return value != nullptr ? std::strtol(value->c_str(), nullptr, 10) : fallback;
}

double Options::Number(const char* name, double fallback) const {
  const std::string* value = Find(name);
  return value != nullptr ? std::strtod(value->c_str(), nullptr) : fallback;
}

std::vector<std::string> Options::Unread() const {
  std::vector<std::string> unread;
  for (size_t i = 0; i < given_.size(); ++i) {
    if (!read_[i]) unread.push_back(given_[i].first);
  }
  return unread;
}

bool KnownOptionsOnly(const Options& options) {
  const std::vector<std::string> unread = options.Unread();
  for (const std::string& name : unread) {
    std::fprintf(stderr, "unknown option --%s\n", name.c_str());
  }
  return unread.empty();
}

StepOptions ReadStepOptions(const Options& options, int defaultRounds) {
  StepOptions step;
  step.rounds = static_cast<int>(std::max(1L, options.Integer("rounds", defaultRounds)));
  step.seed = static_cast<uint64_t>(options.Integer("seed", 1));
  step.out = options.Text("out", "-");
  step.only = options.Text("only", "");
  return step;
}

}  // namespace ondrix::bench
