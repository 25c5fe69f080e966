// SPDX-License-Identifier: MIT
// Reading addresses, wait times and output options, and writing bindings as lines and JSON.
#include "value_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "argument_text.h"
#include "display_hint.h"
#include "number_text.h"

namespace ondrix::tool {
namespace {

// The value types the tool writes: the label of a line and the label of JSON.
struct ValueType {
  int32_t type;
  const char* label;
  const char* jsonLabel;
};

constexpr ValueType kValueTypes[] = {
    {ONDRIX_BOOLEAN, "BOOLEAN", "BOOLEAN"},
    {ONDRIX_INTEGER, "INTEGER", "INTEGER"},
    {ONDRIX_OCTET_STRING, "STRING", "OCTET STRING"},
    {ONDRIX_NULL, "NULL", "NULL"},
    {ONDRIX_OBJECT_IDENTIFIER, "OID", "OBJECT IDENTIFIER"},
    {ONDRIX_IP_ADDRESS, "IpAddress", "IpAddress"},
    {ONDRIX_COUNTER, "Counter32", "Counter32"},
    {ONDRIX_GAUGE, "Gauge32", "Gauge32"},
    {ONDRIX_TIME_TICKS, "Timeticks", "TimeTicks"},
    {ONDRIX_OPAQUE, "OPAQUE", "Opaque"},
    // net-snmp's tools write the exceptions as these sentences, without a type.
    {kNoSuchObject, "No Such Object available on this agent at this OID", "noSuchObject"},
    {kNoSuchInstance, "No Such Instance currently exists at this OID", "noSuchInstance"},
    {kEndOfMibView, "No more variables left in this MIB View (It is past the end of the MIB tree)",
     "endOfMibView"},
};

// The MIB syntaxes and the types they travel as.
struct SyntaxEntry {
  std::string_view syntax;
  int32_t type;
};
constexpr SyntaxEntry kSyntaxes[] = {
    {"INTEGER", ONDRIX_INTEGER},      {"OCTET STRING", ONDRIX_OCTET_STRING},
    {"BITS", ONDRIX_OCTET_STRING},    {"OBJECT IDENTIFIER", ONDRIX_OBJECT_IDENTIFIER},
    {"IpAddress", ONDRIX_IP_ADDRESS}, {"Counter32", ONDRIX_COUNTER},
    {"Gauge32", ONDRIX_GAUGE},        {"TimeTicks", ONDRIX_TIME_TICKS},
    {"Opaque", ONDRIX_OPAQUE},        {"Counter64", 0x46},
};

const ValueType* FindValueType(int32_t type) {
  for (const auto& entry : kValueTypes) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

bool IsException(int32_t type) {
  return type == kNoSuchObject || type == kNoSuchInstance || type == kEndOfMibView;
}

std::string OidField(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const size_t count =
      zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
  return std::string(field, count);
}

// Printable ASCII, tab, CR and LF: shown as a STRING in quotes, as net-snmp's tools show it.
bool IsQuotableText(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\r' || c == '\n';
  });
}

std::string EscapedInQuotes(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string HexText(const std::string& bytes, const char* separator, const char* format) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof(pair), format, static_cast<unsigned char>(bytes[i]));
    if (i > 0) text += separator;
    text += pair;
  }
  return text;
}

std::string SpacedHex(const std::string& bytes) { return HexText(bytes, " ", "%02X"); }

// The object of a binding's name when it is a scalar's or a column's instance.
const MibObject* ObjectOf(const Binding& binding, const MibNames& names) {
  size_t matched = 0;
  const MibObject* object = names.Longest(binding.oid, &matched);
  if (object == nullptr || matched == binding.oid.size()) return nullptr;
  if (object->kind != "scalar" && !object->IsColumn()) return nullptr;
  return object;
}

std::string WithUnits(std::string text, const MibObject* object, const OutputOptions& options) {
  if (object != nullptr && !object->units.empty() && !options.noUnits) {
    text += " " + std::string(object->units);
  }
  return text;
}

std::string IntegerText(const Binding& binding, const MibObject* object,
                        const OutputOptions& options) {
  const std::string prefix = options.quick ? "" : "INTEGER: ";
  if (object != nullptr && !options.numericEnums) {
    const std::string_view label = object->EnumLabel(binding.integer);
    if (!label.empty()) {
      if (options.quick) return std::string(label);
      return prefix + std::string(label) + "(" + std::to_string(binding.integer) + ")";
    }
  }
  std::string number;
  if (object == nullptr || !HintedInteger(object->hint, binding.integer, &number)) {
    number = std::to_string(binding.integer);
  }
  return WithUnits(prefix + number, object, options);
}

