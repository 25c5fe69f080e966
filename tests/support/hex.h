// SPDX-License-Identifier: MIT
// Hex dumps in and out, for byte-exact test tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix::test {

// "30 26 02 01" (spaces, line breaks and case ignored) to bytes.
std::vector<uint8_t> Hex(const std::string& text);
// Bytes to "30 26 02 01".
std::string ToHex(const uint8_t* bytes, size_t count);
inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

}  // namespace ondrix::test
