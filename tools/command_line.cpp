// SPDX-License-Identifier: MIT
// Reading the ondrix command line, and the help of every subcommand.
#include "command_line.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "agent_list.h"
#include "argument_text.h"
#include "secret_wipe.h"
#include "set_value.h"

namespace ondrix::tool {
namespace {

// Turns the arguments of the ondrix command into one Invocation and writes the help of each
// subcommand. ParseCommandLine first scans the arguments into subcommand, options and operands,
// then applies the options in the order typed, and reads the operands last, since their meaning
// depends on the options. The -C letters are the exception: they are read during the scan, because
// their values may be further arguments. A failure comes back as false with a message in *error.
// Options() and kApplicationLetters feed both the parser and the option lists of HelpText, so an
// entry there changes both.
struct CommandEntry {
  Command command;
  const char* name;
};

// The order here is the order CommandNames returns. Command::kNone has no row, so CommandName
// falls back to "ondrix" for it. A subcommand without a row would be refused by ParseCommandLine
// as unknown.
constexpr CommandEntry kCommands[] = {
    {Command::kGet, "get"},
    {Command::kNext, "next"},
    {Command::kWalk, "walk"},
    {Command::kBulkGet, "bulkget"},
    {Command::kBulkWalk, "bulkwalk"},
    {Command::kSet, "set"},
    {Command::kTable, "table"},
    {Command::kDiscover, "discover"},
    {Command::kAddresses, "addresses"},
    {Command::kNames, "names"},
    {Command::kTranslate, "translate"},
    {Command::kVersion, "version"},
};

// The options, each with the subcommands it applies to.
enum class Option {
  kCommunity,
  kSnmpVersion,
  // -t, the wait of each try, fractions allowed; discover's --wait in whole seconds is
  // kBroadcastWait.
  kWait,
  kRetries,
  kOutput,
  kApplication,
  kTranslateReport,
  kIpx,
  kJson,
  kHelp,
  kVersion,
  kBroadcastWait,
  kFrom,
  kMibModules,
  kMibDirectories,
  kAgents,
  kAgent,
  kSnmpV3  // each of snmpv3_options.h's, told apart by its spelling
};

// One row serves several readers: FindOption matches the spellings, ParseCommandLine checks
// appliesTo, and OptionsHelp prints the row. valueName is more than help text: it decides whether
// a value is accepted in the same argument and whether the next argument is taken when there is
// none.
struct OptionEntry {
  Option option;
  const char* shortName;  // "-c", or nullptr
  const char* longName;   // "--community", or nullptr
  const char* valueName;  // "COMMUNITY" in the help; nullptr: the option takes no value
  std::string help;       // its line in the help
  std::vector<Command> appliesTo;  // empty: every subcommand, and none
};

// The table with the SNMPv3 options after -v, for every subcommand that asks an agent.
std::vector<OptionEntry> WithV3Options(std::vector<OptionEntry> options,
                                       const std::vector<Command>& asking) {
  // The table must stay unchanged from this search to the insert below, or the iterator would no
  // longer be valid. The new rows are therefore gathered in a vector of their own.
  auto at = std::find_if(options.begin(), options.end(), [](const OptionEntry& entry) {
    return entry.option == Option::kSnmpVersion;
  });
  std::vector<OptionEntry> v3;
  for (const V3OptionSpelling& spelling : V3OptionSpellings()) {
    v3.push_back({Option::kSnmpV3, spelling.shortName, spelling.longName, spelling.valueName,
                  spelling.help, asking});
  }
  // The rows go right after -v. Without a -v row they go to the end, as stepping past end() is
  // undefined.
  options.insert(at == options.end() ? at : at + 1, v3.begin(), v3.end());
  return options;
}

// The options of the command: what the parser takes, the help shows and the completion
// offers (through the help).
const std::vector<OptionEntry>& Options() {
  using C = Command;
  // The lists build on one another. Those in asking take -t and -r; sending adds discover, which
  // collects answers for the time of --wait instead; naming adds names and translate, which use
  // the MIB modules but send nothing. A new subcommand put into asking gets the community,
  // version, MIB and SNMPv3 options as well.
  const std::vector<Command> asking = {C::kGet,      C::kNext, C::kWalk, C::kBulkGet,
                                       C::kBulkWalk, C::kSet,  C::kTable};
  std::vector<Command> sending = asking;
  sending.push_back(C::kDiscover);
  std::vector<Command> naming = sending;
  naming.push_back(C::kNames);
  naming.push_back(C::kTranslate);
  // Built once, on the first call, and kept until the program ends. FindOption returns pointers to
  // its rows and GivenOption keeps them, so the vector must not change afterwards.
  static const std::vector<OptionEntry> kOptions = WithV3Options({
      {Option::kCommunity, "-c", "--community", "COMMUNITY",
       std::string("community of the requests (default ") + kDefaultCommunity + ")", sending},
      {Option::kSnmpVersion, "-v", nullptr, "VERSION",
       "1 for SNMPv1 (the default), 2c for SNMPv2c or 3 for SNMPv3 (bulkget and bulkwalk: "
       "2c, the default, or 3; discover: 3 finds the agents' engine IDs)",
       sending},
      {Option::kWait, "-t", "--timeout", "SECONDS",
       "how long each try waits for its answer, fractions allowed (default 1; not 0)", asking},
      {Option::kRetries, "-r", "--retries", "RETRIES",
       "how often a request unanswered is sent again (default " +
           std::to_string(kDefaultRetries) + ")",
       asking},
      {Option::kOutput, "-O", nullptr, "LETTERS", "output as net-snmp's -O; the letters:",
       naming},
      {Option::kApplication, "-C", nullptr, "LETTERS", "",
       {C::kWalk, C::kBulkGet, C::kBulkWalk, C::kTable}},
      {Option::kTranslateReport, "-T", nullptr, "LETTER",
       "as snmptranslate's -T: d the object's definition, p its subtree drawn",
       {C::kTranslate}},
      {Option::kMibModules, "-m", nullptr, "MODULES",
       "MIB modules to load, as net-snmp's -m: A:B, +A beside the default, ALL, \"\" none",
       naming},
      {Option::kMibDirectories, "-M", nullptr, "DIRS",
       "folders of MIB files, as net-snmp's -M: +DIR beside the built-in modules", naming},
      {Option::kIpx, nullptr, "--ipx", nullptr,
       "IPX: an agent is NETWORK:NODE in hex (nnnnnnnn:hhhhhhhhhhhh), a broadcast NETWORK",
       sending},
      {Option::kBroadcastWait, nullptr, "--wait", "SECONDS",
       "whole seconds to collect answers (default 2)", {C::kDiscover}},
      {Option::kFrom, nullptr, "--from", "LOCAL", "send from this local IPv4 address",
       {C::kDiscover}},
      {Option::kAgents, nullptr, "--agents", "FILE",
       "ask every agent FILE names, one a line (# comments; - for stdin), at once",
       {C::kGet}},
      {Option::kAgent, nullptr, "--agent", "AGENT",
       "ask AGENT too, with the agents of --agents; may be given again", {C::kGet}},
      {Option::kJson, nullptr, "--json", nullptr,
       "JSON lines: an object per binding, per table row, or per agent with its answers",
       {C::kGet, C::kNext, C::kWalk, C::kBulkGet, C::kBulkWalk, C::kSet, C::kTable, C::kDiscover,
        C::kAddresses, C::kNames, C::kTranslate, C::kVersion}},
      {Option::kHelp, "-h", "--help", nullptr, "this help", {}},
      {Option::kVersion, "-V", "--version", nullptr, "the versions of the tool and the library",
       {}},
  }, asking);
  return kOptions;
}

// The letters of -C, as snmptable and snmpwalk take them: what the parser takes and the
// help shows.
struct ApplicationLetter {
  Command command;
  char letter;
  const char* valueName;  // nullptr: a letter alone
  const char* example;    // a value, for the message when it is missing
  const char* help;
};

// A letter is looked up together with its subcommand, since the same letter differs between them:
// c takes a width for table but is a plain flag for walk. A row with a valueName also needs an
// example, which LetterValue puts into its message. The order of the rows is that of the help and
// of ApplicationLetterList.
constexpr ApplicationLetter kApplicationLetters[] = {
    {Command::kTable, 'b', nullptr, nullptr, "column names without the beginning they share"},
    {Command::kTable, 'B', nullptr, nullptr, "GetNext requests, also with -v 2c"},
    {Command::kTable, 'c', "N", "12", "every column N characters wide, fields cut to fit"},
    {Command::kTable, 'f', "SEP", ",", "fields separated by SEP instead of aligned"},
    {Command::kTable, 'h', nullptr, nullptr, "the column names alone; nothing is asked"},
    {Command::kTable, 'H', nullptr, nullptr, "no title and no column names"},
    {Command::kTable, 'i', nullptr, nullptr, "the index of each row as the first column"},
    {Command::kTable, 'l', nullptr, nullptr, "fields aligned to the left"},
    {Command::kTable, 'r', "N", "10", "with -v 2c, GetBulk's max-repetitions (default 10)"},
    {Command::kTable, 'w', "N", "80", "columns past N characters go to a further part"},
    {Command::kWalk, 'c', nullptr, nullptr, "take answers that do not increase"},
    {Command::kWalk, 'E', "OID", "sysORTable", "end the walk before OID"},
    {Command::kWalk, 'i', nullptr, nullptr, "the root itself first, when it is an object"},
    {Command::kWalk, 'I', nullptr, nullptr, "never the root itself, also with nothing under it"},
    {Command::kWalk, 'p', nullptr, nullptr, "\"Variables found: N\" at the end"},
    {Command::kWalk, 't', nullptr, nullptr, "the walk's time on stderr"},
    {Command::kBulkGet, 'n', "N", "1", "non-repeaters: the first N OIDs asked once (default 0)"},
    {Command::kBulkGet, 'r', "N", "10", "max-repetitions for the others (default 10)"},
    {Command::kBulkWalk, 'c', nullptr, nullptr, "take answers that do not increase"},
    {Command::kBulkWalk, 'i', nullptr, nullptr, "the root itself first, when it is an object"},
    {Command::kBulkWalk, 'n', "N", "0", "non-repeaters (default 0)"},
    {Command::kBulkWalk, 'p', nullptr, nullptr, "\"Variables found: N\" at the end"},
    {Command::kBulkWalk, 'r', "N", "10", "objects asked per request (default 10)"},
};

// The peer whose -C letters a subcommand takes.
const char* ApplicationPeer(Command command) {
  switch (command) {
    case Command::kTable: return "snmptable";
    case Command::kBulkGet: return "snmpbulkget";
    case Command::kBulkWalk: return "snmpbulkwalk";
    // This is walk: OptionsHelp asks only for subcommands that the -C row of Options() lists.
    default: return "snmpwalk";
  }
}

// Must name the same subcommands as the -C row of Options(). ParseCommandLine reads the letters
// only when this returns true, and ApplyOption does nothing more with them.
bool TakesApplicationLetters(Command command) {
  return command == Command::kTable || command == Command::kWalk ||
         command == Command::kBulkGet || command == Command::kBulkWalk;
}

bool IsBulkCommand(Command command) {
  return command == Command::kBulkGet || command == Command::kBulkWalk;
}

// An option as typed, kept until the scan is over because its subcommand may come after it. entry
// points into the table of Options(). spelling is the name alone, "-c" for "-cpublic", so a
// message that quotes it does not show the value.
struct GivenOption {
  const OptionEntry* entry;
  std::string spelling;
  std::string value;
};

std::string SeeHelp(Command command) {
  if (command == Command::kNone) return " (see ondrix --help)";
  return std::string(" (see ondrix ") + CommandName(command) + " --help)";
}

// Finds the option an argument names: "-c", "-cpublic", "--wait", "--wait=3".
// *attached receives a value written into the same argument.
const OptionEntry* FindOption(const std::string& arg, std::string* spelling, bool* hasAttached,
                              std::string* attached) {
  *hasAttached = false;
  // Rows are tried in table order and the first match wins, so two rows must not share a spelling.
  for (const auto& entry : Options()) {
    if (entry.longName != nullptr) {
      const std::string name = entry.longName;
      if (arg == name) {
        *spelling = name;
        return &entry;
      }
      // "--wait=3" has its first 7 characters compared with "--wait=" and attaches "3". "--wait="
      // attaches an empty value, which still counts as given, so the next argument is not taken.
      // An option that has no value does not match with a "=" after it and ends as unknown.
      if (entry.valueName != nullptr && arg.compare(0, name.size() + 1, name + "=") == 0) {
        *spelling = name;
        *hasAttached = true;
        attached->assign(arg, name.size() + 1);
        return &entry;
      }
    }
    if (entry.shortName != nullptr) {
      const std::string name = entry.shortName;
      if (arg == name) {
        *spelling = name;
        return &entry;
      }
      // "-cpublic" begins with "-c" and attaches "public"; a plain "-c" was taken just above. Two
      // characters are compared, so only a short name of that length can match here.
      if (entry.valueName != nullptr && arg.size() > 2 && arg.compare(0, 2, name) == 0 &&
          arg[1] != '-') {
        *spelling = name;
        *hasAttached = true;
        attached->assign(arg, 2);
        return &entry;
      }
    }
  }
  return nullptr;
}

// Appends in the order typed and stops at the first text that does not resolve, with the message
// Resolve gave. The OIDs before it stay in *out, but ParseCommandLine then gives up the whole
// invocation.
bool ReadOids(const std::vector<std::string>& texts, const MibNames& names,
              std::vector<OidComponents>* out, std::string* error) {
  for (const auto& text : texts) {
    OidComponents oid;
    if (!names.Resolve(text, &oid, error)) return false;
    out->push_back(std::move(oid));
  }
  return true;
}

// Reads the operands of the subcommand into the invocation.
bool ReadOperands(const std::vector<std::string>& operands, const MibNames& names, Invocation* out,
                  std::string* error) {
  const Command command = out->command;
  const std::string name = CommandName(command);
  // Returns false so that a case can report and leave in one statement.
  auto usage = [&](const std::string& what) {
    *error = name + ": " + what + SeeHelp(command);
    return false;
  };
  switch (command) {
    case Command::kGet:
    case Command::kNext:
    case Command::kWalk:
    case Command::kBulkGet:
    case Command::kBulkWalk:
    case Command::kSet:
    case Command::kTable: {
      // With --agents or --agent every operand is an OID.
      if (command == Command::kGet && out->asksMany) {
        if (operands.empty()) return usage("missing OID");
        return ReadOids(operands, names, &out->oids, error);
      }
      if (operands.empty()) return usage("missing AGENT");
      if (!ReadAgent(operands[0], out, error)) return false;
      const std::vector<std::string> rest(operands.begin() + 1, operands.end());
      if (command == Command::kWalk || command == Command::kBulkWalk) {
        if (rest.size() > 1) return usage("walk takes one OID, the root of the subtree");
        OidComponents root;
        // ResolveSubtree is used here as for translate, where a root may stand alone, such as
        // "iso". With no OID the walk begins at kDefaultWalkRoot.
        if (!names.ResolveSubtree(rest.empty() ? kDefaultWalkRoot : rest[0], &root, error))
          return false;
        out->oids.push_back(std::move(root));
        return true;
      }
      if (command == Command::kTable) {
        if (rest.size() != 1) return usage("table takes one TABLE, such as IF-MIB::ifTable");
        if (!ReadOids(rest, names, &out->oids, error)) return false;
        // That the text resolves does not show that it names a table, so the object's kind is
        // looked at too. Exact may return nullptr, which has to be tested first. A row object is
        // accepted as well as the table itself.
        const MibObject* table = names.Exact(out->oids[0]);
        if (table == nullptr || (table->kind != "table" && table->kind != "row")) {
          *error = "table: " + QuotedArgument(rest[0]) +
                   " is not a table of the loaded MIB modules, such as IF-MIB::ifTable";
          return false;
        }
        return true;
      }
      if (command == Command::kSet) {
        if (rest.empty()) return usage("missing OID TYPE VALUE");
        // Six texts make two objects; four are refused. The check also keeps rest[i + 1] and
        // rest[i + 2] in the loop below within the vector.
        if (rest.size() % 3 != 0) return usage("each OID needs a TYPE and a VALUE");
        for (size_t i = 0; i < rest.size(); i += 3) {
          // Zeroed anew for each triple, so nothing carries over from the one before.
          OidMess record{};
          if (!ParseSetValue(rest[i], rest[i + 1], rest[i + 2], names, &record, error))
            return false;
          out->setRecords.push_back(record);
        }
        return true;
      }
      if (rest.empty()) return usage("missing OID");
      return ReadOids(rest, names, &out->oids, error);
    }
    case Command::kDiscover: {
      if (out->ipx) {
        // An IPX broadcast goes to a network number without a node. IsIpxNetwork checks it here,
        // because ReadAgent would insist on NETWORK:NODE.
        out->ipxAgent = operands.empty() ? kDefaultIpxNetwork : operands[0];
        if (!IsIpxNetwork(out->ipxAgent)) {
          *error = "cannot read IPX address " + QuotedArgument(out->ipxAgent) +
                   ": give a network number nnnnnnnn in hex";
          return false;
        }
      } else if (!ReadAgent(operands.empty() ? kDefaultBroadcast : operands[0], out, error)) {
        return false;
      } else if (out->agent.ipv6) {
        *error = "discover: broadcasts go over IPv4 only, to A.B.C.D or A.B.C.D:PORT";
        return false;
      }
      // SNMPv3's discovery asks for no object: each agent's Report names its engine ID.
      if (out->snmpVersion == ONDRIX_SNMP_V3) {
        if (operands.size() > 1) {
          return usage("with -v 3 takes no OID: it finds each agent's snmpEngineID.0");
        }
        return ReadOids({kEngineIdObject}, names, &out->oids, error);
      }
      // OIDs that are given replace the default pair below. They need a BROADCAST before them,
      // since the first operand is taken as the address.
      if (operands.size() > 1) {
        return ReadOids(std::vector<std::string>(operands.begin() + 1, operands.end()), names,
                        &out->oids, error);
      }
      // Who answers, and what it is.
      return ReadOids({"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.1.0"}, names, &out->oids, error);
    }
    case Command::kTranslate: {
      if (operands.empty()) return usage("missing OID");
      // As snmptranslate, also a root alone ("iso", ".1").
      for (const auto& text : operands) {
        OidComponents oid;
        if (!names.ResolveSubtree(text, &oid, error)) return false;
        out->oids.push_back(std::move(oid));
      }
      return true;
    }
    case Command::kNames:
      if (operands.size() > 1) return usage("takes at most one PREFIX");
      if (!operands.empty()) out->namePrefix = operands[0];
      return true;
    case Command::kAddresses:
    case Command::kVersion:
      if (!operands.empty()) return usage("takes no operands");
      return true;
    case Command::kNone:
      break;
  }
  return usage("missing subcommand");
}

// A -C letter's value: the rest of the argument, or the next one (-Cf , and -Cf,).
bool LetterValue(const std::string& letters, size_t* i, const std::vector<std::string>& args,
                 size_t* next, const ApplicationLetter& entry, std::string* out,
                 std::string* error) {
  // For -Cw80 letters is "w80" and the value "80". For -Cw 80 the value is args[*next], and *next
  // moves on so that the scan does not read 80 as an operand. A value takes the whole rest of the
  // argument, so no further letter can follow it there.
  if (*i + 1 < letters.size()) {
    *out = letters.substr(*i + 1);
  } else if (*next < args.size()) {
    *out = args[(*next)++];
  } else {
    // The row's example completes the message: -Cc without a width gives "option -Cc needs a
    // value, such as -Cc 12".
    const std::string option = "-C" + std::string(1, entry.letter);
    *error = "option " + option + " needs a value, such as " + option + " " + entry.example;
    return false;
  }
  *i = letters.size();
  return true;
}

// As snmptable: a column at least 3 characters wide, a line at least 1.
bool ReadWidth(const std::string& text, const char* what, int32_t minimum, size_t* out,
               std::string* error) {
  // ParseCount is given the upper limit; the lower one is checked here. *out is written only when
  // both hold, so a column width of 2 is refused with "at least 3" and leaves the field as it was.
  int32_t value = 0;
  if (!ParseCount(text, 1000000, what, &value, error)) return false;
  if (value < minimum) {
    *error = std::string("bad ") + what + " " + QuotedArgument(text) + ": at least " +
             std::to_string(minimum);
    return false;
  }
  *out = static_cast<size_t>(value);
  return true;
}

// Returns a row of the constant table, so the pointer stays valid. nullptr means that the
// subcommand has no such letter.
const ApplicationLetter* FindApplicationLetter(Command command, char letter) {
  for (const ApplicationLetter& entry : kApplicationLetters) {
    if (entry.command == command && entry.letter == letter) return &entry;
  }
  return nullptr;
}

// "b, B, c N, ..." for the message about an unknown letter.
std::string ApplicationLetterList(Command command) {
  // For bulkget this gives "n N, r N"; a letter without a value stands alone.
  std::string list;
  for (const ApplicationLetter& entry : kApplicationLetters) {
    if (entry.command != command) continue;
    if (!list.empty()) list += ", ";
    list += entry.letter;
    if (entry.valueName != nullptr) list += std::string(" ") + entry.valueName;
  }
  return list;
}

// -Cn and -Cr: a whole number from minimum on.
bool ReadBulkField(const std::string& text, const char* what, int32_t minimum, int32_t* out,
                   std::string* error) {
  // Unlike ReadWidth, this parses straight into *out, so a number below minimum may already be
  // there when false is returned. The callers pass the failure on, and ParseCommandLine drops the
  // invocation.
  if (!ParseCount(text, kMaxBulkField, what, out, error)) return false;
  if (*out >= minimum) return true;
  *error = std::string("bad ") + what + " " + QuotedArgument(text) + ": at least " +
           std::to_string(minimum);
  return false;
}

// The -C letters of table, walk, bulkget and bulkwalk.
bool ReadApplicationOptions(Command command, const std::string& letters,
                            const std::vector<std::string>& args, size_t* next,
                            const MibNames& names, Invocation* out, std::string* error) {
  TableOptions& table = out->table;
  WalkOptions& walk = out->walk;
  // One argument may hold several letters: -Cic12 for table reads i as a flag, then c with the
  // value 12. LetterValue moves i to the end of the letters once a value is taken, which ends the
  // loop.
  for (size_t i = 0; i < letters.size(); ++i) {
    const ApplicationLetter* entry = FindApplicationLetter(command, letters[i]);
    if (entry == nullptr) {
      *error = "unknown " + std::string(CommandName(command)) + " option " +
               QuotedArgument(std::string("-C") + letters[i]) +
               " (known: " + ApplicationLetterList(command) + ")";
      return false;
    }
    std::string value;
    if (entry->valueName != nullptr &&
        !LetterValue(letters, &i, args, next, *entry, &value, error))
      return false;
    if (command == Command::kTable) {
      // B is the one table letter left to default. A new letter in kApplicationLetters needs a
      // case of its own here, or it would act as B.
      switch (entry->letter) {
        case 'b': table.brief = true; break;
        case 'h': table.headersOnly = true; break;
        case 'H': table.noHeaders = true; break;
        case 'i': table.indexColumn = true; break;
        case 'l': table.leftAligned = true; break;
        case 'f':
          // A flag beside the text, so that an empty separator, as in -Cf "", still counts as
          // given.
          table.separated = true;
          table.separator = value;
          break;
        case 'c':
          if (!ReadWidth(value, "column width", 3, &table.columnWidth, error)) return false;
          break;
        case 'w':
          if (!ReadWidth(value, "line width", 1, &table.lineWidth, error)) return false;
          break;
        case 'r':
          // A table, like bulkwalk, has to move on with each answer, so 0 repetitions are refused.
          if (!ReadBulkField(value, "max-repetitions", 1, &out->bulk.maxRepetitions, error))
            return false;
          break;
        default:  // B
          out->bulk.noBulk = true;
          break;
      }
      continue;
    }
    // A walk needs at least one repetition to move on; a bulkget may ask for none.
    const int32_t leastRepetitions = command == Command::kBulkWalk ? 1 : 0;
    // bulkget and bulkwalk share n and r, apart from the least -Cr, so both letters are dealt with
    // before those of a walk.
    if (entry->letter == 'n' && IsBulkCommand(command)) {
      if (!ReadBulkField(value, "non-repeaters", 0, &out->bulk.nonRepeaters, error)) return false;
      continue;
    }
    if (entry->letter == 'r' && IsBulkCommand(command)) {
      if (!ReadBulkField(value, "max-repetitions", leastRepetitions, &out->bulk.maxRepetitions,
                         error))
        return false;
      continue;
    }
    // walk and bulkwalk share these cases, and kApplicationLetters decides which letters each may
    // use: I, t and E are walk's alone. bulkget has just n and r, so it does not come this far.
    switch (entry->letter) {
      case 'c': walk.noIncreaseCheck = true; break;
      case 'i': walk.includeRoot = true; break;
      case 'I': walk.noRootGet = true; break;
      case 'p': walk.countFound = true; break;
      case 't': walk.timed = true; break;
      case 'E':
        // hasEnd is set after the name has resolved, so it is true only when end holds an OID.
        if (!names.Resolve(value, &walk.end, error)) return false;
        walk.hasEnd = true;
        break;
      default:
        break;
    }
  }
  return true;
}

// ParseCommandLine calls this for one option after another, in the order typed, once it has
// checked that the option applies. An option that sets a single field ends with its last value: -v
// 1 -v 2c leaves SNMPv2c. --agents and --agent append to one list instead, so they may be mixed
// and repeated.
bool ApplyOption(const GivenOption& given, Invocation* out, std::string* error) {
  switch (given.entry->option) {
    case Option::kCommunity:
      out->community = given.value;
      return true;
    case Option::kSnmpVersion:
      // The spelling has to match exactly: "2" is refused like any unknown version.
      if (given.value == "1") {
        out->snmpVersion = ONDRIX_SNMP_V1;
        return true;
      }
      if (given.value == "2c") {
        out->snmpVersion = ONDRIX_SNMP_V2C;
        return true;
      }
      if (given.value == "3") {
        out->snmpVersion = ONDRIX_SNMP_V3;
        return true;
      }
      *error = "SNMP version " + QuotedArgument(given.value) +
               " is not supported: give -v 1 (SNMPv1), -v 2c (SNMPv2c) or -v 3 (SNMPv3)";
      return false;
    case Option::kSnmpV3:
      return ApplyV3Option(given.spelling, given.value, &out->v3, error);
    case Option::kWait:
      return ParseWaitTime(given.value, &out->wait, error);
    case Option::kRetries:
      return ParseCount(given.value, kMaxRetries, "retry count", &out->retries, error);
    case Option::kOutput:
      return ParseOutputOptions(given.value, &out->output, error);
    case Option::kApplication:
      return true;  // read while scanning, for the values of -Cf, -Cw and -CE
    case Option::kTranslateReport:
      if (given.value == "d" || given.value == "p") {
        out->translateReport =
            given.value == "d" ? TranslateReport::kDetails : TranslateReport::kTree;
        return true;
      }
      *error = "bad -T letter " + QuotedArgument(given.value) + ": d or p";
      return false;
    case Option::kIpx:
      out->ipx = true;
      return true;
    case Option::kJson:
      out->json = true;
      return true;
    case Option::kHelp:
      out->help = true;
      return true;
    case Option::kVersion:
      out->version = true;
      return true;
    case Option::kBroadcastWait:
      return ParseCount(given.value, kMaxWaitSeconds, "wait", &out->broadcastWaitSeconds, error);
    // ParseCommandLine receives its names ready-made and const, so no module can be loaded at this
    // point. The rows of -m and -M still make the parser recognise them, check them against the
    // subcommand and show them in the help.
    case Option::kMibModules:
    case Option::kMibDirectories:
      return true;
    case Option::kAgents:
      return ReadAgentList(given.value, &out->manyAgents, error);
    case Option::kAgent:
      out->manyAgents.push_back(given.value);
      return true;
    case Option::kFrom: {
      uint8_t bytes[4];
      // The invocation keeps the text; the parsed bytes only show that it is an IPv4 address and
      // are dropped. ParseCommandLine later takes a fromAddress that is not empty as the sign that
      // --from was given.
      out->fromAddress = given.value;
      if (ParseIpv4(given.value, bytes)) return true;
      *error = "cannot read IPv4 address " + QuotedArgument(given.value) + " given to --from";
      return false;
    }
  }
  return false;
}

}  // namespace

// out->ipx must be settled first, because it picks both the syntax and the field that is filled:
// ipxAgent when set, agent otherwise. ParseCommandLine applies every option before ReadOperands
// calls this, so --ipx may also be typed after AGENT.
bool ReadAgent(const std::string& text, Invocation* out, std::string* error) {
  if (out->ipx) {
    if (IsIpxAddress(text)) {
      out->ipxAgent = text;
      return true;
    }
    *error =
        "cannot read IPX address " + QuotedArgument(text) + ": give nnnnnnnn:hhhhhhhhhhhh in hex";
    return false;
  }
  if (!ParseAgent(text, &out->agent, error)) {
    // A text in IPX form suggests that --ipx was left out, so a hint is added to the message
    // ParseAgent wrote.
    if (IsIpxAddress(text)) *error += ", or use --ipx for IPX";
    return false;
  }
  return true;
}

const char* CommandName(Command command) {
  for (const auto& entry : kCommands) {
    if (entry.command == command) return entry.name;
  }
  return "ondrix";
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const auto& entry : kCommands) names.push_back(entry.name);
  return names;
}

