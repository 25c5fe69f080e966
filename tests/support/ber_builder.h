// SPDX-License-Identifier: MIT
// A small BER writer of SNMPv1 messages and their elements, written apart from the
// library's encoder: tests build the answers an agent would send with it (well-formed or
// not), and compare the encoder's requests with what it writes for the same bindings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix::test {

using Bytes = std::vector<uint8_t>;

// Length octets in their shortest form.
Bytes LengthOctets(size_t length);
// Identifier, length octets, content.
Bytes Element(uint8_t tag, const Bytes& content);
// The fewest two's-complement bytes of value.
Bytes IntegerContent(int32_t value);
// X.690 object identifier content: the first two arcs as 40 * X + Y, every
// subidentifier in base 128. The caller keeps to X <= 2 and Y <= 39 under X < 2.
Bytes OidContent(const std::vector<uint32_t>& components);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Concat(const std::vector<Bytes>& parts);

struct BuiltBinding {
  std::vector<uint32_t> name;
  uint8_t type = 5;  // the value's identifier; 5 writes NULL
  int32_t integer = 0;
  Bytes octets;
  std::vector<uint32_t> oid;
};

struct BuiltMessage {
  int32_t version = 0;
  Bytes community;
  uint8_t pduTag = 0xA2;
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::vector<BuiltBinding> bindings;
};

// The value element of one binding, by its type: integers for 1, 2, 65, 66, 67, octets
// for 4, 64, 68, 05 00 for NULL, an object identifier for 6, nothing for any other.
Bytes ValueElement(const BuiltBinding& binding);
Bytes BuildMessage(const BuiltMessage& message);

// Dotted decimal text of components, "1.3.6.1".
std::string OidText(const std::vector<uint32_t>& components);

}  // namespace ondrix::test
