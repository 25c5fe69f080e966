// SPDX-License-Identifier: MIT
#include "mib_report.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "oid_text.h"

namespace ondrix::tool {
namespace {

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string EnumsText(const MibObject& object) {
  std::vector<std::string> parts;
  for (const auto& [value, label] : object.enums) {
    parts.push_back(std::string(label) + "(" + std::to_string(value) + ")");
  }
  return Joined(parts, ", ");
}

std::string IndexNames(const MibObject& row) {
  std::vector<std::string> parts;
  for (const MibIndexPart& part : row.index) {
    if (part.object != nullptr) parts.emplace_back(part.object->name);
  }
  return Joined(parts, ", ");
}

bool Typed(const MibObject& object) { return !object.syntax.empty(); }

// What loaded modules say of the object beyond the table, or null.
const MibDefinition* DefinitionOf(const MibDefinitions& definitions, const MibObject& object) {
  const auto found = definitions.find(std::string(object.module) + "::" + OidText(object.oid));
  return found == definitions.end() ? nullptr : &found->second;
}

// Tables and rows are never accessible; the table keeps the access of the others.
std::string_view AccessOf(const MibObject& object) {
  if (object.kind == "table" || object.kind == "row") return "not-accessible";
  return object.access;
}

// The access as the tree writes it, in four columns.
std::string_view AccessMark(std::string_view access) {
  if (access == "read-only") return "-R--";
  if (access == "read-write") return "-RW-";
  if (access == "read-create") return "CR--";
  if (access == "accessible-for-notify") return "---N";
  return "----";
}

// The syntax as the module names it, where a loaded module tells, else as the table has it.
std::string_view SyntaxOf(const MibObject& object, const MibDefinition* definition) {
  return definition != nullptr && !definition->syntax.empty() ? definition->syntax
                                                              : object.syntax;
}

// The type as the tree writes it.
std::string_view TypeMark(const MibObject& object, const MibDefinition* definition) {
  const std::string_view syntax = SyntaxOf(object, definition);
  if (syntax == "NetworkAddress" || object.tc == "NetworkAddress") return "NetAddr";
  if (syntax == "Integer32" && object.enums.empty()) return "Integer32";
  if (syntax == "Unsigned32") return "Unsigned";
  if (syntax == "INTEGER") return object.enums.empty() ? "INTEGER" : "EnumVal";
  if (syntax == "OCTET STRING") return "String";
  if (syntax == "OBJECT IDENTIFIER") return "ObjID";
  if (syntax == "IpAddress") return "IpAddr";
  if (syntax == "Counter32") return "Counter";
  if (syntax == "Gauge32") return "Gauge";
  if (syntax == "BITS") return "BitString";
  return syntax;
}

struct TreeNode {
  const MibObject* object;
  std::vector<size_t> children;
};

class TreeDrawing {
 public:
  TreeDrawing(std::vector<TreeNode> nodes, const MibDefinitions& definitions)
      : nodes_(std::move(nodes)), definitions_(definitions) {}

  std::string Draw() {
    Node(0, "", false);
    return text_;
  }

 private:
  void Line(const std::string& line) { text_ += line + "\n"; }

  void Node(size_t index, const std::string& prefix, bool siblingsFollow) {
    const TreeNode& node = nodes_[index];
    const MibObject& object = *node.object;
    std::string header = prefix + "+--";
    const MibDefinition* definition = DefinitionOf(definitions_, object);
    if (Typed(object)) {
      std::string type(TypeMark(object, definition));
      if (type.size() < 9) type.resize(9, ' ');
      header += " " + std::string(AccessMark(AccessOf(object))) + " " + type + " ";
    }
    const std::string number = object.oid.empty() ? "" : std::to_string(object.oid.back());
    Line(header + std::string(object.name) + "(" + number + ")");
    std::vector<std::string> notes;
    if (!object.tc.empty() && Typed(object)) notes.push_back("Textual Convention: " +
                                                             std::string(object.tc));
    if (definition != nullptr && !definition->ranges.empty() && Typed(object)) {
      notes.push_back((object.syntax == "OCTET STRING" ? "Size: " : "Range: ") +
                      definition->ranges);
    }
    if (!object.enums.empty() && Typed(object)) notes.push_back("Values: " + EnumsText(object));
    const bool augments = definition != nullptr && !definition->augments.empty();
    const std::string indexNames = object.kind == "row" && !augments ? IndexNames(object) : "";
    if (!indexNames.empty()) notes.push_back("Index: " + indexNames);
    if (node.children.empty()) {
      for (const auto& note : notes) {
        Line(prefix + (siblingsFollow ? "|" : " ") + "        " + note);
      }
      return;
    }
    const std::string childPrefix = prefix + (siblingsFollow ? "|  " : "   ");
    for (const auto& note : notes) Line(childPrefix + "|  " + note);
    Line(childPrefix + "|");
    for (size_t i = 0; i < node.children.size(); ++i) {
      const bool branch = !nodes_[node.children[i]].children.empty();
      if (i > 0 && (branch || !nodes_[node.children[i - 1]].children.empty())) {
        Line(childPrefix + "|");
      }
      Node(node.children[i], childPrefix, i + 1 < node.children.size());
    }
  }

