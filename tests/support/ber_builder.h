// SPDX-License-Identifier: MIT
// A small BER writer of SNMPv1 elements, written apart from the library's encoder: the
// tests' message model (snmp_message.h) writes whole messages with it, and tests write
// the elements a message may not hold (odd lengths, wrong tags) with it by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ondrix::test {

using Bytes = std::vector<uint8_t>;

// Length octets in their shortest form.
Bytes LengthOctets(size_t length);
// Identifier, length octets, content.
Bytes Element(uint8_t tag, const Bytes& content);
// The fewest two's-complement bytes of value.
Bytes IntegerContent(int64_t value);
// X.690 object identifier content: the first two arcs as 40 * X + Y, every
// subidentifier in base 128. The caller keeps to X <= 2 and Y <= 39 under X < 2.
Bytes OidContent(const std::vector<uint32_t>& components);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Concat(const std::vector<Bytes>& parts);

// Dotted decimal text of components, "1.3.6.1".
std::string OidText(const std::vector<uint32_t>& components);

}  // namespace ondrix::test
