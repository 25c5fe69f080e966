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
    {kCounter64, "Counter64", "Counter64"},
    // net-snmp's tools write the exceptions as these sentences, without a type.
    {kNoSuchObject, "No Such Object available on this agent at this OID", "noSuchObject"},
    {kNoSuchInstance, "No Such Instance currently exists at this OID", "noSuchInstance"},
    {kEndOfMibView, "No more variables left in this MIB View (It is past the end of the MIB tree)",
     "endOfMibView"},
};

// The MIB syntaxes, the types they travel as, and how net-snmp's tools name them: in a line
// whose value has another type ("Wrong Type (should be Gauge32 or Unsigned32)"), and when
// refusing a Set of another type ("Type of attribute is Gauge32").
struct SyntaxEntry {
  std::string_view syntax;
  int32_t type;
  const char* expected;
  const char* attribute;
};
constexpr SyntaxEntry kSyntaxes[] = {
    {"INTEGER", ONDRIX_INTEGER, "INTEGER", "INTEGER"},
    {"OCTET STRING", ONDRIX_OCTET_STRING, "OCTET STRING", "OCTET STRING"},
    {"BITS", ONDRIX_OCTET_STRING, "BITS", "BITS"},
    {"OBJECT IDENTIFIER", ONDRIX_OBJECT_IDENTIFIER, "OBJECT IDENTIFIER", "OBJECT IDENTIFIER"},
    {"IpAddress", ONDRIX_IP_ADDRESS, "IpAddress", "IpAddress"},
    {"NetworkAddress", ONDRIX_IP_ADDRESS, "NetworkAddress", "NetworkAddress"},
    {"Counter32", ONDRIX_COUNTER, "Counter32", "Counter32"},
    {"Gauge32", ONDRIX_GAUGE, "Gauge32 or Unsigned32", "Gauge32"},
    {"TimeTicks", ONDRIX_TIME_TICKS, "Timeticks", "Timeticks"},
    {"Opaque", ONDRIX_OPAQUE, "Opaque", "Opaque"},
    {"Counter64", kCounter64, "Counter64", "Counter64"},
};

const SyntaxEntry* FindSyntax(std::string_view syntax) {
  for (const auto& entry : kSyntaxes) {
    if (entry.syntax == syntax) return &entry;
  }
  return nullptr;
}

const ValueType* FindValueType(int32_t type) {
  for (const auto& entry : kValueTypes) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

std::string OidField(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const size_t count =
      zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
  return std::string(field, count);
}

// net-snmp's tools show an octet string as text when every byte is printable or white
// space in the C locale, and as hex otherwise.
bool IsPrintOrSpace(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || (byte >= 9 && byte <= 13);
}

bool IsGuessedText(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return IsPrintOrSpace(static_cast<unsigned char>(c)); });
}

