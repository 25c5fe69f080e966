// SPDX-License-Identifier: MIT
// One session of the library for the ondrix command, from Init to Quit, and its exchanges:
// a request sent, sent again unchanged with QuickLoad while no answer comes, and the
// answer read back whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "value_text.h"

namespace ondrix::tool {

// The outcome of one request and its answer.
struct Exchange {
  int32_t result = ONDRIX_OK;  // Load's result, or QuickLoad's for the last try
  int32_t errorStatus = 0;     // the agent's, when result is above 0
  int32_t errorIndex = 0;      // the agent's: the binding errorStatus is about, from 1
  int32_t tries = 0;           // requests sent
  std::vector<Binding> answers;
  // An error-status, as opposed to the IPX address result of the same number.
  bool AgentError() const { return result > 0 && errorStatus == result; }
  // The position among the asked bindings of the one the error-index names, if it names one.
  std::optional<size_t> FailedBinding(size_t asked) const {
    if (errorIndex < 1 || static_cast<size_t>(errorIndex) > asked) return std::nullopt;
    return static_cast<size_t>(errorIndex - 1);
  }
};

class ToolSession {
 public:
  // The agent must be resolved (or be IPX).
  ToolSession(const Invocation& invocation, int32_t operation);
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;
  ~ToolSession();

  bool ok() const { return handle_ != nullptr && setupFailure_.empty(); }
  // Why the session cannot send, when it cannot: no handle, or its SNMPv3 user refused.
  std::string Failure() const {
    return handle_ == nullptr ? "cannot create a session" : setupFailure_;
  }
  OndrixHandle handle() const { return handle_; }
  // Sends the records as one request, retrying as the invocation says.
  Exchange Run(const std::vector<OidMess>& records, int32_t operation);
  // Run in two halves, for a Load that runs elsewhere (LoadMany): Prepare sets the records
  // and the operation of the next request (false: the library refused the records), Answer
  // reads what the request's Load gave after tries requests.
  bool Prepare(const std::vector<OidMess>& records, int32_t operation);
  Exchange Answer(int32_t result, int32_t tries, size_t asked, int32_t operation);

 private:
  OndrixHandle handle_ = nullptr;
  int32_t retries_ = 0;
  std::string setupFailure_;
};

}  // namespace ondrix::tool
