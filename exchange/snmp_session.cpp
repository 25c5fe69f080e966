// SPDX-License-Identifier: MIT
// The session's life and the operations that only set or read its fields, with the
// binding list that SetOidMess fills.
#include "exchange/snmp_session.h"

#include "codec/ber_encoder.h"

namespace ondrix {

SnmpSession::SnmpSession(const char* communityText, int32_t operationValue,
                         int32_t transportValue, int32_t firstRequestId, SocketLayer& layer)
    : SessionFields(communityText, operationValue, firstRequestId),
      transport(transportValue),
      sockets(&layer) {}

SnmpSession::~SnmpSession() {
  community.bytes.reset();
  OidMessClear();
  broadcastResponses.Clear();
}

void SnmpSession::SetAddress(const char* text) {
  agentAddress.assign(text != nullptr ? text : "");
}

void SnmpSession::SetWaitTime(int32_t seconds, int32_t microseconds) {
  waitSeconds = seconds;
  waitMicroseconds = microseconds;
}

// What every request starts from, a Load's and a broadcast's alike: version 0 (SNMPv1),
// no error, and the whole binding list.
void SnmpSession::BeginRequest() {
  version = 0;
  errorStatus = 0;
  errorIndex = 0;
  bindingCount = static_cast<int32_t>(bindings.size());
}

int32_t SnmpSession::SetOidMess(const OidMess* records, int32_t count) {
  return BerEncoder::AppendBindings(*this, records, count);
}

void SnmpSession::OidMessClear() { bindings.Clear(); }

}  // namespace ondrix