// Text in quotes, a quote and a backslash escaped; with -Oa, a byte that is neither
// printable nor white space shown as '.'.
std::string QuotedText(const std::string& bytes) {
  std::string quoted = "\"";
  for (const char c : bytes) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += IsPrintOrSpace(static_cast<unsigned char>(c)) ? c : '.';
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

// Hex as net-snmp's tools write it: "%02X " for every byte, a new line after every 16 that
// another follows; with -OT each line's bytes after it as text, "  [..]".
std::string HexLines(const std::string& bytes, const OutputOptions& options) {
  constexpr size_t kLine = 16;
  std::string text;
  char pair[4];
  for (size_t start = 0; start < bytes.size(); start += kLine) {
    if (start > 0) text += '\n';
    const size_t end = std::min(bytes.size(), start + kLine);
    for (size_t i = start; i < end; ++i) {
      std::snprintf(pair, sizeof(pair), "%02X ", static_cast<unsigned char>(bytes[i]));
      text += pair;
    }
    if (options.hexWithText) {
      text += "  [";
      for (size_t i = start; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += IsPrintOrSpace(byte) ? static_cast<char>(byte) : '.';
      }
      text += "]";
    }
  }
  return text;
}

// The object whose syntax governs a binding's value: the longest object of the table that
// begins its name, when that object has a syntax (net-snmp prints sysDescr and sysDescr.0
// alike).
const MibObject* ObjectOf(const Binding& binding, const MibNames& names) {
  size_t matched = 0;
  const MibObject* object = names.Longest(binding.oid, &matched);
  if (object == nullptr || object->syntax.empty()) return nullptr;
  return object;
}

// What a MIB object gives the writing of its values; none for a value written by its type
// alone.
struct ValueContext {
  const MibObject* object = nullptr;
  std::string_view hint;
  std::string_view units;
};

ValueContext ContextOf(const MibObject* object, const OutputOptions& options) {
  ValueContext context;
  if (object == nullptr) return context;
  context.object = object;
  context.hint = object->hint;
  if (!options.noUnits) context.units = object->units;
  return context;
}

std::string WithUnits(std::string text, const ValueContext& context) {
  if (!context.units.empty()) text += " " + std::string(context.units);
  return text;
}

std::string Labelled(const char* label, const std::string& value, const OutputOptions& options) {
  return options.quick ? value : std::string(label) + ": " + value;
}

std::string IntegerText(const Binding& binding, const ValueContext& context,
                        const OutputOptions& options) {
  const std::string_view label =
      context.object != nullptr ? context.object->EnumLabel(binding.integer) : "";
  std::string text;
  if (label.empty() || options.numericEnums) {
    if (context.hint.empty() || !HintedInteger(context.hint, binding.integer, &text)) {
      text = std::to_string(binding.integer);
    }
  } else if (options.quick) {
    text = std::string(label);
  } else {
    text = std::string(label) + "(" + std::to_string(binding.integer) + ")";
  }
  return WithUnits(Labelled("INTEGER", text, options), context);
}

std::string UnsignedText(const Binding& binding, const ValueContext& context,
                         const OutputOptions& options) {
  const uint32_t value = static_cast<uint32_t>(binding.integer);
  std::string text;
  if (binding.type != ONDRIX_GAUGE || context.hint.empty() ||
      !HintedInteger(context.hint, value, &text)) {
    text = std::to_string(value);
  }
  return WithUnits(Labelled(ValueTypeLabel(binding.type), text, options), context);
}

std::string TimeticksValue(const Binding& binding, const ValueContext& context,
                           const OutputOptions& options) {
  const uint32_t ticks = static_cast<uint32_t>(binding.integer);
  std::string text;
  if (options.numericTicks) {
    text = std::to_string(ticks);
  } else if (options.quick) {
    text = TimeticksText(ticks, true);
  } else {
    text = "Timeticks: " + TimeticksText(ticks, false);
  }
  return WithUnits(text, context);
}

std::string OctetText(const Binding& binding, const ValueContext& context,
                      const OutputOptions& options) {
  const std::string& bytes = binding.bytes;
  const std::string typeLabel = options.quick ? "" : "STRING: ";
  std::string prefix;
  if (!context.hint.empty()) {
    std::string hinted;
    if (HintedOctets(context.hint, bytes, options.twoDigitHex, &hinted)) {
      return WithUnits(typeLabel + hinted, context);
    }
    prefix = "(Bad hint ignored: " + std::string(context.hint) + ") ";
  }
  const bool hex = options.strings == StringFormat::kHex ||
                   (options.strings == StringFormat::kGuess && !IsGuessedText(bytes));
  std::string text;
  if (bytes.empty()) {
    text = "\"\"";
  } else if (hex) {
    text = options.quick ? "\"" + HexLines(bytes, options) + "\""
                         : "Hex-STRING: " + HexLines(bytes, options);
  } else {
    text = typeLabel + QuotedText(bytes);
  }
  return WithUnits(prefix + text, context);
}

// BITS: the bytes in hex, then the label of every bit set (its number with -Oe or without
// a label), each followed by a space. With -Oq the bytes alone, as a hex string.
std::string BitsText(const Binding& binding, const ValueContext& context,
                     const OutputOptions& options) {
  if (options.quick) return "\"" + HexLines(binding.bytes, options) + "\"";
  std::string text = "BITS: " + HexLines(binding.bytes, options);
  for (size_t i = 0; i < binding.bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(binding.bytes[i]);
    for (int bit = 0; bit < 8; ++bit) {
      if ((byte & (0x80 >> bit)) == 0) continue;
      const int64_t number = static_cast<int64_t>(i) * 8 + bit;
      const std::string_view label = context.object->EnumLabel(number);
      text += label.empty() || options.numericEnums
                  ? std::to_string(number) + " "
                  : std::string(label) + "(" + std::to_string(number) + ") ";
    }
  }
  return WithUnits(text, context);
}

std::string OidValueText(const Binding& binding, const MibNames& names,
                         const OutputOptions& options) {
  OidComponents value;
  std::string ignored;
  const std::string text = ParseOid(binding.bytes, &value, &ignored)
                               ? names.Text(value, options.Naming())
                               : binding.bytes;
  return Labelled("OID", text, options);
}

// The SNMPv2 types that net-snmp's tools carry inside an Opaque (an ASN.1 wrapping of
// their own, tag 0x9F then the type): Float, Double and the 64-bit integers.
enum class WrappedType : uint8_t {
  kCounter64 = 0x76,
  kFloat = 0x78,
  kDouble = 0x79,
  kInteger64 = 0x7A,
  kUnsigned64 = 0x7B
};

bool WrappedValueText(const std::string& bytes, const OutputOptions& options, std::string* out) {
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0x9F) return false;
  const auto tag = static_cast<WrappedType>(static_cast<unsigned char>(bytes[1]));
  const size_t length = static_cast<unsigned char>(bytes[2]);
  if (length + 3 != bytes.size() || length == 0) return false;
  const auto* content = reinterpret_cast<const unsigned char*>(bytes.data() + 3);
  uint64_t bits = 0;
  for (size_t i = 0; i < length && i < 8; ++i) bits = bits << 8 | content[i];
  char text[64];
  const char* label = nullptr;
  switch (tag) {
    case WrappedType::kFloat: {
      if (length != 4) return false;
      float value = 0;
      const auto word = static_cast<uint32_t>(bits);
      std::memcpy(&value, &word, sizeof(value));
      std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
      label = "Opaque: Float";
      break;
    }
    case WrappedType::kDouble: {
      if (length != 8) return false;
      double value = 0;
      std::memcpy(&value, &bits, sizeof(value));
      std::snprintf(text, sizeof(text), "%f", value);
      label = "Opaque: Float";
      break;
    }
    case WrappedType::kInteger64: {
      if (length > 8) return false;
      // Sign-extended from its length, as every BER integer.
      const unsigned shift = static_cast<unsigned>(64 - 8 * length);
      const auto value = static_cast<int64_t>(bits << shift) >> shift;
      std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
      label = "Opaque: Int64";
      break;
    }
    case WrappedType::kUnsigned64:
    case WrappedType::kCounter64: {
      if (length > 9 || (length == 9 && content[0] != 0)) return false;
      uint64_t value = 0;
      for (size_t i = 0; i < length; ++i) value = value << 8 | content[i];
      std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
      label = tag == WrappedType::kCounter64 ? "Opaque: Counter64" : "Opaque: UInt64";
      break;
    }
    default:
      return false;
  }
  *out = options.quick ? std::string(text) : std::string(label) + ": " + text;
  return true;
}

