// SPDX-License-Identifier: MIT
// The MIB name table: reading tools/mib/names.tsv, and resolving and writing names with it.
#include "mib_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "argument_text.h"
#include "oid_text.h"

namespace ondrix::tool {
namespace {

constexpr size_t kFieldCount = 12;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool ReadDottedOid(std::string_view text, OidComponents* out) {
  OidComponents oid;
  for (const auto part : Split(text, '.')) {
    uint32_t value = 0;
    if (!ReadSubidentifier(part, &value)) return false;
    oid.push_back(value);
  }
  *out = std::move(oid);
  return true;
}

// "up(1),down(2)" into pairs; a part that does not read is left out.
std::vector<std::pair<int64_t, std::string_view>> ReadEnums(std::string_view text) {
  std::vector<std::pair<int64_t, std::string_view>> enums;
  if (text.empty()) return enums;
  for (const auto part : Split(text, ',')) {
    const size_t open = part.find('(');
    if (open == std::string_view::npos || part.size() < open + 3 || part.back() != ')') continue;
    const std::string number(part.substr(open + 1, part.size() - open - 2));
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    if (end == number.c_str() || *end != '\0') continue;
    enums.emplace_back(value, part.substr(0, open));
  }
  return enums;
}

bool OidLess(const MibObject& object, const OidComponents& oid) {
  return CompareOids(object.oid, oid) < 0;
}

bool IsPrintableAscii(uint32_t c) { return c >= 0x20 && c < 0x7F; }

// One index value of a string type: the bytes as characters between quotes, a byte that is
// not printable as '.', as net-snmp's tools write them: a quote inside is left as it is,
// and -OE writes the delimiting quotes as \" for a shell.
std::string QuotedIndexBytes(const uint32_t* bytes, size_t count, char quote, bool escape) {
  const std::string delimiter = escape && quote == '"' ? "\\\"" : std::string(1, quote);
  std::string text = delimiter;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = bytes[i];
    text += IsPrintableAscii(c) ? static_cast<char>(c) : '.';
  }
  return text + delimiter;
}

// An InetAddress index of 4 or 16 bytes as an address, as net-snmp writes those.
std::string InetAddressIndex(const uint32_t* bytes, size_t count) {
  std::string text = "\"";
  for (size_t i = 0; i < count; ++i) {
    char part[8];
    if (count == 4) {
      std::snprintf(part, sizeof(part), i == 0 ? "%u" : ".%u", static_cast<unsigned>(bytes[i]));
    } else {
      std::snprintf(part, sizeof(part), i == 0 ? "%02x" : ":%02x", static_cast<unsigned>(bytes[i]));
    }
    text += part;
  }
  return text + "\"";
}

// The text InetAddressIndex writes, read back: four decimal numbers with dots, or sixteen
// two-digit hex numbers with colons.
bool ReadInetAddressText(std::string_view text, uint8_t* out, size_t* size) {
  const bool v4 = text.find(':') == std::string_view::npos;
  const char separator = v4 ? '.' : ':';
  const size_t parts = v4 ? 4 : 16;
  size_t count = 0;
  while (count < parts) {
    const size_t end = std::min(text.find(separator), text.size());
    const std::string part(text.substr(0, end));
    char* stop = nullptr;
    const unsigned long value = std::strtoul(part.c_str(), &stop, v4 ? 10 : 16);
    if (part.empty() || part.size() > (v4 ? 3u : 2u) || *stop != '\0' || value > 255) return false;
    out[count++] = static_cast<uint8_t>(value);
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
  }
  *size = count;
  return count == parts && text.find(separator) == std::string_view::npos;
}

bool IsIntegerSyntax(std::string_view syntax) {
  return syntax == "INTEGER" || syntax == "Gauge32" || syntax == "Counter32" ||
         syntax == "TimeTicks";
}

// A component that is a quoted string: "text" or 'text'. Returns its length in the text,
// or 0 when the quote is not closed.
size_t QuotedLength(std::string_view text) {
  const char quote = text[0];
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return 0;
}

// A quoted index part as the tool writes it: net-snmp writes a quote that is one of the
// bytes as it is, so the closing quote is the one a known length puts there, else the
// first that ends the text or stands before a '.'. Returns the part's length with its
// quotes, or 0 when it is not closed.
size_t QuotedIndexLength(std::string_view text, size_t knownLength) {
  const char quote = text[0];
  if (knownLength > 0) {
    const size_t close = knownLength + 1;
    return close < text.size() && text[close] == quote ? close + 1 : 0;
  }
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == quote && (i + 1 == text.size() || text[i + 1] == '.')) return i + 1;
  }
  return 0;
}

