// SPDX-License-Identifier: MIT
#include "readings.h"

#include <algorithm>
#include <sstream>

#include "json_reader.h"

namespace ondrix::test {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \r\n\t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \r\n\t") - first + 1);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool IsUnsignedNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsSignedNumber(const std::string& text) {
  return IsUnsignedNumber(text[0] == '-' ? text.substr(1) : text);
}

// net-snmp's text for the exception values.
struct ExceptionText {
  const char* text;
  int32_t type;
};
constexpr ExceptionText kExceptionTexts[] = {
    {"No Such Object available on this agent at this OID", kTypeNoSuchObject},
    {"No Such Instance currently exists at this OID", kTypeNoSuchInstance},
    {"No more variables left in this MIB View", kTypeEndOfMibView},
};

// The value part of one net-snmp line, after " = ". Hex values may go on in the lines
// that follow; *hexGoesOn says so.
bool ReadNetSnmpValue(const std::string& text, ObjectRecord* record, bool* hexGoesOn) {
  *hexGoesOn = false;
  const std::string value = Trimmed(text);
  for (const auto& exception : kExceptionTexts) {
    if (StartsWith(value, exception.text)) {
      record->type = exception.type;
      return true;
    }
  }
  if (value == "\"\"") {  // an empty OCTET STRING has no type written
    record->type = 4;
    return true;
  }
  if (value == "NULL") {
    record->type = 5;
    return true;
  }
  const size_t colon = value.find(": ");
  const std::string type = colon == std::string::npos ? value.substr(0, value.size() - 1)
                                                      : value.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : value.substr(colon + 2);
  struct NumberType {
    const char* name;
    int32_t type;
    bool isSigned;
  };
  static constexpr NumberType kNumbers[] = {{"INTEGER", 2, true},    {"Counter32", 65, false},
                                            {"Gauge32", 66, false},  {"UInteger32", 66, false},
                                            {"Counter64", 70, false}};
  for (const auto& number : kNumbers) {
    if (type == number.name) {
      record->type = number.type;
      record->value = rest;
      return number.isSigned ? IsSignedNumber(rest) : IsUnsignedNumber(rest);
    }
  }
  if (type == "Timeticks") {  // "(1234) 0:00:12.34"
    const size_t close = rest.find(')');
    if (rest.empty() || rest[0] != '(' || close == std::string::npos) return false;
    record->type = 67;
    record->value = rest.substr(1, close - 1);
    return IsUnsignedNumber(record->value);
  }
  if (type == "Hex-STRING" || type == "OPAQUE") {
    record->type = type == "OPAQUE" ? 68 : 4;
    std::vector<uint8_t> bytes;
    if (!ParseHex(rest, &bytes)) return false;
    record->value = HexText(bytes);
    *hexGoesOn = true;
    return true;
  }
  if (type == "Opaque") {  // "Float: 0.15" or "Double: 0.15"
    record->type = 68;
    if (StartsWith(rest, "Float: ")) {
      record->value = "float:" + rest.substr(7);
      return true;
    }
    if (StartsWith(rest, "Double: ")) {
      record->value = "double:" + rest.substr(8);
      return true;
    }
    return false;
  }
  if (type == "OID") {
    Oid oid;
    record->type = 6;
    if (!ParseDotted(rest, &oid)) return false;
    record->value = DottedText(oid);
    return true;
  }
  if (type == "IpAddress" || type == "Network Address") {
    record->type = 64;
    record->value = rest;
    Oid bytes;  // four numbers, each below 256
    if (!ParseDotted(rest, &bytes)) return false;
    for (uint32_t byte : bytes) {
      if (byte > 255) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

Reading ReadNetSnmp(const std::string& stdoutText, const std::string& stderrText) {
  Reading reading;
  bool hexGoesOn = false;
  for (const std::string& line : SplitLines(stdoutText)) {
    const size_t equals = line.find(" = ");
    if (!line.empty() && line[0] == '.' && equals != std::string::npos) {
      ObjectRecord record;
      if (!ParseDotted(line.substr(0, equals), &record.name) ||
          !ReadNetSnmpValue(line.substr(equals + 3), &record, &hexGoesOn)) {
        reading.unreadable.push_back(line);
        hexGoesOn = false;
        continue;
      }
      reading.records.push_back(record);
      if (IsExceptionType(record.type)) reading.ending = "exception";
      continue;
    }
    if (hexGoesOn && !reading.records.empty()) {
      std::vector<uint8_t> bytes;
      if (ParseHex(line, &bytes)) {
        reading.records.back().value += HexText(bytes);
        continue;
      }
    }
    hexGoesOn = false;
    const std::string text = Trimmed(line);
    if (text.empty()) continue;
    if (text == "End of MIB") {
      reading.ending = "end-of-mib";
    } else {
      reading.unreadable.push_back(line);
    }
  }
  std::string complaint;  // whatever else net-snmp said, on one line
  for (const std::string& line : SplitLines(stderrText)) {
    if (StartsWith(line, "Timeout")) {
      reading.ending = "timeout";
    } else if (line.find("OID not increasing") != std::string::npos) {
      reading.ending = "not-increasing";
    } else if (!Trimmed(line).empty()) {
      complaint += (complaint.empty() ? "" : " / ") + Trimmed(line);
    }
  }
  if (reading.ending.empty() && !complaint.empty()) reading.ending = "failed: " + complaint;
  if (reading.ending.empty()) reading.ending = reading.records.empty() ? "failed: nothing" : "ok";
  return reading;
}

Reading ReadWalker(const std::string& stdoutText) {
  Reading reading;
  for (const std::string& line : SplitLines(stdoutText)) {
    ObjectRecord record;
    if (StartsWith(line, "R ") && ParseRecordLine(line.substr(2), &record)) {
      reading.records.push_back(record);
    } else if (StartsWith(line, "END ")) {
      const std::string how = line.substr(4, line.find(' ', 4) - 4);
      if (how == "end-of-mib" || how == "left-subtree" || how == "exception" ||
          how == "not-increasing" || how == "ok") {
        reading.ending = how;
      } else {
        reading.ending = line.substr(4);  // "failed ..."
      }
    } else {
      reading.unreadable.push_back(line);
    }
  }
  if (reading.ending.empty()) reading.ending = "failed: the walker ended without a word";
  return reading;
}

namespace {

constexpr char kTableSeparator = '|';

std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t bar = line.find(kTableSeparator); bar != std::string::npos;
       bar = line.find(kTableSeparator, start)) {
    cells.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  cells.push_back(line.substr(start));
  return cells;
}

ObjectRecord TextRecord(Oid name, const std::string& text) {
  ObjectRecord record;
  record.name = std::move(name);
  record.type = 4;
  record.value = HexText(std::vector<uint8_t>(text.begin(), text.end()));
  return record;
}

}  // namespace

Reading ReadTable(const std::string& stdoutText, const std::string& stderrText,
                  int exitStatus) {
  Reading reading;
  std::string title;
  size_t columns = 0;
  for (const std::string& line : SplitLines(stdoutText)) {
    if (Trimmed(line).empty()) continue;
    if (StartsWith(line, "SNMP table: ") && title.empty()) {
      title = line;
      continue;
    }
    const std::vector<std::string> cells = SplitCells(line);
    if (columns == 0 && !title.empty() && cells.size() > 1 && cells[0] == "index") {
      columns = cells.size() - 1;
      reading.records.push_back(TextRecord({0}, title + "\n" + line));
      continue;
    }
    Oid index;
    if (columns == 0 || cells.size() != columns + 1 || !ParseDotted(cells[0], &index)) {
      reading.unreadable.push_back(line);
      continue;
    }
    for (size_t column = 1; column <= columns; ++column) {
      Oid name = {static_cast<uint32_t>(column)};
      name.insert(name.end(), index.begin(), index.end());
      reading.records.push_back(TextRecord(std::move(name), cells[column]));
    }
  }
  std::sort(reading.records.begin(), reading.records.end(),
            [](const ObjectRecord& a, const ObjectRecord& b) { return a.name < b.name; });
  if (exitStatus != 0 || columns == 0) {
    reading.ending = "failed: exit " + std::to_string(exitStatus) + ": " + Trimmed(stderrText);
  } else {
    reading.ending = "ok";
  }
  return reading;
}

namespace {

// The ondrix tool's JSON type names, before and after its net-snmp-like rework.
struct ToolType {
  const char* name;
  int32_t type;
};
constexpr ToolType kToolTypes[] = {
    {"INTEGER", 2},          {"STRING", 4},         {"Hex-STRING", 4},
    {"OCTET STRING", 4},     {"NULL", 5},           {"OID", 6},
    {"OBJECT IDENTIFIER", 6}, {"IpAddress", 64},    {"Counter32", 65},
    {"Gauge32", 66},         {"Timeticks", 67},     {"TimeTicks", 67},
    {"Opaque", 68},
    {"Counter64", 70},       {"noSuchObject", 128}, {"noSuchInstance", 129},
    {"endOfMibView", 130},
};

bool ReadToolObject(const JsonValue& object, ObjectRecord* record) {
  const JsonValue* oid = object.Member("oid");
  const JsonValue* type = object.Member("type");
  const JsonValue* value = object.Member("value");
  if (oid == nullptr || type == nullptr || oid->kind != JsonValue::Kind::kString ||
      type->kind != JsonValue::Kind::kString || !ParseDotted(oid->text, &record->name)) {
    return false;
  }
  record->type = -1;
  for (const auto& known : kToolTypes) {
    if (type->text == known.name) record->type = known.type;
  }
  if (record->type < 0) return false;
  if (record->type == 5 || IsExceptionType(record->type)) return true;
  if (value == nullptr) return false;
  switch (record->type) {
    case 4:
    case 68: {
      // Hex wherever the tool writes it ("hex", or the value of a Hex-STRING and an
      // Opaque); else the value is the text itself.
      const JsonValue* hex = object.Member("hex");
      std::vector<uint8_t> bytes;
      if (hex != nullptr && hex->kind == JsonValue::Kind::kString) {
        if (!ParseHex(hex->text, &bytes)) return false;
      } else if (type->text == "Hex-STRING" || record->type == 68) {
        if (value->kind != JsonValue::Kind::kString || !ParseHex(value->text, &bytes)) {
          return false;
        }
      } else {
        if (value->kind != JsonValue::Kind::kString) return false;
        bytes.assign(value->text.begin(), value->text.end());
      }
      record->value = HexText(bytes);
      return true;
    }
    case 6: {
      Oid oidValue;
      if (value->kind != JsonValue::Kind::kString || !ParseDotted(value->text, &oidValue)) {
        return false;
      }
      record->value = DottedText(oidValue);
      return true;
    }
    case 64:
      if (value->kind != JsonValue::Kind::kString) return false;
      record->value = value->text;
      return true;
    default:
      if (value->kind != JsonValue::Kind::kNumber) return false;
      record->value = value->text;
      return record->type == 2 ? IsSignedNumber(value->text) : IsUnsignedNumber(value->text);
  }
}

}  // namespace

Reading ReadToolJson(const std::string& stdoutText, const std::string& stderrText,
                     int exitStatus) {
  Reading reading;
  for (const std::string& line : SplitLines(stdoutText)) {
    if (Trimmed(line).empty()) continue;
    const auto object = ReadJson(line);
    ObjectRecord record;
    if (object.has_value() && object->kind == JsonValue::Kind::kObject &&
        ReadToolObject(*object, &record)) {
      reading.records.push_back(record);
    } else {
      reading.unreadable.push_back(line);
    }
  }
  if (exitStatus == 0) {
    reading.ending = !reading.records.empty() && IsExceptionType(reading.records.back().type)
                         ? "exception"
                         : "ok";
  } else {
    reading.ending = "failed: exit " + std::to_string(exitStatus) + ": " + Trimmed(stderrText);
  }
  return reading;
}

}  // namespace ondrix::test
