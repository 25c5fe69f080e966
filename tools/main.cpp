// SPDX-License-Identifier: MIT
// ondrix: the Ondrix SNMPv1 manager on the command line. A host of the library like any
// other: it reaches the library only through its exported functions.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "mib_names.h"
#include "report.h"

int main(int argc, char** argv) {
  using namespace ondrix::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const MibNames names(MibNames::BuiltInText());
  Invocation invocation;
  std::string error;
  if (!ParseCommandLine(args, names, &invocation, &error)) {
    return Report(Failure{kExitUsage, "usage", error, {}}, AsksForJson(args));
  }
  if (invocation.help) {
    std::fputs(HelpText(invocation.command).c_str(), stdout);
    return kExitOk;
  }
  return RunInvocation(invocation, names);
}