std::string Unescaped(std::string_view quoted) {
  std::string bytes;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    bytes += quoted[i];
  }
  return bytes;
}

}  // namespace

std::string_view MibObject::EnumLabel(int64_t value) const {
  for (const auto& [number, label] : enums) {
    if (number == value) return label;
  }
  return {};
}

std::string MibObject::QualifiedName() const {
  if (module.empty()) return std::string(name);
  return std::string(module) + "::" + std::string(name);
}

MibNames::MibNames(std::string_view text) {
  std::vector<std::vector<std::string_view>> indexTexts;
  for (const auto line : Split(text, '\n')) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = Split(line, '\t');
    if (fields.size() != kFieldCount) continue;
    MibObject object;
    if (!ReadDottedOid(fields[0], &object.oid) || fields[2].empty()) continue;
    object.module = fields[1];
    object.name = fields[2];
    object.kind = fields[3];
    object.syntax = fields[4];
    object.tc = fields[5];
    object.hint = fields[6];
    object.units = fields[7];
    object.access = fields[8];
    uint32_t size = 0;
    if (ReadSubidentifier(fields[9], &size)) object.fixedSize = size;
    object.enums = ReadEnums(fields[10]);
    objects_.push_back(std::move(object));
    indexTexts.push_back(fields[11].empty() ? std::vector<std::string_view>{}
                                            : Split(fields[11], ','));
  }
  // The file is sorted; a stable sort keeps the printed object of an OID first in any case.
  std::vector<size_t> order(objects_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return CompareOids(objects_[a].oid, objects_[b].oid) < 0;
  });
  std::vector<MibObject> sorted;
  std::vector<std::vector<std::string_view>> sortedIndexes;
  for (const size_t i : order) {
    sorted.push_back(std::move(objects_[i]));
    sortedIndexes.push_back(std::move(indexTexts[i]));
  }
  objects_ = std::move(sorted);
  for (size_t i = 0; i < objects_.size(); ++i) byName_.emplace(objects_[i].name, i);
  for (size_t i = 0; i < objects_.size(); ++i) {
    std::vector<MibIndexPart> index;
    for (auto part : sortedIndexes[i]) {
      MibIndexPart indexPart;
      constexpr std::string_view kImplied = "IMPLIED ";
      if (part.substr(0, kImplied.size()) == kImplied) {
        indexPart.implied = true;
        part.remove_prefix(kImplied.size());
      }
      const size_t colons = part.find("::");
      if (colons == std::string_view::npos) break;
      indexPart.object = Find(part.substr(0, colons), part.substr(colons + 2));
      if (indexPart.object == nullptr) break;
      index.push_back(indexPart);
    }
    if (index.size() == sortedIndexes[i].size()) objects_[i].index = std::move(index);
  }
}

const MibObject* MibNames::Exact(const OidComponents& oid) const {
  const auto found = std::lower_bound(objects_.begin(), objects_.end(), oid, OidLess);
  if (found == objects_.end() || found->oid != oid) return nullptr;
  return &*found;
}

const MibObject* MibNames::Longest(const OidComponents& oid, size_t* matched) const {
  // The objects are sorted by OID, so the longest one that oid begins with is the last
  // object not after it, if oid begins with that one; if not, the answer begins with no
  // more than the two share, and the search goes on from that shorter part. Each step
  // shortens the part, and most names take one.
  size_t length = oid.size();
  const auto notAfter = [&](const MibObject& object) {
    const size_t common = std::min(object.oid.size(), length);
    for (size_t i = 0; i < common; ++i) {
      if (object.oid[i] != oid[i]) return object.oid[i] < oid[i];
    }
    return object.oid.size() <= length;
  };
  while (length > 0) {
    const auto after = std::partition_point(objects_.begin(), objects_.end(), notAfter);
    if (after == objects_.begin()) break;
    const MibObject& last = *(after - 1);
    size_t shared = 0;
    while (shared < last.oid.size() && shared < length && last.oid[shared] == oid[shared])
      ++shared;
    if (shared == last.oid.size() && shared > 0) {
      *matched = shared;
      // The printed object of an OID is the first of those that share it.
      return &*std::lower_bound(objects_.begin(), after, last.oid, OidLess);
    }
    length = shared;
  }
  *matched = 0;
  return nullptr;
}