// Looks at the raw arguments without parsing them, so there is an answer also for a command line
// that ParseCommandLine refuses.
bool AsksForJson(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--json") != args.end();
}

namespace {

// On every way out of the parse, wipes its own copies of what was given: the options'
// values (a passphrase or key among them) and what its invocation keeps once handed on.
class ParseCopiesWiped {
 public:
  ParseCopiesWiped(std::vector<GivenOption>* options, Invocation* invocation)
      : options_(options), invocation_(invocation) {}
  // A copy would wipe the same objects at the end of its own life, perhaps while they are still in
  // use.
  ParseCopiesWiped(const ParseCopiesWiped&) = delete;
  ParseCopiesWiped& operator=(const ParseCopiesWiped&) = delete;
  ~ParseCopiesWiped() {
    for (GivenOption& option : *options_) WipeText(&option.value);
    WipeSecrets(&invocation_->v3);
  }

 private:
  std::vector<GivenOption>* options_;
  Invocation* invocation_;
};

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, const MibNames& names, Invocation* out,
                      std::string* error) {
  // Filled in place of *out, which is assigned only on success. After a failure the caller's
  // object is as it was.
  Invocation invocation;
  // Each option uses up at least one argument, so there are never more of them than args.size().
  std::vector<GivenOption> options;
  // Room for every option at once: a vector that grows would let copies of values go.
  options.reserve(args.size());
  // Declared after options and invocation, so it is destroyed before them, while both still exist.
  // On success the move to *out has happened by then, and what is wiped is the remainder left
  // here.
  const ParseCopiesWiped wiped(&options, &invocation);
  std::vector<std::string> operands;
  bool helpWord = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The VALUE of a Set is taken as written, so that "i -5" sets -5.
    const bool setValueSlot =
        invocation.command == Command::kSet && !operands.empty() && (operands.size() - 1) % 3 == 2;
    // In a Set, AGENT OID TYPE make 3 operands and (3 - 1) % 3 is 2, so the next argument is a
    // VALUE, as it is again after 6 operands. In that place even "--" is a value. Elsewhere the
    // first "--" ends the options, and what follows is read as subcommand or operands.
    if (!optionsEnded && !setValueSlot && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is too short to be an option and is read as a plain word.
    if (!optionsEnded && !setValueSlot && arg.size() > 1 && arg[0] == '-') {
      std::string spelling;
      std::string attached;
      bool hasAttached = false;
      const OptionEntry* entry = FindOption(arg, &spelling, &hasAttached, &attached);
      if (entry == nullptr) {
        *error = "unknown option " + QuotedArgument(arg) + SeeHelp(invocation.command);
        return false;
      }
      GivenOption given{entry, spelling, attached};
      WipeText(&attached);
      if (entry->valueName != nullptr && !hasAttached) {
        if (i + 1 >= args.size()) {
          *error = "option " + spelling + " needs a value" + SeeHelp(invocation.command);
          return false;
        }
        // The next argument is taken whatever it looks like, so -c -x gives the community "-x".
        // Moving i on keeps the scan from reading it again.
        given.value = args[++i];
      }
      if (entry->option == Option::kApplication && TakesApplicationLetters(invocation.command)) {
        // For walk -CE sysORTable, with i at 1, next starts at 2. LetterValue takes args[2] and
        // moves next to 3, so i becomes 2 and the loop goes on at 3. When no letter takes a
        // further argument, i keeps its place.
        size_t next = i + 1;
        if (!ReadApplicationOptions(invocation.command, given.value, args, &next, names,
                                    &invocation, error))
          return false;
        i = next - 1;
      }
      options.push_back(std::move(given));
      WipeText(&given.value);  // what the move may leave behind
      continue;
    }
    if (invocation.command == Command::kNone) {
      // "help walk" sets the flag here and then finds walk as the subcommand, so walk's help is
      // shown. A second "help" is looked up as a subcommand and refused.
      if (arg == "help" && !helpWord) {
        helpWord = true;
        continue;
      }
      const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CommandEntry& entry) { return arg == entry.name; });
      // The whole word has to match; "bulk" does not select bulkget.
      if (found == std::end(kCommands)) {
        *error = "unknown subcommand " + QuotedArgument(arg) + SeeHelp(Command::kNone);
        return false;
      }
      invocation.command = found->command;
      continue;
    }
    operands.push_back(arg);
  }

  // Tells what was typed from what is a default. The invocation alone cannot, since its SNMPv1 may
  // come from -v 1 or from no -v at all.
  const auto given = [&](Option option) {
    return std::any_of(options.begin(), options.end(),
                       [&](const GivenOption& o) { return o.entry->option == option; });
  };
  // Help and version leave before the checks below, so they need no AGENT and do not mind options
  // of another subcommand. They also have to: their rows have an empty appliesTo, which the loop
  // below would refuse. An unknown option or a missing value has already failed in the scan.
  if (helpWord || given(Option::kHelp)) {
    invocation.help = true;
    *out = std::move(invocation);
    return true;
  }
  if (given(Option::kVersion)) {
    invocation.version = true;
    // The options are not applied on this path, so --json has to be carried over by itself.
    invocation.json = given(Option::kJson);
    *out = std::move(invocation);
    return true;
  }
  if (invocation.command == Command::kNone) {
    *error = "missing subcommand" + SeeHelp(Command::kNone);
    return false;
  }
  // Each option is checked and then applied before the next one is looked at, so the first bad one
  // in the order typed gives the message.
  for (const auto& option : options) {
    const auto& applies = option.entry->appliesTo;
    if (std::find(applies.begin(), applies.end(), invocation.command) == applies.end()) {
      *error = "option " + option.spelling + " does not apply to " +
               CommandName(invocation.command) + SeeHelp(invocation.command);
      return false;
    }
    if (!ApplyOption(option, &invocation, error)) return false;
  }
  // GetBulk is SNMPv2c's: the bulk subcommands speak it unless told otherwise, and refuse
  // SNMPv1 as snmpbulkget does.
  if (IsBulkCommand(invocation.command)) {
    if (given(Option::kSnmpVersion) && invocation.snmpVersion == ONDRIX_SNMP_V1) {
      *error = std::string(CommandName(invocation.command)) +
               ": SNMPv1 has no GetBulk; give -v 2c" + SeeHelp(invocation.command);
      return false;
    }
    // SNMPv1 can only be the default at this point, as a typed -v 1 was refused just above. A
    // typed -v 2c or -v 3 stays.
    if (invocation.snmpVersion == ONDRIX_SNMP_V1) invocation.snmpVersion = ONDRIX_SNMP_V2C;
  }
  // SNMPv3's discovery is sent with no user: discover takes none of its options.
  if (invocation.command != Command::kDiscover &&
      !FinishV3Options(invocation.snmpVersion, &invocation.v3, error)) {
    *error += SeeHelp(invocation.command);
    return false;
  }
  // ReadOperands uses this to decide whether the first operand is an AGENT or an OID, so it must
  // be set before that call. It follows the options and not the list: an --agents file with only
  // comments is refused below, rather than its first OID being read as an agent.
  invocation.asksMany = given(Option::kAgents) || given(Option::kAgent);
  if (invocation.asksMany && invocation.manyAgents.empty()) {
    *error = "get: --agents names no agent" + SeeHelp(invocation.command);
    return false;
  }
  // Checked after the loop, because either option may be typed first. --from holds an IPv4
  // address, which has no meaning for IPX.
  if (invocation.ipx && !invocation.fromAddress.empty()) {
    *error = "option --from does not apply with --ipx" + SeeHelp(invocation.command);
    return false;
  }
  // Comes last because it depends on ipx, asksMany and snmpVersion in their final state.
  if (!ReadOperands(operands, names, &invocation, error)) return false;
  *out = std::move(invocation);
  return true;
}

