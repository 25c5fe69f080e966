// DISPLAY-HINT formatting of octet strings and integers.
#include "display_hint.h"

#include <algorithm>
#include <cstdio>

namespace ondrix::tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One octet-format specification: [*]LENGTH FORMAT [SEPARATOR [TERMINATOR]].
struct OctetSpec {
  bool repeat = false;
  size_t length = 0;
  char format = 0;
  char separator = 0;   // 0: none
  char terminator = 0;  // 0: none; only with repeat
};

// Reads the specification at *at; false at the end of the hint or when it does not read.
bool ReadSpec(std::string_view hint, size_t* at, OctetSpec* out) {
  size_t i = *at;
  if (i >= hint.size()) return false;
  OctetSpec spec;
  if (hint[i] == '*') {
    spec.repeat = true;
    ++i;
  }
  if (i >= hint.size() || !IsDigit(hint[i])) return false;
  while (i < hint.size() && IsDigit(hint[i])) {
    spec.length = spec.length * 10 + static_cast<size_t>(hint[i] - '0');
    if (spec.length > 65535) return false;
    ++i;
  }
  if (i >= hint.size()) return false;
  spec.format = hint[i++];
  if (spec.format != 'd' && spec.format != 'x' && spec.format != 'o' && spec.format != 'a' &&
      spec.format != 't') {
    return false;
  }
  if (i < hint.size() && !IsDigit(hint[i]) && hint[i] != '*') spec.separator = hint[i++];
  if (spec.repeat && i < hint.size() && !IsDigit(hint[i]) && hint[i] != '*') {
    spec.terminator = hint[i++];
  }
  *out = spec;
  *at = i;
  return true;
}

bool IsTextByte(unsigned char byte) {
  return byte >= 0x20 ? byte != 0x7F : (byte == '\t' || byte == '\n' || byte == '\r');
}

// Applies one octet-format once to the bytes at *at.
bool ApplyFormat(const OctetSpec& spec, std::string_view bytes, size_t* at, std::string* out) {
  const size_t take = std::min(spec.length, bytes.size() - *at);
  if (spec.format == 'a' || spec.format == 't') {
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
                  spec.format == 'd'   ? "%llu"
                  : spec.format == 'x' ? "%llx"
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
  OctetSpec spec;
  bool haveSpec = false;
  while (at < bytes.size()) {
    // Past the hint's end its last specification is applied again, as RFC 2579 says.
    OctetSpec next;
    if (ReadSpec(hint, &hintAt, &next)) {
      spec = next;
      haveSpec = true;
    } else if (!haveSpec || hintAt < hint.size()) {
      return false;
    }
    if (spec.length == 0 && !spec.repeat) return false;
    size_t times = 1;
    if (spec.repeat) times = static_cast<unsigned char>(bytes[at++]);
    for (size_t n = 0; n < times && at < bytes.size(); ++n) {
      if (spec.length == 0) return false;
      if (!ApplyFormat(spec, bytes, &at, &text)) return false;
      if (at >= bytes.size()) break;
      const bool lastOfGroup = spec.repeat && n + 1 == times;
      if (lastOfGroup && spec.terminator != 0) {
        text += spec.terminator;
      } else if (spec.separator != 0) {
        text += spec.separator;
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
