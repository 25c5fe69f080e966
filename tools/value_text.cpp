#include "value_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace ondrix::tool {
namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number without sign; false when it has no digits, other characters, or
// exceeds limit.
bool ReadUnsigned(const std::string& text, uint64_t limit, uint64_t* out) {
  if (!AllDigits(text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return false;
  }
  *out = value;
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The bytes of an octet value: length counts them, and zero bytes are part of the value.
std::string OctetBytes(const OidMess& record) {
  const int32_t count = std::clamp<int32_t>(record.length, 0, sizeof(record.value));
  return std::string(record.value, static_cast<size_t>(count));
}

// The text of a value the library writes as text (OID, IpAddress): at most length
// characters, and never past the field or its terminator.
std::string ValueTextField(const OidMess& record) {
  const size_t limit = static_cast<size_t>(std::clamp<int32_t>(record.length, 0, sizeof(record.value)));
  const void* zero = std::memchr(record.value, 0, limit);
  const size_t count = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - record.value)
                                       : limit;
  return std::string(record.value, count);
}

std::string OidField(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const size_t count = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
  return std::string(field, count);
}

// Printable ASCII only: anything else (control characters, zero bytes, bytes from 0x80
// on) is shown as hex, so that every binding stays one line.
bool IsPrintable(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
}

std::string HexText(const std::string& bytes) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof(pair), "%02X", static_cast<unsigned char>(bytes[i]));
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

std::string SetValueError(const std::string& oidText, const std::string& letter,
                          const char* typeName, const std::string& valueText,
                          const std::string& why) {
  return "bad value " + Quoted(valueText) + " for " + oidText + " (type " + letter + ", " +
         typeName + "): " + why;
}

// Fills the record's name; the caller has checked the text.
void PutOid(const OidComponents& oid, OidMess* record) {
  const std::string text = OidText(oid);
  std::snprintf(record->oid, sizeof(record->oid), "%s", text.c_str());
}

void PutOctets(const std::string& bytes, OidMess* record) {
  std::memcpy(record->value, bytes.data(), bytes.size());
  record->length = static_cast<int32_t>(bytes.size());
}

}  // namespace

bool ParseOid(const std::string& text, OidComponents* out, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "bad OID " + Quoted(text) + ": " + why;
    return false;
  };
  std::string rest = text;
  if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
  if (rest.empty()) return refuse("empty");
  OidComponents oid;
  size_t start = 0;
  for (;;) {
    const size_t dot = rest.find('.', start);
    const std::string part = rest.substr(start, dot == std::string::npos ? std::string::npos
                                                                       : dot - start);
    if (part.empty()) return refuse("an empty number between dots");
    uint64_t value = 0;
    if (!ReadUnsigned(part, UINT32_MAX, &value)) {
      if (AllDigits(part)) return refuse(Quoted(part) + " is above 4294967295");
      return refuse(Quoted(part) + " is not a number");
    }
    oid.push_back(static_cast<uint32_t>(value));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // X.690 8.19.4: the first two numbers share one subidentifier, 40 * first + second.
  if (oid.size() < 2) return refuse("at least two numbers, such as 1.3");
  if (oid[0] > 2) return refuse("the first number must be 0, 1 or 2");
  if (oid[0] < 2 && oid[1] > 39) return refuse("the second number must be at most 39");
  if (oid.size() > kMaxOidComponents) {
    return refuse("more than " + std::to_string(kMaxOidComponents) + " numbers");
  }
  *out = std::move(oid);
  return true;
}

std::string OidText(const OidComponents& oid) {
  std::string text;
  for (size_t i = 0; i < oid.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(oid[i]);
  }
  return text;
}

