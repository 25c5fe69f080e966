// SPDX-License-Identifier: MIT
// get over many agents (--agents FILE, --agent AGENT): every agent's Get runs at once on
// one thread through the library's LoadMany, and each agent's answer is printed as get
// prints it, its lines led by the agent.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"
#include "mib_names.h"

namespace ondrix::tool {

// Runs the get of invocation.manyAgents; returns the exit status: 0 when every agent gave
// every value, 1 when one did not answer at all (or could not be asked), else 3 for a bad
// answer, else 2 for an agent's error-status. secrets, when not null, is the command's copy
// of the invocation's SNMPv3 passphrases and keys, wiped once every agent's session has them.
int RunGetOfAgents(const Invocation& invocation, const MibNames& names, V3Options* secrets);

// net-snmp's words for an agent's error-status, as its tools print them after "Reason: ".
std::string NetSnmpErrorReason(int32_t errorStatus);

}  // namespace ondrix::tool
