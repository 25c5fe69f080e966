// SPDX-License-Identifier: MIT
// A strict reader of one JSON text (RFC 8259), for the tests to read the tool's --json
// output back: anything that is not exactly one valid value, with only white space around
// it, is refused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrix::test {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // the string, or the number as written
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue* Member(const std::string& name) const {
    auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
  }
};

std::optional<JsonValue> ReadJson(const std::string& text);

}  // namespace ondrix::test