const MibObject* MibNames::Find(std::string_view module, std::string_view name) const {
  const auto [first, last] = byName_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (objects_[it->second].module == module) return &objects_[it->second];
  }
  return nullptr;
}

const MibObject* MibNames::RowOf(const MibObject& column) const {
  if (!column.IsColumn() || column.oid.empty()) return nullptr;
  const MibObject* row = Exact(OidComponents(column.oid.begin(), column.oid.end() - 1));
  return row != nullptr && row->kind == "row" ? row : nullptr;
}

std::vector<const MibObject*> MibNames::ColumnsOf(const MibObject& tableOrRow) const {
  const MibObject* row = &tableOrRow;
  if (tableOrRow.kind == "table") {
    OidComponents entry = tableOrRow.oid;
    entry.push_back(1);  // SMI: a table's row is its one child, numbered 1
    row = Exact(entry);
  }
  std::vector<const MibObject*> columns;
  if (row == nullptr || row->kind != "row") return columns;
  auto it = std::upper_bound(objects_.begin(), objects_.end(), row->oid,
                             [](const OidComponents& oid, const MibObject& object) {
                               return CompareOids(oid, object.oid) < 0;
                             });
  for (; it != objects_.end() && InSubtree(row->oid, it->oid); ++it) {
    if (it->oid.size() == row->oid.size() + 1 && it->IsColumn() &&
        (columns.empty() || columns.back()->oid != it->oid)) {
      columns.push_back(&*it);
    }
  }
  return columns;
}

const MibObject* MibNames::NamedOnly(std::string_view name, std::string* error,
                                     std::string_view text) const {
  const auto [first, last] = byName_.equal_range(name);
  std::vector<const MibObject*> distinct;
  for (auto it = first; it != last; ++it) {
    const MibObject* object = &objects_[it->second];
    const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const MibObject* other) {
      return other->oid == object->oid;
    });
    if (!seen) distinct.push_back(object);
  }
  if (distinct.size() == 1) return Exact(distinct[0]->oid);
  if (distinct.empty()) {
    *error = "unknown object name " + QuotedArgument(name) + " in " + QuotedArgument(text) +
             " (not in the loaded MIB modules; give the numbers)";
    return nullptr;
  }
  std::sort(distinct.begin(), distinct.end(),
            [](const MibObject* a, const MibObject* b) { return a->module < b->module; });
  *error = "ambiguous object name " + QuotedArgument(name) + ": ";
  for (size_t i = 0; i < distinct.size(); ++i) {
    if (i > 0) *error += i + 1 == distinct.size() ? " or " : ", ";
    *error += distinct[i]->QualifiedName() + " (" + OidText(distinct[i]->oid) + ")";
  }
  *error += "; give the module, as MODULE::" + std::string(name);
  return nullptr;
}

