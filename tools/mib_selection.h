// SPDX-License-Identifier: MIT
// Which MIB modules the command knows, as net-snmp's tools choose theirs: -m and MIBS name
// the modules ("ALL", "+MODULE" to add to the default), -M and MIBDIRS the folders ("+DIR"
// before the default). The built-in modules stand in the list of folders where net-snmp's
// default folder stands: -M DIR without '+' leaves them out, -m "" loads none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mib_loader.h"

namespace ondrix::tool {

// The name of the built-in modules in a list of folders, as messages show it.
inline constexpr std::string_view kBuiltInModules = "(built in)";

struct MibSelection {
  std::vector<std::string> modules;      // "ALL", names; empty: none
  std::vector<std::string> directories;  // folders, kBuiltInModules among them
  bool defaultModules = true;            // no -m and no MIBS: the built-in modules only
  bool definitions = false;              // -Td or -Tp: the loaded objects' definitions too
};

// Reads -m and -M (also -mLIST, -MDIRS) from the arguments and MIBS and MIBDIRS from the
// environment texts given (null when unset). The arguments are read again, in full, by
// the command line.
MibSelection ReadMibSelection(const std::vector<std::string>& args, const char* mibsVariable,
                              const char* mibDirsVariable);

struct MibTableText {
  std::string text;  // the name table, in the format of tools/mib/names.tsv
  std::vector<std::string> warnings;
  MibDefinitions definitions;  // of the loaded modules, when the selection asks for them
};

// The name table of the selection: the loaded modules and the built-in ones in the order
// of their folders, then the roots of the OID tree. builtIn is the built-in table's text,
// importDirectories the folders of module files that the loaded modules' imports are also
// found in.
// The folders of module files built with the command, for the imports of loaded modules.
std::vector<std::string> DefaultImportDirectories();

MibTableText BuildMibTable(const MibSelection& selection, std::string_view builtIn,
                           const std::vector<std::string>& importDirectories);

}  // namespace ondrix::tool
