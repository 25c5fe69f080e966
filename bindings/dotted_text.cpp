// SPDX-License-Identifier: MIT
// Decimal numbers and dotted object identifiers as text, both ways.
#include "bindings/dotted_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bindings/var_bind.h"

namespace ondrix {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The two digits of every number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of value, counted by comparisons.
template <typename Unsigned>
size_t CountDigits(Unsigned value) {
  constexpr size_t kMaxDigits = sizeof(Unsigned) == 8 ? 20 : 10;
  size_t count = 1;
  for (Unsigned power = 10; value >= power;) {
    if (++count == kMaxDigits) break;
    power *= 10;
  }
  return count;
}

// The digits of value, most significant first, and a terminator. Counted first and
// written from the last, two digits a step.
template <typename Unsigned>
size_t FormatDigits(Unsigned value, char* out) {
  const size_t count = CountDigits(value);
  out[count] = '\0';
  size_t at = count;
  while (value >= 100) {
    const size_t pair = static_cast<size_t>(value % 100) * 2;
    value /= 100;
    out[--at] = kDigitPairs[pair + 1];
    out[--at] = kDigitPairs[pair];
  }
  if (value >= 10) {
    const size_t pair = static_cast<size_t>(value) * 2;
    out[1] = kDigitPairs[pair + 1];
    out[0] = kDigitPairs[pair];
  } else {
    out[0] = static_cast<char>('0' + value);
  }
  return count;
}

// The digits of a component into out, which has room for ten and a terminator; the
// terminator is not always written. Every component of every received name that is not
// the one asked for is written here, and most are below 100.
size_t WriteComponent(uint32_t value, char* out) {
  if (value < 10) {
    out[0] = static_cast<char>('0' + value);
    return 1;
  }
  if (value < 100) {
    out[0] = kDigitPairs[2 * value];
    out[1] = kDigitPairs[2 * value + 1];
    return 2;
  }
  return FormatDigits(value, out);
}

}  // namespace

size_t DecimalDigits(uint32_t value) { return CountDigits(value); }

uint32_t ConvertDecimal(const char* text, const char* end) {
  while (text < end && IsSpace(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  uint32_t value = 0;
  while (text < end && *text >= '0' && *text <= '9') {
    value = value * 10u + static_cast<uint32_t>(*text - '0');
    ++text;
  }
  return negative ? 0u - value : value;
}

size_t FormatUnsigned(uint32_t value, char* out) { return FormatDigits(value, out); }

size_t FormatUnsigned64(uint64_t value, char* out) { return FormatDigits(value, out); }

bool ReadUnsigned64Text(const char* text, const char* end, uint64_t* out) {
  if (text == end) return false;
  uint64_t value = 0;
  for (; text < end; ++text) {
    const auto digit = static_cast<unsigned>(*text - '0');
    if (digit > 9 || value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

uint16_t OidPartCount(const char* text, const char* end) {
  // Eight characters a step: in a word XORed with eight dots a dot is a zero byte, and
  // the high bit of each zero byte alone survives the mask below, so that the set bits
  // count the dots. Every name of every request is counted here before it is built.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLowSeven = kOnes * 0x7F;
  size_t dots = 0;
  for (; end - text >= 8; text += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text, sizeof(word));
    const uint64_t zeroed = word ^ (kOnes * '.');
    dots += static_cast<size_t>(
        std::popcount(~(((zeroed & kLowSeven) + kLowSeven) | zeroed | kLowSeven)));
  }
  dots += static_cast<size_t>(std::count(text, end, '.'));
  const size_t parts = 1 + dots;
  // An array counts its components in 16 bits; a record's 512-byte field never comes
  // near that.
  return static_cast<uint16_t>(parts > UINT16_MAX ? UINT16_MAX : parts);
}

uint16_t ParseOidText(const char* text, const char* end, uint32_t* out, bool* outPlain) {
  // Plain: every part is the decimal number FormatOid writes, with no sign, space or
  // leading zero, below 2^32, and no part is left out by the count.
  bool plain = true;
  uint32_t count = 0;
  const char* start = text;
  for (;;) {
    // A part of digits only, the common case, is accumulated at once; wrapping modulo
    // 2^64 leaves the value modulo 2^32 that the decimal conversion gives. Any other
    // part goes through the decimal conversion.
    const char* p = start;
    uint64_t value = 0;
    unsigned digit = 0;
    while (p < end && (digit = static_cast<unsigned>(*p - '0')) < 10) {
      value = value * 10u + digit;
      ++p;
    }
    const char* partEnd = p;
    if (p < end && *p != '.') {
      const void* dot = std::memchr(p, '.', static_cast<size_t>(end - p));
      partEnd = dot != nullptr ? static_cast<const char*>(dot) : end;
      plain = false;
      out[count] = ConvertDecimal(start, partEnd);
    } else {
      const size_t partLen = static_cast<size_t>(p - start);
      plain = plain && partLen > 0 && partLen <= 10 && (start[0] != '0' || partLen == 1) &&
              value <= UINT32_MAX;
      out[count] = static_cast<uint32_t>(value);
    }
    ++count;
    if (partEnd == end) break;
    if (count == UINT16_MAX) {
      plain = false;
      break;
    }
    start = partEnd + 1;
  }
  *outPlain = plain;
  return static_cast<uint16_t>(count);
}

std::unique_ptr<OidArray> ParseOidText(const char* text) {
  const char* end = text + std::strlen(text);
  auto oid = std::make_unique<OidArray>();
  const uint16_t count = OidPartCount(text, end);
  oid->owned = std::make_unique<uint32_t[]>(count);
  oid->components = oid->owned.get();
  bool plain = false;
  oid->length = ParseOidText(text, end, oid->components, &plain);
  oid->capacity = oid->length;
  return oid;
}

size_t FormatOid(const OidArray* oid, char* out, size_t size) {
  if (size == 0) return 0;
  size_t written = 0;
  out[0] = '\0';
  if (oid == nullptr || oid->length == 0) return 0;
  // When out has the room of the longest text for every component, the last one's
  // taking the terminator (a record's name field has it for 46), none is checked, and the
  // digits are written in place. (Digits stored byte by byte and read back as wider words
  // by a copy would stall the store buffer on every component.)
  if (oid->length * kMaxComponentText <= size) {
    written = WriteComponent(oid->components[0], out);
    for (uint16_t i = 1; i < oid->length; ++i) {
      out[written++] = '.';
      written += WriteComponent(oid->components[i], out + written);
    }
    out[written] = '\0';
    return written;
  }
  // A dot, ten digits and FormatUnsigned's terminator.
  constexpr size_t kMaxPartSize = 12;
  for (uint16_t i = 0; i < oid->length; ++i) {
    if (size - written >= kMaxPartSize) {
      // Room for any number: written in place.
      if (i > 0) out[written++] = '.';
      written += WriteComponent(oid->components[i], out + written);
      continue;
    }
    char number[kMaxPartSize];
    size_t numberLen = 0;
    if (i > 0) number[numberLen++] = '.';
    numberLen += FormatUnsigned(oid->components[i], number + numberLen);
    if (numberLen > size - 1 - written) numberLen = size - 1 - written;  // cut to fit
    for (size_t k = 0; k < numberLen; ++k) out[written + k] = number[k];
    written += numberLen;
    if (written == size - 1) break;
  }
  out[written] = '\0';
  return written;
}

}  // namespace ondrix
