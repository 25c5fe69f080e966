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
#include "secret_wipe.h"

int main(int argc, char** argv) {
  using namespace ondrix::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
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
  const bool parsed = ParseCommandLine(args, names, &invocation, &error);
  const bool json = AsksForJson(args);
  // The arguments are read: the command's copies of them (of -A and -X among them) go.
  for (std::string& arg : args) WipeText(&arg);
  if (!parsed) return Report(Failure{kExitUsage, "usage", error, {}}, json);
  if (invocation.help) {
    std::fputs(HelpText(invocation.command).c_str(), stdout);
    return kExitOk;
  }
  return RunInvocation(invocation, names, table.definitions);
}
