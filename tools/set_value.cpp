// SPDX-License-Identifier: MIT
// The Set types: one table of letter, name, type and the reader of the value.
#include "set_value.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "argument_text.h"
#include "number_text.h"
#include "oid_text.h"
#include "value_text.h"

namespace ondrix::tool {
namespace {

struct SetContext {
  const std::string& text;
  const MibObject* object;  // the object being set, when the table knows it
  const MibNames& names;
};

void PutOctets(const std::string& bytes, OidMess* record) {
  std::memcpy(record->value, bytes.data(), bytes.size());
  record->length = static_cast<int32_t>(bytes.size());
}

bool OctetsFit(const std::string& bytes, std::string* why) {
  if (bytes.size() <= kMaxSetOctets) return true;
  *why = std::to_string(bytes.size()) + " bytes, at most " + std::to_string(kMaxSetOctets);
  return false;
}

bool ReadInteger(const SetContext& c, OidMess* record, std::string* why) {
  const std::string& text = c.text;
  // A label of the object's enumeration, as "ifAdminStatus.2 i down".
  if (c.object != nullptr) {
    for (const auto& [number, label] : c.object->enums) {
      if (label == text) {
        record->length = static_cast<int32_t>(number);
        return true;
      }
    }
  }
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  uint64_t magnitude = 0;
  if (!AllDigits(digits)) {
    *why = "not a whole number";
    if (c.object != nullptr && !c.object->enums.empty()) {
      *why += " nor a label of " + std::string(c.object->name) + " (";
      for (size_t i = 0; i < c.object->enums.size(); ++i) {
        *why += (i > 0 ? ", " : "") + std::string(c.object->enums[i].second);
      }
      *why += ")";
    }
    return false;
  }
  if (!ReadUnsigned(digits, negative ? 2147483648u : 2147483647u, &magnitude)) {
    *why = "out of the range -2147483648 to 2147483647";
    return false;
  }
  record->length = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                                 : static_cast<int64_t>(magnitude));
  return true;
}

bool ReadUnsignedValue(const SetContext& c, OidMess* record, std::string* why) {
  uint64_t value = 0;
  if (!ReadUnsigned(c.text, UINT32_MAX, &value)) {
    *why = "not a whole number from 0 to 4294967295";
    return false;
  }
  // The record holds the 32 bits, which the library sends as the unsigned value they are.
  record->length = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

// BITS as snmpset takes them: bit numbers or the object's labels, separated by spaces or
// commas; each sets its bit, the first bit the high bit of the first byte (RFC 2578 7.1.4).
bool ReadBits(const SetContext& c, OidMess* record, std::string* why) {
  std::string bytes;
  std::string word;
  const auto flush = [&]() {
    if (word.empty()) return true;
    uint64_t bit = 0;
    bool found = ReadUnsigned(word, kMaxSetOctets * 8 - 1, &bit);
    if (!found && c.object != nullptr) {
      for (const auto& [number, label] : c.object->enums) {
        if (label == word && number >= 0) {
          bit = static_cast<uint64_t>(number);
          found = bit < kMaxSetOctets * 8;
        }
      }
    }
    if (!found) {
      *why = QuotedArgument(word) + " is neither a bit number from 0 to " +
             std::to_string(kMaxSetOctets * 8 - 1) + " nor a label of the object";
      return false;
    }
    if (bytes.size() <= bit / 8) bytes.resize(bit / 8 + 1, '\0');
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] | (0x80 >> (bit % 8)));
    word.clear();
    return true;
  };
  for (const char ch : c.text) {
    if (ch == ' ' || ch == ',') {
      if (!flush()) return false;
    } else {
      word += ch;
    }
  }
  if (!flush()) return false;
  PutOctets(bytes, record);
  return true;
}

bool ReadText(const SetContext& c, OidMess* record, std::string* why) {
  if (!OctetsFit(c.text, why)) return false;
  PutOctets(c.text, record);
  return true;
}

