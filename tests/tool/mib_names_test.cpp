// SPDX-License-Identifier: MIT
// The MIB name table: names read into numbers and numbers written as names, in the styles
// of net-snmp's -O letters, index suffixes, ambiguous and unknown names; display hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "display_hint.h"
#include "mib_names.h"
#include "oid_text.h"

namespace ondrix::tool {
namespace {

const MibNames& Names() {
  static const MibNames names(MibNames::BuiltInText());
  return names;
}

OidComponents Numbers(const std::string& dotted) {
  OidComponents oid;
  std::string error;
  EXPECT_TRUE(ParseOid(dotted, &oid, &error)) << error;
  return oid;
}

TEST(MibNames, TheBuiltInTableHoldsTheStandardModules) {
  EXPECT_GT(Names().size(), 1000u);
  for (const char* module :
       {"SNMPv2-MIB", "IF-MIB", "IP-MIB", "IP-FORWARD-MIB", "TCP-MIB", "UDP-MIB",
        "HOST-RESOURCES-MIB", "ENTITY-MIB", "BRIDGE-MIB", "RFC1213-MIB", "SNMP-FRAMEWORK-MIB",
        "SNMP-TARGET-MIB", "SNMP-NOTIFICATION-MIB", "SNMP-VIEW-BASED-ACM-MIB", "SNMP-COMMUNITY-MIB",
        "SNMP-USER-BASED-SM-MIB"}) {
    SCOPED_TRACE(module);
    const bool present = std::any_of(Names().objects().begin(), Names().objects().end(),
                                     [&](const MibObject& o) { return o.module == module; });
    EXPECT_TRUE(present);
  }
  const MibObject* status = Names().Find("IF-MIB", "ifOperStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(OidText(status->oid), "1.3.6.1.2.1.2.2.1.8");
  EXPECT_EQ(status->syntax, "INTEGER");
  EXPECT_EQ(status->EnumLabel(7), "lowerLayerDown");
  const MibObject* fdb = Names().Find("BRIDGE-MIB", "dot1dTpFdbAddress");
  ASSERT_NE(fdb, nullptr);
  EXPECT_EQ(fdb->fixedSize, 6u);
  EXPECT_EQ(fdb->hint, "1x:");
  const MibObject* community = Names().Find("SNMP-COMMUNITY-MIB", "snmpCommunityEntry");
  ASSERT_NE(community, nullptr);
  ASSERT_EQ(community->index.size(), 1u);
  EXPECT_TRUE(community->index[0].implied);
  const auto columns = Names().ColumnsOf(*Names().Find("IF-MIB", "ifTable"));
  ASSERT_EQ(columns.size(), 22u);
  EXPECT_EQ(columns.front()->name, "ifIndex");
  EXPECT_EQ(columns.back()->name, "ifSpecific");
}

// The cases of tests/names/resolution_cases.tsv, which the Python package's tests read too.
struct NameCase {
  std::string kind;
  std::string input;
  std::string expected;
  int line = 0;
};

// \xHH as the byte, \\ as a backslash.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<NameCase> NameCases(const std::string& kind) {
  std::ifstream file(ONDRIX_TEST_NAME_CASES);
  EXPECT_TRUE(file.good()) << ONDRIX_TEST_NAME_CASES;
  std::vector<NameCase> cases;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    EXPECT_NE(second, std::string::npos) << "line " << number << ": " << line;
    if (second == std::string::npos) continue;
    NameCase c{line.substr(0, first), Unescaped(line.substr(first + 1, second - first - 1)),
               Unescaped(line.substr(second + 1)), number};
    if (c.kind == kind) cases.push_back(std::move(c));
  }
  EXPECT_FALSE(cases.empty()) << "no case of kind " << kind;
  return cases;
}

// Quotes, single or double, compare alike, and so do upper and lower case.
std::string Alike(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(MibNames, NamesAndNumbersReadIn) {
  for (const auto& c : NameCases("reads")) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.input);
    OidComponents oid;
    std::string error;
    ASSERT_TRUE(Names().Resolve(c.input, &oid, &error)) << error;
    EXPECT_EQ(OidText(oid), c.expected);
  }
}

