// The ondrix command's texts: reading what a person types (object identifiers, addresses,
// wait times, typed values for a Set) and writing what agents answered, as lines in the
// manner of net-snmp's tools and as JSON. Nothing here touches the network or the library's
// functions; it only fills and reads the library's records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ondrix.h"

namespace ondrix::tool {

// The library reads back names of at most 30 components, so a longer one could be sent but
// its answer never read.
inline constexpr size_t kMaxOidComponents = 30;
// A binding of a Set accepts an answered octet value of at most 255 bytes; a longer value
// would be applied by the agent and then refused on the way back.
inline constexpr size_t kMaxSetOctets = 255;
inline constexpr int64_t kMaxWaitSeconds = 86400;

using OidComponents = std::vector<uint32_t>;

// Reads dotted decimal with an optional leading dot (".1.3.6.1" as net-snmp writes it).
// On success *out holds the components; on failure *error says why, naming the text.
bool ParseOid(const std::string& text, OidComponents* out, std::string* error);
std::string OidText(const OidComponents& oid);
// -1, 0 or 1 in the order agents walk their objects (lexicographic by component).
int CompareOids(const OidComponents& a, const OidComponents& b);
bool InSubtree(const OidComponents& root, const OidComponents& oid);

// A dotted IPv4 address of four numbers 0 to 255, and nothing else.
bool ParseIpv4(const std::string& text, uint8_t outBytes[4]);
// An IPX address "nnnnnnnn:hhhhhhhhhhhh": network number and node in hexadecimal.
bool IsIpxAddress(const std::string& text);
// An IPX network number of 8 hexadecimal digits, optionally followed by ":" and a node.
bool IsIpxNetwork(const std::string& text);

// The wait of one exchange, as SetWaitTime takes it.
struct WaitTime {
  int32_t seconds = 2;
  int32_t microseconds = 0;
};
// Fractional seconds, "2", "0.5", "1.25"; at most microseconds are kept.
bool ParseWaitTime(const std::string& text, WaitTime* out, std::string* error);
// "2", "0.5", "1.25": the shortest text for the wait.
std::string WaitText(const WaitTime& wait);
// Whole seconds, for a broadcast.
bool ParseWholeSeconds(const std::string& text, int32_t* out, std::string* error);

// Builds the record of one binding of a Set from the type letter (i s x o a c u t n) and
// the value text; *error names the object, the type and what is wrong with the value.
bool ParseSetValue(const std::string& oidText, const std::string& typeLetter,
                   const std::string& valueText, OidMess* out, std::string* error);
// A record asking for the object: type NULL, which leaves the answer's type free.
OidMess RequestRecord(const OidComponents& oid);

// Copies a broadcast record's binding into an OidMess, so both are written alike.
OidMess FromBroadcastRecord(const BroadcastOidMess& record);
// The address text of a broadcast answer's first record: at most its 21 characters.
std::string AgentAddressText(const BroadcastOidMess& record);

std::string TimeticksText(uint32_t ticks);
std::string ErrorStatusName(int32_t errorStatus);

// "1.3.6.1.2.1.1.1.0 = STRING: "text"", as one line without its newline.
std::string BindingLine(const OidMess& record);
// The part after "= ": "STRING: "text"", "Timeticks: (1234) 0:00:12.34", "NULL".
std::string TypedValueText(const OidMess& record);
// The value alone, for a table cell: text without quotes, numbers, hex bytes.
std::string PlainValueText(const OidMess& record);
// {"oid":"...","type":"STRING","value":"text"}
std::string BindingJson(const OidMess& record);
// A JSON string literal of the bytes, which must be text (escapes control characters).
std::string JsonString(const std::string& text);

// A short name for objects of the system group ("sysDescr.0"), else the dotted text.
std::string ColumnLabel(const std::string& oidText);

}  // namespace ondrix::tool
