// SPDX-License-Identifier: MIT
// Reading a file of agents.
#include "agent_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "argument_text.h"

namespace ondrix::tool {

// Turns a text, from a file or stdin, into a list of agents. ReadAgentList takes in the whole
// input before AgentListEntries splits it, so a file that cannot be opened adds nothing to
// *agents. Reading is binary, so a '\r' may end a line, and kBlank strips it.
std::vector<std::string> AgentListEntries(const std::string& text) {
  std::vector<std::string> agents;
  std::istringstream lines(text);
  std::string line;
  constexpr const char* kBlank = " \t\r\f\v";
  while (std::getline(lines, line)) {
    // No agent text holds a '#', so a comment may also follow an agent.
    line = line.substr(0, line.find('#'));
    const size_t first = line.find_first_not_of(kBlank);
    if (first == std::string::npos) continue;
    // The length is the last kept position plus one, less the first: "  a:1  # x" gives 4 + 1 - 2
    // = 3.
    agents.push_back(line.substr(first, line.find_last_not_of(kBlank) + 1 - first));
  }
  return agents;
}

bool ReadAgentList(const std::string& path, std::vector<std::string>* agents,
                   std::string* error) {
  std::ostringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      *error = "cannot read the agents' file " + QuotedArgument(path) + ": " +
               std::strerror(errno);
      return false;
    }
    text << file.rdbuf();
  }
  for (auto& agent : AgentListEntries(text.str())) agents->push_back(std::move(agent));
  return true;
}

}  // namespace ondrix::tool