namespace {

constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpColumn = 29;  // where an option's description begins

// "  LEFT" and its text, the text wrapped at the help's width under its own column.
void AddHelpLine(const std::string& left, const std::string& text, std::string* help) {
  std::string line = "  " + left;
  // "-c, --community COMMUNITY" has 25 characters, 27 with the indent, and just leaves two blanks
  // before the description. Anything longer gets a line to itself, and its text begins on the next
  // one.
  if (line.size() + 2 > kHelpColumn) {
    *help += line + "\n";
    line.clear();
  }
  line.resize(kHelpColumn, ' ');
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.size();
    // The text has 80 - 29 = 51 characters on a line. When more is left, the search for a blank
    // goes back from start + 51, so a piece may have exactly 51.
    if (kHelpColumn + end - start > kHelpWidth) {
      end = text.rfind(' ', start + kHelpWidth - kHelpColumn);
      // A word of more than 51 characters has no blank to break at, and one that rfind meets lies
      // before start. Such a word is kept whole and runs over the width.
      if (end == std::string::npos || end <= start) end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
    }
    if (!first) line = std::string(kHelpColumn, ' ');
    *help += line + text.substr(start, end - start) + "\n";
    first = false;
    // Steps over the blank at which the line was broken, or the next line would begin with it.
    start = end < text.size() ? end + 1 : end;
  }
  // An empty text never enters the loop, so the left part is still to be written.
  if (first) *help += line + "\n";
}

