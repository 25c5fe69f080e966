// ondrix: the Ondrix SNMPv1 manager on the command line. A host of the library like any
// other: it reaches the library only through its exported functions.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

int main(int argc, char** argv) {
  using namespace ondrix::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Invocation invocation;
  std::string error;
  if (!ParseCommandLine(args, &invocation, &error)) {
    std::fprintf(stderr, "ondrix: %s\n", error.c_str());
    return kExitUsage;
  }
  if (invocation.help) {
    std::fputs(HelpText(invocation.command).c_str(), stdout);
    return kExitOk;
  }
  return RunInvocation(invocation);
}
