// SPDX-License-Identifier: MIT
// The shared library shows the 22 exports and the extensions after them and nothing else
// of ours, and the public header declares exactly those.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::set<std::string> kExports = {
    "BroadCastLoad", "BroadCastLoadBind", "GetBroadCastSize", "GetBroadCastValue",
    "GetError_Idx",  "GetError_Sts",      "GetMyIPAddress",   "GetValue",
    "GetValueEx",    "GetValuesEx",       "Get_VersionInfo",  "Init",
    "Load",          "OidMessClear",      "QuickLoad",        "Quit",
    "SetAddress",    "SetOidMess",        "SetOperation",     "SetWaitTime",
    "WinsockClose",  "WinsockStart",
};

// The extensions, each at its ordinal in the DLL's order: SetVersion 23 on.
const std::set<std::string> kExtensions = {"SetVersion", "SetBulk", "GetValueCount"};

std::set<std::string> AllExports() {
  std::set<std::string> all = kExports;
  all.insert(kExtensions.begin(), kExtensions.end());
  return all;
}

std::string CommandOutput(const std::string& command, int* outStatus) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *outStatus = -1;
    return output;
  }
  char chunk[4096];
  size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, count);
  *outStatus = pclose(pipe);
  return output;
}

TEST(ExportedSymbols, ExactlyTheTwentyTwoExportsAndTheExtensions) {
  int status = 0;
  const std::string listing =
      CommandOutput("nm -D --defined-only '" ONDRIX_LIBRARY_FILE "'", &status);
  ASSERT_EQ(status, 0) << listing;
  std::set<std::string> defined;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // "address type name"; the name is the last field.
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(type, "T");  // every export is code
    defined.insert(name);
  }
  EXPECT_EQ(defined, AllExports()) << listing;
}

TEST(ExportedSymbols, HeaderDeclaresTheSameExports) {
  std::ifstream file(ONDRIX_HEADER_FILE);
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  const std::string header = text.str();
  const std::regex declaration(R"(ONDRIX_API\s+[^;]*?ONDRIX_CALL\s+(\w+)\s*\()");
  std::set<std::string> declared;
  size_t count = 0;
  for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it) {
    declared.insert((*it)[1].str());
    ++count;
  }
  EXPECT_EQ(declared, AllExports());
  EXPECT_EQ(count, AllExports().size());  // each declared once
}

}  // namespace