bool MibNames::Resolve(std::string_view text, OidComponents* out, std::string* error) const {
  auto refuse = [&](const std::string& why) {
    *error = "bad OID " + QuotedArgument(text) + ": " + why;
    return false;
  };
  std::string_view rest = text;
  std::string_view module;
  // A module's name comes before any quoted index text, which may hold "::" itself.
  const size_t quoted = rest.find_first_of("\"'");
  if (const size_t colons = rest.find("::"); colons != std::string_view::npos && colons < quoted) {
    module = rest.substr(0, colons);
    rest.remove_prefix(colons + 2);
    const bool known = std::any_of(objects_.begin(), objects_.end(),
                                   [&](const MibObject& o) { return o.module == module; });
    if (!known) {
      *error = "unknown MIB module " + QuotedArgument(module) + " in " + QuotedArgument(text);
      return false;
    }
  }
  if (!rest.empty() && rest[0] == '.') rest.remove_prefix(1);
  if (rest.empty()) return refuse("empty");

  OidComponents oid;
  // A column's index as the tool writes it after the column's name, also at the end of a
  // full path (-Of): labels, quoted strings and addresses.
  const auto takeIndex = [&](const MibObject& column) {
    OidComponents index;
    if (column.IsColumn() && !rest.empty() && rest[0] == '.' &&
        ReadIndex(column, rest.substr(1), &index)) {
      oid.insert(oid.end(), index.begin(), index.end());
      rest = {};
    }
  };
  bool first = true;
  while (true) {
    std::string_view part;
    if (rest[0] == '"' || rest[0] == '\'') {
      if (first) return refuse("a quoted text cannot begin a name");
      const size_t length = QuotedLength(rest);
      if (length == 0) return refuse("a quote that is not closed");
      part = rest.substr(0, length);
      const std::string bytes = Unescaped(part);
      if (rest[0] == '"') oid.push_back(static_cast<uint32_t>(bytes.size()));
      for (const char c : bytes) oid.push_back(static_cast<unsigned char>(c));
      rest.remove_prefix(length);
      if (!rest.empty() && rest[0] != '.') return refuse("a '.' must follow a quoted text");
    } else {
      part = rest.substr(0, rest.find('.'));
      rest.remove_prefix(part.size());
      if (part.empty()) return refuse("an empty number between dots");
      uint32_t number = 0;
      const bool isNumber = part[0] >= '0' && part[0] <= '9';
      if (isNumber) {
        if (!ReadSubidentifier(part, &number)) {
          const bool digits =
              std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
          return refuse(QuotedArgument(part) +
                        (digits ? " is above 4294967295" : " is not a number"));
        }
        if (!module.empty() && first) {
          return refuse("a name must follow " + std::string(module) + "::");
        }
        oid.push_back(number);
      } else if (first) {
        const MibObject* object = nullptr;
        if (!module.empty()) {
          object = Find(module, part);
          if (object == nullptr) {
            *error =
                "unknown object name " + QuotedArgument(part) + " in module " + std::string(module);
            return false;
          }
        } else {
          object = NamedOnly(part, error, text);
          if (object == nullptr) return false;
        }
        oid = object->oid;
        takeIndex(*object);
      } else {
        // A name after the first: a child of the OID so far, as in "system.sysDescr.0".
        const auto [begin, end] = byName_.equal_range(part);
        const MibObject* child = nullptr;
        for (auto it = begin; it != end && child == nullptr; ++it) {
          const MibObject& candidate = objects_[it->second];
          if (candidate.oid.size() == oid.size() + 1 && InSubtree(oid, candidate.oid))
            child = &candidate;
        }
        if (child == nullptr) {
          return refuse(QuotedArgument(part) + " is neither a number nor a name under " +
                        OidText(oid));
        }
        oid = child->oid;
        takeIndex(*child);
      }
    }
    first = false;
    if (rest.empty()) break;
    rest.remove_prefix(1);  // the '.'
    if (rest.empty()) return refuse("a '.' at the end");
  }
  std::string why;
  if (!CheckOid(oid, &why)) return refuse(why);
  *out = std::move(oid);
  return true;
}

bool MibNames::ResolveSubtree(std::string_view text, OidComponents* out,
                              std::string* error) const {
  std::string_view bare = text;
  if (!bare.empty() && bare[0] == '.') bare.remove_prefix(1);
  // X.660: the three roots, 0 ccitt, 1 iso and 2 joint-iso-ccitt.
  static constexpr std::string_view kRoots[] = {"ccitt", "iso", "joint-iso-ccitt"};
  for (uint32_t root = 0; root < 3; ++root) {
    if (bare == kRoots[root] || bare == std::to_string(root)) {
      *out = {root};
      return true;
    }
  }
  return Resolve(text, out, error);
}

