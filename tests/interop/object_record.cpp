// SPDX-License-Identifier: MIT
#include "object_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ondrix::test {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text net-snmp prints for an Opaque-wrapped float (9F 78 04 ...) or double
// (9F 79 08 ...), "%f" of the number; empty when the bytes wrap neither.
std::string WrappedNumberText(const std::vector<uint8_t>& bytes) {
  char text[64];
  if (bytes.size() == 7 && bytes[0] == 0x9F && bytes[1] == 0x78 && bytes[2] == 4) {
    uint32_t bits = 0;
    for (size_t i = 3; i < 7; ++i) bits = (bits << 8) | bytes[i];
    float number;
    std::memcpy(&number, &bits, sizeof(number));
    std::snprintf(text, sizeof(text), "float:%f", static_cast<double>(number));
    return text;
  }
  if (bytes.size() == 11 && bytes[0] == 0x9F && bytes[1] == 0x79 && bytes[2] == 8) {
    uint64_t bits = 0;
    for (size_t i = 3; i < 11; ++i) bits = (bits << 8) | bytes[i];
    double number;
    std::memcpy(&number, &bits, sizeof(number));
    std::snprintf(text, sizeof(text), "double:%f", number);
    return text;
  }
  return "";
}

}  // namespace

std::string ObjectRecord::NameText() const { return DottedText(name); }

bool ParseDotted(const std::string& text, Oid* out) {
  out->clear();
  size_t position = text.size() > 0 && text[0] == '.' ? 1 : 0;
  if (position >= text.size()) return false;
  while (position <= text.size()) {
    uint64_t number = 0;
    size_t digits = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
      number = number * 10 + static_cast<uint64_t>(text[position] - '0');
      if (number > UINT32_MAX) return false;
      ++position;
      ++digits;
    }
    if (digits == 0) return false;
    out->push_back(static_cast<uint32_t>(number));
    if (position == text.size()) return true;
    if (text[position] != '.') return false;
    ++position;
  }
  return false;
}

std::string DottedText(const Oid& oid) {
  std::string text;
  for (size_t i = 0; i < oid.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(oid[i]);
  }
  return text;
}

bool InSubtree(const Oid& root, const Oid& oid) {
  return oid.size() > root.size() && std::equal(root.begin(), root.end(), oid.begin());
}

bool IsExceptionType(int32_t type) {
  return type == kTypeNoSuchObject || type == kTypeNoSuchInstance || type == kTypeEndOfMibView;
}

std::string TypeName(int32_t type) {
  switch (type) {
    case 2: return "INTEGER";
    case 4: return "OCTET STRING";
    case 5: return "NULL";
    case 6: return "OBJECT IDENTIFIER";
    case 64: return "IpAddress";
    case 65: return "Counter32";
    case 66: return "Gauge32";
    case 67: return "Timeticks";
    case 68: return "Opaque";
    case kTypeCounter64: return "Counter64";
    case kTypeNoSuchObject: return "noSuchObject";
    case kTypeNoSuchInstance: return "noSuchInstance";
    case kTypeEndOfMibView: return "endOfMibView";
    default: return "type " + std::to_string(type);
  }
}

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (high >= 0) return false;
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      out->push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return high < 0;
}

std::string HexText(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string CanonicalOctets(int32_t type, const std::vector<uint8_t>& bytes) {
  if (type != 64) return HexText(bytes);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  return text;
}

bool SameValue(const ObjectRecord& expected, const ObjectRecord& actual) {
  if (expected.value == actual.value) return true;
  if (expected.type != 68 || actual.type != 68 ||
      (expected.value.rfind("float:", 0) != 0 && expected.value.rfind("double:", 0) != 0)) {
    return false;
  }
  std::vector<uint8_t> bytes;
  return ParseHex(actual.value, &bytes) && WrappedNumberText(bytes) == expected.value;
}

std::string RecordLine(const ObjectRecord& record) {
  return record.NameText() + " " + std::to_string(record.type) + " " + record.value;
}

bool ParseRecordLine(const std::string& line, ObjectRecord* out) {
  const size_t first = line.find(' ');
  if (first == std::string::npos) return false;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string::npos) return false;
  if (!ParseDotted(line.substr(0, first), &out->name)) return false;
  const std::string type = line.substr(first + 1, second - first - 1);
  if (type.empty() || type.find_first_not_of("0123456789") != std::string::npos) return false;
  out->type = std::stoi(type);
  out->value = line.substr(second + 1);
  return true;
}

std::string Describe(const ObjectRecord& record) {
  std::string text = record.NameText() + " (" + std::to_string(record.name.size()) +
                     " numbers, " + TypeName(record.type);
  if (record.type == 4 || record.type == 68) {
    std::string bytes = std::to_string(record.value.size() / 2) + " bytes";
    if (record.value.rfind("float:", 0) == 0 || record.value.rfind("double:", 0) == 0) {
      bytes = record.value;
    }
    text += ", " + bytes;
  } else if (!record.value.empty()) {
    text += " " + (record.value.size() > 40 ? record.value.substr(0, 40) + "..." : record.value);
  }
  return text + ")";
}

}  // namespace ondrix::test