TEST(MibNames, UnknownAndMalformedNamesAreRefusedWithTheirReason) {
  for (const auto& c : NameCases("refuses")) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.input);
    OidComponents oid = {9};
    std::string error;
    EXPECT_FALSE(Names().Resolve(c.input, &oid, &error));
    EXPECT_NE(Alike(error).find(Alike(c.expected)), std::string::npos) << error;
    EXPECT_EQ(oid, OidComponents{9});
  }
  // A root alone is no object to ask for (walk and translate take it as a subtree).
  OidComponents oid;
  std::string error;
  EXPECT_FALSE(Names().Resolve("iso", &oid, &error));
  EXPECT_NE(error.find("at least two numbers"), std::string::npos) << error;
}

// Numbers written as net-snmp writes them, by default, with -Os, -Of and -On; each name
// but the lossy ones reads back to the numbers, in every one of these styles.
TEST(MibNames, NumbersWrittenAsNetSnmpWritesThem) {
  for (const std::string kind : {"prints", "prints-lossy"}) {
    for (const auto& c : NameCases(kind)) {
      SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.input);
      const OidComponents oid = Numbers(c.input);
      const size_t colons = c.expected.find("::");
      const std::string shortName =
          colons == std::string::npos ? c.expected : c.expected.substr(colons + 2);
      EXPECT_EQ(Names().Text(oid, OidStyle::kQualified), c.expected);
      EXPECT_EQ(Names().Text(oid, OidStyle::kShort), shortName);
      EXPECT_EQ(Names().Text(oid, OidStyle::kNumeric), "." + c.input);
      for (const OidStyle style : {OidStyle::kQualified, OidStyle::kShort, OidStyle::kFull}) {
        const std::string text = Names().Text(oid, style);
        OidComponents back;
        std::string error;
        ASSERT_TRUE(Names().Resolve(text, &back, &error)) << error;
        if (kind == "prints") {
          EXPECT_EQ(back, oid) << text;
        } else {
          EXPECT_NE(back, oid) << text;
        }
      }
    }
  }
}

TEST(MibNames, AmbiguousNamesNeedTheirModule) {
  // The built-in modules define no name twice at different OIDs; this table does.
  const MibNames fixture(
      "# a comment, then a line with too few fields, which is skipped\n"
      "1.3.6.1.4.1.32473.1\tTEST-A-MIB\tsharedName\tscalar\tINTEGER\t\t\t\tread-only\t\t\t\n"
      "1.3.6.1.4.1.32473.2\tTEST-B-MIB\tsharedName\tscalar\tINTEGER\t\t\t\tread-only\t\t\t\n"
      "1.3.6.1.4.1.32473.3\tTEST-A-MIB\tsameOid\tscalar\tINTEGER\t\t\t\tread-only\t\t\t\n"
      "1.3.6.1.4.1.32473.3\tTEST-OLD-MIB\tsameOid\tscalar\tINTEGER\t\t\t\tread-only\t\t\t\n"
      "1.3.6.1.4.1.32473.4\tTEST-A-MIB\tbroken\n");
  EXPECT_EQ(fixture.size(), 4u);
  OidComponents oid;
  std::string error;
  EXPECT_FALSE(fixture.Resolve("sharedName.0", &oid, &error));
  EXPECT_EQ(error,
            "ambiguous object name \"sharedName\": TEST-A-MIB::sharedName (1.3.6.1.4.1.32473.1) or "
            "TEST-B-MIB::sharedName (1.3.6.1.4.1.32473.2); give the module, as MODULE::sharedName");
  ASSERT_TRUE(fixture.Resolve("TEST-B-MIB::sharedName.0", &oid, &error)) << error;
  EXPECT_EQ(OidText(oid), "1.3.6.1.4.1.32473.2.0");
  ASSERT_TRUE(fixture.Resolve("sameOid.0", &oid, &error)) << error;
  EXPECT_EQ(OidText(oid), "1.3.6.1.4.1.32473.3.0");
  // The first line of an OID names it.
  EXPECT_EQ(fixture.Text(oid, OidStyle::kQualified), "TEST-A-MIB::sameOid.0");
  EXPECT_FALSE(fixture.Resolve("broken", &oid, &error));
}