std::string MibNames::IndexText(const MibObject& column, const uint32_t* suffix, size_t count,
                                const NameFormat& format) const {
  const MibObject* row = RowOf(column);
  if (row == nullptr || row->index.empty()) return {};
  // As net-snmp's tools: the parts that decode, in order; what is left after the last part
  // that decodes (also numbers after the whole index) as numbers. An index cut short shows
  // the parts it has.
  std::string text;
  size_t at = 0;
  const auto add = [&](const std::string& value) {
    text += format.extendedIndex ? "[" + value + "]" : (text.empty() ? "" : ".") + value;
  };
  for (size_t i = 0; i < row->index.size() && at < count; ++i) {
    const MibIndexPart& part = row->index[i];
    const MibObject& object = *part.object;
    const bool last = i + 1 == row->index.size();
    const size_t left = count - at;
    if (IsIntegerSyntax(object.syntax)) {
      const std::string_view label = object.EnumLabel(suffix[at]);
      add(label.empty() ? std::to_string(suffix[at]) : std::string(label));
      at += 1;
      continue;
    }
    if (object.syntax == "IpAddress") {
      if (left < 4 || std::any_of(suffix + at, suffix + at + 4, [](uint32_t b) { return b > 255; }))
        break;
      std::string value;
      for (size_t b = 0; b < 4; ++b) value += (b > 0 ? "." : "") + std::to_string(suffix[at + b]);
      add(value);
      at += 4;
      continue;
    }
    const bool isOid = object.syntax == "OBJECT IDENTIFIER";
    if (!isOid && object.syntax != "OCTET STRING" && object.syntax != "BITS") break;
    size_t length = 0;
    bool prefixed = false;
    if (part.implied && last) {
      length = left;
    } else if (object.fixedSize > 0 && !isOid) {
      length = object.fixedSize;
    } else {
      length = suffix[at];
      prefixed = true;
    }
    const size_t start = at + (prefixed ? 1 : 0);
    if (length > count || start + length > count) break;
    if (isOid) {
      // net-snmp writes an OID index as its numbers, the length with them; an implied one
      // of no numbers not at all.
      std::string value;
      if (format.extendedIndex && length >= 2) {
        // In brackets, net-snmp names the OID.
        NameFormat inner = format;
        inner.extendedIndex = false;
        value = Text(OidComponents(suffix + start, suffix + start + length), inner);
      } else {
        for (size_t n = at; n < start + length; ++n)
          value += (n > at ? "." : "") + std::to_string(suffix[n]);
      }
      if (!value.empty()) add(value);
    } else {
      if (std::any_of(suffix + start, suffix + start + length, [](uint32_t b) { return b > 255; }))
        break;
      if (object.tc == "InetAddress" && (length == 4 || length == 16)) {
        add(InetAddressIndex(suffix + start, length));
      } else {
        add(QuotedIndexBytes(suffix + start, length, prefixed ? '"' : '\'',
                             format.escapeQuotes));
      }
    }
    at = start + length;
  }
  if (at == 0) return {};
  for (; at < count; ++at) text += "." + std::to_string(suffix[at]);
  return text;
}

bool MibNames::ReadIndex(const MibObject& column, std::string_view text, OidComponents* out) const {
  const MibObject* row = RowOf(column);
  if (row == nullptr || row->index.empty() || text.empty()) return false;
  OidComponents numbers;
  // The next part of the text: up to the next '.', or a quoted string with its quotes
  // (of knownLength bytes, when the index gives it).
  const auto take = [&](std::string_view* part, size_t knownLength = 0) {
    if (text.empty()) return false;
    if (text[0] == '"' || text[0] == '\'') {
      const size_t length = QuotedIndexLength(text, knownLength);
      if (length == 0) return false;
      *part = text.substr(0, length);
    } else {
      *part = text.substr(0, text.find('.'));
    }
    text.remove_prefix(part->size());
    if (!text.empty()) {
      if (text[0] != '.') return false;
      text.remove_prefix(1);
      if (text.empty()) return false;
    }
    return true;
  };
  const auto number = [](std::string_view part, uint32_t* value) {
    return !part.empty() && part[0] >= '0' && part[0] <= '9' && ReadSubidentifier(part, value);
  };
  for (size_t i = 0; i < row->index.size() && !text.empty(); ++i) {
    const MibIndexPart& part = row->index[i];
    const MibObject& object = *part.object;
    const bool last = i + 1 == row->index.size();
    std::string_view token;
    uint32_t value = 0;
    if (IsIntegerSyntax(object.syntax)) {
      if (!take(&token)) return false;
      if (!number(token, &value)) {
        const auto label = std::find_if(object.enums.begin(), object.enums.end(),
                                        [&](const auto& e) { return e.second == token; });
        if (label == object.enums.end() || label->first < 0) return false;
        value = static_cast<uint32_t>(label->first);
      }
      numbers.push_back(value);
      continue;
    }
    if (object.syntax == "IpAddress") {
      for (int b = 0; b < 4; ++b) {
        if (!take(&token) || !number(token, &value) || value > 255) return false;
        numbers.push_back(value);
      }
      continue;
    }
    const bool isOid = object.syntax == "OBJECT IDENTIFIER";
    if (!isOid && object.syntax != "OCTET STRING" && object.syntax != "BITS") return false;
    const bool prefixed = !(part.implied && last) && (isOid || object.fixedSize == 0);
    if (!isOid && (text[0] == '"' || text[0] == '\'')) {
      if (!take(&token, prefixed ? 0 : object.fixedSize)) return false;
      const std::string_view inside = token.substr(1, token.size() - 2);
      std::vector<uint32_t> bytes;
      uint8_t address[16];
      size_t size = 0;
      if (object.tc == "InetAddress" && ReadInetAddressText(inside, address, &size)) {
        bytes.assign(address, address + size);
      } else {
        for (const char c : inside) bytes.push_back(static_cast<unsigned char>(c));
      }
      if (!prefixed && object.fixedSize > 0 && bytes.size() != object.fixedSize) return false;
      if (prefixed) numbers.push_back(static_cast<uint32_t>(bytes.size()));
      numbers.insert(numbers.end(), bytes.begin(), bytes.end());
      continue;
    }
    // As numbers: the length and as many after it, a fixed size, or the rest.
    size_t length = SIZE_MAX;
    if (prefixed) {
      if (!take(&token) || !number(token, &value)) return false;
      numbers.push_back(value);
      length = value;
    } else if (!isOid && object.fixedSize > 0) {
      length = object.fixedSize;
    }
    for (size_t n = 0; n < length && !text.empty(); ++n) {
      if (!take(&token) || !number(token, &value)) return false;
      numbers.push_back(value);
    }
  }
  // Numbers after the whole index, as net-snmp writes them.
  std::string_view token;
  uint32_t value = 0;
  while (!text.empty()) {
    if (!take(&token) || !number(token, &value)) return false;
    numbers.push_back(value);
  }
  *out = std::move(numbers);
  return true;
}

