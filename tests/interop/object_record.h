// SPDX-License-Identifier: MIT
// One object as an agent answered it, normalized so that what net-snmp's tools print, what
// the library's exports give and what the ondrix tool prints compare as data, not as text:
// the name as numbers, the BER type, and the value in one canonical form per type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix::test {

using Oid = std::vector<uint32_t>;

// The exception values some agents put into SNMPv1 answers (noSuchObject, noSuchInstance,
// endOfMibView), and Counter64, which SNMPv1 cannot carry.
enum : int32_t {
  kTypeCounter64 = 70,
  kTypeNoSuchObject = 128,
  kTypeNoSuchInstance = 129,
  kTypeEndOfMibView = 130
};

struct ObjectRecord {
  Oid name;
  int32_t type = 0;  // the BER identifier: 2, 4, 5, 6, 64, 65, 66, 67, 68, 70, 128-130
  // INTEGER in signed decimal; Counter32, Gauge32, Timeticks, Counter64 in unsigned
  // decimal; OCTET STRING and Opaque as lowercase hex without spaces (empty for no bytes);
  // OBJECT IDENTIFIER dotted, without a leading dot; IpAddress as its bytes in dotted
  // decimal. An Opaque that net-snmp printed only as a number is "float:TEXT" or
  // "double:TEXT" (see SameValue). NULL and the exception values are empty.
  std::string value;

  std::string NameText() const;
};

// Dotted decimal with or without a leading dot; every number fits 32 bits.
bool ParseDotted(const std::string& text, Oid* out);
std::string DottedText(const Oid& oid);
bool InSubtree(const Oid& root, const Oid& oid);
bool IsExceptionType(int32_t type);
// "Counter32", "OCTET STRING", ... for messages.
std::string TypeName(int32_t type);

// Hex digits, in pairs, spaces between them allowed.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out);
std::string HexText(const std::vector<uint8_t>& bytes);
// The canonical value of the octet types: IpAddress dotted, the others hex.
std::string CanonicalOctets(int32_t type, const std::vector<uint8_t>& bytes);

// Whether actual (read by Ondrix) holds expected's value (read by net-snmp). Equal
// canonical values, or, for an Opaque that net-snmp printed as a float or a double, an
// actual Opaque whose bytes wrap that number and print the same way.
bool SameValue(const ObjectRecord& expected, const ObjectRecord& actual);

// "OID TYPE VALUE", as the walker prints a record after "R ".
std::string RecordLine(const ObjectRecord& record);
bool ParseRecordLine(const std::string& line, ObjectRecord* out);

// A short description for a message: name, type, value length, name length.
std::string Describe(const ObjectRecord& record);

}  // namespace ondrix::test
