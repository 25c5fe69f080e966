// SPDX-License-Identifier: MIT
// Object identifiers as the ondrix command handles them: lists of numbers, their dotted
// text, the order agents walk them in, and the limits a name must keep to be sent and read
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ondrix.h"

namespace ondrix::tool {

using OidComponents = std::vector<uint32_t>;

// The SMI's limit on the numbers of a name, which the library reads back.
inline constexpr size_t kMaxOidComponents = ONDRIX_MAX_OID_COMPONENTS;
// The characters of a name's dotted text that a record's oid field holds.
inline constexpr size_t kMaxOidTextLength = sizeof(OidMess::oid) - 1;

// Reads dotted decimal with an optional leading dot (".1.3.6.1" as net-snmp writes it).
// On success *out holds the components; on failure *error says why, naming the text.
bool ParseOid(std::string_view text, OidComponents* out, std::string* error);
// A decimal subidentifier of at most 4294967295.
bool ReadSubidentifier(std::string_view text, uint32_t* out);
// Whether the numbers make a name that can be sent and read back; *why says what is not.
bool CheckOid(const OidComponents& oid, std::string* why);

std::string OidText(const OidComponents& oid);
// -1, 0 or 1 in the order agents walk their objects (lexicographic by component).
int CompareOids(const OidComponents& a, const OidComponents& b);
bool InSubtree(const OidComponents& root, const OidComponents& oid);

}  // namespace ondrix::tool
