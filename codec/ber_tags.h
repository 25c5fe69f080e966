// SPDX-License-Identifier: MIT
// Identifier octets of the one community message shape the library reads and writes,
// SNMPv1's (RFC 1157, with the application types of RFC 1155) and SNMPv2c's (RFC 1901,
// with the PDUs and types of RFC 3416).
#pragma once

#include <cstdint>

#include "ondrix.h"

namespace ondrix {

// The message's own structure. A value's identifier octet is its type code, kType... of
// bindings/var_bind.h.
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kGetRequest = 0xA0;
inline constexpr uint8_t kGetBulkRequest = 0xA5;

// The PDU identifier a request of the operation goes out with: 0xA0 OR its low 8 bits.
constexpr uint8_t PduIdentifier(int32_t operation) {
  return static_cast<uint8_t>(kGetRequest | (operation & 0xFF));
}

// An identifier whose low five bits are all set announces the high-tag-number form.
inline constexpr uint8_t kHighTagNumberBits = 0x1F;

// Length octets: short form below 0x80, then one or two bytes of count.
inline constexpr uint8_t kLengthOneByte = 0x81;
inline constexpr uint8_t kLengthTwoBytes = 0x82;

// Codec results. A refusal is the codec's own 5 and never reaches a host: the exchanges
// report it as ONDRIX_NOT_ENCODED or ONDRIX_NOT_DECODED, or leave the answer out. The
// decoder also tells which rule refused a message (DecodeRefusal, codec/ber_decoder.h).
inline constexpr int32_t kCodecOk = ONDRIX_OK;
inline constexpr int32_t kCodecRefused = 5;

}  // namespace ondrix
