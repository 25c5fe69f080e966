// The subcommands of the ondrix command, run through the library's exported functions
// only, as any host of the library would.
#pragma once

#include "command_line.h"

namespace ondrix::tool {

// Runs a parsed invocation: writes results on stdout and one line on stderr when it fails.
// Returns the exit status.
int RunInvocation(const Invocation& invocation);

}  // namespace ondrix::tool