// Given the same knowledge (none but the roots), the table writes and reads OIDs as
// snmptranslate does without MIB files.
TEST(MibNames, WithOnlyTheRootsAsSnmptranslateWithoutMibs) {
  if (!test::NetSnmpToolInstalled("snmptranslate")) {
    GTEST_SKIP() << "snmptranslate is not installed (Debian package snmp)";
  }
  const MibNames roots(
      "0\t\tccitt\troot\t\t\t\t\t\t\t\t\n"
      "1\t\tiso\troot\t\t\t\t\t\t\t\t\n"
      "2\t\tjoint-iso-ccitt\troot\t\t\t\t\t\t\t\t\n");
  for (const char* text : {".1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.32473.1", "2.5.1", "0.1",
                           "iso.3.6.1.2.1.2.2.1.2.3", ".1.3.6.1.2.1.4.34.1.3.1.4.127.0.0.1"}) {
    SCOPED_TRACE(text);
    OidComponents oid;
    std::string error;
    ASSERT_TRUE(roots.Resolve(text, &oid, &error)) << error;
    for (const auto& [flags, style] : {std::pair<const char*, OidStyle>{"", OidStyle::kQualified},
                                       {"-On", OidStyle::kNumeric},
                                       {"-Os", OidStyle::kShort}}) {
      SCOPED_TRACE(flags);
      std::vector<std::string> command = {"snmptranslate", text};
      if (*flags != '\0') command.insert(command.begin() + 1, flags);
      const test::ProgramRun run = test::RunNetSnmpTool(command);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(roots.Text(oid, style) + "\n", run.out);
    }
  }
}

// The longest object a name begins with, found the slow way: each shorter part in turn.
const MibObject* LongestPartByPart(const MibNames& names, OidComponents oid, size_t* matched) {
  for (; !oid.empty(); oid.pop_back()) {
    if (const MibObject* object = names.Exact(oid)) {
      *matched = oid.size();
      return object;
    }
  }
  *matched = 0;
  return nullptr;
}

// Around every object of the tables: the object, an instance of it, a longer index, a
// sibling that is no object, a part of its name, and names past the last object.
TEST(MibNames, LongestFindsWhatEachPartInTurnFinds) {
  const MibNames both(std::string(MibNames::NetSnmpText()) + std::string(MibNames::BuiltInText()));
  for (const MibNames* names : {&Names(), &both}) {
    std::vector<OidComponents> probes = {{}, {0}, {1}, {3}, {1, 3, 7}, {4294967295u}};
    for (const MibObject& object : names->objects()) {
      OidComponents oid = object.oid;
      probes.push_back(oid);
      oid.push_back(0);
      probes.push_back(oid);
      oid.insert(oid.end(), {127, 0, 0, 1, 161, 4294967295u});
      probes.push_back(oid);
      OidComponents sibling = object.oid;
      sibling.back() += 1000;
      probes.push_back(sibling);
      sibling.push_back(1);
      probes.push_back(sibling);
      if (object.oid.size() > 1) probes.emplace_back(object.oid.begin(), object.oid.end() - 1);
    }
    for (const OidComponents& probe : probes) {
      size_t matched = 99;
      size_t expectedMatched = 77;
      const MibObject* found = names->Longest(probe, &matched);
      const MibObject* expected = LongestPartByPart(*names, probe, &expectedMatched);
      ASSERT_EQ(found, expected) << OidText(probe);
      ASSERT_EQ(matched, expectedMatched) << OidText(probe);
    }
  }
}

