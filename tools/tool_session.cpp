// SPDX-License-Identifier: MIT
// The ondrix command's session: retries with QuickLoad and whole answers.
#include "tool_session.h"

#include <algorithm>
#include <random>

#include "snmpv3_options.h"

namespace ondrix::tool {
namespace {

// The largest datagram, and so the largest value an answer can carry.
constexpr int32_t kLargestValue = ONDRIX_MAX_DATAGRAM_SIZE;

int32_t FirstRequestId() {
  std::random_device source;
  return static_cast<int32_t>(source() & 0x3FFFFFFF);
}

// Makes the session an SNMPv3 one of the options' user and context: ONDRIX_OK or the
// library's refusal.
int32_t SetUpV3Session(const V3Options& options, OndrixHandle session) {
  const bool authenticates = options.level != ONDRIX_NO_AUTH_NO_PRIV;
  const bool encrypts = options.level == ONDRIX_AUTH_PRIV;
  const int32_t auth =
      authenticates ? options.auth | (options.localizedKeys ? ONDRIX_LOCALIZED_KEYS : 0)
                    : ONDRIX_AUTH_NONE;
  const int32_t priv = encrypts ? options.priv : ONDRIX_PRIV_NONE;
  int32_t result = SetSecurity(options.user.c_str(), options.level, auth,
                               options.authSecret.c_str(), priv, options.privSecret.c_str(),
                               session);
  if (result != ONDRIX_OK) return result;
  if (!options.contextName.empty() || !options.contextEngineId.empty()) {
    result = SetContext(options.contextName.c_str(), options.contextEngineId.c_str(), session);
    if (result != ONDRIX_OK) return result;
  }
  if (!options.engineId.empty()) result = SetEngineId(options.engineId.c_str(), session);
  return result;
}


}  // namespace

ToolSession::ToolSession(const Invocation& invocation, int32_t operation)
    : retries_(invocation.retries) {
  const int32_t transport = invocation.ipx ? ONDRIX_TRANSPORT_IPX : ONDRIX_TRANSPORT_UDP;
  handle_ = Init(invocation.community.c_str(), operation, transport, FirstRequestId(), nullptr);
  if (handle_ != nullptr) {
    const std::string address =
        invocation.ipx ? invocation.ipxAgent : invocation.agent.LibraryText();
    SetAddress(address.c_str(), handle_);
    SetWaitTime(invocation.wait.seconds, invocation.wait.microseconds, handle_);
    // A session that does not opt in keeps SNMPv1's requests, byte for byte.
    if (invocation.snmpVersion != ONDRIX_SNMP_V1) {
      SetVersion(invocation.snmpVersion, handle_);
      SetBulk(invocation.bulk.nonRepeaters, invocation.bulk.maxRepetitions, handle_);
    }
    // discover's SNMPv3 session has no user: its broadcast sends USM's discovery alone.
    if (invocation.snmpVersion == ONDRIX_SNMP_V3 && invocation.v3.userGiven) {
      const int32_t result = SetUpV3Session(invocation.v3, handle_);
      if (result != ONDRIX_OK) setupFailure_ = V3SetupMessage(result, invocation.v3);
    }
  }
}

ToolSession::~ToolSession() { Quit(handle_); }

bool ToolSession::Prepare(const std::vector<OidMess>& records, int32_t operation) {
  OidMessClear(handle_);
  if (SetOidMess(records.data(), static_cast<int32_t>(records.size()), handle_) != 1)
    return false;
  SetOperation(operation, handle_);
  return true;
}

Exchange ToolSession::Run(const std::vector<OidMess>& records, int32_t operation) {
  if (!Prepare(records, operation)) {
    Exchange refused;
    refused.result = ONDRIX_NOT_ENCODED;
    return refused;
  }
  int32_t result = Load(handle_);
  int32_t tries = 1;
  // The same request again, request-id and all, so that an answer to an earlier try counts
  // as the answer when it reaches a try that is still waiting.
  while (result == ONDRIX_NO_ANSWER && tries <= retries_) {
    result = QuickLoad(handle_);
    ++tries;
  }
  return Answer(result, tries, records.size(), operation);
}

Exchange ToolSession::Answer(int32_t result, int32_t tries, size_t asked, int32_t operation) {
  Exchange exchange;
  exchange.result = result;
  exchange.tries = tries;
  exchange.errorStatus = GetError_Sts(handle_);
  exchange.errorIndex = GetErrorIndex(handle_);
  if (exchange.result != ONDRIX_OK && exchange.result != ONDRIX_VALUE_TOO_LONG) return exchange;
  // A GetBulk's answer may carry more bindings than were asked; every other at most those.
  const int32_t carried =
      operation == ONDRIX_GET_BULK
          ? std::max<int32_t>(GetValueCount(handle_), 0)
          : std::clamp<int32_t>(GetValueCount(handle_), 0, static_cast<int32_t>(asked));
  bool recovered = false;
  std::vector<char> whole;
  for (int32_t i = 0; i < carried; ++i) {
    OidMess answer{};
    GetValueEx(i, &answer, handle_);
    Binding binding = FromRecord(answer);
    // A value longer than the record arrives empty; GetValue reads it whole, an object
    // identifier as its text, of which the record holds 255 characters.
    if (exchange.result == ONDRIX_VALUE_TOO_LONG && IsOctetType(answer.type) &&
        answer.length == 0) {
      whole.resize(kLargestValue);
      int32_t size = kLargestValue;
      const int32_t recordHolds = static_cast<int32_t>(sizeof(answer.value)) -
                                  (answer.type == ONDRIX_OBJECT_IDENTIFIER ? 1 : 0);
      if (GetValue(i, whole.data(), &size, handle_) == 0 && size > recordHolds) {
        binding.bytes.assign(whole.data(), static_cast<size_t>(size));
        recovered = true;
      }
    }
    exchange.answers.push_back(std::move(binding));
  }
  if (recovered) exchange.result = ONDRIX_OK;
  return exchange;
}

}  // namespace ondrix::tool
