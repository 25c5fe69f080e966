// SPDX-License-Identifier: MIT
// The subcommands of the ondrix command, run through the library's exported functions
// only, as any host of the library would.
#pragma once

#include "command_line.h"
#include "mib_loader.h"
#include "mib_names.h"

namespace ondrix::tool {

// Runs a parsed invocation: writes results on stdout and failures on stderr. Returns the
// exit status. definitions: what the loaded modules say beyond the names, for translate.
// The invocation's SNMPv3 passphrases and keys are wiped once the library has them.
int RunInvocation(Invocation& invocation, const MibNames& names,
                  const MibDefinitions& definitions);

}  // namespace ondrix::tool
