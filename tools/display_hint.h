// SPDX-License-Identifier: MIT
// DISPLAY-HINTs of textual conventions (RFC 2579 section 3.1), applied to values as
// net-snmp's tools apply them: "255a" text, "1x:" a MAC address, DateAndTime's date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ondrix::tool {

// Formats octets by an octet-format hint, as net-snmp's tools do (-O0: one-digit hex
// numbers of one byte get a leading 0). False when the hint does not read; the caller then
// writes the value as it would without a hint.
bool HintedOctets(std::string_view hint, std::string_view bytes, bool twoDigitHex,
                  std::string* out);
// Formats an integer by an integer-format hint ("d", "d-2", "x", "o", "b"). False when the
// hint is not one of those.
bool HintedInteger(std::string_view hint, int64_t value, std::string* out);

}  // namespace ondrix::tool
