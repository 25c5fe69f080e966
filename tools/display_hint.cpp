// SPDX-License-Identifier: MIT
// DISPLAY-HINT formatting of octet strings and integers.
#include "display_hint.h"

#include <algorithm>
#include <cstdio>

namespace ondrix::tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One octet format: [*]LENGTH FORMAT [SEPARATOR [TERMINATOR]].
struct OctetFormat {
  bool repeat = false;
  size_t length = 0;
  char format = 0;
  char separator = 0;   // 0: none
  char terminator = 0;  // 0: none; only with repeat
};

// Reads the octet format at *at; false at the end of the hint or when it does not read.
bool ReadOctetFormat(std::string_view hint, size_t* at, OctetFormat* out) {
  size_t i = *at;
  if (i >= hint.size()) return false;
  OctetFormat part;
  if (hint[i] == '*') {
    part.repeat = true;
    ++i;
  }
  if (i >= hint.size() || !IsDigit(hint[i])) return false;
  while (i < hint.size() && IsDigit(hint[i])) {
    part.length = part.length * 10 + static_cast<size_t>(hint[i] - '0');
    if (part.length > 65535) return false;
    ++i;
  }
  if (i >= hint.size()) return false;
  part.format = hint[i++];
  if (part.format != 'd' && part.format != 'x' && part.format != 'o' && part.format != 'a' &&
      part.format != 't') {
    return false;
  }
  if (i < hint.size() && !IsDigit(hint[i]) && hint[i] != '*') part.separator = hint[i++];
  if (part.repeat && i < hint.size() && !IsDigit(hint[i]) && hint[i] != '*') {
    part.terminator = hint[i++];
  }
  *out = part;
  *at = i;
  return true;
}

bool IsTextByte(unsigned char byte) {
  return byte >= 0x20 ? byte != 0x7F : (byte == '\t' || byte == '\n' || byte == '\r');
}

// Applies one octet-format once to the bytes at *at.
bool ApplyFormat(const OctetFormat& part, std::string_view bytes, size_t* at, std::string* out) {
  const size_t take = std::min(part.length, bytes.size() - *at);
  if (part.format == 'a' || part.format == 't') {
    for (size_t i = 0; i < take; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[*at + i]);
      if (!IsTextByte(byte)) return false;
      *out += static_cast<char>(byte);
    }
  } else {
    // net-snmp writes these numbers without leading zeros: 0:c:29 for 00 0C 29.
    uint64_t value = 0;
    for (size_t i = 0; i < take && i < 8; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[*at + i]);
    char number[32];
    std::snprintf(number, sizeof(number),
                  part.format == 'd'   ? "%llu"
                  : part.format == 'x' ? "%llx"
                                       : "%llo",
                  static_cast<unsigned long long>(value));
    *out += number;
  }
  *at += take;
  return true;
}

}  // namespace

bool HintedOctets(std::string_view hint, std::string_view bytes, std::string* out) {
  std::string text;
  size_t hintAt = 0;
  size_t at = 0;
  OctetFormat part;
  bool haveFormat = false;
  while (at < bytes.size()) {
    // Past the hint's end its last octet format is applied again, as RFC 2579 says.
    OctetFormat next;
    if (ReadOctetFormat(hint, &hintAt, &next)) {
      part = next;
      haveFormat = true;
    } else if (!haveFormat || hintAt < hint.size()) {
      return false;
    }
    if (part.length == 0 && !part.repeat) return false;
    size_t times = 1;
    if (part.repeat) times = static_cast<unsigned char>(bytes[at++]);
    for (size_t n = 0; n < times && at < bytes.size(); ++n) {
      if (part.length == 0) return false;
      if (!ApplyFormat(part, bytes, &at, &text)) return false;
      if (at >= bytes.size()) break;
      const bool lastOfGroup = part.repeat && n + 1 == times;
      if (lastOfGroup && part.terminator != 0) {
        text += part.terminator;
      } else if (part.separator != 0) {
        text += part.separator;
      }
    }
  }
  *out = std::move(text);
  return true;
}

bool HintedInteger(std::string_view hint, int64_t value, std::string* out) {
  if (hint.empty()) return false;
  const char format = hint[0];
  char text[80];
  if (format == 'x' || format == 'o' || format == 'b') {
    if (hint.size() != 1) return false;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    if (format == 'b') {
      std::string bits;
      do {
        bits.insert(bits.begin(), static_cast<char>('0' + (magnitude & 1)));
        magnitude >>= 1;
      } while (magnitude != 0);
      *out = (negative ? "-" : "") + bits;
      return true;
    }
    std::snprintf(text, sizeof(text), format == 'x' ? "%s%llx" : "%s%llo", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude));
    *out = text;
    return true;
  }
  if (format != 'd') return false;
  size_t places = 0;
  if (hint.size() > 1) {
    if (hint[1] != '-' || hint.size() < 3 || hint.size() > 4) return false;
    for (size_t i = 2; i < hint.size(); ++i) {
      if (!IsDigit(hint[i])) return false;
      places = places * 10 + static_cast<size_t>(hint[i] - '0');
    }
  }
  std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value < 0 ? -value : value));
  std::string digits = text;
  if (places > 0) {
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, ".");
  }
  *out = (value < 0 ? "-" : "") + digits;
  return true;
}

}  // namespace ondrix::tool
