// SPDX-License-Identifier: MIT
// Reading MIB modules with libsmi into the name table's text.
#include "mib_loader.h"

// smi.h is a C header that names a parameter "class".
#define class smi_class
#include <smi.h>
#undef class

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

namespace ondrix::tool {
namespace {

// libsmi reports through a plain function; one load runs at a time in a process, and this
// points at its warnings only while it runs.
std::vector<std::string>* gWarnings = nullptr;

void CollectWarning(char* path, int line, int severity, char* message, char* /*tag*/) {
  if (gWarnings == nullptr || message == nullptr) return;
  const std::string text = message;
  const std::string where = path != nullptr ? path : "(none)";
  // libsmi: "failed to locate MIB module `NAME'"; net-snmp: "Cannot find module (NAME)".
  constexpr std::string_view kMissing = "failed to locate MIB module `";
  if (text.compare(0, kMissing.size(), kMissing) == 0) {
    std::string name = text.substr(kMissing.size());
    if (!name.empty() && name.back() == '\'') name.pop_back();
    gWarnings->push_back("Cannot find module (" + name + "): At line " + std::to_string(line) +
                         " in " + where);
    return;
  }
  if (severity <= 1) gWarnings->push_back(where + ":" + std::to_string(line) + ": " + text);
}

std::string Joined(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// A field of the table holds no tab and no line break.
std::string Field(const char* text) {
  std::string field = text != nullptr ? text : "";
  std::replace_if(
      field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
      ' ');
  return field;
}

std::string OidOf(const SmiNode& node) {
  std::string text;
  for (unsigned i = 0; i < node.oidlen; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(node.oid[i]);
  }
  return text;
}

const char* KindOf(SmiNodekind kind) {
  switch (kind) {
    case SMI_NODEKIND_SCALAR:
      return "scalar";
    case SMI_NODEKIND_TABLE:
      return "table";
    case SMI_NODEKIND_ROW:
      return "row";
    case SMI_NODEKIND_COLUMN:
      return "column";
    case SMI_NODEKIND_NOTIFICATION:
      return "notification";
    default:
      return "node";
  }
}

const char* AccessOf(SmiAccess access) {
  switch (access) {
    case SMI_ACCESS_NOT_ACCESSIBLE:
      return "not-accessible";
    case SMI_ACCESS_NOTIFY:
      return "accessible-for-notify";
    case SMI_ACCESS_READ_ONLY:
      return "read-only";
    case SMI_ACCESS_READ_WRITE:
      return "read-write";
    default:
      return "";
  }
}

// The application types of the SMIs (RFC 1155, RFC 2578), as the table names them.
const char* ApplicationSyntax(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kTypes[] = {
      {"Counter32", "Counter32"},   {"Counter", "Counter32"},       {"Gauge32", "Gauge32"},
      {"Gauge", "Gauge32"},         {"Unsigned32", "Gauge32"},      {"TimeTicks", "TimeTicks"},
      {"IpAddress", "IpAddress"},   {"NetworkAddress", "NetworkAddress"}, {"Opaque", "Opaque"},
      {"Counter64", "Counter64"},
  };
  for (const auto& [type, syntax] : kTypes) {
    if (type == name) return syntax;
  }
  return nullptr;
}

const char* BaseSyntax(SmiBasetype base) {
  switch (base) {
    case SMI_BASETYPE_INTEGER32:
    case SMI_BASETYPE_INTEGER64:
    case SMI_BASETYPE_ENUM:
      return "INTEGER";
    case SMI_BASETYPE_OCTETSTRING:
      return "OCTET STRING";
    case SMI_BASETYPE_OBJECTIDENTIFIER:
      return "OBJECT IDENTIFIER";
    case SMI_BASETYPE_BITS:
      return "BITS";
    case SMI_BASETYPE_UNSIGNED32:
      return "Gauge32";
    case SMI_BASETYPE_UNSIGNED64:
      return "Counter64";
    default:
      return "";
  }
}

// libsmi's own names of the base types ("OctetString") among them, which no module writes.
bool IsBaseTypeName(std::string_view name) {
  return name == "INTEGER" || name == "OCTET STRING" || name == "OBJECT IDENTIFIER" ||
         name == "OctetString" || name == "ObjectIdentifier" || name == "Unsigned64" ||
         name == "Integer64" ||
         name == "Integer32" || name == "BITS" || name == "Bits" || name == "Enumeration" ||
         ApplicationSyntax(name) != nullptr;
}

long long NumberOf(const SmiValue& value) {
  switch (value.basetype) {
    case SMI_BASETYPE_UNSIGNED32:
      return value.value.unsigned32;
    case SMI_BASETYPE_INTEGER64:
      return value.value.integer64;
    case SMI_BASETYPE_UNSIGNED64:
      return static_cast<long long>(value.value.unsigned64);
    default:
      return value.value.integer32;
  }
}

// What the table says of an object's syntax, from its type and the types it refines.
struct TypeFacts {
  std::string syntax;
  std::string tc;
  std::string hint;
  std::string units;
  std::string size;
  std::string enums;
};

TypeFacts FactsOf(SmiNode* node) {
  TypeFacts facts;
  facts.units = Field(node->units);
  bool rangesRead = false;
  bool enumsRead = false;
  SmiType* type = smiGetNodeType(node);
  if (type == nullptr) return facts;
  const SmiBasetype base = type->basetype;
  for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
    const std::string_view name = t->name != nullptr ? t->name : "";
    if (facts.tc.empty() && !name.empty() && !IsBaseTypeName(name)) facts.tc = name;
    if (facts.hint.empty() && t->format != nullptr) facts.hint = Field(t->format);
    if (facts.units.empty() && t->units != nullptr) facts.units = Field(t->units);
    if (!rangesRead) {
      if (SmiRange* range = smiGetFirstRange(t)) {
        rangesRead = true;
        const long long low = NumberOf(range->minValue);
        if (base == SMI_BASETYPE_OCTETSTRING && smiGetNextRange(range) == nullptr &&
            low == NumberOf(range->maxValue)) {
          facts.size = std::to_string(low);
        }
      }
    }
    if (!enumsRead) {
      if (SmiNamedNumber* number = smiGetFirstNamedNumber(t)) {
        enumsRead = true;
        std::vector<std::string> parts;
        for (; number != nullptr; number = smiGetNextNamedNumber(number)) {
          parts.push_back(Field(number->name) + "(" + std::to_string(NumberOf(number->value)) +
                          ")");
        }
        facts.enums = Joined(parts, ',');
      }
    }
    if (facts.syntax.empty()) {
      if (const char* syntax = ApplicationSyntax(name)) facts.syntax = syntax;
    }
  }
  if (facts.syntax.empty()) facts.syntax = BaseSyntax(base);
  return facts;
}

std::string IndexOf(SmiNode* row) {
  SmiNode* indexed = row;
  if (row->indexkind == SMI_INDEX_AUGMENT || row->indexkind == SMI_INDEX_SPARSE) {
    if (SmiNode* related = smiGetRelatedNode(row)) indexed = related;
  }
  std::vector<std::string> parts;
  for (SmiElement* element = smiGetFirstElement(indexed); element != nullptr;
       element = smiGetNextElement(element)) {
    SmiNode* object = smiGetElementNode(element);
    SmiModule* module = object != nullptr ? smiGetNodeModule(object) : nullptr;
    if (object == nullptr || module == nullptr) return "";
    parts.push_back(Field(module->name) + "::" + Field(object->name));
  }
  if (indexed->implied && !parts.empty()) parts.back() = "IMPLIED " + parts.back();
  return Joined(parts, ',');
}

std::string ModuleLines(SmiModule* module) {
  std::string lines;
  for (SmiNode* node = smiGetFirstNode(module, SMI_NODEKIND_ANY); node != nullptr;
       node = smiGetNextNode(node, SMI_NODEKIND_ANY)) {
    // The roots are the table's own; a node that libsmi could not place under one (an
    // unresolved parent) stands at a root's number and is left out.
    if (node->oidlen < 2 || node->name == nullptr) continue;
    const bool typed =
        node->nodekind == SMI_NODEKIND_SCALAR || node->nodekind == SMI_NODEKIND_COLUMN;
    const TypeFacts facts = typed ? FactsOf(node) : TypeFacts{};
    const std::string fields[] = {
        OidOf(*node),
        Field(module->name),
        Field(node->name),
        KindOf(node->nodekind),
        facts.syntax,
        facts.tc,
        facts.hint,
        facts.units,
        typed ? AccessOf(node->access) : "",
        facts.size,
        facts.enums,
        node->nodekind == SMI_NODEKIND_ROW ? IndexOf(node) : "",
    };
    for (size_t i = 0; i < std::size(fields); ++i) lines += (i > 0 ? "\t" : "") + fields[i];
    lines += "\n";
  }
  return lines;
}

const char* StatusOf(SmiStatus status) {
  switch (status) {
    case SMI_STATUS_CURRENT:
      return "current";
    case SMI_STATUS_DEPRECATED:
      return "deprecated";
    case SMI_STATUS_MANDATORY:
      return "mandatory";
    case SMI_STATUS_OPTIONAL:
      return "optional";
    case SMI_STATUS_OBSOLETE:
      return "obsolete";
    default:
      return "";
  }
}

// The ranges of the syntax, from its type or the first type it refines that has some,
// short of the base types' own (Gauge32's 0..4294967295), which no module writes.
std::string RangesOf(SmiNode* node) {
  for (SmiType* t = smiGetNodeType(node); t != nullptr; t = smiGetParentType(t)) {
    if (t->name != nullptr && IsBaseTypeName(t->name)) break;
    std::vector<std::string> parts;
    for (SmiRange* range = smiGetFirstRange(t); range != nullptr; range = smiGetNextRange(range)) {
      const long long low = NumberOf(range->minValue);
      const long long high = NumberOf(range->maxValue);
      parts.push_back(low == high ? std::to_string(low)
                                  : std::to_string(low) + ".." + std::to_string(high));
    }
    if (!parts.empty()) {
      std::string text;
      for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? " | " : "") + parts[i];
      return text;
    }
  }
  return "";
}

// The base type as the module names it: Integer32 or INTEGER, Unsigned32 or Gauge32.
// libsmi takes INTEGER for Integer32: an SMIv1 module knows only INTEGER, and an inline
// "INTEGER (0..127)" is mostly written so.
std::string SyntaxNameOf(SmiNode* node, bool smiv1) {
  SmiType* own = smiGetNodeType(node);
  for (SmiType* t = own; t != nullptr; t = smiGetParentType(t)) {
    if (t->name != nullptr && IsBaseTypeName(t->name)) {
      const std::string_view name = t->name;
      if (name == "Integer32" && (smiv1 || (t != own && own->name == nullptr))) return "INTEGER";
      if (name == "OctetString") return "OCTET STRING";
      if (name == "ObjectIdentifier") return "OBJECT IDENTIFIER";
      if (name == "Enumeration") return "INTEGER";
      if (name == "Bits") return "BITS";
      // SMIv1's Counter and Gauge by their SMIv2 names; Unsigned32 stays itself.
      if (name != "Unsigned32" && ApplicationSyntax(name) != nullptr) {
        return ApplicationSyntax(name);
      }
      return t->name;
    }
  }
  return "";
}

// The macro that defines the node, as a module writes it.
const char* MacroOf(SmiDecl decl) {
  switch (decl) {
    case SMI_DECL_MODULEIDENTITY:
      return "MODULE-IDENTITY";
    case SMI_DECL_OBJECTIDENTITY:
      return "OBJECT-IDENTITY";
    case SMI_DECL_NOTIFICATIONTYPE:
      return "NOTIFICATION-TYPE";
    case SMI_DECL_TRAPTYPE:
      return "TRAP-TYPE";
    case SMI_DECL_OBJECTGROUP:
      return "OBJECT-GROUP";
    case SMI_DECL_NOTIFICATIONGROUP:
      return "NOTIFICATION-GROUP";
    case SMI_DECL_MODULECOMPLIANCE:
      return "MODULE-COMPLIANCE";
    case SMI_DECL_AGENTCAPABILITIES:
      return "AGENT-CAPABILITIES";
    default:
      return "OBJECT-TYPE";
  }
}

void AddDefinitions(SmiModule* module, MibDefinitions* definitions) {
  for (SmiNode* node = smiGetFirstNode(module, SMI_NODEKIND_ANY); node != nullptr;
       node = smiGetNextNode(node, SMI_NODEKIND_ANY)) {
    if (node->oidlen < 2 || node->name == nullptr) continue;
    const bool typed =
        node->nodekind == SMI_NODEKIND_SCALAR || node->nodekind == SMI_NODEKIND_COLUMN;
    MibDefinition definition;
    definition.macro = MacroOf(node->decl);
    definition.status = StatusOf(node->status);
    const char* description =
        node->decl == SMI_DECL_MODULEIDENTITY ? module->description : node->description;
    if (description != nullptr) definition.description = description;
    if (node->nodekind == SMI_NODEKIND_ROW && node->indexkind == SMI_INDEX_AUGMENT) {
      SmiNode* augmented = smiGetRelatedNode(node);
      definition.augments = augmented != nullptr ? Field(augmented->name) : "?";
    }
    if (typed) {
      definition.ranges = RangesOf(node);
      definition.syntax = SyntaxNameOf(node, module->language == SMI_LANGUAGE_SMIV1);
    }
    definitions->emplace(Field(module->name) + "::" + OidOf(*node), std::move(definition));
  }
}

// The regular files of a folder, sorted, leaving out hidden ones (net-snmp's index among them).
std::vector<std::string> ModuleFiles(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(directory, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(failed)) continue;
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The modules of the SMIs' macros and base types, whose own imports net-snmp's tools do
// not follow (RFC-1212 imports DisplayString from RFC1158-MIB, which does not take its
// names before RFC1213-MIB's).
bool IsSmiModule(std::string_view name) {
  return name == "RFC1155-SMI" || name == "RFC-1212" || name == "RFC-1215" ||
         name == "SNMPv2-SMI" || name == "SNMPv2-TC" || name == "SNMPv2-CONF";
}

// Each module after those it imports, each once.
void InReadingOrder(const std::string& name, std::set<std::string>* seen,
                    std::vector<SmiModule*>* order) {
  // libsmi's own module of the base types has no name, and no node to read.
  if (name.empty() || !seen->insert(name).second) return;
  SmiModule* module = smiGetModule(name.c_str());
  if (module == nullptr || module->name == nullptr || *module->name == '\0') return;
  for (SmiImport* import = IsSmiModule(name) ? nullptr : smiGetFirstImport(module);
       import != nullptr; import = smiGetNextImport(import)) {
    if (import->module != nullptr) InReadingOrder(import->module, seen, order);
  }
  order->push_back(module);
}

}  // namespace

MibModuleTable LoadMibModules(const MibModuleRequest& request) {
  MibModuleTable table;
  gWarnings = &table.warnings;
  smiInit("ondrix");
  // Errors only, as net-snmp's tools show by default; descriptions only when asked for.
  smiSetErrorLevel(1);
  smiSetErrorHandler(CollectWarning);
  smiSetFlags(smiGetFlags() | SMI_FLAG_ERRORS |
              (request.withDefinitions ? 0 : SMI_FLAG_NODESCR));
  std::vector<std::string> path = request.directories;
  path.insert(path.end(), request.importDirectories.begin(), request.importDirectories.end());
  smiSetPath(Joined(path, ':').c_str());

  std::vector<std::string> names;  // in the order net-snmp reads them
  for (const auto& module : request.modules) {
    if (module != "ALL") {
      if (const char* loaded = smiLoadModule(module.c_str())) {
        names.emplace_back(loaded);
      } else if (std::none_of(table.warnings.begin(), table.warnings.end(),
                              [&](const std::string& w) {
                                return w.find("(" + module + ")") != std::string::npos;
                              })) {
        table.warnings.push_back("Cannot find module (" + module + "): At line 0 in (none)");
      }
      continue;
    }
    // net-snmp adds each file's module to the front of its list, and reads the list from
    // the front: the last file of the last folder first.
    std::vector<std::string> all;
    for (const auto& directory : request.directories) {
      for (const auto& file : ModuleFiles(directory)) {
        if (const char* loaded = smiLoadModule(file.c_str())) all.emplace_back(loaded);
      }
    }
    names.insert(names.end(), all.rbegin(), all.rend());
  }
  std::set<std::string> seen;
  std::vector<SmiModule*> order;
  for (const auto& name : names) InReadingOrder(name, &seen, &order);
  const std::set<std::string> requested(names.begin(), names.end());
  for (SmiModule* module : order) {
    if (request.withImports || requested.count(module->name) > 0) {
      table.text += ModuleLines(module);
      if (request.withDefinitions) AddDefinitions(module, &table.definitions);
    }
  }
  smiExit();
  gWarnings = nullptr;
  return table;
}

}  // namespace ondrix::tool
