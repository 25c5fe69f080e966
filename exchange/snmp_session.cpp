// SPDX-License-Identifier: MIT
// The session's life and the operations that only set or read its fields, with the
// binding list that SetOidMess fills.
#include "exchange/snmp_session.h"

#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"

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
  agentAddressRead_ = false;
}

void SnmpSession::SetWaitTime(int32_t seconds, int32_t microseconds) {
  waitSeconds = seconds;
  waitMicroseconds = microseconds;
}

int32_t SnmpSession::SetVersion(int32_t value) {
  if (value != ONDRIX_SNMP_V1 && value != ONDRIX_SNMP_V2C && value != ONDRIX_SNMP_V3) return 0;
  sessionVersion = value;
  return 1;
}

int32_t SnmpSession::SetBulk(int32_t nonRepeatersValue, int32_t maxRepetitionsValue) {
  if (nonRepeatersValue < 0 || maxRepetitionsValue < 0) return 0;
  nonRepeaters = nonRepeatersValue;
  maxRepetitions = maxRepetitionsValue;
  return 1;
}

// An SNMPv2c or SNMPv3 session sends every request of identifier 0xA5 as the GetBulk it
// is; an SNMPv1 session has no GetBulk and sends that identifier as any other.
bool SnmpSession::SendsGetBulk() const {
  return sessionVersion != ONDRIX_SNMP_V1 && PduIdentifier(operation) == kGetBulkRequest;
}

// What every request starts from, a Load's and a broadcast's alike: the session's version,
// no error (a GetBulk's two fields in their place), and the whole binding list.
void SnmpSession::BeginRequest() {
  version = sessionVersion;
  bindingCount = static_cast<int32_t>(bindings.size());
  if (SendsGetBulk()) {
    errorStatus = nonRepeaters;
    errorIndex = maxRepetitions;
    bulkAnswerLimit = GetBulkAnswerLimit(nonRepeaters, maxRepetitions, bindings.size());
  } else {
    errorStatus = 0;
    errorIndex = 0;
    bulkAnswerLimit.reset();
  }
}

int32_t SnmpSession::SetOidMess(const OidMess* records, int32_t count) {
  return BerEncoder::AppendBindings(*this, records, count);
}

void SnmpSession::OidMessClear() { bindings.Clear(); }

}  // namespace ondrix
