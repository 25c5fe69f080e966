#include "command_line.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ondrix::tool {
namespace {

struct CommandEntry {
  Command command;
  const char* name;
};

constexpr CommandEntry kCommands[] = {
    {Command::kGet, "get"},           {Command::kNext, "next"},
    {Command::kWalk, "walk"},         {Command::kSet, "set"},
    {Command::kDiscover, "discover"}, {Command::kAddresses, "addresses"},
    {Command::kVersion, "version"},
};

// The options, each with the subcommands it applies to.
enum class Option { kCommunity, kWait, kIpx, kJson, kHelp, kBroadcastWait, kFrom };

struct OptionEntry {
  Option option;
  const char* shortName;  // "-c", or nullptr
  const char* longName;   // "--community", or nullptr
  bool takesValue;
  std::vector<Command> appliesTo;
};

const std::vector<OptionEntry>& Options() {
  using C = Command;
  static const std::vector<OptionEntry> kOptions = {
      {Option::kCommunity, "-c", "--community", true,
       {C::kGet, C::kNext, C::kWalk, C::kSet, C::kDiscover}},
      {Option::kWait, "-t", nullptr, true, {C::kGet, C::kNext, C::kWalk, C::kSet}},
      {Option::kIpx, nullptr, "--ipx", false,
       {C::kGet, C::kNext, C::kWalk, C::kSet, C::kDiscover}},
      {Option::kJson, nullptr, "--json", false,
       {C::kGet, C::kNext, C::kWalk, C::kSet, C::kDiscover, C::kAddresses, C::kVersion}},
      {Option::kHelp, "-h", "--help", false, {}},
      {Option::kBroadcastWait, nullptr, "--wait", true, {C::kDiscover}},
      {Option::kFrom, nullptr, "--from", true, {C::kDiscover}},
  };
  return kOptions;
}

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
  for (const auto& entry : Options()) {
    if (entry.longName != nullptr) {
      const std::string name = entry.longName;
      if (arg == name) {
        *spelling = name;
        return &entry;
      }
      if (entry.takesValue && arg.compare(0, name.size() + 1, name + "=") == 0) {
        *spelling = name;
        *hasAttached = true;
        *attached = arg.substr(name.size() + 1);
        return &entry;
      }
    }
    if (entry.shortName != nullptr) {
      const std::string name = entry.shortName;
      if (arg == name) {
        *spelling = name;
        return &entry;
      }
      if (entry.takesValue && arg.size() > 2 && arg.compare(0, 2, name) == 0 && arg[1] != '-') {
        *spelling = name;
        *hasAttached = true;
        *attached = arg.substr(2);
        return &entry;
      }
    }
  }
  return nullptr;
}

bool ReadAgent(const std::string& text, bool ipx, std::string* error) {
  if (ipx) {
    if (IsIpxAddress(text)) return true;
    *error = "cannot read IPX address \"" + text + "\": give nnnnnnnn:hhhhhhhhhhhh in hex";
    return false;
  }
  uint8_t bytes[4];
  if (ParseIpv4(text, bytes)) return true;
  *error = "cannot read IPv4 address \"" + text + "\": give a dotted address such as 192.0.2.1";
  if (IsIpxAddress(text)) *error += ", or use --ipx for IPX";
  return false;
}

bool ReadOids(const std::vector<std::string>& texts, std::vector<OidComponents>* out,
              std::string* error) {
  for (const auto& text : texts) {
    OidComponents oid;
    if (!ParseOid(text, &oid, error)) return false;
    out->push_back(std::move(oid));
  }
  return true;
}

