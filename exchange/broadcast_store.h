// The answers of a session's last broadcast: one entry per stored answer with the
// sender's address text and the values it carried, read back into BroadcastOidMess records.
#pragma once

#include <cstdint>
#include <vector>

#include "ondrix.h"

namespace ondrix {

inline constexpr size_t kAgentAddressSize = sizeof(BroadcastOidMess::agentAddress);

struct BroadcastResponse {
  // A dotted IPv4 text with its terminator, or the 21 characters of an IPX text
  // without one.
  char agentAddress[kAgentAddressSize] = {};
  std::vector<OidMess> values;
  int32_t errorStatus = 0;
};

// Results of GetBroadCastValue.
inline constexpr int32_t kStoreWritten = ONDRIX_STORE_WRITTEN;
inline constexpr int32_t kStoreNoEntry = ONDRIX_STORE_NO_ENTRY;
inline constexpr int32_t kStoreTooManyValues = ONDRIX_STORE_TOO_MANY_VALUES;

// Writes one stored value into one record: the oid text, the type, the length, and the
// value's bytes for the types held as text or octets (4, 6, 64) with a zero behind them.
void WriteBroadcastRecord(const OidMess& value, BroadcastOidMess& record);

}  // namespace ondrix