bool ReadHex(const SetContext& c, OidMess* record, std::string* why) {
  std::string digits;
  for (const char ch : c.text) {
    if (ch == ' ' || ch == ':') continue;
    if (HexDigitValue(ch) < 0) {
      *why = QuotedArgument(std::string(1, ch)) + " is not a hex digit";
      return false;
    }
    digits += ch;
  }
  if (digits.size() % 2 != 0) {
    *why = "an odd number of hex digits";
    return false;
  }
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(HexDigitValue(digits[i]) * 16 + HexDigitValue(digits[i + 1]));
  }
  if (!OctetsFit(bytes, why)) return false;
  PutOctets(bytes, record);
  return true;
}

// Bytes as decimal numbers, "192.168.1.1" or "1 2 3", as net-snmp's d.
bool ReadDecimal(const SetContext& c, OidMess* record, std::string* why) {
  std::string bytes;
  std::string number;
  const auto flush = [&]() {
    uint64_t value = 0;
    if (!ReadUnsigned(number, 255, &value)) {
      *why = QuotedArgument(number) + " is not a byte from 0 to 255";
      return false;
    }
    bytes += static_cast<char>(value);
    number.clear();
    return true;
  };
  for (const char ch : c.text) {
    if (ch == '.' || ch == ' ') {
      if (!flush()) return false;
    } else {
      number += ch;
    }
  }
  if (!c.text.empty() && !flush()) return false;
  if (!OctetsFit(bytes, why)) return false;
  PutOctets(bytes, record);
  return true;
}

bool ReadOidValue(const SetContext& c, OidMess* record, std::string* why) {
  OidComponents value;
  std::string error;
  if (!c.names.Resolve(c.text, &value, &error)) {
    const size_t colon = error.find(": ");
    *why = colon == std::string::npos ? error : error.substr(colon + 2);
    return false;
  }
  const std::string text = OidText(value);
  if (text.size() >= sizeof(record->value)) {
    *why = "longer than 255 characters";
    return false;
  }
  PutOctets(text, record);
  return true;
}

bool ReadIpAddress(const SetContext& c, OidMess* record, std::string* why) {
  uint8_t bytes[4];
  if (!ParseIpv4(c.text, bytes)) {
    *why = "not a dotted IPv4 address such as 192.0.2.1";
    return false;
  }
  // Four bytes with length 4 are taken as the address itself, not as text.
  PutOctets(std::string(reinterpret_cast<const char*>(bytes), 4), record);
  return true;
}

bool ReadNull(const SetContext&, OidMess*, std::string*) { return true; }

// Each letter with the MIB syntaxes it may set (snmpset refuses the others locally) and
// the name snmpset gives its type when it refuses one.
struct SetType {
  char letter;
  const char* name;
  int32_t type;
  bool (*read)(const SetContext&, OidMess*, std::string*);
  std::initializer_list<std::string_view> syntaxes;  // empty: any
  const char* refusedAs;
  const char* example;  // for the help
};

const SetType kSetTypes[] = {
    {'i', "INTEGER", ONDRIX_INTEGER, ReadInteger, {"INTEGER"}, "INTEGER",
     "-5, 42, or a label of the object such as down"},
    {'u', "Gauge32", ONDRIX_GAUGE, ReadUnsignedValue, {"Gauge32"}, "Unsigned32",
     "0 to 4294967295"},
    {'c', "Counter32", ONDRIX_COUNTER, ReadUnsignedValue, {"Counter32"}, "Counter32",
     "0 to 4294967295"},
    {'t', "Timeticks", ONDRIX_TIME_TICKS, ReadUnsignedValue, {"TimeTicks"}, "Timeticks",
     "0 to 4294967295, in hundredths of a second"},
    {'a', "IpAddress", ONDRIX_IP_ADDRESS, ReadIpAddress, {"IpAddress", "NetworkAddress"},
     "IpAddress", "192.0.2.1"},
    {'o', "OBJECT IDENTIFIER", ONDRIX_OBJECT_IDENTIFIER, ReadOidValue, {"OBJECT IDENTIFIER"},
     "OBJECT IDENTIFIER", "1.3.6.1.4.1 or a name"},
    {'s', "OCTET STRING", ONDRIX_OCTET_STRING, ReadText, {"OCTET STRING", "BITS"},
     "OCTET STRING", "text, up to 255 bytes"},
    {'x', "OCTET STRING in hex", ONDRIX_OCTET_STRING, ReadHex, {"OCTET STRING", "BITS"},
     "OCTET STRING", "hex bytes, such as \"00 1A FF\" or 001aff"},
    {'d', "OCTET STRING in decimal", ONDRIX_OCTET_STRING, ReadDecimal, {"OCTET STRING", "BITS"},
     "OCTET STRING", "decimal bytes, such as 192.0.2.1 or \"1 2 3\""},
    {'b', "BITS", ONDRIX_OCTET_STRING, ReadBits, {"BITS"}, "BITS",
     "bit numbers or labels, such as \"0,9\" or \"red blue\""},
    {'n', "NULL", ONDRIX_NULL, ReadNull, {}, "NULL", "VALUE is ignored"},
};