  std::vector<TreeNode> nodes_;
  const MibDefinitions& definitions_;
  std::string text_;
};

}  // namespace

std::string DetailsText(const MibNames& names, const MibDefinitions& definitions,
                        const OidComponents& oid) {
  size_t matched = 0;
  const MibObject* object = names.Longest(oid, &matched);
  if (object == nullptr) return "";
  std::vector<std::string> modules;
  for (const MibObject& other : names.objects()) {
    if (other.oid == object->oid) {
      modules.emplace_back(other.module.empty() ? "#-1" : other.module);
    }
  }
  const MibDefinition* definition = DefinitionOf(definitions, *object);
  const std::string macro = definition != nullptr ? definition->macro
                           : object->kind == "notification" ? "NOTIFICATION-TYPE"
                                                             : "OBJECT-TYPE";
  std::string text = std::string(object->name) + " " + macro + "\n";
  text += "  -- FROM\t" + Joined(modules, ", ") + "\n";
  if (Typed(*object)) {
    if (!object->tc.empty()) text += "  -- TEXTUAL CONVENTION " + std::string(object->tc) + "\n";
    text += "  SYNTAX\t" + std::string(SyntaxOf(*object, definition));
    if (!object->enums.empty()) text += " {" + EnumsText(*object) + "} ";
    if (definition != nullptr && !definition->ranges.empty()) {
      text += " (" + definition->ranges + ") ";
    }
    text += "\n";
    if (!object->hint.empty()) text += "  DISPLAY-HINT\t\"" + std::string(object->hint) + "\"\n";
    if (!object->units.empty()) text += "  UNITS\t\t\"" + std::string(object->units) + "\"\n";
  }
  const std::string_view access = AccessOf(*object);
  if (!access.empty()) text += "  MAX-ACCESS\t" + std::string(access) + "\n";
  // As snmptranslate, the status of OBJECT-TYPEs only.
  if (definition != nullptr && !definition->status.empty() && macro == "OBJECT-TYPE") {
    text += "  STATUS\t" + definition->status + "\n";
  }
  if (definition != nullptr && !definition->augments.empty()) {
    text += "  AUGMENTS\t{ " + definition->augments + " }\n";
  } else if (object->kind == "row") {
    const std::string indexNames = IndexNames(*object);
    if (!indexNames.empty()) text += "  INDEX\t\t{ " + indexNames + " }\n";
  }
  if (definition != nullptr && !definition->description.empty()) {
    // The lines after the first as the standard modules indent them; empty ones stay so.
    const std::string& given = definition->description;
    std::string description;
    for (size_t i = 0; i < given.size(); ++i) {
      description += given[i];
      if (given[i] == '\n' && i + 1 < given.size() && given[i + 1] != '\n') {
        description += "            ";
      }
    }
    text += "  DESCRIPTION\t\"" + description + "\"\n";
  }
  // Every number but the last under the name of the object it leads to, where one has.
  std::vector<std::string> path;
  OidComponents prefix;
  for (size_t i = 0; i < oid.size(); ++i) {
    prefix.push_back(oid[i]);
    const MibObject* step = i + 1 < oid.size() ? names.Exact(prefix) : nullptr;
    path.push_back(step != nullptr ? std::string(step->name) + "(" + std::to_string(oid[i]) + ")"
                                   : std::to_string(oid[i]));
  }
  text += "::= { " + Joined(path, " ") + " }\n";
  return text;
}

std::string TreeText(const MibNames& names, const MibDefinitions& definitions,
                     const OidComponents& oid) {
  size_t matched = 0;
  const MibObject* root = names.Longest(oid, &matched);
  if (root == nullptr) return "";
  std::vector<TreeNode> nodes;
  std::vector<size_t> ancestors;  // the open branch, from the root down
  for (const MibObject& object : names.objects()) {
    if (!InSubtree(root->oid, object.oid)) continue;
    // The first object of an OID is the one it is printed with; the others are left out.
    if (!nodes.empty() && nodes.back().object->oid == object.oid) continue;
    while (!ancestors.empty() && !InSubtree(nodes[ancestors.back()].object->oid, object.oid)) {
      ancestors.pop_back();
    }
    nodes.push_back({&object, {}});
    if (!ancestors.empty()) nodes[ancestors.back()].children.push_back(nodes.size() - 1);
    ancestors.push_back(nodes.size() - 1);
  }
  return TreeDrawing(std::move(nodes), definitions).Draw();
}

}  // namespace ondrix::tool
