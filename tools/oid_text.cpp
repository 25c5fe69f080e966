// SPDX-License-Identifier: MIT
// Object identifiers as lists of numbers and as dotted text.
#include "oid_text.h"

#include <algorithm>

#include "argument_text.h"

namespace ondrix::tool {

bool ReadSubidentifier(std::string_view text, uint32_t* out) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

namespace {

// The characters of OidText(oid), counted without writing it.
size_t DottedLength(const OidComponents& oid) {
  size_t length = oid.empty() ? 0 : oid.size() - 1;
  for (uint32_t number : oid) {
    do {
      ++length;
      number /= 10;
    } while (number != 0);
  }
  return length;
}

}  // namespace

bool CheckOid(const OidComponents& oid, std::string* why) {
  // X.690 8.19.4: the first two numbers share one subidentifier, 40 * first + second.
  if (oid.size() < 2) {
    *why = "at least two numbers, such as 1.3";
  } else if (oid[0] > 2) {
    *why = "the first number must be 0, 1 or 2";
  } else if (oid[0] < 2 && oid[1] > 39) {
    *why = "the second number must be at most 39";
  } else if (oid.size() > kMaxOidComponents) {
    *why = std::to_string(oid.size()) + " numbers, more than the " +
           std::to_string(kMaxOidComponents) + " a name may have";
  } else if (const size_t length = DottedLength(oid); length > kMaxOidTextLength) {
    *why = "its dotted text has " + std::to_string(length) + " characters, more than the " +
           std::to_string(kMaxOidTextLength) + " a record holds";
  } else {
    return true;
  }
  return false;
}

bool ParseOid(std::string_view text, OidComponents* out, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "bad OID " + QuotedArgument(text) + ": " + why;
    return false;
  };
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '.') rest.remove_prefix(1);
  if (rest.empty()) return refuse("empty");
  OidComponents oid;
  oid.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), '.')) + 1);
  for (;;) {
    const size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (part.empty()) return refuse("an empty number between dots");
    uint32_t value = 0;
    if (!ReadSubidentifier(part, &value)) {
      const bool digits =
          std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
      return refuse(QuotedArgument(part) + (digits ? " is above 4294967295" : " is not a number"));
    }
    oid.push_back(value);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  std::string why;
  if (!CheckOid(oid, &why)) return refuse(why);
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

}  // namespace ondrix::tool