std::string OctetText(const Binding& binding, const MibObject* object,
                      const OutputOptions& options) {
  const std::string& bytes = binding.bytes;
  std::string hinted;
  if (object != nullptr && !object->hint.empty() && HintedOctets(object->hint, bytes, &hinted)) {
    return (options.quick ? "" : "STRING: ") + hinted;
  }
  if (bytes.empty()) return "\"\"";
  if (IsQuotableText(bytes)) return (options.quick ? "" : "STRING: ") + EscapedInQuotes(bytes);
  if (options.quick) return "\"" + SpacedHex(bytes) + "\"";
  return "Hex-STRING: " + SpacedHex(bytes);
}

std::string OidValueText(const Binding& binding, const MibNames& names,
                         const OutputOptions& options) {
  OidComponents value;
  std::string ignored;
  const std::string text =
      ParseOid(binding.bytes, &value, &ignored) ? names.Text(value, options.names) : binding.bytes;
  return (options.quick ? "" : "OID: ") + text;
}

// A value as it would be written for the type it came with, ignoring what the MIB says.
std::string TypedText(const Binding& binding, const MibObject* object, const MibNames& names,
                      const OutputOptions& options) {
  const uint32_t unsignedValue = static_cast<uint32_t>(binding.integer);
  const auto typed = [&](const char* label, const std::string& value) {
    return options.quick ? value : std::string(label) + ": " + value;
  };
  switch (binding.type) {
    case ONDRIX_INTEGER:
      return IntegerText(binding, object, options);
    case ONDRIX_OCTET_STRING:
      return OctetText(binding, object, options);
    case ONDRIX_OBJECT_IDENTIFIER:
      return OidValueText(binding, names, options);
    case ONDRIX_NULL:
      return "NULL";
    case ONDRIX_IP_ADDRESS:
      return typed("IpAddress", binding.bytes);
    case ONDRIX_COUNTER:
    case ONDRIX_GAUGE:
      return WithUnits(typed(ValueTypeLabel(binding.type), std::to_string(unsignedValue)), object,
                       options);
    case ONDRIX_TIME_TICKS:
      return options.quick ? TimeticksText(unsignedValue, true)
                           : "Timeticks: " + TimeticksText(unsignedValue, false);
    case ONDRIX_OPAQUE:
      return typed("OPAQUE", SpacedHex(binding.bytes));
    case ONDRIX_BOOLEAN:
      return typed("BOOLEAN", binding.integer != 0 ? "true" : "false");
    case 0:
      return "No value";
    default:
      if (IsException(binding.type)) return ValueTypeLabel(binding.type);
      char text[40];
      std::snprintf(text, sizeof(text), "Unknown type 0x%02X",
                    static_cast<unsigned>(binding.type) & 0xFFu);
      return text;
  }
}

}  // namespace

bool ParseIpv4(const std::string& text, uint8_t outBytes[4]) {
  uint8_t bytes[4] = {};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.', start);
    if ((i < 3) != (dot != std::string::npos)) return false;
    const std::string part =
        text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    uint64_t value = 0;
    if (part.size() > 3 || !ReadUnsigned(part, 255, &value)) return false;
    bytes[i] = static_cast<uint8_t>(value);
    start = dot + 1;
  }
  std::memcpy(outBytes, bytes, 4);
  return true;
}

bool IsIpxAddress(const std::string& text) {
  return text.size() == 21 && text[8] == ':' && AllHex(text.substr(0, 8)) && AllHex(text.substr(9));
}

bool IsIpxNetwork(const std::string& text) {
  if (text.size() == 8) return AllHex(text);
  return IsIpxAddress(text);
}

bool ParseWaitTime(const std::string& text, WaitTime* out, std::string* error) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  uint64_t seconds = 0;
  const bool wholeOk =
      whole.empty() ? !fraction.empty() : ReadUnsigned(whole, kMaxWaitSeconds, &seconds);
  const bool fractionOk = dot == std::string::npos || AllDigits(fraction);
  if (!wholeOk || !fractionOk ||
      (seconds == kMaxWaitSeconds && fraction.find_first_not_of('0') != std::string::npos)) {
    *error = "bad wait time " + QuotedArgument(text) + ": seconds from 0 to " +
             std::to_string(kMaxWaitSeconds) + ", such as 2 or 0.5";
    return false;
  }
  int32_t microseconds = 0;
  for (size_t i = 0; i < 6; ++i) {
    microseconds = microseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  out->seconds = static_cast<int32_t>(seconds);
  out->microseconds = microseconds;
  return true;
}

std::string WaitText(const WaitTime& wait) {
  std::string text = std::to_string(wait.seconds);
  if (wait.microseconds > 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof(fraction), "%06d", static_cast<int>(wait.microseconds));
    std::string digits = fraction;
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text;
}