TEST(MibNames, CompletionsOfAPrefix) {
  const auto plain = Names().Completions("ifOper");
  EXPECT_EQ(plain, std::vector<std::string>{"ifOperStatus"});
  const auto qualified = Names().Completions("IF-MIB::ifIn");
  EXPECT_NE(std::find(qualified.begin(), qualified.end(), "IF-MIB::ifInOctets"), qualified.end());
  EXPECT_TRUE(std::all_of(qualified.begin(), qualified.end(),
                          [](const std::string& n) { return n.rfind("IF-MIB::ifIn", 0) == 0; }));
  // A name in two modules at one OID is offered once.
  const auto once = Names().Completions("ipForwarding");
  EXPECT_EQ(std::count(once.begin(), once.end(), "ipForwarding"), 1);
  EXPECT_TRUE(Names().Completions("noSuchPrefixAtAll").empty());
}

TEST(DisplayHint, OctetFormats) {
  const struct {
    const char* hint;
    std::string bytes;
    const char* shown;  // nullptr: refused
  } kCases[] = {
      {"255a", "plain text", "plain text"},
      {"255t", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"255a", "tab\tand\nnewline", "tab\tand\nnewline"},
      // Text is copied as it is, a zero byte shown as '.'.
      {"255a", std::string("bell\x07", 5), "bell\x07"},
      {"255a", std::string("Linux\0", 6), "Linux."},
      {"1x:", std::string("\x00\x0c\x29\xab\x02\x1b", 6), "0:c:29:ab:2:1b"},
      {"2x:", std::string("\xfe\x80\x00\x00\x00\x01", 6), "fe80:0:1"},
      {"1d.1d.1d.1d", std::string("\xc0\x00\x02\x01", 4), "192.0.2.1"},
      {"2d-1d-1d,1d:1d:1d.1d,1a1d:1d",
       std::string("\x07\xe8\x0c\x18\x17\x3b\x3b\x09\x2d\x05\x1e", 11),
       "2024-12-24,23:59:59.9,-5:30"},
      // The last octet format repeats until the bytes end.
      {"1d.", std::string("\x01\x02\x03", 3), "1.2.3"},
      // A repeat count from the data, then the terminator between groups.
      {"*1x:/1a", std::string("\x02\xaa\xbb", 3), "aa:bb"},
      // The separator follows each part that the value goes on after, the terminator
      // each group; past the hint the last format goes on without its repeat count.
      {"*1d./", std::string("\x02\x01\x02\x02\x03\x04", 6), "1.2./2./3./4"},
      {"1o", std::string("\x08", 1), "10"},
      {"255a", "", ""},
      {"", "x", nullptr},
      {"x", "x", "78"},
      {"1q", "x", nullptr},
      {"0a", "x", "x"},
      {"1x:", std::string("\x0a\x0b", 2), "a:b"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hint);
    std::string shown = "untouched";
    const bool done = HintedOctets(c.hint, c.bytes, false, &shown);
    if (c.shown == nullptr) {
      EXPECT_FALSE(done) << shown;
      EXPECT_EQ(shown, "untouched");
    } else {
      ASSERT_TRUE(done);
      EXPECT_EQ(shown, c.shown);
    }
  }
}

TEST(DisplayHint, IntegerFormats) {
  const struct {
    const char* hint;
    int64_t value;
    const char* shown;
  } kCases[] = {
      {"d", 42, "42"},      {"d-2", 1234, "12.34"},   {"d-2", 5, "0.05"},
      {"d-2", -5, "-0.05"}, {"d-1", -1234, "-123.4"}, {"x", 255, "ff"},
      {"o", 8, "10"},       {"b", 5, "101"},          {"b", 0, "0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hint);
    std::string shown;
    ASSERT_TRUE(HintedInteger(c.hint, c.value, &shown));
    EXPECT_EQ(shown, c.shown);
  }
  std::string shown;
  for (const char* bad : {"", "q", "d-", "d+2", "xx", "d-abc"})
    EXPECT_FALSE(HintedInteger(bad, 1, &shown)) << bad;
}

}  // namespace
}  // namespace ondrix::tool
