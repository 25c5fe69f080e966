// Identifier octets of the one SNMPv1 message shape the library reads and writes
// (RFC 1157, with the application types of RFC 1155).
#pragma once

#include <cstdint>

namespace ondrix {

inline constexpr uint8_t kBoolean = 0x01;
inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kNull = 0x05;
inline constexpr uint8_t kObjectIdentifier = 0x06;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kIpAddress = 0x40;
inline constexpr uint8_t kCounter = 0x41;
inline constexpr uint8_t kGauge = 0x42;
inline constexpr uint8_t kTimeTicks = 0x43;
inline constexpr uint8_t kOpaque = 0x44;
inline constexpr uint8_t kGetRequest = 0xA0;

// An identifier whose low five bits are all set announces the high-tag-number form.
inline constexpr uint8_t kHighTagNumberBits = 0x1F;

// Length octets: short form below 0x80, then one or two bytes of count.
inline constexpr uint8_t kLengthOneByte = 0x81;
inline constexpr uint8_t kLengthTwoBytes = 0x82;

// Codec results.
inline constexpr int32_t kCodecOk = 0;
inline constexpr int32_t kCodecRefused = 5;

}  // namespace ondrix