std::string OpaqueText(const Binding& binding, const ValueContext& context,
                       const OutputOptions& options) {
  std::string text;
  if (!WrappedValueText(binding.bytes, options, &text)) {
    text = (options.quick ? "" : "OPAQUE: ") + HexLines(binding.bytes, options);
  }
  return WithUnits(text, context);
}

// RFC 1155's NetworkAddress, as net-snmp's tools write it: the address's bytes in hex with
// colons ("Network Address: C0:00:02:01").
std::string NetworkAddressText(const Binding& binding, const OutputOptions& options) {
  uint8_t bytes[4];
  if (!ParseIpv4(binding.bytes, bytes)) return Labelled("IpAddress", binding.bytes, options);
  char text[16];
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return options.quick ? std::string(text) : std::string("Network Address: ") + text;
}

// A value as its own type writes it, with what the MIB object gives (none for a value
// whose type the object does not expect).
std::string TypedText(const Binding& binding, const ValueContext& context, const MibNames& names,
                      const OutputOptions& options) {
  switch (binding.type) {
    case ONDRIX_INTEGER:
      return IntegerText(binding, context, options);
    case ONDRIX_OCTET_STRING:
      if (context.object != nullptr && context.object->syntax == "BITS")
        return BitsText(binding, context, options);
      return OctetText(binding, context, options);
    case ONDRIX_OBJECT_IDENTIFIER:
      return OidValueText(binding, names, options);
    case ONDRIX_NULL:
      return "NULL";
    case ONDRIX_IP_ADDRESS:
      if (context.object != nullptr && context.object->syntax == "NetworkAddress")
        return NetworkAddressText(binding, options);
      return Labelled("IpAddress", binding.bytes, options);
    case ONDRIX_COUNTER:
    case ONDRIX_GAUGE:
      return UnsignedText(binding, context, options);
    case ONDRIX_TIME_TICKS:
      return TimeticksValue(binding, context, options);
    case kCounter64:
      return WithUnits(Labelled("Counter64", binding.bytes, options), context);
    case ONDRIX_OPAQUE:
      return OpaqueText(binding, context, options);
    case ONDRIX_BOOLEAN:
      return Labelled("BOOLEAN", binding.integer != 0 ? "true" : "false", options);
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

bool IsException(int32_t type) {
  return type == kNoSuchObject || type == kNoSuchInstance || type == kEndOfMibView;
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
  int32_t microseconds = 0;
  for (size_t i = 0; i < 6 && fractionOk; ++i) {
    microseconds = microseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  // No wait at all is refused, as net-snmp's tools refuse -t 0: no answer could come.
  if (!wholeOk || !fractionOk || (seconds == 0 && microseconds == 0) ||
      (seconds == kMaxWaitSeconds && fraction.find_first_not_of('0') != std::string::npos)) {
    *error = "bad wait time " + QuotedArgument(text) + ": seconds above 0, at most " +
             std::to_string(kMaxWaitSeconds) + ", such as 2 or 0.5";
    return false;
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
  } else if (record.type == ONDRIX_IP_ADDRESS || record.type == ONDRIX_OBJECT_IDENTIFIER ||
             record.type == kCounter64) {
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
    {'0', "leading 0 of one-digit hex", [](OutputOptions& o) { o.twoDigitHex = !o.twoDigitHex; }},
    {'a', "strings as text", [](OutputOptions& o) { o.strings = StringFormat::kAscii; }},
    {'b', "index as numbers", [](OutputOptions& o) { o.wholeIndex = !o.wholeIndex; }},
    {'e', "numeric enumerations", [](OutputOptions& o) { o.numericEnums = !o.numericEnums; }},
    {'E', "escape quotes in indexes", [](OutputOptions& o) { o.escapeQuotes = !o.escapeQuotes; }},
    {'f', "full OIDs", [](OutputOptions& o) { o.names = OidStyle::kFull; }},
    {'n', "numeric OIDs", [](OutputOptions& o) { o.names = OidStyle::kNumeric; }},
    {'q', "quick: no = and no type", [](OutputOptions& o) { o.quick = !o.quick; }},
    {'Q', "quick, keeping the =",
     [](OutputOptions& o) {
       o.quickEquals = !o.quickEquals;
       o.quick = !o.quick;
     }},
    {'s', "short names", [](OutputOptions& o) { o.names = OidStyle::kShort; }},
    {'S', "module and name", [](OutputOptions& o) { o.names = OidStyle::kQualified; }},
    {'t', "numeric Timeticks", [](OutputOptions& o) { o.numericTicks = !o.numericTicks; }},
    {'T', "hex with text", [](OutputOptions& o) { o.hexWithText = !o.hexWithText; }},
    {'u', "UCD-style OIDs", [](OutputOptions& o) { o.names = OidStyle::kUcd; }},
    {'U', "no units", [](OutputOptions& o) { o.noUnits = !o.noUnits; }},
    {'v', "values only", [](OutputOptions& o) { o.valueOnly = !o.valueOnly; }},
    {'x', "strings as hex", [](OutputOptions& o) { o.strings = StringFormat::kHex; }},
    {'X', "extended index", [](OutputOptions& o) { o.extendedIndex = !o.extendedIndex; }},
};

}  // namespace

std::vector<OutputLetterMeaning> OutputLetters() {
  std::vector<OutputLetterMeaning> list;
  for (const OutputLetter& entry : kOutputLetters) list.push_back({entry.letter, entry.meaning});
  return list;
}

bool ParseOutputOptions(const std::string& letters, OutputOptions* out, std::string* error) {
  for (const char letter : letters) {
    const OutputLetter* known = nullptr;
    for (const OutputLetter& entry : kOutputLetters) {
      if (entry.letter == letter) known = &entry;
    }
    if (known == nullptr) {
      std::string known;
      for (const OutputLetter& entry : kOutputLetters)
        known += (known.empty() ? "" : ", ") + std::string(1, entry.letter) + " " + entry.meaning;
      *error = "unknown output option " + QuotedArgument(std::string("-O") + letter) +
               " (known: " + known + ")";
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

const char* SyntaxAttributeName(std::string_view syntax) {
  const SyntaxEntry* entry = FindSyntax(syntax);
  return entry != nullptr ? entry->attribute : nullptr;
}

int32_t SyntaxType(std::string_view syntax) {
  const SyntaxEntry* entry = FindSyntax(syntax);
  return entry != nullptr ? entry->type : 0;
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
  // RFC 1157 section 4.1.1, then SNMPv2's (RFC 3416 section 3).
  static const char* const kNames[] = {
      "noError",          "tooBig",       "noSuchName",          "badValue",
      "readOnly",         "genErr",       "noAccess",            "wrongType",
      "wrongLength",      "wrongEncoding", "wrongValue",         "noCreation",
      "inconsistentValue", "resourceUnavailable", "commitFailed", "undoFailed",
      "authorizationError", "notWritable", "inconsistentName"};
  constexpr int32_t kCount = static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]));
  if (errorStatus >= 0 && errorStatus < kCount) return kNames[errorStatus];
  return "error-status";
}

std::string ValueText(const Binding& binding, const MibNames& names, const OutputOptions& options) {
  if (IsException(binding.type)) return ValueTypeLabel(binding.type);
  const MibObject* object = ObjectOf(binding, names);
  if (object != nullptr) {
    const SyntaxEntry* syntax = FindSyntax(object->syntax);
    if (syntax != nullptr && syntax->type != binding.type) {
      return "Wrong Type (should be " + std::string(syntax->expected) +
             "): " + TypedText(binding, {}, names, options);
    }
  }
  return TypedText(binding, ContextOf(object, options), names, options);
}

std::string BindingLine(const Binding& binding, const MibNames& names,
                        const OutputOptions& options) {
  const std::string value = ValueText(binding, names, options);
  if (options.valueOnly) return value;
  const std::string name =
      binding.oid.empty() ? binding.oidText : names.Text(binding.oid, options.Naming());
  return name + (options.quick && !options.quickEquals ? " " : " = ") + value;
}

std::string CellText(const Binding& binding, const MibNames& names, const OutputOptions& options) {
  OutputOptions quick = options;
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
          HintedOctets(object->hint, binding.bytes, false, &hinted) && IsJsonText(hinted) &&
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
    case kCounter64:  // the library's decimal text, digits only, as a JSON number
      json += !binding.bytes.empty() && AllDigits(binding.bytes) ? binding.bytes : "null";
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