std::string MibNames::Text(const OidComponents& oid, OidStyle style) const {
  NameFormat format;
  format.style = style;
  return Text(oid, format);
}

std::string MibNames::Text(const OidComponents& oid, const NameFormat& format) const {
  const OidStyle style = format.style;
  size_t matched = 0;
  const MibObject* object = style == OidStyle::kNumeric ? nullptr : Longest(oid, &matched);
  if (object == nullptr) return "." + OidText(oid);
  std::string text;
  if (style == OidStyle::kFull || style == OidStyle::kUcd) {
    // Every number that names an object of the table is written as that name.
    OidComponents prefix;
    for (size_t i = 0; i < matched; ++i) {
      prefix.push_back(oid[i]);
      const MibObject* named = Exact(prefix);
      text += "." + (named != nullptr ? std::string(named->name) : std::to_string(oid[i]));
    }
  } else {
    text = style == OidStyle::kQualified ? object->QualifiedName() : std::string(object->name);
  }
  const size_t left = oid.size() - matched;
  std::string index;
  if (left > 0 && object->IsColumn() && !format.wholeIndex) {
    index = IndexText(*object, oid.data() + matched, left, format);
  }
  if (!index.empty()) {
    text += format.extendedIndex ? index : "." + index;
  } else if (format.extendedIndex && left > 0 && object->IsColumn() && !format.wholeIndex &&
             RowOf(*object) != nullptr && !RowOf(*object)->index.empty()) {
    // An index of known objects that does not decode opens its bracket all the same, as
    // net-snmp's -OX does.
    text += "[";
    for (size_t i = matched; i < oid.size(); ++i) text += "." + std::to_string(oid[i]);
  } else {
    for (size_t i = matched; i < oid.size(); ++i) text += "." + std::to_string(oid[i]);
  }
  if (style == OidStyle::kUcd) {
    // net-snmp's UCD style leaves out the first of these prefixes that the name extends.
    static constexpr std::string_view kUcdPrefixes[] = {
        ".iso.org.dod.internet.mgmt.mib-2", ".iso.org.dod.internet.experimental",
        ".iso.org.dod.internet.private", ".iso.org.dod.internet.snmpParties",
        ".iso.org.dod.internet.snmpSecrets"};
    for (const std::string_view prefix : kUcdPrefixes) {
      if (text.size() > prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0 &&
          text[prefix.size()] == '.') {
        return text.substr(prefix.size() + 1);
      }
    }
  }
  return text;
}

std::vector<std::string> MibNames::Completions(std::string_view prefix) const {
  std::set<std::string> names;
  const bool qualified = prefix.find(':') != std::string_view::npos;
  for (const auto& object : objects_) {
    const std::string name = qualified ? object.QualifiedName() : std::string(object.name);
    if (name.compare(0, prefix.size(), prefix) == 0) names.insert(name);
  }
  return {names.begin(), names.end()};
}

}  // namespace ondrix::tool
