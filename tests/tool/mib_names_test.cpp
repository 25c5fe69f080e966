// SPDX-License-Identifier: MIT
// The MIB name table: names read into numbers and numbers written as names, in the styles
// of net-snmp's -O letters, index suffixes, ambiguous and unknown names; display hints.
#include <gtest/gtest.h>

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

TEST(MibNames, NamesAndNumbersReadIn) {
  const struct {
    const char* text;
    const char* numbers;
  } kCases[] = {
      {"sysDescr.0", "1.3.6.1.2.1.1.1.0"},
      {"SNMPv2-MIB::sysDescr.0", "1.3.6.1.2.1.1.1.0"},
      {"IF-MIB::ifTable", "1.3.6.1.2.1.2.2"},
      {"ifDescr.3", "1.3.6.1.2.1.2.2.1.2.3"},
      {".1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0"},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0"},
      {"iso.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0"},
      {".iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0", "1.3.6.1.2.1.1.1.0"},
      {"system.sysContact.0", "1.3.6.1.2.1.1.4.0"},
      {"joint-iso-ccitt.5", "2.5"},
      // One name in a current module and in RFC1213-MIB, at one OID: one object.
      {"ipForwarding.0", "1.3.6.1.2.1.4.1.0"},
      {"RFC1213-MIB::ipForwarding.0", "1.3.6.1.2.1.4.1.0"},
      {"IP-MIB::ipForwarding.0", "1.3.6.1.2.1.4.1.0"},
      {"RFC1213-MIB::ipRouteDest.10.0.0.0", "1.3.6.1.2.1.4.21.1.1.10.0.0.0"},
      // Index suffixes: numbers, a length-prefixed text, an implied text.
      {"vacmGroupName.1.\"public\"", "1.3.6.1.6.3.16.1.2.1.3.1.6.112.117.98.108.105.99"},
      {"snmpCommunityName.'public'", "1.3.6.1.6.3.18.1.1.1.2.112.117.98.108.105.99"},
      {"vacmGroupName.1.\"a.b\"", "1.3.6.1.6.3.16.1.2.1.3.1.3.97.46.98"},
      {"vacmGroupName.1.\"\"", "1.3.6.1.6.3.16.1.2.1.3.1.0"},
      {"ipAddressIfIndex.1.4.127.0.0.1", "1.3.6.1.2.1.4.34.1.3.1.4.127.0.0.1"},
      {"enterprises.32473.1", "1.3.6.1.4.1.32473.1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    OidComponents oid;
    std::string error;
    ASSERT_TRUE(Names().Resolve(c.text, &oid, &error)) << error;
    EXPECT_EQ(OidText(oid), c.numbers);
  }
}

TEST(MibNames, UnknownAndMalformedNamesAreRefusedWithTheirReason) {
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"sysDescrX.0", "unknown object name \"sysDescrX\" in \"sysDescrX.0\""},
      {"NOPE-MIB::sysDescr.0", "unknown MIB module \"NOPE-MIB\""},
      {"IF-MIB::sysDescr.0", "unknown object name \"sysDescr\" in module IF-MIB"},
      {"SNMPv2-MIB::1.3", "a name must follow SNMPv2-MIB::"},
      {"sysDescr..0", "an empty number between dots"},
      {"sysDescr.0.", "a '.' at the end"},
      {"ifDescr.x.1", "\"x\" is neither a number nor a name under 1.3.6.1.2.1.2.2.1.2"},
      {"vacmGroupName.1.\"open", "a quote that is not closed"},
      {"vacmGroupName.1.\"a\"b", "a '.' must follow a quoted text"},
      {"\"text\".1", "a quoted text cannot begin a name"},
      {"iso", "at least two numbers"},
      {"", "empty"},
      {"sys\x1b[2JDescr", "unknown object name \"sys\\x1B[2JDescr\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    OidComponents oid = {9};
    std::string error;
    EXPECT_FALSE(Names().Resolve(c.text, &oid, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(oid, OidComponents{9});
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

TEST(MibNames, NumbersWrittenAsNetSnmpWritesThem) {
  const struct {
    const char* numbers;
    const char* qualified;  // the default
    const char* shortName;  // -Os
    bool readsBack;         // the qualified text resolves to the same numbers
  } kCases[] = {
      {"1.3.6.1.2.1.1.1.0", "SNMPv2-MIB::sysDescr.0", "sysDescr.0", true},
      {"1.3.6.1.2.1.2.2.1.2.3", "IF-MIB::ifDescr.3", "ifDescr.3", true},
      {"1.3.6.1.2.1.2.2", "IF-MIB::ifTable", "ifTable", true},
      // A current module names what RFC1213-MIB also defines; what only it has, it names.
      {"1.3.6.1.2.1.4.1.0", "IP-MIB::ipForwarding.0", "ipForwarding.0", true},
      {"1.3.6.1.2.1.4.21.1.1.10.0.0.0", "RFC1213-MIB::ipRouteDest.10.0.0.0", "ipRouteDest.10.0.0.0",
       true},
      {"1.3.6.1.4.1.32473.1", "SNMPv2-SMI::enterprises.32473.1", "enterprises.32473.1", true},
      {"1.3.6.1.2.1.99.1", "SNMPv2-SMI::mib-2.99.1", "mib-2.99.1", true},
      {"1.0.8802", "iso.0.8802", "iso.0.8802", true},
      {"2.5", "joint-iso-ccitt.5", "joint-iso-ccitt.5", true},
      {"1.3.6.1.4.1.8072.3.2.10", "NET-SNMP-MIB::netSnmpAgentOIDs.10", "netSnmpAgentOIDs.10", true},
      // Index suffixes, taken apart by the row's index objects.
      {"1.3.6.1.6.3.16.1.4.1.4.8.103.114.112.99.111.109.109.49.0.0.1",
       "SNMP-VIEW-BASED-ACM-MIB::vacmAccessContextMatch.\"grpcomm1\".\"\".0.noAuthNoPriv",
       "vacmAccessContextMatch.\"grpcomm1\".\"\".0.noAuthNoPriv", false},
      {"1.3.6.1.6.3.18.1.1.1.2.112.117.98.108.105.99",
       "SNMP-COMMUNITY-MIB::snmpCommunityName.'public'", "snmpCommunityName.'public'", true},
      {"1.3.6.1.6.3.16.1.2.1.3.1.6.112.117.98.108.105.99",
       "SNMP-VIEW-BASED-ACM-MIB::vacmGroupName.1.\"public\"", "vacmGroupName.1.\"public\"", true},
      {"1.3.6.1.2.1.4.34.1.3.1.4.127.0.0.1", "IP-MIB::ipAddressIfIndex.ipv4.\"127.0.0.1\"",
       "ipAddressIfIndex.ipv4.\"127.0.0.1\"", false},
      {"1.3.6.1.2.1.4.34.1.3.2.16.254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1",
       "IP-MIB::ipAddressIfIndex.ipv6.\"fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01\"",
       "ipAddressIfIndex.ipv6.\"fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01\"", false},
      {"1.3.6.1.2.1.4.24.7.1.7.1.4.0.0.0.0.0.2.0.0.1.4.10.0.2.2",
       "IP-FORWARD-MIB::inetCidrRouteIfIndex.ipv4.\"0.0.0.0\".0.2.0.0.ipv4.\"10.0.2.2\"",
       "inetCidrRouteIfIndex.ipv4.\"0.0.0.0\".0.2.0.0.ipv4.\"10.0.2.2\"", false},
      // A fixed-size text: no length, single quotes, '.' for what is not printable.
      {"1.3.6.1.2.1.17.4.3.1.2.0.12.41.171.2.27", "BRIDGE-MIB::dot1dTpFdbPort.'..)...'",
       "dot1dTpFdbPort.'..)...'", false},
      {"1.3.6.1.2.1.6.13.1.1.127.0.0.1.22.0.0.0.0.0",
       "TCP-MIB::tcpConnState.127.0.0.1.22.0.0.0.0.0", "tcpConnState.127.0.0.1.22.0.0.0.0.0", true},
      // Numbers the index does not account for exactly stay numbers.
      {"1.3.6.1.2.1.2.2.1.2.3.4", "IF-MIB::ifDescr.3.4", "ifDescr.3.4", true},
      {"1.3.6.1.6.3.16.1.2.1.3.1.200.1", "SNMP-VIEW-BASED-ACM-MIB::vacmGroupName.1.200.1",
       "vacmGroupName.1.200.1", true},
      {"1.3.6.1.6.3.16.1.2.1.3.1.1.300", "SNMP-VIEW-BASED-ACM-MIB::vacmGroupName.1.1.300",
       "vacmGroupName.1.1.300", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.numbers);
    const OidComponents oid = Numbers(c.numbers);
    EXPECT_EQ(Names().Text(oid, OidStyle::kQualified), c.qualified);
    EXPECT_EQ(Names().Text(oid, OidStyle::kShort), c.shortName);
    EXPECT_EQ(Names().Text(oid, OidStyle::kNumeric), std::string(".") + c.numbers);
    if (c.readsBack) {
      OidComponents back;
      std::string error;
      ASSERT_TRUE(Names().Resolve(c.qualified, &back, &error)) << error;
      EXPECT_EQ(back, oid);
    }
  }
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
      {"255a", std::string("bell\x07", 5), nullptr},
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
      {"*1d./", std::string("\x02\x01\x02\x02\x03\x04", 6), "1.2/3.4"},
      {"1o", std::string("\x08", 1), "10"},
      {"255a", "", ""},
      {"", "x", nullptr},
      {"x", "x", nullptr},
      {"1q", "x", nullptr},
      {"0a", "x", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hint);
    std::string shown = "untouched";
    const bool done = HintedOctets(c.hint, c.bytes, &shown);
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
