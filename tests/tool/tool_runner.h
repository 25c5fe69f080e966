// SPDX-License-Identifier: MIT
// Runs the ondrix command as a separate program, the way people and scripts run it, and
// keeps its exit status, what it wrote on stdout and stderr, and how long it took.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ondrix::test {

struct ToolRun {
  int exitStatus = -1;  // -1 when it did not exit by itself within the limit
  std::string out;
  std::string err;
  double seconds = 0;
};

// stderrOnTerminal gives the command a pseudo-terminal as stderr instead of a pipe.
ToolRun RunTool(const std::vector<std::string>& args, bool stderrOnTerminal = false,
                int limitSeconds = 30);

// What a shell command wrote on stdout, or nullopt when it failed: for net-snmp's tools.
std::optional<std::string> ShellOutput(const std::string& command);

// The lines of a text, without their newlines.
std::vector<std::string> Lines(const std::string& text);

}  // namespace ondrix::test
