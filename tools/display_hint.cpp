// SPDX-License-Identifier: MIT
// DISPLAY-HINT formatting of octet strings and integers.
#include "display_hint.h"

#include <algorithm>
#include <cstdio>

namespace ondrix::tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHintFormat(char c) { return c == 'x' || c == 'd' || c == 'o'; }

// Whether the hint character at i is a separator or terminator: anything but the start of
// the next octet format. A width of 0 lets no x, d or o stand as one, so that "0x" reads
// as a format.
bool IsHintSeparator(std::string_view hint, size_t i, size_t width) {
  if (i >= hint.size()) return false;
  const char c = hint[i];
  return c != '*' && !IsDigit(c) && (width != 0 || !IsHintFormat(c));
}

}  // namespace

// RFC 2579 octet formats, read as net-snmp's tools read them: each format applies once
// (or as many times as a leading '*' byte says), the last one again until the value ends;
// a separator follows a part unless it ends the value; text copies the bytes, a zero byte
// shown as '.'.
bool HintedOctets(std::string_view hint, std::string_view bytes, bool twoDigitHex,
                  std::string* out) {
  if (hint.empty()) return false;
  std::string text;
  size_t hintAt = 0;
  size_t at = 0;
  char code = 'd';
  char separator = 0;
  char terminator = 0;
  size_t width = 1;
  while (at < bytes.size()) {
    size_t repeat = 1;
    if (hintAt < hint.size()) {
      if (hint[hintAt] == '*') {
        repeat = static_cast<unsigned char>(bytes[at++]);
        ++hintAt;
      }
      width = 0;
      while (hintAt < hint.size() && IsDigit(hint[hintAt])) {
        width = width * 10 + static_cast<size_t>(hint[hintAt++] - '0');
        if (width > 65535) return false;
      }
      if (hintAt >= hint.size()) return false;
      code = hint[hintAt++];
      separator = IsHintSeparator(hint, hintAt, width) ? hint[hintAt++] : 0;
      terminator = IsHintSeparator(hint, hintAt, width) ? hint[hintAt++] : 0;
      if (width == 0) width = 1;
    }
    for (; repeat > 0 && at < bytes.size(); --repeat) {
      if (code == 'a' || code == 't') {
        const size_t take = std::min(width, bytes.size() - at);
        for (size_t i = 0; i < take; ++i) text += bytes[at + i] == '\0' ? '.' : bytes[at + i];
        at += take;
      } else if (IsHintFormat(code)) {
        uint64_t value = 0;
        for (size_t i = 0; i < width && at < bytes.size(); ++i)
          value = value << 8 | static_cast<unsigned char>(bytes[at++]);
        char number[32];
        const bool padded = code == 'x' && twoDigitHex && width == 1 && value < 16;
        std::snprintf(number, sizeof(number),
                      code == 'd'   ? "%llu"
                      : code == 'o' ? "%llo"
                      : padded      ? "0%llx"
                                    : "%llx",
                      static_cast<unsigned long long>(value));
        text += number;
      } else {
        return false;
      }
      if (at < bytes.size() && separator != 0) text += separator;
    }
    if (terminator != 0 && at < bytes.size()) text += terminator;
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
