// The session's life and the operations that only set or read its fields, with the
// binding list that SetOidMess fills.
#include "interface/snmp_session.h"

#include <cstring>

#include "codec/ber_encoder.h"

namespace ondrix {

SnmpSession::SnmpSession(const char* communityText, int32_t operationValue,
                         int32_t transportValue, int32_t firstRequestId, SocketLayer& layer)
    : operation(operationValue),
      requestId(firstRequestId),
      transport(transportValue),
      sockets(&layer) {
  const char* text = communityText != nullptr ? communityText : "";
  const size_t textBytes = std::strlen(text);
  community.storageLen = textBytes + 1;
  community.bytes = std::make_unique<uint8_t[]>(community.storageLen);
  std::memcpy(community.bytes.get(), text, textBytes + 1);
  community.length = static_cast<uint16_t>(textBytes);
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

// What every request starts from, a Load's and a broadcast's alike: version 0 (SNMPv1),
// no error, and the whole binding list.
void SnmpSession::BeginRequest() {
  version = 0;
  errorStatus = 0;
  errorIndex = 0;
  bindingCount = static_cast<int32_t>(bindings.size());
}

int32_t SnmpSession::SetOidMess(const OidMess* records, int32_t count) {
  if (count <= 0) return 1;
  if (records == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    auto binding = std::make_unique<VarBind>();
    if (!binding->FromOidMess(records[i])) return 0;
    // The request side never changes from here on, so what every request and readback
    // needs of its identifiers is made now.
    BerEncoder::PrepareOid(*binding->name);
    binding->name->KeepText();
    if (binding->requestOid != nullptr) BerEncoder::PrepareOid(*binding->requestOid);
    bindings.push_back(std::move(binding));
  }
  return 1;
}

void SnmpSession::OidMessClear() {
  for (auto& binding : bindings) binding.reset();
  bindings.clear();
}

}  // namespace ondrix