// The Set type letters, from their table.
std::string SetTypesHelp() {
  std::string help;
  for (const SetTypeHelp& type : SetTypes()) {
    std::string line = "  " + std::string(1, type.letter) + " " + type.type;
    if (type.example[0] != '\0') {
      // Examples begin after 29 characters, like the descriptions of the options, or two blanks
      // after a longer type.
      line.resize(std::max<size_t>(line.size() + 2, 29), ' ');
      line += type.example;
    }
    help += line + "\n";
  }
  return help;
}

// The options of a subcommand, from the options table; -O and -C with their letters.
std::string OptionsHelp(Command command) {
  std::string help = "options:\n";
  for (const OptionEntry& entry : Options()) {
    const auto& applies = entry.appliesTo;
    // The rows with an empty appliesTo are -h and -V: -h is shown everywhere, -V only in the
    // general help. No row lists kNone, so ondrix --help shows just these two.
    const bool shown = applies.empty()
                           ? entry.option == Option::kHelp || command == Command::kNone
                           : std::find(applies.begin(), applies.end(), command) != applies.end();
    if (!shown) continue;
    // The comma appears only between two names: "-c, --community COMMUNITY", but "--from LOCAL".
    std::string left = entry.shortName != nullptr ? entry.shortName : "";
    if (entry.longName != nullptr) left += (left.empty() ? "" : ", ") + std::string(entry.longName);
    if (entry.valueName != nullptr) left += std::string(" ") + entry.valueName;
    // The -C row has an empty help text, because the peer and the letters depend on the
    // subcommand. Its lines are made here instead.
    if (entry.option == Option::kApplication) {
      AddHelpLine(left, std::string("as ") + ApplicationPeer(command) + "'s -C; the letters:",
                  &help);
      for (const ApplicationLetter& letter : kApplicationLetters) {
        if (letter.command != command) continue;
        std::string name = "  " + std::string(1, letter.letter);
        if (letter.valueName != nullptr) name += std::string(" ") + letter.valueName;
        AddHelpLine(name, letter.help, &help);
      }
      continue;
    }
    AddHelpLine(left, entry.help, &help);
    // These letters come from OutputLetters() and, unlike those of -C, are the same for every
    // subcommand that shows the option.
    if (entry.option == Option::kOutput) {
      for (const OutputLetterMeaning& letter : OutputLetters())
        AddHelpLine("  " + std::string(1, letter.letter), letter.meaning, &help);
    }
  }
  return help;
}

}  // namespace

