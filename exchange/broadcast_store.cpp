// Reading a session's stored broadcast answers back into the host's records.
#include "exchange/broadcast_store.h"

#include <cstddef>
#include <cstring>

#include "interface/snmp_session.h"

namespace ondrix {

void WriteBroadcastRecord(const OidMess& value, BroadcastOidMess& record) {
  const size_t oidLen = strnlen(value.oid, sizeof(value.oid) - 1);
  std::memcpy(record.oid, value.oid, oidLen);
  record.oid[oidLen] = '\0';
  record.type = value.type;
  record.length = value.length;
  if (value.type == kTypeOctetString || value.type == kTypeObjectIdentifier ||
      value.type == kTypeIpAddress) {
    size_t count = value.length < 0 ? 0 : static_cast<size_t>(value.length);
    if (count > sizeof(value.value)) count = sizeof(value.value);
    // The zero behind a 256-byte value falls on the first filler byte, so it is written
    // through the record's bytes rather than past the end of the value field.
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    const size_t valueAt = offsetof(BroadcastOidMess, value);
    std::memcpy(bytes + valueAt, value.value, count);
    bytes[valueAt + count] = 0;
  } else {
    // Opaque among them: only the length is handed on.
    record.value[0] = '\0';
  }
}

int32_t SnmpSession::GetBroadCastSize() const {
  return static_cast<int32_t>(broadcastResponses.size());
}

int32_t SnmpSession::GetBroadCastValue(int32_t index, BroadcastOidMess* records,
                                       int32_t max) const {
  if (static_cast<uint32_t>(index) >= broadcastResponses.size()) return kStoreNoEntry;
  const BroadcastResponse& entry = broadcastResponses[static_cast<uint32_t>(index)];
  if (entry.values.size() > static_cast<uint32_t>(max)) return kStoreTooManyValues;
  if (records == nullptr) return kStoreTooManyValues;
  // The address is a zero-terminated text, or all 21 characters of an IPX text.
  const size_t addressLen = strnlen(entry.agentAddress, kAgentAddressSize);
  std::memcpy(records[0].agentAddress, entry.agentAddress, addressLen);
  if (addressLen < kAgentAddressSize) records[0].agentAddress[addressLen] = '\0';
  records[0].errorStatus = entry.errorStatus;
  if (max > 0) {
    for (size_t i = 0; i < entry.values.size(); ++i) WriteBroadcastRecord(entry.values[i], records[i]);
  }
  return kStoreWritten;
}

}  // namespace ondrix
