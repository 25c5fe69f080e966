// SPDX-License-Identifier: MIT
// The subcommands of the ondrix command, run through the library's exported functions
// only, as any host of the library would.
#pragma once

#include "command_line.h"
#include "mib_names.h"

namespace ondrix::tool {

// Runs a parsed invocation: writes results on stdout and failures on stderr. Returns the
// exit status.
int RunInvocation(const Invocation& invocation, const MibNames& names);

}  // namespace ondrix::tool