// Usage, description and examples are written out below, while the options come from OptionsHelp
// and set's types from SetTypesHelp. Only those two follow their tables by themselves; a default
// or letter named in the prose has to be changed by hand.
std::string HelpText(Command command) {
  // Shared by the subcommands that take an AGENT. discover leaves it out, as its first operand is
  // a broadcast address.
  const std::string agent =
      "AGENT is HOST, HOST:PORT, udp:HOST:PORT or a dotted IPv4 address; over IPv6\n"
      "udp6:HOST, udp6:[ADDR]:PORT, udp6:ADDR or [ADDR]:PORT. An OID is a name\n"
      "(sysDescr.0, IF-MIB::ifDescr.3) or numbers (1.3.6.1.2.1.1.1.0, .1.3.6...).\n";
  const std::string options = "\n" + OptionsHelp(command);
  switch (command) {
    case Command::kGet:
      return "usage: ondrix get [OPTIONS] AGENT OID...\n"
             "       ondrix get [OPTIONS] --agents FILE | --agent AGENT... OID...\n"
             "Asks AGENT for the value of every OID in one GetRequest. When some objects fail,\n"
             "names each, asks again for the others and prints them (exit status 2). With\n"
             "--agents or --agent, asks every agent at once, each line led by its agent.\n" +
             agent + "  example: ondrix get 192.0.2.1 sysDescr.0 sysUpTime.0\n" + options;
    case Command::kNext:
      return "usage: ondrix next [OPTIONS] AGENT OID...\n"
             "Asks AGENT for the object that follows each OID, in one GetNextRequest.\n" +
             agent + "  example: ondrix next 192.0.2.1 system\n" + options;
    case Command::kWalk:
      // The default root is spelled out here and in bulkwalk's text, while ReadOperands uses
      // kDefaultWalkRoot, so a change of one needs a change of the others.
      return "usage: ondrix walk [OPTIONS] AGENT [OID]\n"
             "Reads every object under OID (default 1.3.6.1.2.1, MIB-2) with GetNextRequests.\n"
             "Stops when the answer leaves the subtree or at the end of the agent's objects;\n"
             "an error, an answer that does not increase, or no answer ends it with a failure.\n"
             "On a terminal, a walk of more than a second counts its objects on stderr.\n" +
             agent + "  example: ondrix walk 192.0.2.1 IF-MIB::ifTable\n" + options;
    case Command::kBulkGet:
      return "usage: ondrix bulkget [OPTIONS] AGENT OID...\n"
             "Asks AGENT in one SNMPv2c GetBulkRequest for the object that follows each of\n"
             "the first N OIDs (-Cn N), then for up to -Cr objects after each other OID,\n"
             "as snmpbulkget does.\n" +
             agent + "  example: ondrix bulkget -v 2c -Cn1 -Cr5 192.0.2.1 sysUpTime ifDescr\n" +
             options;
    case Command::kBulkWalk:
      return "usage: ondrix bulkwalk [OPTIONS] AGENT [OID]\n"
             "Reads every object under OID (default 1.3.6.1.2.1, MIB-2) with SNMPv2c\n"
             "GetBulkRequests of -Cr objects each, as snmpbulkwalk does. Stops when the\n"
             "answer leaves the subtree or at the end of the agent's objects.\n" +
             agent + "  example: ondrix bulkwalk -v 2c -Cr25 192.0.2.1 IF-MIB::ifTable\n" +
             options;
    case Command::kSet:
      return "usage: ondrix set [OPTIONS] AGENT OID TYPE VALUE [OID TYPE VALUE...]\n"
             "Sets the objects in one SetRequest and prints what the agent answered.\n"
             "TYPE is one letter:\n" +
             SetTypesHelp() +
             agent +
             "  example: ondrix set -c private 192.0.2.1 sysContact.0 s admin@example.net\n" +
             options;
    case Command::kTable:
      return "usage: ondrix table [OPTIONS] AGENT TABLE\n"
             "Reads a table of the loaded MIB modules, one row per index, its columns named,\n"
             "as snmptable does: with GetNextRequests, or with -v 2c GetBulkRequests (-Cr).\n"
             "On a terminal, a table of more than a second counts its objects on stderr.\n" +
             agent + "  example: ondrix table -Ci 192.0.2.1 IF-MIB::ifTable\n" + options;
    case Command::kDiscover:
      // sysName.0 and sysDescr.0 are the 1.3.6.1.2.1.1.5.0 and 1.3.6.1.2.1.1.1.0 that ReadOperands
      // puts in when no OID is given.
      return "usage: ondrix discover [OPTIONS] [BROADCAST [OID...]]\n"
             "Broadcasts a GetRequest for the OIDs (default sysName.0 and sysDescr.0) to\n"
             "BROADCAST (default 255.255.255.255, a PORT may follow as A.B.C.D:PORT; with\n"
             "--ipx a network number, default 00000000) and lists every agent that answered\n"
             "once, with the values of its first answer. With -v 3 it sends SNMPv3's\n"
             "discovery instead, no user needed and no OID taken, and lists each agent whose\n"
             "Report answered with its engine ID (snmpEngineID.0).\n"
             "  example: ondrix discover 192.0.2.255\n"
             "  example: ondrix discover -v 3 192.0.2.255\n" + options;
    case Command::kAddresses:
      return "usage: ondrix addresses [--json]\n"
             "Lists this host's IPv4 addresses, as discover --from takes them.\n"
             "  example: ondrix addresses\n" + options;
    case Command::kNames:
      return "usage: ondrix names [OPTIONS] [PREFIX]\n"
             "Lists the object names of the loaded MIB modules that begin with PREFIX\n"
             "(MODULE::name when PREFIX holds a colon), one a line.\n"
             "  example: ondrix names ifIn\n" + options;
    case Command::kTranslate:
      return "usage: ondrix translate [OPTIONS] OID...\n"
             "Writes each OID as the tools print it, by the loaded MIB modules, as\n"
             "snmptranslate does: a name with its module by default, numbers with -On, the\n"
             "full path with -Of, the name alone with -Os; with -Td the object's\n"
             "definition, with -Tp its subtree drawn. Nothing is sent.\n"
             "  example: ondrix translate -On IF-MIB::ifOperStatus.2\n"
             "  example: ondrix translate -Tp SNMPv2-MIB::system\n" + options;
    case Command::kVersion:
      // --version and -V reach the caller as invocation.version, whatever the subcommand; the word
      // version sets Command::kVersion instead.
      return "usage: ondrix version [--json]\n"
             "Shows the version of the tool and of the library it loaded (also --version, -V).\n"
             "  example: ondrix version\n" + options;
    case Command::kNone:
      break;
  }
  // The general help, for a help request without a subcommand. Its list is separate from kCommands
  // and from the cases above, so a new subcommand needs an entry in all three.
  return "usage: ondrix SUBCOMMAND [OPTIONS] ...\n"
         "The Ondrix SNMPv1, SNMPv2c and SNMPv3 manager on the command line, for those who\n"
         "know net-snmp's.\n\n"
         "  get AGENT OID...                  values of objects\n"
         "  next AGENT OID...                 the objects that follow\n"
         "  walk AGENT [OID]                  every object of a subtree\n"
         "  bulkget AGENT OID...              the objects that follow, by GetBulk (v2c)\n"
         "  bulkwalk AGENT [OID]              every object of a subtree, by GetBulk (v2c)\n"
         "  set AGENT OID TYPE VALUE...       set objects\n"
         "  table AGENT TABLE                 a table, one row per index\n"
         "  discover [BROADCAST [OID...]]     find agents by broadcast\n"
         "  addresses                         this host's IPv4 addresses\n"
         "  names [PREFIX]                    the object names of the loaded MIB modules\n"
         "  translate OID...                  names to numbers and back, nothing sent\n"
         "  version                           versions of the tool and the library\n\n"
         "ondrix SUBCOMMAND --help shows the options of each; man ondrix tells all.\n"
         "Exit status: 0 success, 1 no answer, a socket failure or a usage error, 2 the\n"
         "agent answered with an error, 3 an answer that cannot be used.\n" +
         options;
}

}  // namespace ondrix::tool
