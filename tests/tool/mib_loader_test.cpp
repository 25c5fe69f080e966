// SPDX-License-Identifier: MIT
// MIB modules chosen and read as net-snmp's tools choose and read them: -m, -M, MIBS and
// MIBDIRS; modules of a folder read through libsmi into the name table, their types,
// hints, units, BITS and indexes used as the built-in ones'; a module that does not parse;
// which of two modules names an OID.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mib_names.h"
#include "mib_selection.h"
#include "oid_text.h"
#include "value_text.h"

namespace ondrix::tool {
namespace {

const std::string kTestMibs = ONDRIX_TEST_MIB_DIR;
const std::string kBuiltIn = std::string(kBuiltInModules);

// A name table and the text it reads, kept together.
struct LoadedNames {
  MibTableText table;
  std::unique_ptr<MibNames> names;
};

LoadedNames Load(const std::vector<std::string>& args, const char* mibs = nullptr,
                 const char* mibDirs = nullptr) {
  LoadedNames loaded;
  loaded.table = BuildMibTable(ReadMibSelection(args, mibs, mibDirs), MibNames::BuiltInText(),
                               DefaultImportDirectories());
  loaded.names = std::make_unique<MibNames>(loaded.table.text);
  return loaded;
}

std::string Resolved(const MibNames& names, const std::string& text) {
  OidComponents oid;
  std::string error;
  if (!names.Resolve(text, &oid, &error)) return "refused: " + error;
  return OidText(oid);
}

TEST(MibSelection, OptionsAndVariablesAsNetSnmpReadsThem) {
  const struct {
    std::vector<std::string> args;
    const char* mibs;
    const char* mibDirs;
    std::vector<std::string> modules;
    std::vector<std::string> directories;
    bool defaultModules;
  } kCases[] = {
      {{"get", "h", "x"}, nullptr, nullptr, {}, {kBuiltIn}, true},
      {{"get", "-m", "", "h"}, nullptr, nullptr, {}, {kBuiltIn}, false},
      {{"get", "-m", "ALL", "-M", "/a:/b", "h"}, nullptr, nullptr, {"ALL"}, {"/a", "/b"}, false},
      {{"get", "-mA-MIB:B-MIB", "-M+/a", "h"}, nullptr, nullptr, {"A-MIB", "B-MIB"},
       {"/a", kBuiltIn}, false},
      {{"get", "-m", "+A-MIB", "h"}, nullptr, nullptr, {"A-MIB"}, {kBuiltIn}, true},
      // The variables stand in for options not given, and the options win over them.
      {{"get", "h"}, "ALL", "+/v", {"ALL"}, {"/v", kBuiltIn}, false},
      {{"get", "-m", "X-MIB", "h"}, "ALL", nullptr, {"X-MIB"}, {kBuiltIn}, false},
      {{"get", "-M", "/o", "h"}, nullptr, "/v", {}, {"/o"}, true},
      // The last of an option counts; after "--" nothing is an option.
      {{"get", "-m", "A-MIB", "-m", "B-MIB", "--", "-m", "C-MIB"}, nullptr, nullptr, {"B-MIB"},
       {kBuiltIn}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const MibSelection selection = ReadMibSelection(c.args, c.mibs, c.mibDirs);
    EXPECT_EQ(selection.modules, c.modules);
    EXPECT_EQ(selection.directories, c.directories);
    EXPECT_EQ(selection.defaultModules, c.defaultModules);
  }
}

TEST(MibModules, ALoadedModuleNamesTypesAndIndexesItsObjects) {
  const LoadedNames loaded = Load({"-m", "ONDRIX-TEST-MIB", "-M", "+" + kTestMibs});
  const MibNames& names = *loaded.names;
  EXPECT_EQ(Resolved(names, "ONDRIX-TEST-MIB::testMode.0"), "1.3.6.1.4.1.32473.9.1.1.0");
  EXPECT_EQ(Resolved(names, "testValue.\"abc\".large"),
            "1.3.6.1.4.1.32473.9.1.4.1.3.3.97.98.99.2");
  // The built-in modules stay, after the folder given with '+'.
  EXPECT_EQ(Resolved(names, "sysDescr.0"), "1.3.6.1.2.1.1.1.0");
  const auto line = [&](int32_t type, int32_t length, const std::string& value,
                        const std::string& oid) {
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "%s", oid.c_str());
    std::memcpy(record.value, value.data(), value.size());
    record.length = length;
    record.type = type;
    return BindingLine(FromRecord(record), names, OutputOptions{});
  };
  EXPECT_EQ(line(ONDRIX_INTEGER, 2, "", "1.3.6.1.4.1.32473.9.1.1.0"),
            "ONDRIX-TEST-MIB::testMode.0 = INTEGER: auto(2)");
  EXPECT_EQ(line(ONDRIX_INTEGER, 215, "", "1.3.6.1.4.1.32473.9.1.2.0"),
            "ONDRIX-TEST-MIB::testTemperature.0 = INTEGER: 21.5 degrees");
  EXPECT_EQ(line(ONDRIX_OCTET_STRING, 1, "\xa0", "1.3.6.1.4.1.32473.9.1.3.0"),
            "ONDRIX-TEST-MIB::testFlags.0 = BITS: A0 red(0) blue(2) ");
  EXPECT_EQ(line(ONDRIX_GAUGE, 7, "", "1.3.6.1.4.1.32473.9.1.4.1.3.3.97.98.99.2"),
            "ONDRIX-TEST-MIB::testValue.\"abc\".large = Gauge32: 7");
  EXPECT_EQ(line(ONDRIX_OCTET_STRING, 2, "on", "1.3.6.1.4.1.32473.9.1.1.0"),
            "ONDRIX-TEST-MIB::testMode.0 = Wrong Type (should be INTEGER): STRING: \"on\"");
}

TEST(MibModules, IndexesAsSnmptranslateWritesThemReadBack) {
  const LoadedNames loaded = Load({"-m", "ONDRIX-TEST-MIB", "-M", "+" + kTestMibs});
  const MibNames& names = *loaded.names;
  const std::string value = "1.3.6.1.4.1.32473.9.1.4.1.3";
  const std::string mask = "1.3.6.1.4.1.32473.9.1.5.1.3";
  const struct {
    std::string numbers;
    NameFormat format;
    const char* text;  // what snmptranslate -m ONDRIX-TEST-MIB writes
    bool readsBack;
  } kCases[] = {
      {value + ".3.97.98.99.2", {}, "ONDRIX-TEST-MIB::testValue.\"abc\".large", true},
      // Cut short: the parts it has; too long: the numbers after the index.
      {value + ".3.97.98.99", {}, "ONDRIX-TEST-MIB::testValue.\"abc\"", true},
      {value + ".3.97.98.99.2.5", {}, "ONDRIX-TEST-MIB::testValue.\"abc\".large.5", true},
      {value + ".0.1", {}, "ONDRIX-TEST-MIB::testValue.\"\".small", true},
      // An implied OID of no numbers leaves no part, and no dot.
      {mask + ".3.110.109.115", {}, "ONDRIX-TEST-MIB::testSubtreeMask.\"nms\"", true},
      {mask + ".3.110.109.115.1.3.6", {}, "ONDRIX-TEST-MIB::testSubtreeMask.\"nms\".1.3.6", true},
      // A quote inside is left as it is; -OE writes the delimiters escaped, for a shell.
      {value + ".3.97.34.99.1", {}, "ONDRIX-TEST-MIB::testValue.\"a\"c\".small", false},
      {value + ".3.97.34.99.1", {OidStyle::kQualified, false, false, true},
       "ONDRIX-TEST-MIB::testValue.\\\"a\"c\\\".small", false},
      {value + ".3.97.98.99.2", {OidStyle::kShort, false, true, false},
       "testValue[\"abc\"][large]", false},
      // A byte past 255 is no string: the numbers from there.
      {value + ".2.97.300.1", {}, "ONDRIX-TEST-MIB::testValue.2.97.300.1", true},
      // Built-in: an InetAddress index as its address, read back as its bytes.
      {"1.3.6.1.2.1.4.34.1.3.1.4.127.0.0.1", {}, "IP-MIB::ipAddressIfIndex.ipv4.\"127.0.0.1\"",
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    OidComponents oid;
    std::string error;
    ASSERT_TRUE(ParseOid(c.numbers, &oid, &error)) << error;
    EXPECT_EQ(names.Text(oid, c.format), c.text);
    if (c.readsBack) {
      EXPECT_EQ(Resolved(names, c.text), c.numbers);
    }
  }
}

TEST(MibModules, ANetworkAddressAsNetSnmpWritesIt) {
  // RFC 1155's NetworkAddress (RFC1213-MIB's atNetAddress) travels as an IpAddress.
  const MibNames names(
      "1.3.6.1.2.1.3.1.1.3\tRFC1213-MIB\tatNetAddress\tcolumn\tNetworkAddress\t\t\t\t"
      "read-write\t\t\t\n");
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.2.1.3.1.1.3.2.1.195.218.254.97");
  std::snprintf(record.value, sizeof(record.value), "195.218.254.97");
  record.length = 14;
  record.type = ONDRIX_IP_ADDRESS;
  EXPECT_EQ(BindingLine(FromRecord(record), names, OutputOptions{}),
            "RFC1213-MIB::atNetAddress.2.1.195.218.254.97 = Network Address: C3:DA:FE:61");
}

TEST(MibModules, AModuleThatDoesNotParseIsNamedAndTheOthersLoad) {
  const LoadedNames loaded = Load({"-m", "ALL", "-M", kTestMibs});
  bool named = false;
  for (const auto& warning : loaded.table.warnings) {
    if (warning.find("ONDRIX-BROKEN-MIB.txt") != std::string::npos) named = true;
  }
  EXPECT_TRUE(named) << testing::PrintToString(loaded.table.warnings);
  EXPECT_EQ(Resolved(*loaded.names, "ONDRIX-TEST-MIB::testFlags.0"), "1.3.6.1.4.1.32473.9.1.3.0");
  EXPECT_EQ(Resolved(*loaded.names, "brokenThing"),
            "refused: unknown object name \"brokenThing\" in \"brokenThing\" (not in the loaded "
            "MIB modules; give the numbers)");
}

TEST(MibModules, AFolderWithoutPlusReplacesTheBuiltInModules) {
  const LoadedNames folder = Load({"-m", "ALL", "-M", kTestMibs});
  // Its imports are known, as net-snmp knows what a loaded module imports.
  EXPECT_EQ(Resolved(*folder.names, "SNMPv2-SMI::enterprises"), "1.3.6.1.4.1");
  EXPECT_EQ(Resolved(*folder.names, "ifDescr.1").rfind("refused: ", 0), 0u);
  const LoadedNames none = Load({"-m", ""});
  EXPECT_EQ(none.names->Text({1, 3, 6, 1, 2, 1, 1, 1, 0}, OidStyle::kQualified),
            "iso.3.6.1.2.1.1.1.0");
  EXPECT_EQ(none.names->Text({0, 0}, OidStyle::kQualified), "ccitt.0");
  const LoadedNames missing = Load({"-m", "NO-SUCH-MIB"});
  ASSERT_EQ(missing.table.warnings.size(), 1u);
  EXPECT_EQ(missing.table.warnings[0], "Cannot find module (NO-SUCH-MIB): At line 0 in (none)");
}

TEST(MibModules, TheFirstModuleReadNamesAnOidAsWithNetSnmp) {
  // For ALL, net-snmp's tools read a folder's files last to first: BETA before ALPHA
  // (snmptranslate -m ALL prints ONDRIX-BETA-MIB::betaThing).
  const LoadedNames all = Load({"-m", "ALL", "-M", kTestMibs});
  EXPECT_EQ(all.names->Text({1, 3, 6, 1, 4, 1, 32473, 8, 1}, OidStyle::kQualified),
            "ONDRIX-BETA-MIB::betaThing");
  // A list is read in its order; both names are taken.
  const LoadedNames listed = Load({"-m", "ONDRIX-ALPHA-MIB:ONDRIX-BETA-MIB", "-M", kTestMibs});
  EXPECT_EQ(listed.names->Text({1, 3, 6, 1, 4, 1, 32473, 8, 1}, OidStyle::kQualified),
            "ONDRIX-ALPHA-MIB::alphaThing");
  EXPECT_EQ(Resolved(*listed.names, "betaThing"), "1.3.6.1.4.1.32473.8.1");
}

}  // namespace
}  // namespace ondrix::tool
