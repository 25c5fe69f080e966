// SPDX-License-Identifier: MIT
// How the ondrix command quotes a text that someone typed, or that an agent sent, inside a
// message: in double quotes, with control characters, quotes and backslashes escaped, so
// that nothing typed ever reaches the terminal raw.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ondrix::tool {

inline std::string QuotedArgument(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned>(byte));
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace ondrix::tool
