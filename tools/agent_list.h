// SPDX-License-Identifier: MIT
// A file of agents for get --agents: one agent a line, as the AGENT operand is written;
// blank lines and what follows a '#' are skipped.
#pragma once

#include <string>
#include <vector>

namespace ondrix::tool {

// Appends the agents that the file at path ("-": stdin) names to *agents, in its order.
// Each is kept as written, to be read when the get runs. False, with *error naming the
// file, when it cannot be read.
bool ReadAgentList(const std::string& path, std::vector<std::string>* agents,
                   std::string* error);

// The agents of a file's text, as ReadAgentList reads them.
std::vector<std::string> AgentListEntries(const std::string& text);

}  // namespace ondrix::tool