// Reads the operands of the subcommand into the invocation.
bool ReadOperands(const std::vector<std::string>& operands, Invocation* out, std::string* error) {
  const Command command = out->command;
  const std::string name = CommandName(command);
  auto usage = [&](const std::string& what) {
    *error = name + ": " + what + SeeHelp(command);
    return false;
  };
  switch (command) {
    case Command::kGet:
    case Command::kNext:
    case Command::kWalk:
    case Command::kSet: {
      if (operands.empty()) return usage("missing AGENT");
      if (!ReadAgent(operands[0], out->ipx, error)) return false;
      out->agent = operands[0];
      const std::vector<std::string> rest(operands.begin() + 1, operands.end());
      if (command == Command::kWalk) {
        if (rest.size() > 1) return usage("walk takes one OID, the root of the subtree");
        return ReadOids(rest.empty() ? std::vector<std::string>{kDefaultWalkRoot} : rest,
                        &out->oids, error);
      }
      if (command == Command::kSet) {
        if (rest.empty()) return usage("missing OID TYPE VALUE");
        if (rest.size() % 3 != 0) return usage("each OID needs a TYPE and a VALUE");
        for (size_t i = 0; i < rest.size(); i += 3) {
          OidMess record{};
          if (!ParseSetValue(rest[i], rest[i + 1], rest[i + 2], &record, error)) return false;
          out->setRecords.push_back(record);
        }
        return true;
      }
      if (rest.empty()) return usage("missing OID");
      return ReadOids(rest, &out->oids, error);
    }
    case Command::kDiscover: {
      out->agent = operands.empty() ? (out->ipx ? kDefaultIpxNetwork : kDefaultBroadcast)
                                    : operands[0];
      if (out->ipx) {
        if (!IsIpxNetwork(out->agent)) {
          *error = "cannot read IPX address \"" + out->agent +
                   "\": give a network number nnnnnnnn in hex";
          return false;
        }
      } else if (!ReadAgent(out->agent, false, error)) {
        return false;
      }
      if (operands.size() > 1) {
        return ReadOids(std::vector<std::string>(operands.begin() + 1, operands.end()),
                        &out->oids, error);
      }
      // Who answers, and what it is.
      return ReadOids({"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.1.0"}, &out->oids, error);
    }
    case Command::kAddresses:
    case Command::kVersion:
      if (!operands.empty()) return usage("takes no operands");
      return true;
    case Command::kNone:
      break;
  }
  return usage("missing subcommand");
}

bool ApplyOption(const GivenOption& given, Invocation* out, std::string* error) {
  switch (given.entry->option) {
    case Option::kCommunity: out->community = given.value; return true;
    case Option::kWait: return ParseWaitTime(given.value, &out->wait, error);
    case Option::kIpx: out->ipx = true; return true;
    case Option::kJson: out->json = true; return true;
    case Option::kHelp: out->help = true; return true;
    case Option::kBroadcastWait: return ParseWholeSeconds(given.value, &out->broadcastWaitSeconds, error);
    case Option::kFrom: {
      uint8_t bytes[4];
      out->fromAddress = given.value;
      if (ParseIpv4(given.value, bytes)) return true;
      *error = "cannot read IPv4 address \"" + given.value + "\" given to --from";
      return false;
    }
  }
  return false;
}

}  // namespace

const char* CommandName(Command command) {
  for (const auto& entry : kCommands) {
    if (entry.command == command) return entry.name;
  }
  return "ondrix";
}

bool ParseCommandLine(const std::vector<std::string>& args, Invocation* out, std::string* error) {
  Invocation invocation;
  std::vector<GivenOption> options;
  std::vector<std::string> operands;
  bool helpWord = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The VALUE of a Set is taken as written, so that "i -5" sets -5.
    const bool setValueSlot = invocation.command == Command::kSet && !operands.empty() &&
                              (operands.size() - 1) % 3 == 2;
    if (!optionsEnded && !setValueSlot && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && !setValueSlot && arg.size() > 1 && arg[0] == '-') {
      std::string spelling;
      std::string attached;
      bool hasAttached = false;
      const OptionEntry* entry = FindOption(arg, &spelling, &hasAttached, &attached);
      if (entry == nullptr) {
        *error = "unknown option \"" + arg + "\"" + SeeHelp(invocation.command);
        return false;
      }
      GivenOption given{entry, spelling, attached};
      if (entry->takesValue && !hasAttached) {
        if (i + 1 >= args.size()) {
          *error = "option " + spelling + " needs a value" + SeeHelp(invocation.command);
          return false;
        }
        given.value = args[++i];
      }
      options.push_back(std::move(given));
      continue;
    }
    if (invocation.command == Command::kNone) {
      if (arg == "help" && !helpWord) {
        helpWord = true;
        continue;
      }
      const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CommandEntry& entry) { return arg == entry.name; });
      if (found == std::end(kCommands)) {
        *error = "unknown subcommand \"" + arg + "\"" + SeeHelp(Command::kNone);
        return false;
      }
      invocation.command = found->command;
      continue;
    }
    operands.push_back(arg);
  }

  const bool helpOption = std::any_of(options.begin(), options.end(), [](const GivenOption& o) {
    return o.entry->option == Option::kHelp;
  });
  if (helpWord || helpOption) {
    invocation.help = true;
    *out = std::move(invocation);
    return true;
  }
  if (invocation.command == Command::kNone) {
    *error = "missing subcommand" + SeeHelp(Command::kNone);
    return false;
  }
  for (const auto& given : options) {
    const auto& applies = given.entry->appliesTo;
    if (std::find(applies.begin(), applies.end(), invocation.command) == applies.end()) {
      *error = "option " + given.spelling + " does not apply to " +
               CommandName(invocation.command) + SeeHelp(invocation.command);
      return false;
    }
    if (!ApplyOption(given, &invocation, error)) return false;
  }
  if (invocation.ipx && !invocation.fromAddress.empty()) {
    *error = "option --from does not apply with --ipx" + SeeHelp(invocation.command);
    return false;
  }
  if (!ReadOperands(operands, &invocation, error)) return false;
  *out = std::move(invocation);
  return true;
}

