// SPDX-License-Identifier: MIT
// The ondrix command line: subcommands, their options and operands, read into one
// Invocation; the exit statuses; and the help text of each subcommand.
#pragma once

#include <string>
#include <vector>

#include "agent_address.h"
#include "mib_names.h"
#include "snmpv3_options.h"
#include "table_text.h"
#include "value_text.h"

namespace ondrix::tool {

// Exit statuses of the command: 0, 1 and 2 as net-snmp's tools give them, a usage error
// among the 1s as there, so that scripts written for those tools read ours alike; 3 is our
// own, for an answer that those tools would pass over and then report as a timeout.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoAnswer = 1;    // no answer after every try, or a socket failure
inline constexpr int kExitAgentError = 2;  // the agent answered with an error-status
inline constexpr int kExitBadAnswer = 3;   // an answer that cannot be used
inline constexpr int kExitUsage = 1;       // what net-snmp's tools give a usage error

enum class Command {
  kNone,
  kGet,
  kNext,
  kWalk,
  kBulkGet,
  kBulkWalk,
  kSet,
  kTable,
  kDiscover,
  kAddresses,
  kNames,
  kTranslate,
  kVersion
};

inline constexpr const char* kDefaultCommunity = "public";
inline constexpr const char* kDefaultWalkRoot = "1.3.6.1.2.1";
inline constexpr const char* kDefaultBroadcast = "255.255.255.255";
inline constexpr const char* kDefaultIpxNetwork = "00000000";
// snmpEngineID.0: what an SNMPv3 discovery stores for each agent, its engine ID.
inline constexpr const char* kEngineIdObject = "1.3.6.1.6.3.10.2.1.1.0";
inline constexpr int32_t kDefaultRetries = 5;
inline constexpr int64_t kMaxRetries = 100;
// GetBulk's fields as snmpbulkget and snmpbulkwalk send them by default (-Cn, -Cr).
inline constexpr int32_t kDefaultNonRepeaters = ONDRIX_DEFAULT_NON_REPEATERS;
inline constexpr int32_t kDefaultMaxRepetitions = ONDRIX_DEFAULT_MAX_REPETITIONS;
// The most either field may be: what net-snmp's tools take, and far past what one answer holds.
inline constexpr int64_t kMaxBulkField = 0x7FFFFFFF;

// What snmpwalk's -C letters change in a walk.
struct WalkOptions {
  bool includeRoot = false;      // -Ci: the root itself first, when it is an object
  bool noRootGet = false;        // -CI: not the root itself, also when nothing lies under it
  bool countFound = false;       // -Cp: "Variables found: N" at the end
  bool noIncreaseCheck = false;  // -Cc: answers that do not increase are taken
  bool timed = false;            // -Ct: the walk's time on stderr
  bool hasEnd = false;           // -CE OID: the walk ends before OID
  OidComponents end;
};

// What translate prints of each OID: its name, or as snmptranslate's -Td and -Tp.
enum class TranslateReport { kName, kDetails, kTree };

// GetBulk's two fields: bulkget's and bulkwalk's -Cn and -Cr, table's -Cr (and -CB).
struct BulkOptions {
  int32_t nonRepeaters = kDefaultNonRepeaters;
  int32_t maxRepetitions = kDefaultMaxRepetitions;
  bool noBulk = false;  // table -CB: GetNext, also with -v 2c
};

struct Invocation {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;  // --version or -V
  std::string community = kDefaultCommunity;
  int32_t snmpVersion = ONDRIX_SNMP_V1;  // -v 1 (also the default), -v 2c or -v 3
  V3Options v3;                          // -u, -l, -a, -A, ... with -v 3
  WaitTime wait;
  int32_t retries = kDefaultRetries;
  bool ipx = false;
  bool json = false;
  OutputOptions output;
  TableOptions table;
  WalkOptions walk;
  TranslateReport translateReport = TranslateReport::kName;  // -T
  BulkOptions bulk;
  AgentAddress agent;                // unicast agent, or the broadcast address of discover
  std::string ipxAgent;              // with --ipx
  std::vector<OidComponents> oids;   // get, next, bulkget, the walks' root, table, discover,
                                     // translate
  std::vector<OidMess> setRecords;   // set
  std::string fromAddress;           // discover --from
  int32_t broadcastWaitSeconds = 2;  // discover --wait
  std::string namePrefix;            // names
  // get --agents and --agent: the agents' texts in the order given, each read on its own
  // when the get runs; empty: the one AGENT operand.
  std::vector<std::string> manyAgents;
  bool asksMany = false;  // --agents or --agent given, also when the file names none

  // The agent as messages name it.
  std::string AgentShown() const { return ipx ? ipxAgent : agent.Shown(); }
};

// Reads the arguments after the program name, resolving names with the table. On a usage
// error returns false with one line in *error; a help request (-h, --help, or
// "help [SUBCOMMAND]") sets help. Host names are not looked up here.
bool ParseCommandLine(const std::vector<std::string>& args, const MibNames& names, Invocation* out,
                      std::string* error);
// Reads an agent's text into the invocation's agent (with --ipx its IPX address).
bool ReadAgent(const std::string& text, Invocation* out, std::string* error);
// Whether the arguments ask for --json, for reporting a usage error in kind.
bool AsksForJson(const std::vector<std::string>& args);

const char* CommandName(Command command);
// The help of a subcommand, or the overview for Command::kNone.
std::string HelpText(Command command);
// The names of the subcommands, and the options of one, for the completion script's tests.
std::vector<std::string> CommandNames();

}  // namespace ondrix::tool
