// SPDX-License-Identifier: MIT
// Choosing the MIB modules as net-snmp's tools do, and building their name table.
#include "mib_selection.h"

#include <algorithm>
#include <set>

#include "mib_loader.h"

namespace ondrix::tool {
namespace {

std::vector<std::string> SplitList(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of(separators, start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The value of -m or -M: "-m LIST", "-mLIST"; the last one counts, as with net-snmp.
bool OptionValue(const std::vector<std::string>& args, std::string_view option, std::string* out) {
  bool found = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg == option && i + 1 < args.size()) {
      *out = args[++i];
      found = true;
    } else if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0) {
      *out = arg.substr(option.size());
      found = true;
    }
  }
  return found;
}

// The roots of the OID tree (X.660), which net-snmp's tools know with no module loaded.
constexpr std::string_view kRoots =
    "0\t\tccitt\troot\t\t\t\t\t\t\t\t\n"
    "1\t\tiso\troot\t\t\t\t\t\t\t\t\n"
    "2\t\tjoint-iso-ccitt\troot\t\t\t\t\t\t\t\t\n";

}  // namespace

std::vector<std::string> DefaultImportDirectories() {
#ifdef ONDRIX_MIB_IMPORT_PATH
  return SplitList(ONDRIX_MIB_IMPORT_PATH, ":");
#else
  return {};
#endif
}

MibSelection ReadMibSelection(const std::vector<std::string>& args, const char* mibsVariable,
                              const char* mibDirsVariable) {
  MibSelection selection;
  const std::vector<std::string> defaultDirectories = {std::string(kBuiltInModules)};
  std::string dirs;
  const bool dirsGiven = OptionValue(args, "-M", &dirs) || (mibDirsVariable != nullptr &&
                                                             (dirs = mibDirsVariable, true));
  selection.directories = defaultDirectories;
  if (dirsGiven) {
    const bool added = !dirs.empty() && dirs[0] == '+';
    selection.directories = SplitList(added ? std::string_view(dirs).substr(1) : dirs, ":");
    if (added) {
      selection.directories.insert(selection.directories.end(), defaultDirectories.begin(),
                                   defaultDirectories.end());
    }
  }
  std::string modules;
  const bool modulesGiven = OptionValue(args, "-m", &modules) ||
                            (mibsVariable != nullptr && (modules = mibsVariable, true));
  if (modulesGiven) {
    const bool added = !modules.empty() && modules[0] == '+';
    selection.defaultModules = added;
    selection.modules = SplitList(added ? std::string_view(modules).substr(1) : modules, ":");
  }
  std::string report;
  selection.definitions = OptionValue(args, "-T", &report) && (report == "d" || report == "p");
  return selection;
}

MibTableText BuildMibTable(const MibSelection& selection, std::string_view builtIn,
                           const std::vector<std::string>& importDirectories) {
  MibTableText table;
  const auto builtInAt =
      std::find(selection.directories.begin(), selection.directories.end(), kBuiltInModules);
  const bool withBuiltIn = builtInAt != selection.directories.end() &&
                           (selection.defaultModules || !selection.modules.empty());
  // The modules the built-in table holds need no file.
  std::set<std::string> builtInModules;
  if (withBuiltIn) {
    for (size_t at = 0; at < builtIn.size();) {
      const size_t end = std::min(builtIn.find('\n', at), builtIn.size());
      const std::string_view line = builtIn.substr(at, end - at);
      const size_t tab = line.find('\t');
      if (!line.empty() && line[0] != '#' && tab != std::string_view::npos) {
        builtInModules.emplace(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
      }
      at = end + 1;
    }
  }
  MibModuleRequest request;
  for (const auto& directory : selection.directories) {
    if (directory != kBuiltInModules) request.directories.push_back(directory);
  }
  for (const auto& module : selection.modules) {
    if (builtInModules.count(module) == 0) request.modules.push_back(module);
  }
  request.importDirectories = importDirectories;
  request.withDefinitions = selection.definitions;
  std::string loaded;
  if (!request.modules.empty()) {
    if (request.directories.empty() && !withBuiltIn) {
      for (const auto& module : request.modules) {
        if (module != "ALL")
          table.warnings.push_back("Cannot find module (" + module + "): At line 0 in (none)");
      }
    } else if (!request.directories.empty() || !importDirectories.empty()) {
      MibModuleTable modules = LoadMibModules(request);
      loaded = std::move(modules.text);
      table.warnings = std::move(modules.warnings);
      table.definitions = std::move(modules.definitions);
    }
  }
  // The first folder to hold a definition of an OID names it.
  const bool builtInFirst = withBuiltIn && builtInAt == selection.directories.begin();
  if (builtInFirst) table.text += builtIn;
  table.text += loaded;
  if (withBuiltIn && !builtInFirst) table.text += builtIn;
  table.text += kRoots;
  return table;
}

}  // namespace ondrix::tool
