// SPDX-License-Identifier: MIT
// The values of a Set as people type them: OID TYPE VALUE, with net-snmp's type letters,
// read into the library's records.
#pragma once

#include <string>
#include <vector>

#include "mib_names.h"
#include "ondrix.h"

namespace ondrix::tool {

// A Set of text takes at most this many bytes: the agent answers with the value, and the
// record that receives the answer holds no more.
inline constexpr size_t kMaxSetOctets = 255;

// Builds the record of one binding of a Set from the type letter (i u c t a o s x d b n, or
// = for the type the MIB gives the object) and the value text; *error names the object, the
// type and what is wrong with the value. A letter that contradicts the type the loaded MIB
// modules give the object is refused, as snmpset refuses it.
bool ParseSetValue(const std::string& oidText, const std::string& typeLetter,
                   const std::string& valueText, const MibNames& names, OidMess* out,
                   std::string* error);

// The type letters (i u c t a o s x d b n =), each with its type and an example of a value,
// for the help (and through it the completion).
struct SetTypeHelp {
  char letter;
  const char* type;
  const char* example;
};
std::vector<SetTypeHelp> SetTypes();

}  // namespace ondrix::tool
