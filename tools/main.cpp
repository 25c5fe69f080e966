// SPDX-License-Identifier: MIT
// ondrix: the Ondrix SNMPv1 manager on the command line. A host of the library like any
// other: it reaches the library only through its exported functions.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "mib_names.h"
#include "mib_selection.h"
#include "report.h"

int main(int argc, char** argv) {
  using namespace ondrix::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // net-snmp's own modules come first: they name what both tables hold.
  const std::string builtIn =
      std::string(MibNames::NetSnmpText()) + std::string(MibNames::BuiltInText());
  const MibSelection selection =
      ReadMibSelection(args, std::getenv("MIBS"), std::getenv("MIBDIRS"));
  const MibTableText table = BuildMibTable(selection, builtIn, DefaultImportDirectories());
  for (const auto& warning : table.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  const MibNames names(table.text);
  Invocation invocation;
  std::string error;
  if (!ParseCommandLine(args, names, &invocation, &error)) {
    return Report(Failure{kExitUsage, "usage", error, {}}, AsksForJson(args));
  }
  if (invocation.help) {
    std::fputs(HelpText(invocation.command).c_str(), stdout);
    return kExitOk;
  }
  return RunInvocation(invocation, names, table.definitions);
}
