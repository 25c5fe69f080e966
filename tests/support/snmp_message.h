// SPDX-License-Identifier: MIT
// The tests' one model of an SNMPv1 or SNMPv2c community message, written apart from the
// library's codec so that no test checks the codec against itself: tests build the
// answers an agent sends and the requests they expect with it, and fake agents parse
// requests with it. Elements a message may not hold are written by hand with
// ber_builder.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ber_builder.h"

namespace ondrix::test {

using Oid = std::vector<uint32_t>;

Oid ParseOid(const std::string& dotted);
// OidText (dotted text of an Oid) comes from ber_builder.h.

// One value: its identifier octet and its content bytes as they go on the wire.
struct WireValue {
  uint8_t tag = 0x05;
  std::vector<uint8_t> content;

  static WireValue Null();
  static WireValue Integer(int64_t value, uint8_t tag = 0x02);  // minimal two's complement
  static WireValue Unsigned(uint32_t value, uint8_t tag);       // X.690: leading 00 from 2^31
  static WireValue Counter64(uint64_t value);                   // SNMPv2c: 00 first from 2^63
  static WireValue Exception(uint8_t tag);                      // SNMPv2c: 0x80, 0x81, 0x82
  static WireValue Octets(const std::string& bytes, uint8_t tag = 0x04);
  static WireValue ObjectId(const Oid& oid);
  static WireValue IpAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  // A value spelled out as its whole element, identifier, length octets and content, as
  // tables give it byte for byte; throws std::invalid_argument unless it is one element.
  static WireValue FromElement(const std::vector<uint8_t>& element);
  bool operator==(const WireValue&) const = default;
};

struct WireBinding {
  Oid name;
  WireValue value;
};

// One binding of an answer, its value spelled out as its whole element.
inline WireBinding AnswerBinding(const Oid& name, const std::vector<uint8_t>& valueElement) {
  return WireBinding{name, WireValue::FromElement(valueElement)};
}

struct WireMessage {
  int64_t version = 0;
  std::string community = "public";
  uint8_t pduTag = 0xA2;
  int64_t requestId = 0;
  int64_t errorStatus = 0;
  int64_t errorIndex = 0;
  std::vector<WireBinding> bindings;
};

std::vector<uint8_t> Encode(const WireMessage& message);
// A lenient parse of a well-formed message; nullopt for anything else.
std::optional<WireMessage> Parse(const std::vector<uint8_t>& bytes);

// A GetResponse in the community "public" with request-id 1, no error, around the given
// bindings: the answer the codec's tests give a session they made with request-id 0.
std::vector<uint8_t> GetResponse(std::vector<WireBinding> bindings);

// The GetResponse to a request: same version, community and request-id, the given
// error-status and error-index, and the given bindings.
std::vector<uint8_t> ResponseTo(const WireMessage& request, std::vector<WireBinding> bindings,
                                int64_t errorStatus = 0, int64_t errorIndex = 0);

// An SNMPv2c GetBulk's answer of count bindings 1.3.6.1.2.1.31.1.1.1.6.N (ifHCInOctets), N
// from 1: a Counter64 of 2^64 - N, 200 octets 'o' and an endOfMibView in turn.
std::vector<WireBinding> BulkAnswerBindings(uint32_t count);

}  // namespace ondrix::test