bool ParseCount(const std::string& text, int64_t limit, const char* what, int32_t* out,
                std::string* error) {
  uint64_t value = 0;
  if (!ReadUnsigned(text, static_cast<uint64_t>(limit), &value)) {
    *error = std::string("bad ") + what + " " + QuotedArgument(text) +
             ": a whole number from 0 to " + std::to_string(limit);
    return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

bool IsOctetType(int32_t type) {
  return type == ONDRIX_OCTET_STRING || type == ONDRIX_OPAQUE || type == ONDRIX_IP_ADDRESS ||
         type == ONDRIX_OBJECT_IDENTIFIER;
}

Binding FromRecord(const OidMess& record) {
  Binding binding;
  binding.oidText = OidField(record.oid, sizeof(record.oid));
  std::string ignored;
  if (!ParseOid(binding.oidText, &binding.oid, &ignored)) binding.oid.clear();
  binding.type = record.type;
  binding.integer = record.length;
  if (record.type == ONDRIX_OCTET_STRING || record.type == ONDRIX_OPAQUE) {
    // length counts the bytes, and zero bytes are part of the value.
    const int32_t count = std::clamp<int32_t>(record.length, 0, sizeof(record.value));
    binding.bytes.assign(record.value, static_cast<size_t>(count));
  } else if (record.type == ONDRIX_IP_ADDRESS || record.type == ONDRIX_OBJECT_IDENTIFIER) {
    // Written as text: at most length characters, never past the field or its terminator.
    const size_t limit =
        static_cast<size_t>(std::clamp<int32_t>(record.length, 0, sizeof(record.value)));
    binding.bytes = OidField(record.value, limit);
  }
  return binding;
}

Binding FromBroadcastRecord(const BroadcastOidMess& record) {
  OidMess out{};
  std::memcpy(out.oid, record.oid, sizeof(out.oid));
  out.oid[sizeof(out.oid) - 1] = 0;
  std::memcpy(out.value, record.value, sizeof(out.value));
  out.length = record.length;
  out.type = record.type;
  return FromRecord(out);
}

std::string AgentAddressText(const BroadcastOidMess& record) {
  return OidField(record.agentAddress, sizeof(record.agentAddress));
}

OidMess RequestRecord(const OidComponents& oid) {
  OidMess record{};
  const std::string text = OidText(oid);
  std::snprintf(record.oid, sizeof(record.oid), "%s", text.c_str());
  record.type = ONDRIX_NULL;
  return record;
}

namespace {

// The -O letters: each letter's effect and the words that name it in an error.
struct OutputLetter {
  char letter;
  const char* meaning;
  void (*apply)(OutputOptions&);
};

constexpr OutputLetter kOutputLetters[] = {
    {'n', "numeric", [](OutputOptions& o) { o.names = OidStyle::kNumeric; }},
    {'s', "short names", [](OutputOptions& o) { o.names = OidStyle::kShort; }},
    {'q', "quick", [](OutputOptions& o) { o.quick = true; }},
    {'v', "value only", [](OutputOptions& o) { o.valueOnly = true; }},
    {'e', "numeric enumerations", [](OutputOptions& o) { o.numericEnums = true; }},
    {'U', "no units", [](OutputOptions& o) { o.noUnits = true; }},
};

}  // namespace

bool ParseOutputOptions(const std::string& letters, OutputOptions* out, std::string* error) {
  for (const char letter : letters) {
    const OutputLetter* known = nullptr;
    for (const OutputLetter& entry : kOutputLetters) {
      if (entry.letter == letter) known = &entry;
    }
    if (known == nullptr) {
      std::string list;
      for (const OutputLetter& entry : kOutputLetters) {
        list += (list.empty() ? "" : ", ") + std::string(1, entry.letter) + " " + entry.meaning;
      }
      *error = "unknown output option " + QuotedArgument(std::string("-O") + letter) +
               " (known: " + list + ")";
      return false;
    }
    known->apply(*out);
  }
  return true;
}

const char* ValueTypeLabel(int32_t type) {
  const ValueType* entry = FindValueType(type);
  return entry != nullptr ? entry->label : "unknown";
}

const char* ValueTypeJsonLabel(int32_t type) {
  const ValueType* entry = FindValueType(type);
  return entry != nullptr ? entry->jsonLabel : "unknown";
}

int32_t SyntaxType(std::string_view syntax) {
  for (const auto& entry : kSyntaxes) {
    if (entry.syntax == syntax) return entry.type;
  }
  return 0;
}

std::string TimeticksText(uint32_t ticks, bool quick) {
  const uint32_t hundredths = ticks % 100;
  const uint32_t seconds = ticks / 100;
  const uint32_t days = seconds / 86400;
  const uint32_t hours = seconds / 3600 % 24;
  const uint32_t minutes = seconds / 60 % 60;
  char text[80];
  if (quick) {
    std::snprintf(text, sizeof(text), "%u:%u:%02u:%02u.%02u", days, hours, minutes, seconds % 60,
                  hundredths);
  } else if (days == 0) {
    std::snprintf(text, sizeof(text), "(%u) %u:%02u:%02u.%02u", ticks, hours, minutes, seconds % 60,
                  hundredths);
  } else {
    std::snprintf(text, sizeof(text), "(%u) %u %s, %u:%02u:%02u.%02u", ticks, days,
                  days == 1 ? "day" : "days", hours, minutes, seconds % 60, hundredths);
  }
  return text;
}

std::string ErrorStatusName(int32_t errorStatus) {
  // RFC 1157 section 4.1.1.
  static const char* const kNames[] = {"noError",  "tooBig",   "noSuchName",
                                       "badValue", "readOnly", "genErr"};
  if (errorStatus >= 0 && errorStatus < 6) return kNames[errorStatus];
  return "error-status";
}

std::string ValueText(const Binding& binding, const MibNames& names, const OutputOptions& options) {
  const MibObject* object = ObjectOf(binding, names);
  if (object != nullptr && binding.type != ONDRIX_NULL && !IsException(binding.type)) {
    const int32_t expected = SyntaxType(object->syntax);
    if (expected != 0 && expected != binding.type) {
      return "Wrong Type (should be " + std::string(object->syntax) +
             "): " + TypedText(binding, nullptr, names, options);
    }
  }
  return TypedText(binding, object, names, options);
}

std::string BindingLine(const Binding& binding, const MibNames& names,
                        const OutputOptions& options) {
  const std::string value = ValueText(binding, names, options);
  if (options.valueOnly) return value;
  const std::string name =
      binding.oid.empty() ? binding.oidText : names.Text(binding.oid, options.names);
  return name + (options.quick ? " " : " = ") + value;
}

std::string CellText(const Binding& binding, const MibNames& names) {
  OutputOptions quick;
  quick.quick = true;
  return ValueText(binding, names, quick);
}

bool IsJsonText(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
        return false;
      ++i;
      continue;
    }
    // RFC 3629: the length of the sequence from its first byte; no overlong forms, no
    // surrogates, nothing above U+10FFFF.
    size_t length = 0;
    uint32_t point = 0;
    if ((byte & 0xE0) == 0xC0) {
      length = 2;
      point = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      point = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      point = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c == '\r') {
      json += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string BindingJson(const Binding& binding, const MibNames& names) {
  const MibObject* object = ObjectOf(binding, names);
  const uint32_t unsignedValue = static_cast<uint32_t>(binding.integer);
  const std::string name =
      binding.oid.empty() ? binding.oidText : names.Text(binding.oid, OidStyle::kQualified);
  std::string json = "{\"oid\":" + JsonString(binding.oidText) + ",\"name\":" + JsonString(name) +
                     ",\"type\":" + JsonString(ValueTypeJsonLabel(binding.type)) + ",\"value\":";
  switch (binding.type) {
    case ONDRIX_INTEGER: {
      json += std::to_string(binding.integer);
      const std::string_view label = object != nullptr ? object->EnumLabel(binding.integer) : "";
      if (!label.empty()) json += ",\"enum\":" + JsonString(std::string(label));
      break;
    }
    case ONDRIX_OCTET_STRING:
    case ONDRIX_OPAQUE: {
      json += binding.type == ONDRIX_OCTET_STRING && IsJsonText(binding.bytes)
                  ? JsonString(binding.bytes)
                  : "null";
      json += ",\"hex\":" + JsonString(HexText(binding.bytes, "", "%02x"));
      std::string hinted;
      if (binding.type == ONDRIX_OCTET_STRING && object != nullptr && !object->hint.empty() &&
          HintedOctets(object->hint, binding.bytes, &hinted) && IsJsonText(hinted) &&
          hinted != binding.bytes) {
        json += ",\"display\":" + JsonString(hinted);
      }
      break;
    }
    case ONDRIX_OBJECT_IDENTIFIER: {
      json += JsonString(binding.bytes);
      OidComponents value;
      std::string ignored;
      if (ParseOid(binding.bytes, &value, &ignored)) {
        json += ",\"valueName\":" + JsonString(names.Text(value, OidStyle::kQualified));
      }
      break;
    }
    case ONDRIX_IP_ADDRESS:
      json += JsonString(binding.bytes);
      break;
    case ONDRIX_COUNTER:
    case ONDRIX_GAUGE:
    case ONDRIX_TIME_TICKS:
      json += std::to_string(unsignedValue);
      break;
    case ONDRIX_BOOLEAN:
      json += binding.integer != 0 ? "true" : "false";
      break;
    default:
      json += "null";
      break;
  }
  return json + "}";
}

}  // namespace ondrix::tool