int CompareOids(const OidComponents& a, const OidComponents& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool InSubtree(const OidComponents& root, const OidComponents& oid) {
  return oid.size() >= root.size() && std::equal(root.begin(), root.end(), oid.begin());
}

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
  return text.size() == 21 && text[8] == ':' && AllHex(text.substr(0, 8)) &&
         AllHex(text.substr(9));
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
  const bool wholeOk = whole.empty() ? !fraction.empty() : ReadUnsigned(whole, kMaxWaitSeconds, &seconds);
  const bool fractionOk = dot == std::string::npos || AllDigits(fraction);
  if (!wholeOk || !fractionOk || (seconds == kMaxWaitSeconds && fraction.find_first_not_of('0') != std::string::npos)) {
    *error = "bad wait time " + Quoted(text) + ": seconds from 0 to " +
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

bool ParseWholeSeconds(const std::string& text, int32_t* out, std::string* error) {
  uint64_t seconds = 0;
  if (!ReadUnsigned(text, kMaxWaitSeconds, &seconds)) {
    *error = "bad wait " + Quoted(text) + ": whole seconds from 0 to " +
             std::to_string(kMaxWaitSeconds);
    return false;
  }
  *out = static_cast<int32_t>(seconds);
  return true;
}

bool ParseSetValue(const std::string& oidText, const std::string& typeLetter,
                   const std::string& valueText, OidMess* out, std::string* error) {
  OidComponents oid;
  if (!ParseOid(oidText, &oid, error)) return false;
  const std::string name = OidText(oid);
  OidMess record{};
  PutOid(oid, &record);
  const char letter = typeLetter.size() == 1 ? typeLetter[0] : '?';
  switch (letter) {
    case 'i': {
      const bool negative = !valueText.empty() && valueText[0] == '-';
      const std::string digits = negative ? valueText.substr(1) : valueText;
      uint64_t magnitude = 0;
      if (!AllDigits(digits)) {
        *error = SetValueError(name, typeLetter, "INTEGER", valueText, "not a whole number");
        return false;
      }
      if (!ReadUnsigned(digits, negative ? 2147483648u : 2147483647u, &magnitude)) {
        *error = SetValueError(name, typeLetter, "INTEGER", valueText,
                               "out of the range -2147483648 to 2147483647");
        return false;
      }
      const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
      record.type = ONDRIX_INTEGER;
      record.length = static_cast<int32_t>(value);
      break;
    }
    case 'c':
    case 'u':
    case 't': {
      const char* typeName = letter == 'c' ? "Counter32" : letter == 'u' ? "Gauge32" : "Timeticks";
      uint64_t value = 0;
      if (!ReadUnsigned(valueText, UINT32_MAX, &value)) {
        *error = SetValueError(name, typeLetter, typeName, valueText,
                               "not a whole number from 0 to 2147483647");
        return false;
      }
      // The library sends the record's signed length as a signed BER integer, so a value
      // from 2^31 on would reach the agent as a negative number.
      if (value > INT32_MAX) {
        *error = SetValueError(name, typeLetter, typeName, valueText,
                               "at most 2147483647, the largest value the library sends "
                               "for this type");
        return false;
      }
      record.type = letter == 'c' ? ONDRIX_COUNTER : letter == 'u' ? ONDRIX_GAUGE : ONDRIX_TIME_TICKS;
      record.length = static_cast<int32_t>(value);
      break;
    }
    case 's': {
      if (valueText.size() > kMaxSetOctets) {
        *error = SetValueError(name, typeLetter, "OCTET STRING", valueText.substr(0, 16) + "...",
                               std::to_string(valueText.size()) + " bytes, at most " +
                                   std::to_string(kMaxSetOctets));
        return false;
      }
      record.type = ONDRIX_OCTET_STRING;
      PutOctets(valueText, &record);
      break;
    }
    case 'x': {
      std::string digits;
      for (char c : valueText) {
        if (c == ' ' || c == ':') continue;
        if (HexDigitValue(c) < 0) {
          *error = SetValueError(name, typeLetter, "OCTET STRING in hex", valueText,
                                 Quoted(std::string(1, c)) + " is not a hex digit");
          return false;
        }
        digits += c;
      }
      if (digits.size() % 2 != 0) {
        *error = SetValueError(name, typeLetter, "OCTET STRING in hex", valueText,
                               "an odd number of hex digits");
        return false;
      }
      std::string bytes;
      for (size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(HexDigitValue(digits[i]) * 16 + HexDigitValue(digits[i + 1]));
      }
      if (bytes.size() > kMaxSetOctets) {
        *error = SetValueError(name, typeLetter, "OCTET STRING in hex", valueText.substr(0, 16) + "...",
                               std::to_string(bytes.size()) + " bytes, at most " +
                                   std::to_string(kMaxSetOctets));
        return false;
      }
      record.type = ONDRIX_OCTET_STRING;
      PutOctets(bytes, &record);
      break;
    }
    case 'o': {
      OidComponents value;
      std::string why;
      if (!ParseOid(valueText, &value, &why)) {
        *error = SetValueError(name, typeLetter, "OBJECT IDENTIFIER", valueText,
                               why.substr(why.find(": ") + 2));
        return false;
      }
      const std::string text = OidText(value);
      if (text.size() >= sizeof(record.value)) {
        *error = SetValueError(name, typeLetter, "OBJECT IDENTIFIER", valueText,
                               "longer than 255 characters");
        return false;
      }
      record.type = ONDRIX_OBJECT_IDENTIFIER;
      PutOctets(text, &record);
      break;
    }
    case 'a': {
      uint8_t bytes[4];
      if (!ParseIpv4(valueText, bytes)) {
        *error = SetValueError(name, typeLetter, "IpAddress", valueText,
                               "not a dotted IPv4 address such as 192.0.2.1");
        return false;
      }
      // Four bytes with length 4 are taken as the address itself, not as text.
      record.type = ONDRIX_IP_ADDRESS;
      PutOctets(std::string(reinterpret_cast<const char*>(bytes), 4), &record);
      break;
    }
    case 'n':
      record.type = ONDRIX_NULL;
      break;
    default:
      *error = "bad type " + Quoted(typeLetter) + " for " + name +
               ": use one of i s x o a c u t n";
      return false;
  }
  *out = record;
  return true;
}

OidMess RequestRecord(const OidComponents& oid) {
  OidMess record{};
  PutOid(oid, &record);
  record.type = ONDRIX_NULL;
  return record;
}

OidMess FromBroadcastRecord(const BroadcastOidMess& record) {
  OidMess out{};
  std::memcpy(out.oid, record.oid, sizeof(out.oid));
  out.oid[sizeof(out.oid) - 1] = 0;
  std::memcpy(out.value, record.value, sizeof(out.value));
  out.length = record.length;
  out.type = record.type;
  return out;
}

std::string AgentAddressText(const BroadcastOidMess& record) {
  return OidField(record.agentAddress, sizeof(record.agentAddress));
}

std::string TimeticksText(uint32_t ticks) {
  const uint32_t hundredths = ticks % 100;
  const uint32_t seconds = ticks / 100;
  const uint32_t days = seconds / 86400;
  const uint32_t hours = seconds / 3600 % 24;
  const uint32_t minutes = seconds / 60 % 60;
  char text[64];
  if (days == 0) {
    std::snprintf(text, sizeof(text), "(%u) %u:%02u:%02u.%02u", ticks, hours, minutes,
                  seconds % 60, hundredths);
  } else {
    std::snprintf(text, sizeof(text), "(%u) %u:%02u:%02u:%02u.%02u", ticks, days, hours,
                  minutes, seconds % 60, hundredths);
  }
  return text;
}

std::string ErrorStatusName(int32_t errorStatus) {
  // RFC 1157 section 4.1.1.
  static const char* const kNames[] = {"noError", "tooBig", "noSuchName", "badValue",
                                       "readOnly", "genErr"};
  if (errorStatus >= 0 && errorStatus < 6) return kNames[errorStatus];
  return "error-status";
}

std::string TypedValueText(const OidMess& record) {
  const uint32_t unsignedValue = static_cast<uint32_t>(record.length);
  switch (record.type) {
    case ONDRIX_BOOLEAN: return std::string("BOOLEAN: ") + (record.length != 0 ? "true" : "false");
    case ONDRIX_INTEGER: return "INTEGER: " + std::to_string(record.length);
    case ONDRIX_OCTET_STRING: {
      const std::string bytes = OctetBytes(record);
      if (IsPrintable(bytes)) return "STRING: " + Quoted(bytes);
      return "Hex-STRING: " + HexText(bytes);
    }
    case ONDRIX_NULL: return "NULL";
    case ONDRIX_OBJECT_IDENTIFIER: return "OID: " + ValueTextField(record);
    case ONDRIX_IP_ADDRESS: return "IpAddress: " + ValueTextField(record);
    case ONDRIX_COUNTER: return "Counter32: " + std::to_string(unsignedValue);
    case ONDRIX_GAUGE: return "Gauge32: " + std::to_string(unsignedValue);
    case ONDRIX_TIME_TICKS: return "Timeticks: " + TimeticksText(unsignedValue);
    case ONDRIX_OPAQUE: return "Opaque: " + HexText(OctetBytes(record));
    case 0: return "No value";
    default: {
      char text[32];
      std::snprintf(text, sizeof(text), "Unknown type 0x%02X", static_cast<unsigned>(record.type) & 0xFFu);
      return text;
    }
  }
}

std::string PlainValueText(const OidMess& record) {
  if (record.type == ONDRIX_OCTET_STRING) {
    const std::string bytes = OctetBytes(record);
    return IsPrintable(bytes) ? bytes : HexText(bytes);
  }
  const std::string typed = TypedValueText(record);
  const size_t colon = typed.find(": ");
  return colon == std::string::npos ? typed : typed.substr(colon + 2);
}

std::string BindingLine(const OidMess& record) {
  return OidField(record.oid, sizeof(record.oid)) + " = " + TypedValueText(record);
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string BindingJson(const OidMess& record) {
  std::string type;
  std::string value;
  const uint32_t unsignedValue = static_cast<uint32_t>(record.length);
  switch (record.type) {
    case ONDRIX_BOOLEAN: type = "BOOLEAN"; value = record.length != 0 ? "true" : "false"; break;
    case ONDRIX_INTEGER: type = "INTEGER"; value = std::to_string(record.length); break;
    case ONDRIX_OCTET_STRING: {
      const std::string bytes = OctetBytes(record);
      const bool printable = IsPrintable(bytes);
      type = printable ? "STRING" : "Hex-STRING";
      value = JsonString(printable ? bytes : HexText(bytes));
      break;
    }
    case ONDRIX_NULL: type = "NULL"; value = "null"; break;
    case ONDRIX_OBJECT_IDENTIFIER: type = "OID"; value = JsonString(ValueTextField(record)); break;
    case ONDRIX_IP_ADDRESS: type = "IpAddress"; value = JsonString(ValueTextField(record)); break;
    case ONDRIX_COUNTER: type = "Counter32"; value = std::to_string(unsignedValue); break;
    case ONDRIX_GAUGE: type = "Gauge32"; value = std::to_string(unsignedValue); break;
    case ONDRIX_TIME_TICKS: type = "Timeticks"; value = std::to_string(unsignedValue); break;
    case ONDRIX_OPAQUE: type = "Opaque"; value = JsonString(HexText(OctetBytes(record))); break;
    default:
      type = record.type == 0 ? "none" : "unknown";
      value = "null";
      break;
  }
  return "{\"oid\":" + JsonString(OidField(record.oid, sizeof(record.oid))) + ",\"type\":" +
         JsonString(type) + ",\"value\":" + value + "}";
}

std::string ColumnLabel(const std::string& oidText) {
  static const char* const kSystemGroup[] = {"sysDescr", "sysObjectID", "sysUpTime",
                                             "sysContact", "sysName", "sysLocation",
                                             "sysServices"};
  const std::string prefix = "1.3.6.1.2.1.1.";
  if (oidText.size() == prefix.size() + 3 && oidText.compare(0, prefix.size(), prefix) == 0 &&
      oidText[prefix.size()] >= '1' && oidText[prefix.size()] <= '7' &&
      oidText.compare(prefix.size() + 1, 2, ".0") == 0) {
    return std::string(kSystemGroup[oidText[prefix.size()] - '1']) + ".0";
  }
  return oidText;
}

}  // namespace ondrix::tool
