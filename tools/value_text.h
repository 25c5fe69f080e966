// SPDX-License-Identifier: MIT
// The ondrix command's texts: reading what a person types (addresses, wait times) and
// writing what agents answered, as lines in the manner of net-snmp's tools with the MIBs
// loaded and as JSON. Nothing here touches the network or the library's functions; it only
// fills and reads the library's records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mib_names.h"
#include "oid_text.h"
#include "ondrix.h"

namespace ondrix::tool {

inline constexpr int64_t kMaxWaitSeconds = 86400;

// The SNMPv2 exception values (RFC 3416): an SNMPv2c session's records carry them as these
// types, with no value, and some agents put them into SNMPv1 answers too.
inline constexpr int32_t kNoSuchObject = ONDRIX_NO_SUCH_OBJECT;
inline constexpr int32_t kNoSuchInstance = ONDRIX_NO_SUCH_INSTANCE;
inline constexpr int32_t kEndOfMibView = ONDRIX_END_OF_MIB_VIEW;
// Counter64 (RFC 2578), which only SNMPv2c carries: its record holds the decimal text.
inline constexpr int32_t kCounter64 = ONDRIX_COUNTER64;
// Whether the type is one of the exception values.
bool IsException(int32_t type);

// A dotted IPv4 address of four numbers 0 to 255, and nothing else.
bool ParseIpv4(const std::string& text, uint8_t outBytes[4]);
// An IPX address "nnnnnnnn:hhhhhhhhhhhh": network number and node in hexadecimal.
bool IsIpxAddress(const std::string& text);
// An IPX network number of 8 hexadecimal digits, optionally followed by ":" and a node.
bool IsIpxNetwork(const std::string& text);

// The wait of one try, as SetWaitTime takes it.
struct WaitTime {
  int32_t seconds = 1;
  int32_t microseconds = 0;
};
// Fractional seconds, "2", "0.5", "1.25"; at most microseconds are kept.
bool ParseWaitTime(const std::string& text, WaitTime* out, std::string* error);
// "2", "0.5", "1.25": the shortest text for the wait.
std::string WaitText(const WaitTime& wait);
// A whole number from 0 to limit, for a broadcast's wait and the retries; what names it.
bool ParseCount(const std::string& text, int64_t limit, const char* what, int32_t* out,
                std::string* error);

// One binding as the tool holds it: whole, whatever the length of its value.
struct Binding {
  std::string oidText;  // as the library wrote it
  OidComponents oid;    // empty when oidText does not read as numbers
  int32_t type = 0;     // the value's identifier octet
  int32_t integer = 0;  // the integer types
  std::string bytes;    // octet values: the bytes; OID, IpAddress, Counter64: the library's text
};

Binding FromRecord(const OidMess& record);
// Copies a broadcast record's binding, so both are written alike.
Binding FromBroadcastRecord(const BroadcastOidMess& record);
// The address text of a broadcast answer's first record: at most its 21 characters.
std::string AgentAddressText(const BroadcastOidMess& record);
// A record asking for the object: type NULL, which leaves the answer's type free.
OidMess RequestRecord(const OidComponents& oid);
// Whether the type holds bytes the library writes into the record's value field.
bool IsOctetType(int32_t type);

// What net-snmp's -O letters change, with their meaning: the letters that name a style of
// OIDs (n s S f u) set it, the string formats (a x) set theirs, every other letter turns
// its behaviour on or off again, as net-snmp's tools read them.
enum class StringFormat { kGuess, kAscii, kHex };
struct OutputOptions {
  OidStyle names = OidStyle::kQualified;  // -On -Os -OS -Of -Ou
  bool wholeIndex = false;                // -Ob: an index as its numbers
  bool extendedIndex = false;             // -OX: each index part in brackets
  bool escapeQuotes = false;              // -OE: \" in string indexes
  bool quick = false;                     // -Oq: values without their type, no "="
  bool quickEquals = false;               // -OQ: with -Oq's values, " = " kept
  bool valueOnly = false;                 // -Ov
  bool numericEnums = false;              // -Oe
  bool noUnits = false;                   // -OU
  bool numericTicks = false;              // -Ot: Timeticks as their number
  bool hexWithText = false;               // -OT: hex strings followed by their text
  bool twoDigitHex = false;               // -O0: a hint's one-digit hex numbers padded
  StringFormat strings = StringFormat::kGuess;  // -Oa, -Ox

  // How the names in a line are written.
  NameFormat Naming() const { return {names, wholeIndex, extendedIndex, escapeQuotes}; }
};
// Reads the letters after -O; false names the letter it does not know.
bool ParseOutputOptions(const std::string& letters, OutputOptions* out, std::string* error);
// The letters ParseOutputOptions takes, each with its meaning, for the help (and through it
// the completion).
struct OutputLetterMeaning {
  char letter;
  const char* meaning;
};
std::vector<OutputLetterMeaning> OutputLetters();

// The label of a value type in lines ("INTEGER", "STRING", "Timeticks") and in JSON
// ("INTEGER", "OCTET STRING", "TimeTicks"); "unknown" for a type the tool does not know.
const char* ValueTypeLabel(int32_t type);
const char* ValueTypeJsonLabel(int32_t type);
// The identifier octet a MIB syntax travels as ("Gauge32" is 0x42), or 0.
int32_t SyntaxType(std::string_view syntax);
// How net-snmp's snmpset names a syntax when refusing a value of another type ("Timeticks"
// for TimeTicks), or null for a syntax the table does not know.
const char* SyntaxAttributeName(std::string_view syntax);

std::string TimeticksText(uint32_t ticks, bool quick);
std::string ErrorStatusName(int32_t errorStatus);

// "SNMPv2-MIB::sysDescr.0 = STRING: text", as one line without its newline.
std::string BindingLine(const Binding& binding, const MibNames& names,
                        const OutputOptions& options);
// The part after "= ": "STRING: text", "INTEGER: up(1)", "Timeticks: (1234) 0:00:12.34".
std::string ValueText(const Binding& binding, const MibNames& names, const OutputOptions& options);
// The value as a table cell: the value of -Oq, in the other letters of options.
std::string CellText(const Binding& binding, const MibNames& names,
                     const OutputOptions& options = {});
// {"oid":"1.3...","name":"SNMPv2-MIB::sysDescr.0","type":"OCTET STRING","value":"text","hex":"..."}
std::string BindingJson(const Binding& binding, const MibNames& names);
// A JSON string literal of text that is valid UTF-8 (control characters escaped).
std::string JsonString(const std::string& text);
// Whether the bytes are UTF-8 text without control characters other than tab, CR and LF.
bool IsJsonText(const std::string& bytes);

}  // namespace ondrix::tool
