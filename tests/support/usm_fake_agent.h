// SPDX-License-Identifier: MIT
// An SNMPv3 agent of usm_test_agent.h on a real socket: a responder for fake_agents.h, so
// that programs (the command, the Python package) meet SNMPv3 agents in a namespace.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "fake_agents.h"
#include "usm_test_agent.h"

namespace ondrix::test {

// Answers each SNMPv3 message as agent does (a discovery with agent's engine ID); every
// other datagram as otherwise does, or not at all without it.
inline Responder AnsweringAsUsmAgent(std::shared_ptr<UsmTestAgent> agent,
                                     Responder otherwise = {}) {
  return [agent = std::move(agent), otherwise = std::move(otherwise)](
             const std::vector<uint8_t>& request) -> std::vector<AgentReply> {
    V3Message message;
    if (DecodeV3Message(request.data(), request.size(), &message) != UsmResult::kOk) {
      return otherwise ? otherwise(request) : std::vector<AgentReply>{};
    }
    const auto answer = agent->Answer(request);
    if (!answer) return {};
    return {AgentReply{*answer, 0}};
  };
}

}  // namespace ondrix::test
