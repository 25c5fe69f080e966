// SPDX-License-Identifier: MIT
// The interoperability test's own readers and rules on small samples: what net-snmp, the
// walker and the tool print reads back as the same records, and each rule of the walk
// comparison both accepts what it should and catches what it must.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comparison.h"
#include "object_record.h"
#include "readings.h"

namespace ondrix::test {
namespace {

ObjectRecord Make(const std::string& name, int32_t type, const std::string& value) {
  ObjectRecord record;
  EXPECT_TRUE(ParseDotted(name, &record.name)) << name;
  record.type = type;
  record.value = value;
  return record;
}

void ExpectRecords(const Reading& reading, const std::vector<ObjectRecord>& expected) {
  ASSERT_EQ(reading.records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reading.records[i].name, expected[i].name);
    EXPECT_EQ(reading.records[i].type, expected[i].type);
    EXPECT_EQ(reading.records[i].value, expected[i].value);
  }
}

TEST(InteropReadings, NetSnmpLinesOfEveryType) {
  const std::string out =
      ".1.3.6.1.2.1.1.3.0 = Timeticks: (4294967295) 497 days, 2:27:52.95\n"
      ".1.3.6.1.2.1.1.4.0 = \"\"\n"
      ".1.3.6.1.2.1.1.5.0 = Hex-STRING: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"
      "10 11 \n"
      ".1.3.6.1.2.1.1.7.0 = INTEGER: -2147483648\n"
      ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4294967295\n"
      ".1.3.6.1.2.1.4.20.1.1.127.0.0.1 = IpAddress: 127.0.0.1\n"
      ".1.3.6.1.2.1.2.2.1.10.1 = Counter32: 4294967295\n"
      ".1.3.6.1.2.1.2.2.1.5.1 = Gauge32: 10000000\n"
      ".1.3.6.1.4.1.2021.10.1.6.1 = Opaque: Float: 0.442871\n"
      ".1.3.6.1.3.1.0 = OPAQUE: 9F 78 \n"
      ".1.3.6.1.3.2.0 = NULL\n"
      ".1.3.6.1.3.3.0 = Counter64: 18446744073709551615\n"
      ".1.3.6.1.3.3.0 = No more variables left in this MIB View (It is past the end of the MIB "
      "tree)\n"
      "End of MIB\n";
  const Reading reading = ReadNetSnmp(out, "");
  EXPECT_TRUE(reading.unreadable.empty()) << reading.unreadable.front();
  EXPECT_EQ(reading.ending, "end-of-mib");
  ExpectRecords(reading, {Make("1.3.6.1.2.1.1.3.0", 67, "4294967295"),
                          Make("1.3.6.1.2.1.1.4.0", 4, ""),
                          Make("1.3.6.1.2.1.1.5.0", 4, "000102030405060708090a0b0c0d0e0f1011"),
                          Make("1.3.6.1.2.1.1.7.0", 2, "-2147483648"),
                          Make("1.3.6.1.2.1.1.2.0", 6, "1.3.6.1.4294967295"),
                          Make("1.3.6.1.2.1.4.20.1.1.127.0.0.1", 64, "127.0.0.1"),
                          Make("1.3.6.1.2.1.2.2.1.10.1", 65, "4294967295"),
                          Make("1.3.6.1.2.1.2.2.1.5.1", 66, "10000000"),
                          Make("1.3.6.1.4.1.2021.10.1.6.1", 68, "float:0.442871"),
                          Make("1.3.6.1.3.1.0", 68, "9f78"),
                          Make("1.3.6.1.3.2.0", 5, ""),
                          Make("1.3.6.1.3.3.0", kTypeCounter64, "18446744073709551615"),
                          Make("1.3.6.1.3.3.0", kTypeEndOfMibView, "")});
}

TEST(InteropReadings, NetSnmpEndingsAndWhatItCannotRead) {
  EXPECT_EQ(ReadNetSnmp("", "Timeout: No Response from 127.0.0.2\n").ending, "timeout");
  EXPECT_EQ(ReadNetSnmp(".1.3.6.1 = INTEGER: 1\n",
                        "Error: OID not increasing: .1.3.6.1\n >= .1.3.6.1\n").ending,
            "not-increasing");
  // Only -Ox output is read: a quoted STRING could span lines ambiguously.
  const Reading text = ReadNetSnmp(".1.3.6.1 = STRING: \"text\"\n", "");
  EXPECT_TRUE(text.records.empty());
  ASSERT_EQ(text.unreadable.size(), 1u);
  EXPECT_FALSE(ReadNetSnmp(".1.3.6.1 = INTEGER: 12x\n", "").unreadable.empty());
  EXPECT_FALSE(ReadNetSnmp(".1.3.6.1 = IpAddress: 1.2.3.256\n", "").unreadable.empty());
}

TEST(InteropReadings, WalkerAndToolReadAsTheSameRecords) {
  const Reading walker = ReadWalker(
      "R 1.3.6.1.2.1.1.1.0 4 4c696e7578\n"
      "R 1.3.6.1.2.1.1.3.0 67 4294967295\n"
      "R 1.3.6.1.2.1.4.20.1.1.127.0.0.1 64 127.0.0.1\n"
      "END end-of-mib 1.3.6.1.2.1.4.20.1.1.127.0.0.1\n");
  EXPECT_EQ(walker.ending, "end-of-mib");
  EXPECT_TRUE(walker.unreadable.empty());
  // The tool's JSON as it is, and as it becomes with an "OCTET STRING" type and "hex".
  const Reading tool = ReadToolJson(
      "{\"oid\":\"1.3.6.1.2.1.1.1.0\",\"type\":\"STRING\",\"value\":\"Linux\"}\n"
      "{\"oid\":\".1.3.6.1.2.1.1.3.0\",\"type\":\"Timeticks\",\"value\":4294967295}\n"
      "{\"oid\":\"1.3.6.1.2.1.4.20.1.1.127.0.0.1\",\"type\":\"IpAddress\","
      "\"value\":\"127.0.0.1\"}\n",
      "", 0);
  const Reading reworked = ReadToolJson(
      "{\"oid\":\".1.3.6.1.2.1.1.1.0\",\"name\":\"sysDescr.0\",\"type\":\"OCTET STRING\","
      "\"value\":\"Linux\",\"hex\":\"4C 69 6E 75 78\"}\n"
      "{\"oid\":\"1.3.6.1.2.1.1.3.0\",\"type\":\"Timeticks\",\"value\":4294967295}\n"
      "{\"oid\":\"1.3.6.1.2.1.4.20.1.1.127.0.0.1\",\"type\":\"IpAddress\","
      "\"value\":\"127.0.0.1\"}\n",
      "", 0);
  for (const Reading* reading : {&tool, &reworked}) {
    EXPECT_TRUE(reading->unreadable.empty());
    EXPECT_EQ(reading->ending, "ok");
    ExpectRecords(*reading, walker.records);
  }
  const Reading hex =
      ReadToolJson("{\"oid\":\"1.3.6.1\",\"type\":\"Hex-STRING\",\"value\":\"00 FF\"}\n", "", 0);
  ExpectRecords(hex, {Make("1.3.6.1", 4, "00ff")});
  EXPECT_EQ(ReadToolJson("", "ondrix: no answer\n", 1).ending, "failed: exit 1: ondrix: no answer");
}

TEST(InteropValues, AnOpaqueFloatComparesAsNetSnmpPrintsIt) {
  const ObjectRecord printed = Make("1.3.6.1", 68, "float:0.250000");
  EXPECT_TRUE(SameValue(printed, Make("1.3.6.1", 68, "9f78043e800000")));
  EXPECT_FALSE(SameValue(printed, Make("1.3.6.1", 68, "9f78043f800000")));  // 1.0
  EXPECT_FALSE(SameValue(printed, Make("1.3.6.1", 68, "3e800000")));        // not wrapped
  EXPECT_FALSE(SameValue(printed, Make("1.3.6.1", 4, "9f78043e800000")));   // not an Opaque
  EXPECT_TRUE(SameValue(Make("1.3.6.1", 68, "double:0.250000"),
                        Make("1.3.6.1", 68, "9f79083fd0000000000000")));
}

// A walk as snmpwalk printed it, from records.
Reading Walk(std::vector<ObjectRecord> records, const std::string& ending = "end-of-mib") {
  Reading reading;
  reading.records = std::move(records);
  reading.ending = ending;
  return reading;
}

const std::vector<ObjectRecord> kStable = {
    Make("1.3.6.1.2.1.1.1.0", 4, "4c696e7578"),
    Make("1.3.6.1.2.1.1.3.0", 67, "100"),
    Make("1.3.6.1.2.1.25.4.2.1.2.1", 4, "696e6974"),
    Make("1.3.6.1.2.1.25.4.2.1.2.200", 4, "6261736800"),
};

TEST(InteropRules, AStableObjectMustBeAlikeAndADynamicOneOnlyOfTheSameType) {
  std::vector<ObjectRecord> later = kStable;
  later[1].value = "220";  // sysUpTime moved on
  std::vector<ObjectRecord> ondrix = kStable;
  ondrix[1].value = "150";
  WalkVerdict verdict = CompareWalk(Walk(kStable), Walk(later), Walk(ondrix), {});
  EXPECT_TRUE(verdict.Agrees()) << ProblemText(verdict.problems);
  EXPECT_EQ(verdict.exact, 3u);
  EXPECT_EQ(verdict.dynamic, 1u);

  ondrix[0].value = "4c696e7579";
  verdict = CompareWalk(Walk(kStable), Walk(later), Walk(ondrix), {});
  ASSERT_EQ(verdict.problems.size(), 1u);
  EXPECT_NE(verdict.problems[0].find("1.3.6.1.2.1.1.1.0"), std::string::npos);

  ondrix = kStable;
  ondrix[1].type = 65;  // a dynamic object of another type
  EXPECT_FALSE(CompareWalk(Walk(kStable), Walk(later), Walk(ondrix), {}).Agrees());
}

TEST(InteropRules, AColumnThatFollowsTheClockIsDynamicEvenWhereBothRunsAgree) {
  std::vector<ObjectRecord> ondrix = kStable;
  ondrix[2].value = "6578706972";  // the one column named below, read at another moment
  const Oid column = {1, 3, 6, 1, 2, 1, 25, 4, 2, 1, 2};
  EXPECT_FALSE(CompareWalk(Walk(kStable), Walk(kStable), Walk(ondrix), {}).Agrees());
  WalkVerdict verdict = CompareWalk(Walk(kStable), Walk(kStable), Walk(ondrix), {}, {column});
  EXPECT_TRUE(verdict.Agrees()) << ProblemText(verdict.problems);
  EXPECT_EQ(verdict.dynamic, 2u);  // both rows of that column
  EXPECT_EQ(verdict.exact, 2u);

  ondrix[2].type = 2;  // still of the type net-snmp saw
  EXPECT_FALSE(CompareWalk(Walk(kStable), Walk(kStable), Walk(ondrix), {}, {column}).Agrees());
}

TEST(InteropRules, AnEarlyEndNamesTheObjectItStoppedBefore) {
  const std::vector<ObjectRecord> ondrix(kStable.begin(), kStable.begin() + 2);
  const WalkVerdict verdict = CompareWalk(Walk(kStable), Walk(kStable),
                                          Walk(ondrix, "failed result -3, error-status 0 after "
                                                       "1.3.6.1.2.1.1.3.0"),
                                          {});
  EXPECT_EQ(verdict.missing, 2u);
  ASSERT_EQ(verdict.problems.size(), 2u);
  EXPECT_NE(verdict.problems[0].find("the next object snmpwalk shows is 1.3.6.1.2.1.25.4.2.1.2.1 "
                                     "(12 numbers"),
            std::string::npos)
      << verdict.problems[0];
}

TEST(InteropRules, RowsThatComeAndGoAreAcceptedOnlyInTheirOwnTable) {
  std::vector<ObjectRecord> before = kStable;
  before.push_back(Make("1.3.6.1.2.1.25.4.2.1.2.300", 4, "73"));  // gone after
  std::vector<ObjectRecord> ondrix = kStable;
  ondrix.push_back(Make("1.3.6.1.2.1.25.4.2.1.2.250", 4, "6363"));
  WalkVerdict verdict = CompareWalk(Walk(before), Walk(kStable), Walk(ondrix), {});
  EXPECT_TRUE(verdict.Agrees()) << ProblemText(verdict.problems);
  EXPECT_EQ(verdict.transient, 1u);

  // The same extra name with no rows coming and going beside it is a difference.
  EXPECT_FALSE(CompareWalk(Walk(kStable), Walk(kStable), Walk(ondrix), {}).Agrees());
  // So is one in another table than the one whose rows changed.
  ondrix = kStable;
  ondrix.insert(ondrix.begin() + 2, Make("1.3.6.1.2.1.2.2.1.2.7", 4, "6c6f"));
  EXPECT_FALSE(CompareWalk(Walk(before), Walk(kStable), Walk(ondrix), {}).Agrees());
}

TEST(InteropRules, AgentFaultsMustBeNamedAndSeen) {
  std::vector<ObjectRecord> faulty = kStable;
  faulty.push_back(Make("1.3.6.1.2.1.25.4.2.1.2.200", kTypeEndOfMibView, ""));
  const AgentFault fault{kTypeEndOfMibView, "endOfMibView past the end"};
  std::vector<ObjectRecord> ondrix = kStable;
  ondrix.push_back(faulty.back());

  WalkVerdict verdict = CompareWalk(Walk(faulty, "exception"), Walk(faulty, "exception"),
                                    Walk(ondrix, "exception"), {fault});
  EXPECT_TRUE(verdict.Agrees()) << ProblemText(verdict.problems);
  EXPECT_EQ(verdict.faultTypes, std::set<int32_t>{kTypeEndOfMibView});
  // A tool that fails at the fault, once it read everything, is at the same place.
  verdict = CompareWalk(Walk(faulty, "exception"), Walk(faulty, "exception"),
                        Walk(kStable, "failed: exit 3: does not follow"), {fault});
  EXPECT_TRUE(verdict.Agrees()) << ProblemText(verdict.problems);

  EXPECT_FALSE(CompareWalk(Walk(faulty, "exception"), Walk(faulty, "exception"),
                           Walk(ondrix, "exception"), {})
                   .Agrees())
      << "a fault that is not named";
  EXPECT_FALSE(CompareWalk(Walk(kStable), Walk(kStable), Walk(kStable), {fault}).Agrees())
      << "a named fault that does not happen";
}

TEST(InteropRules, GetsCompareInOrderAndPickTheLongest) {
  const std::vector<ObjectRecord> picked = PickForGet(kStable, 2);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].NameText(), "1.3.6.1.2.1.1.1.0") << "the longest value";
  EXPECT_EQ(picked[1].NameText(), "1.3.6.1.2.1.25.4.2.1.2.1") << "the first longest name";
  EXPECT_EQ(PickForGet(kStable, 60).size(), kStable.size());
  std::vector<ObjectRecord> many;
  for (int i = 1; i <= 100; ++i) {
    many.push_back(Make("1.3.6.1.2.1.2.2.1.1." + std::to_string(i), 2, "1"));
  }
  const auto first = PickForGet(many, 20, 0);
  const auto second = PickForGet(many, 20, 1);
  ASSERT_EQ(first.size(), 20u);
  ASSERT_EQ(second.size(), 20u);
  EXPECT_NE(first[5].name, second[5].name) << "another pick";

  const Reading expected = Walk(kStable, "ok");
  EXPECT_TRUE(CompareGet(expected, expected, Walk(kStable, "ok")).empty());
  std::vector<ObjectRecord> swapped = kStable;
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(CompareGet(expected, expected, Walk(swapped, "ok")).size(), 2u);
  EXPECT_EQ(CompareGet(expected, expected, Walk({}, "failed result -1, error-status 0")).size(),
            1u);
}