std::string HelpText(Command command) {
  const std::string common =
      "  -c COMMUNITY  community of the request (default public)\n"
      "  -t SECONDS    how long to wait for the answer, fractions allowed (default 2)\n"
      "  --ipx         IPX transport: AGENT is nnnnnnnn:hhhhhhhhhhhh (network:node, hex)\n"
      "  --json        one JSON object per line for each binding\n"
      "  -h, --help    this help\n";
  switch (command) {
    case Command::kGet:
      return "usage: ondrix get [OPTIONS] AGENT OID...\n"
             "Asks AGENT for the value of every OID in one GetRequest.\n"
             "  example: ondrix get 192.0.2.1 1.3.6.1.2.1.1.1.0\n\n" + common;
    case Command::kNext:
      return "usage: ondrix next [OPTIONS] AGENT OID...\n"
             "Asks AGENT for the object that follows each OID, in one GetNextRequest.\n"
             "  example: ondrix next 192.0.2.1 1.3.6.1.2.1.1\n\n" + common;
    case Command::kWalk:
      return "usage: ondrix walk [OPTIONS] AGENT [OID]\n"
             "Reads every object under OID (default 1.3.6.1.2.1, MIB-2) with GetNextRequests.\n"
             "Stops when the answer leaves the subtree or at the end of the agent's objects;\n"
             "an error, an answer that does not increase, or no answer ends it with a failure.\n"
             "  example: ondrix walk 192.0.2.1 1.3.6.1.2.1.1\n\n" + common;
    case Command::kSet:
      return "usage: ondrix set [OPTIONS] AGENT OID TYPE VALUE [OID TYPE VALUE...]\n"
             "Sets the objects in one SetRequest and prints what the agent answered.\n"
             "TYPE is one letter:\n"
             "  i INTEGER            -5, 42\n"
             "  s OCTET STRING       text, up to 255 bytes\n"
             "  x OCTET STRING       hex bytes, such as \"00 1A FF\" or 001aff\n"
             "  o OBJECT IDENTIFIER  1.3.6.1.4.1\n"
             "  a IpAddress          192.0.2.1\n"
             "  c Counter32, u Gauge32, t Timeticks: 0 to 2147483647\n"
             "  n NULL               VALUE is ignored\n"
             "  example: ondrix set -c private 192.0.2.1 1.3.6.1.2.1.1.4.0 s admin@example.net\n\n" +
             common;
    case Command::kDiscover:
      return "usage: ondrix discover [OPTIONS] [BROADCAST [OID...]]\n"
             "Broadcasts a GetRequest for the OIDs (default sysName.0 and sysDescr.0) to\n"
             "BROADCAST (default 255.255.255.255; with --ipx a network number, default\n"
             "00000000) and lists every agent that answered, with its values.\n"
             "  example: ondrix discover 192.0.2.255\n\n"
             "  -c COMMUNITY  community of the request (default public)\n"
             "  --wait S      whole seconds to collect answers (default 2)\n"
             "  --from LOCAL  send from this local IPv4 address\n"
             "  --ipx         IPX transport\n"
             "  --json        one JSON object per line for each agent\n"
             "  -h, --help    this help\n";
    case Command::kAddresses:
      return "usage: ondrix addresses [--json]\n"
             "Lists this host's IPv4 addresses, as discover --from takes them.\n"
             "  example: ondrix addresses\n";
    case Command::kVersion:
      return "usage: ondrix version [--json]\n"
             "Shows the version of the tool and of the library it loaded.\n"
             "  example: ondrix version\n";
    case Command::kNone:
      break;
  }
  return "usage: ondrix SUBCOMMAND [OPTIONS] ...\n"
         "The Ondrix SNMPv1 manager on the command line.\n\n"
         "  get AGENT OID...                  values of objects\n"
         "  next AGENT OID...                 the objects that follow\n"
         "  walk AGENT [OID]                  every object of a subtree\n"
         "  set AGENT OID TYPE VALUE...       set objects\n"
         "  discover [BROADCAST [OID...]]     find agents by broadcast\n"
         "  addresses                         this host's IPv4 addresses\n"
         "  version                           versions of the tool and the library\n\n"
         "ondrix SUBCOMMAND --help shows the options of each.\n"
         "Exit status: 0 success, 1 agent error, 2 no answer or socket failure,\n"
         "3 bad answer, 64 usage error.\n";
}

}  // namespace ondrix::tool
