// SPDX-License-Identifier: MIT
// MIB modules read from their SMIv1 and SMIv2 text at run time, through libsmi, and written
// as a name table in the format of tools/mib/names.tsv, so that the loaded modules name,
// type and index objects exactly as the built-in ones do. Text in, text out: nothing here
// depends on the command line, so the same unit serves the command, the build-time table
// of net-snmp's own modules, and any other host of the formatting code.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ondrix::tool {

// Which modules to read from where, as net-snmp's -m and -M name them.
struct MibModuleRequest {
  std::vector<std::string> modules;      // module names, or "ALL" for every file of the folders
  std::vector<std::string> directories;  // searched in this order
  // Folders searched after those, only for the modules that the loaded ones import.
  std::vector<std::string> importDirectories;
  // Whether the modules they import are in the table too, as net-snmp knows them.
  bool withImports = true;
  // Whether each object's status, description and ranges are read too (for translate -Td
  // and -Tp); they cost time and memory that nothing else needs.
  bool withDefinitions = false;
};

// What the name table leaves out of an object's definition.
struct MibDefinition {
  std::string macro;        // OBJECT-TYPE, MODULE-IDENTITY, NOTIFICATION-TYPE, OBJECT-GROUP...
  std::string status;       // current, deprecated, obsolete, mandatory, optional; or empty
  std::string description;  // without the quotes, each line without its indentation
  std::string ranges;       // of the syntax: "0..255", "1..32 | 64"; or empty
  std::string syntax;       // the base type as the module names it: Integer32, Unsigned32
  std::string augments;     // a row that AUGMENTS another: that row's name, whose index it takes
};
// By the defining module and the dotted OID: "IF-MIB::1.3.6.1.2.1.2.2.1.8".
using MibDefinitions = std::map<std::string, MibDefinition>;

struct MibModuleTable {
  std::string text;                   // names.tsv lines, the winning definition of an OID first
  std::vector<std::string> warnings;  // in net-snmp's words where it has them, one a line
  MibDefinitions definitions;         // with withDefinitions only
};

// Reads the modules. A module that cannot be found or does not parse is named in a warning
// and the others still load. Modules are read as net-snmp's tools read them: for ALL, the
// files of the folders in reverse order; each module after the modules it imports; the
// first module to define an OID names it.
MibModuleTable LoadMibModules(const MibModuleRequest& request);

}  // namespace ondrix::tool