// snmptable's cells and the tool's, written alike, read as the same records: one a cell,
// named by column and index, column by column; a row that does not fit the header is a
// line the test cannot read, and a table without its header a failed read.
TEST(InteropReadings, TableCellsReadByColumnAndIndex) {
  const std::string out =
      "SNMP table: IF-MIB::ifXTable\n"
      "\n"
      "index|ifName|ifHCInOctets\n"
      "1|lo|18446744073709551615\n"
      "10101|Gi0/1|?\n"
      "2|eth0\n";
  const Reading table = ReadTable(out, "", 0);
  EXPECT_EQ(table.ending, "ok");
  ASSERT_EQ(table.unreadable, std::vector<std::string>{"2|eth0"});
  const auto text = [](const std::string& cell) {
    return HexText(std::vector<uint8_t>(cell.begin(), cell.end()));
  };
  ExpectRecords(table,
                {Make("0", 4, text("SNMP table: IF-MIB::ifXTable\nindex|ifName|ifHCInOctets")),
                 Make("1.1", 4, text("lo")), Make("1.10101", 4, text("Gi0/1")),
                 Make("2.1", 4, text("18446744073709551615")), Make("2.10101", 4, text("?"))});
  EXPECT_EQ(ReadTable("index|ifName\n1|lo\n", "", 0).ending.rfind("failed", 0), 0u);
  EXPECT_EQ(ReadTable(out, "Timeout: No Response from 127.0.0.1", 1).ending,
            "failed: exit 1: Timeout: No Response from 127.0.0.1");
}

// In SNMPv2c a Get answered with exception values among its bindings is answered, and
// its Counter64 objects are stable objects to pick.
TEST(InteropRules, AnSnmpV2cGetAnswersWithExceptionsAndPicksCounter64) {
  const std::vector<ObjectRecord> asked = {Make("1.3.6.1.2.1.31.1.1.1.6.1", 70, "5"),
                                           Make("1.3.6.1.4.1.9.9.0", 128, "")};
  const Reading snmpget = Walk(asked, "exception");
  EXPECT_TRUE(CompareGet(snmpget, snmpget, Walk(asked, "ok")).empty());
  std::vector<ObjectRecord> other = asked;
  other[1].type = 129;
  EXPECT_EQ(CompareGet(snmpget, snmpget, Walk(other, "ok")).size(), 1u);
  EXPECT_EQ(StableObjects(snmpget, snmpget).size(), 0u);
  EXPECT_EQ(StableObjects(snmpget, snmpget, WalkVersion::kSnmpV2c).size(), 1u);
}

}  // namespace
}  // namespace ondrix::test
