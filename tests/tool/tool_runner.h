// SPDX-License-Identifier: MIT
// Runs the ondrix command as a separate program, the way people and scripts run it, and
// keeps its exit status, what it wrote on stdout and stderr, and how long it took.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace ondrix::test {

using ToolRun = ProgramRun;

// stderrOnTerminal gives the command a pseudo-terminal as stderr instead of a pipe.
ToolRun RunTool(const std::vector<std::string>& args, bool stderrOnTerminal = false,
                int limitSeconds = 30);

}  // namespace ondrix::test
