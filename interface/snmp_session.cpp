// The session's life and the operations that only set or read its fields, with the
// binding list that SetOidMess fills.
#include "interface/snmp_session.h"

#include <cstring>

namespace ondrix {

SnmpSession::SnmpSession(const char* communityText, int32_t operationValue,
                         int32_t transportValue, int32_t firstRequestId, SocketLayer& layer)
    : operation(operationValue),
      requestId(firstRequestId),
      transport(transportValue),
      sockets(&layer) {
  const char* text = communityText != nullptr ? communityText : "";
  const size_t textLen = std::strlen(text);
  community.storageLen = textLen + 1;
  community.bytes = std::make_unique<uint8_t[]>(community.storageLen);
  std::memcpy(community.bytes.get(), text, textLen + 1);
  community.length = static_cast<uint16_t>(textLen);
}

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

int32_t SnmpSession::SetOidMess(const OidMess* records, int32_t count) {
  if (count <= 0) return 1;
  if (records == nullptr) return 0;
  return bindings.Append(records, static_cast<size_t>(count)) ? 1 : 0;
}

void SnmpSession::OidMessClear() { bindings.Clear(); }

}  // namespace ondrix
