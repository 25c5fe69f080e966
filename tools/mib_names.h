// SPDX-License-Identifier: MIT
// The MIB name table of the ondrix command: reading names people type into OIDs
// ("sysDescr.0", "IF-MIB::ifDescr.3", "iso.3.6.1...") and writing OIDs as net-snmp's tools
// write them with the MIBs loaded ("SNMPv2-MIB::sysDescr.0"), index suffixes included.
// The table is the text of tools/mib/names.tsv; its header describes the format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ondrix::tool {

using OidComponents = std::vector<uint32_t>;

struct MibObject;

struct MibIndexPart {
  const MibObject* object = nullptr;
  bool implied = false;
};

// One line of the table. The views point into the table's text.
struct MibObject {
  OidComponents oid;
  std::string_view module;  // empty for the roots
  std::string_view name;
  std::string_view kind;    // root, node, scalar, table, row, column, notification
  std::string_view syntax;  // scalars and columns: "INTEGER", "OCTET STRING", ...
  std::string_view tc;
  std::string_view hint;
  std::string_view units;
  std::string_view access;
  size_t fixedSize = 0;  // an OCTET STRING of one size only, else 0
  std::vector<std::pair<int64_t, std::string_view>> enums;
  std::vector<MibIndexPart> index;  // rows only; empty when a part is not in the table

  bool IsColumn() const { return kind == "column"; }
  // The label of an enumerated value, or empty.
  std::string_view EnumLabel(int64_t value) const;
  // "IF-MIB::ifDescr", or "iso" for a root.
  std::string QualifiedName() const;
};

// How an OID is written: as net-snmp does by default (or -OS), with -Os, -On, -Of or -Ou.
enum class OidStyle { kQualified, kShort, kNumeric, kFull, kUcd };

// The style of a name and how its index is written (-Ob, -OX, -OE).
struct NameFormat {
  OidStyle style = OidStyle::kQualified;
  bool wholeIndex = false;     // the index as its numbers
  bool extendedIndex = false;  // each index part in brackets: ifDescr[2]
  bool escapeQuotes = false;   // a quote in a string index written \"
};

class MibNames {
 public:
  // Reads a table in the format of tools/mib/names.tsv. The text must outlive the table.
  // Lines that do not read are skipped; a row naming an index object the table lacks keeps
  // no index.
  explicit MibNames(std::string_view text);
  MibNames(const MibNames&) = delete;
  MibNames& operator=(const MibNames&) = delete;

  // The table built into the command: the standard modules, and net-snmp's own read at
  // build time.
  static std::string_view BuiltInText();
  static std::string_view NetSnmpText();

  size_t size() const { return objects_.size(); }
  const std::vector<MibObject>& objects() const { return objects_; }

  // The object of exactly this OID (the one it is printed with), or null.
  const MibObject* Exact(const OidComponents& oid) const;
  // The object of the longest OID of the table that begins oid, or null; *matched is the
  // number of components it covers.
  const MibObject* Longest(const OidComponents& oid, size_t* matched) const;
  const MibObject* Find(std::string_view module, std::string_view name) const;
  // The row of a column, when the column sits in one.
  const MibObject* RowOf(const MibObject& column) const;
  // The columns of a table or a row, in OID order.
  std::vector<const MibObject*> ColumnsOf(const MibObject& tableOrRow) const;

  // Reads an OID as a person types it: numbers, names, or both. *error names the text and
  // what in it is wrong.
  bool Resolve(std::string_view text, OidComponents* out, std::string* error) const;
  // As Resolve, also taking a root of the OID tree alone (".1", "iso"), as the root of a
  // walk may be.
  bool ResolveSubtree(std::string_view text, OidComponents* out, std::string* error) const;

  // The OID written in the given style.
  std::string Text(const OidComponents& oid, OidStyle style) const;
  std::string Text(const OidComponents& oid, const NameFormat& format) const;
  // The index part of a column's instance, as net-snmp writes it ("1", "\"public\"",
  // "ipv4.\"127.0.0.1\""), or empty when the numbers do not decode by the row's index.
  std::string IndexText(const MibObject& column, const uint32_t* suffix, size_t count,
                        const NameFormat& format = {}) const;
  // The numbers of an index as IndexText writes it, read back by the row's index: false
  // when the text does not read so.
  bool ReadIndex(const MibObject& column, std::string_view text, OidComponents* out) const;

  // Every name (unqualified, and MODULE::name when qualified is set) that starts with
  // prefix, sorted, each once.
  std::vector<std::string> Completions(std::string_view prefix) const;

 private:
  const MibObject* NamedOnly(std::string_view name, std::string* error,
                             std::string_view text) const;

  std::vector<MibObject> objects_;  // sorted by OID; the printed object of an OID first
  std::unordered_multimap<std::string_view, size_t> byName_;
};

}  // namespace ondrix::tool
