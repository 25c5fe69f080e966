// SPDX-License-Identifier: MIT
// Decimal and hexadecimal digits as the ondrix command reads them in what people type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace ondrix::tool {

inline bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number without sign; false when it has no digits, other characters, or
// exceeds limit.
inline bool ReadUnsigned(const std::string& text, uint64_t limit, uint64_t* out) {
  if (!AllDigits(text)) return false;
  uint64_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return false;
  }
  *out = value;
  return true;
}

inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

}  // namespace ondrix::tool
