// The ondrix command line: subcommands, their options and operands, read into one
// Invocation; and the help text of each subcommand.
#pragma once

#include <string>
#include <vector>

#include "value_text.h"

namespace ondrix::tool {

// Exit statuses of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitAgentError = 1;
inline constexpr int kExitNoAnswer = 2;
inline constexpr int kExitBadAnswer = 3;
inline constexpr int kExitUsage = 64;  // EX_USAGE of sysexits.h

enum class Command { kNone, kGet, kNext, kWalk, kSet, kDiscover, kAddresses, kVersion };

inline constexpr const char* kDefaultWalkRoot = "1.3.6.1.2.1";
inline constexpr const char* kDefaultBroadcast = "255.255.255.255";
inline constexpr const char* kDefaultIpxNetwork = "00000000";

struct Invocation {
  Command command = Command::kNone;
  bool help = false;
  std::string community = "public";
  WaitTime wait;
  bool ipx = false;
  bool json = false;
  std::string agent;                // get, next, walk, set; also the broadcast address
  std::vector<OidComponents> oids;  // get, next, walk (the root), discover
  std::vector<OidMess> setRecords;  // set
  std::string fromAddress;          // discover --from
  int32_t broadcastWaitSeconds = 2;  // discover --wait
};

// Reads the arguments after the program name. On a usage error returns false with one line
// in *error; a help request (-h, --help, or "help [SUBCOMMAND]") sets help.
bool ParseCommandLine(const std::vector<std::string>& args, Invocation* out, std::string* error);

const char* CommandName(Command command);
// The help of a subcommand, or the overview for Command::kNone.
std::string HelpText(Command command);

}  // namespace ondrix::tool
