// SPDX-License-Identifier: MIT
// Decimal numbers and dotted object identifiers as text, both ways: the records' text
// fields read into numbers and identifiers, and received identifiers written as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ondrix {

struct OidArray;

// Decimal conversion of atoi: leading white space, an optional sign, digits accumulated
// modulo 2^32 without an overflow check, stopping at the first non-digit.
uint32_t ConvertDecimal(const char* text, const char* end);

// Decimal text of a 32-bit number into out (at least 11 bytes); returns its length.
size_t FormatUnsigned(uint32_t value, char* out);
// Decimal text of a 64-bit number into out (at least 21 bytes); returns its length.
size_t FormatUnsigned64(uint64_t value, char* out);
// The number of a text of decimal digits only, at least one, below 2^64; false for any
// other text, *out then untouched.
bool ReadUnsigned64Text(const char* text, const char* end, uint64_t* out);
// The number of decimal digits of a component, as FormatOid writes it.
size_t DecimalDigits(uint32_t value);
// The most characters a component takes in dotted text: ten digits and a dot.
inline constexpr size_t kMaxComponentText = 11;
// Whether the dotted text FormatOid writes for count components has at most maxLength
// characters.
inline bool DottedTextFits(const uint32_t* components, size_t count, size_t maxLength) {
  // Only a long identifier needs counting.
  if (count * kMaxComponentText <= maxLength + 1) return true;
  size_t length = count - 1;
  for (size_t i = 0; i < count; ++i) length += DecimalDigits(components[i]);
  return length <= maxLength;
}

// The components of dotted text: every part, empty ones included, is one component; a
// text of more than 65535 parts keeps its first 65535.
uint16_t OidPartCount(const char* text, const char* end);
// Stores the OidPartCount(text, end) components into out and returns their number.
// *outPlain tells whether the text is the one FormatOid writes for them.
uint16_t ParseOidText(const char* text, const char* end, uint32_t* out, bool* outPlain);
// The same into an array of its own.
std::unique_ptr<OidArray> ParseOidText(const char* text);

// Dotted text of an identifier into out, cut to fit size bytes with its terminator.
// Returns the number of characters.
size_t FormatOid(const OidArray* oid, char* out, size_t size);

}  // namespace ondrix