// Whether the letter may set an object of this syntax, as snmpset decides.
bool SetsSyntax(const SetType& setType, std::string_view syntax) {
  if (setType.syntaxes.size() == 0 || SyntaxAttributeName(syntax) == nullptr) return true;
  return std::find(setType.syntaxes.begin(), setType.syntaxes.end(), syntax) !=
         setType.syntaxes.end();
}

const SetType* FindSetType(char letter) {
  for (const auto& entry : kSetTypes) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

// The letter that sets an object's syntax, for '='.
const SetType* SetTypeOfSyntax(std::string_view syntax) {
  for (const auto& entry : kSetTypes) {
    if (SyntaxType(syntax) != 0 && entry.syntaxes.size() > 0 && SetsSyntax(entry, syntax))
      return &entry;
  }
  return nullptr;
}

// "i u c t a o s x d b n", and " =" after them when asked.
std::string LetterList(bool withEquals) {
  std::string letters;
  for (const auto& entry : kSetTypes)
    letters += (letters.empty() ? "" : " ") + std::string(1, entry.letter);
  return withEquals ? letters + " =" : letters;
}

}  // namespace

std::vector<SetTypeHelp> SetTypes() {
  std::vector<SetTypeHelp> types;
  for (const auto& entry : kSetTypes) types.push_back({entry.letter, entry.name, entry.example});
  types.push_back({'=', "the type the MIB gives the object", ""});
  return types;
}

bool ParseSetValue(const std::string& oidText, const std::string& typeLetter,
                   const std::string& valueText, const MibNames& names, OidMess* out,
                   std::string* error) {
  OidComponents oid;
  if (!names.Resolve(oidText, &oid, error)) return false;
  const std::string name = names.Text(oid, OidStyle::kQualified);
  size_t matched = 0;
  const MibObject* object = names.Longest(oid, &matched);
  if (object != nullptr &&
      (matched == oid.size() || (object->kind != "scalar" && !object->IsColumn()))) {
    object = nullptr;
  }
  const SetType* setType = typeLetter.size() == 1 ? FindSetType(typeLetter[0]) : nullptr;
  if (typeLetter == "=") {
    setType = object != nullptr ? SetTypeOfSyntax(object->syntax) : nullptr;
    if (setType == nullptr) {
      *error = "type = for " + name +
               ": the loaded MIB modules give no type for it; use one of " +
               LetterList(false);
      return false;
    }
  }
  if (setType == nullptr) {
    *error = "bad type " + QuotedArgument(typeLetter) + " for " + name + ": use one of " +
             LetterList(true);
    return false;
  }
  // As snmpset, a letter that contradicts the object's type is refused before anything is
  // sent, in snmpset's words.
  if (object != nullptr && !SetsSyntax(*setType, object->syntax)) {
    *error = oidText + ": Bad variable type (Type of attribute is " +
             SyntaxAttributeName(object->syntax) + ", not " + setType->refusedAs + ")";
    return false;
  }
  OidMess record{};
  const std::string oidDotted = OidText(oid);
  std::snprintf(record.oid, sizeof(record.oid), "%s", oidDotted.c_str());
  record.type = setType->type;
  std::string why;
  if (!setType->read(SetContext{valueText, object, names}, &record, &why)) {
    const std::string shown = valueText.size() > 40 ? valueText.substr(0, 16) + "..." : valueText;
    *error = "bad value " + QuotedArgument(shown) + " for " + name + " (type " +
             std::string(1, setType->letter) + ", " + setType->name + "): " + why;
    return false;
  }
  *out = record;
  return true;
}

}  // namespace ondrix::tool
