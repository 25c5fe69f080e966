// SPDX-License-Identifier: MIT
#include "tool_runner.h"

namespace ondrix::test {

ToolRun RunTool(const std::vector<std::string>& args, bool stderrOnTerminal, int limitSeconds) {
  std::vector<std::string> argv = {ONDRIX_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.stderrOnTerminal = stderrOnTerminal;
  options.limitSeconds = limitSeconds;
  return RunProgram(argv, options);
}

}  // namespace ondrix::test
