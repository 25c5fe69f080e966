// SPDX-License-Identifier: MIT
// The file of agents get --agents reads: one agent a line, comments and blanks skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_list.h"

namespace ondrix::tool {
namespace {

TEST(AgentList, OneAgentALineWithoutCommentsOrBlanks) {
  const struct {
    const char* text;
    std::vector<std::string> agents;
  } kCases[] = {
      {"", {}},
      {"\n\n   \n\t\n", {}},
      {"# a comment\n  # another\n", {}},
      {"127.0.0.1\n", {"127.0.0.1"}},
      {"127.0.0.1", {"127.0.0.1"}},  // no line end after the last
      {"  udp:127.0.0.1:161 \t\n", {"udp:127.0.0.1:161"}},
      {"127.0.0.2 # the core switch\n", {"127.0.0.2"}},
      {"a\r\nb\r\n", {"a", "b"}},  // written on Windows
      {"[::1]:1161\nudp6:[::1]\n#[::2]\nhost.example\n",
       {"[::1]:1161", "udp6:[::1]", "host.example"}},
      // What is not an agent is kept as written, to fail as that agent alone.
      {"bad agent\n", {"bad agent"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AgentListEntries(c.text), c.agents);
  }
}

TEST(AgentList, AFileThatCannotBeReadIsNamed) {
  std::vector<std::string> agents = {"kept"};
  std::string error;
  EXPECT_FALSE(ReadAgentList("/nonexistent/agents.txt", &agents, &error));
  EXPECT_NE(error.find("\"/nonexistent/agents.txt\""), std::string::npos) << error;
  EXPECT_EQ(agents, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace ondrix::tool
