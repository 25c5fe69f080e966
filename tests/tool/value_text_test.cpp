// SPDX-License-Identifier: MIT
// The ondrix command's texts as functions: typed values for a Set, object identifiers,
// wait times, the command line, and the lines and JSON it writes for each value type.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "agent_address.h"
#include "command_line.h"
#include "json_reader.h"
#include "mib_names.h"
#include "set_value.h"
#include "table_text.h"
#include "value_text.h"

namespace ondrix::tool {
namespace {

using test::JsonValue;
using test::ReadJson;

const MibNames& Names() {
  static const MibNames names(MibNames::BuiltInText());
  return names;
}

// An object no loaded module knows, which takes every type letter.
constexpr const char* kUnknown = "1.3.6.1.4.1.32473.1.0";
constexpr const char* kContact = "1.3.6.1.2.1.1.4.0";

std::string Bytes(const OidMess& record) {
  return std::string(record.value, static_cast<size_t>(record.length));
}

struct SetAccepted {
  const char* letter;
  std::string value;
  int32_t type;
  int32_t length;
  std::string bytes;  // the value field's first length bytes, for the octet types
};

TEST(SetValue, EveryTypeLetterFillsTheRecord) {
  const SetAccepted kCases[] = {
      {"i", "42", ONDRIX_INTEGER, 42, ""},
      {"i", "-5", ONDRIX_INTEGER, -5, ""},
      {"i", "-2147483648", ONDRIX_INTEGER, INT32_MIN, ""},
      {"i", "2147483647", ONDRIX_INTEGER, INT32_MAX, ""},
      {"c", "2147483647", ONDRIX_COUNTER, INT32_MAX, ""},
      // The unsigned types hold their 32 bits: 4294967295 is length -1, sent unsigned.
      {"c", "4294967295", ONDRIX_COUNTER, -1, ""},
      {"u", "4294967295", ONDRIX_GAUGE, -1, ""},
      {"t", "2147483648", ONDRIX_TIME_TICKS, INT32_MIN, ""},
      {"b", "0,9", ONDRIX_OCTET_STRING, 2, "\x80\x40"},
      {"b", "7 1", ONDRIX_OCTET_STRING, 1, "\x41"},
      {"b", "", ONDRIX_OCTET_STRING, 0, ""},
      {"c", "0", ONDRIX_COUNTER, 0, ""},
      {"u", "7", ONDRIX_GAUGE, 7, ""},
      {"t", "123456", ONDRIX_TIME_TICKS, 123456, ""},
      {"s", "admin@example.net", ONDRIX_OCTET_STRING, 17, "admin@example.net"},
      {"s", "", ONDRIX_OCTET_STRING, 0, ""},
      {"s", std::string(255, 'z'), ONDRIX_OCTET_STRING, 255, std::string(255, 'z')},
      {"x", "00 1A ff", ONDRIX_OCTET_STRING, 3, std::string("\x00\x1a\xff", 3)},
      {"x", "001aff", ONDRIX_OCTET_STRING, 3, std::string("\x00\x1a\xff", 3)},
      {"x", "00:1a:FF", ONDRIX_OCTET_STRING, 3, std::string("\x00\x1a\xff", 3)},
      {"x", "", ONDRIX_OCTET_STRING, 0, ""},
      {"o", ".1.3.6.1.4.1", ONDRIX_OBJECT_IDENTIFIER, 11, "1.3.6.1.4.1"},
      {"a", "10.1.2.3", ONDRIX_IP_ADDRESS, 4, "\x0a\x01\x02\x03"},
      {"a", "0.0.0.0", ONDRIX_IP_ADDRESS, 4, std::string(4, '\0')},
      {"n", "-", ONDRIX_NULL, 0, ""},
      {"o", "SNMPv2-MIB::snmpMIB", ONDRIX_OBJECT_IDENTIFIER, 13, "1.3.6.1.6.3.1"},
      {"d", "192.0.2.1", ONDRIX_OCTET_STRING, 4, std::string("\xc0\x00\x02\x01", 4)},
      {"d", "1 2 255", ONDRIX_OCTET_STRING, 3, "\x01\x02\xff"},
      {"d", "", ONDRIX_OCTET_STRING, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.value);
    OidMess record{};
    std::string error;
    // An object the modules do not know takes every letter.
    ASSERT_TRUE(ParseSetValue(kUnknown, c.letter, c.value, Names(), &record, &error)) << error;
    EXPECT_STREQ(record.oid, kUnknown);
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.length, c.length);
    if (c.type == ONDRIX_OCTET_STRING || c.type == ONDRIX_IP_ADDRESS ||
        c.type == ONDRIX_OBJECT_IDENTIFIER) {
      EXPECT_EQ(Bytes(record), c.bytes);
    }
    if (c.type == ONDRIX_OBJECT_IDENTIFIER) {
      EXPECT_EQ(record.value[record.length], '\0');
    }
  }
}

struct SetRefused {
  const char* oid;
  const char* letter;
  std::string value;
  std::string message;
};

TEST(SetValue, IntegersTakeTheLabelsOfTheObject) {
  OidMess record{};
  std::string error;
  ASSERT_TRUE(ParseSetValue("IF-MIB::ifAdminStatus.2", "i", "down", Names(), &record, &error))
      << error;
  EXPECT_STREQ(record.oid, "1.3.6.1.2.1.2.2.1.7.2");
  EXPECT_EQ(record.type, ONDRIX_INTEGER);
  EXPECT_EQ(record.length, 2);
  ASSERT_TRUE(ParseSetValue("ifAdminStatus.2", "=", "up", Names(), &record, &error)) << error;
  EXPECT_EQ(record.length, 1);
  ASSERT_TRUE(ParseSetValue("hrSystemDate.0", "=", "00", Names(), &record, &error)) << error;
  EXPECT_EQ(record.type, ONDRIX_OCTET_STRING);
}

TEST(SetValue, BadValuesAreRefusedWithTheirReason) {
  const SetRefused kCases[] = {
      {kUnknown, "i", "abc",
       "bad value \"abc\" for SNMPv2-SMI::enterprises.32473.1.0 (type i, INTEGER): not a whole "
       "number"},
      {kUnknown, "i", "12x", "not a whole number"},
      {kUnknown, "i", "", "not a whole number"},
      {kUnknown, "i", "+5", "not a whole number"},
      {kUnknown, "i", "0x10", "not a whole number"},
      {kUnknown, "i", "2147483648", "out of the range -2147483648 to 2147483647"},
      {kUnknown, "i", "-2147483649", "out of the range"},
      {kUnknown, "u", "-1", "(type u, Gauge32): not a whole number from 0 to 4294967295"},
      {kUnknown, "c", "4294967296", "(type c, Counter32): not a whole number"},
      {kUnknown, "t", "1.5", "(type t, Timeticks)"},
      {kContact, "s", std::string(256, 'z'), "256 bytes, at most 255"},
      {kContact, "x", "0g", "\"g\" is not a hex digit"},
      {kContact, "x", "abc", "an odd number of hex digits"},
      {kContact, "x", std::string(512, 'a'), "256 bytes, at most 255"},
      {kUnknown, "o", "1.x.3",
       "(type o, OBJECT IDENTIFIER): \"x\" is neither a number nor a name under 1"},
      {kUnknown, "o", "3.1", "the first number must be 0, 1 or 2"},
      {kUnknown, "a", "1.2.3", "(type a, IpAddress): not a dotted IPv4 address"},
      {kUnknown, "a", "1.2.3.256", "not a dotted IPv4 address"},
      {kUnknown, "a", "1.2.3.4.5", "not a dotted IPv4 address"},
      {kContact, "z", "1",
       "bad type \"z\" for SNMPv2-MIB::sysContact.0: use one of i u c t a o s x d b n ="},
      {kContact, "ii", "1", "bad type \"ii\""},
      {"1.x.3", "i", "1", "bad OID \"1.x.3\""},
      {kContact, "d", "1.256", "(type d, OCTET STRING in decimal): \"256\" is not a byte"},
      {kContact, "d", "1..2", "\"\" is not a byte"},
      {kUnknown, "o", "noSuchName.1",
       "(type o, OBJECT IDENTIFIER): unknown object name \"noSuchName\""},
      {"1.3.6.1.4.1.32473.1.0", "=", "1",
       "type = for SNMPv2-SMI::enterprises.32473.1.0: the loaded MIB modules give no type"},
      {"1.3.6.1.2.1.2.2.1.7.2", "i", "sideways",
       "not a whole number nor a label of ifAdminStatus (up, down, testing)"},
      {kUnknown, "b", "1 x", "\"x\" is neither a bit number from 0 to 2039 nor a label"},
      {kUnknown, "b", "2040", "\"2040\" is neither a bit number"},
      // A letter that contradicts the object's type, refused in snmpset's words.
      {"sysContact.0", "i", "5",
       "sysContact.0: Bad variable type (Type of attribute is OCTET STRING, not INTEGER)"},
      {"sysServices.0", "s", "x",
       "sysServices.0: Bad variable type (Type of attribute is INTEGER, not OCTET STRING)"},
      {"ifSpeed.1", "c", "5",
       "ifSpeed.1: Bad variable type (Type of attribute is Gauge32, not Counter32)"},
      {"sysUpTime.0", "u", "5",
       "sysUpTime.0: Bad variable type (Type of attribute is Timeticks, not Unsigned32)"},
      {"sysContact.0", "b", "1",
       "sysContact.0: Bad variable type (Type of attribute is OCTET STRING, not BITS)"},
      {"sysObjectID.0", "a", "1.2.3.4",
       "sysObjectID.0: Bad variable type (Type of attribute is OBJECT IDENTIFIER, not IpAddress)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.value.substr(0, 20));
    OidMess record{};
    record.type = 12345;
    std::string error;
    EXPECT_FALSE(ParseSetValue(c.oid, c.letter, c.value, Names(), &record, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(record.type, 12345) << "a refused value leaves the record alone";
  }
}

TEST(Oid, AcceptedTexts) {
  const struct {
    const char* text;
    OidComponents components;
  } kCases[] = {
      {"1.3.6.1", {1, 3, 6, 1}},
      {".1.3.6.1", {1, 3, 6, 1}},
      {"0.39", {0, 39}},
      {"2.999.1", {2, 999, 1}},
      {"1.3.4294967295", {1, 3, 4294967295u}},
      {"1.3.007", {1, 3, 7}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    OidComponents oid;
    std::string error;
    ASSERT_TRUE(ParseOid(c.text, &oid, &error)) << error;
    EXPECT_EQ(oid, c.components);
  }
  // The SMI allows 128 numbers; each must be short enough for the record's 511 characters.
  OidComponents longest;
  std::string error;
  std::string most = "1.3";
  for (int i = 2; i < 128; ++i) most += ".1";
  EXPECT_TRUE(ParseOid(most, &longest, &error)) << error;
  EXPECT_EQ(longest.size(), 128u);
}

TEST(Oid, RefusedTexts) {
  std::string tooMany = "1.3";
  for (int i = 2; i < 129; ++i) tooMany += ".1";
  std::string tooLong = "1.3";
  for (int i = 2; i < 60; ++i) tooLong += ".4294967295";
  const struct {
    std::string text;
    const char* message;
  } kCases[] = {
      {"", "bad OID \"\": empty"},
      {".", "empty"},
      {"1", "at least two numbers"},
      {"1..3", "an empty number between dots"},
      {"1.3.", "an empty number between dots"},
      {"1.x.3", "bad OID \"1.x.3\": \"x\" is not a number"},
      {"-1.3", "\"-1\" is not a number"},
      {"1.3 ", "\"3 \" is not a number"},
      {"3.1", "the first number must be 0, 1 or 2"},
      {"1.40", "the second number must be at most 39"},
      {"1.3.4294967296", "\"4294967296\" is above 4294967295"},
      {tooMany, "129 numbers, more than the 128 a name may have"},
      {tooLong, "its dotted text has 641 characters, more than the 511 a record holds"},
      {"1.3\x1b[2J", "\"3\\x1B[2J\" is not a number"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    OidComponents oid = {9};
    std::string error;
    EXPECT_FALSE(ParseOid(c.text, &oid, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(oid, OidComponents{9});
  }
}

// The limit on the dotted text, at its edge, with numbers of every width (0 among them).
TEST(Oid, DottedTextOfTheMostCharactersARecordHolds) {
  std::string text = "1.3";
  for (int i = 0; i < 46; ++i) text += ".4294967295";
  text += ".0";
  ASSERT_EQ(text.size(), 511u);
  OidComponents oid;
  std::string error;
  EXPECT_TRUE(ParseOid(text, &oid, &error)) << error;
  EXPECT_EQ(OidText(oid), text);
  text.back() = '1';
  text += "0";
  EXPECT_FALSE(ParseOid(text, &oid, &error));
  EXPECT_NE(error.find("512 characters, more than the 511"), std::string::npos) << error;
}

TEST(Oid, OrderAndSubtree) {
  const struct {
    OidComponents a, b;
    int order;
  } kCases[] = {
      {{1, 3, 6}, {1, 3, 6}, 0},
      {{1, 3, 6}, {1, 3, 6, 0}, -1},
      {{1, 3, 7}, {1, 3, 6, 9}, 1},
      {{1, 3, 6, 1, 2}, {1, 3, 6, 1, 10}, -1},  // by number, not by text
      {{1, 3, 4294967295u}, {1, 3, 0}, 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CompareOids(c.a, c.b), c.order) << OidText(c.a) << " vs " << OidText(c.b);
    EXPECT_EQ(CompareOids(c.b, c.a), -c.order);
  }
  EXPECT_TRUE(InSubtree({1, 3, 6, 1, 2, 1, 1}, {1, 3, 6, 1, 2, 1, 1, 1, 0}));
  EXPECT_TRUE(InSubtree({1, 3, 6}, {1, 3, 6}));
  EXPECT_FALSE(InSubtree({1, 3, 6, 1, 2, 1, 1}, {1, 3, 6, 1, 2, 1, 2, 1, 0}));
  EXPECT_FALSE(InSubtree({1, 3, 6, 1, 2, 1, 1}, {1, 3, 6, 1, 2, 1, 10}));
  EXPECT_FALSE(InSubtree({1, 3, 6, 1}, {1, 3, 6}));
}

TEST(WaitTimeText, FractionalSecondsBecomeSecondsAndMicroseconds) {
  const struct {
    const char* text;
    int32_t seconds, microseconds;
    const char* shown;
  } kCases[] = {
      {"2", 2, 0, "2"},
      {"0.5", 0, 500000, "0.5"},
      {".5", 0, 500000, "0.5"},
      {"1.25", 1, 250000, "1.25"},
      {"0.000001", 0, 1, "0.000001"},
      {"1.0000019", 1, 1, "1.000001"},
      {"86400", 86400, 0, "86400"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    WaitTime wait{-1, -1};
    std::string error;
    ASSERT_TRUE(ParseWaitTime(c.text, &wait, &error)) << error;
    EXPECT_EQ(wait.seconds, c.seconds);
    EXPECT_EQ(wait.microseconds, c.microseconds);
    EXPECT_EQ(WaitText(wait), c.shown);
  }
  // No wait at all is refused, as net-snmp's tools refuse -t 0.
  for (const char* bad : {"", ".", "abc", "-1", "1.", "1e3", "1,5", "86400.5", "86401", " 2", "0",
                          "0.0", "0.0000001"}) {
    SCOPED_TRACE(bad);
    WaitTime wait{7, 7};
    std::string error;
    EXPECT_FALSE(ParseWaitTime(bad, &wait, &error));
    EXPECT_NE(error.find("bad wait time \"" + std::string(bad) + "\""), std::string::npos) << error;
    EXPECT_EQ(wait.seconds, 7);
  }
}

TEST(Addresses, Ipv4AndIpxTexts) {
  uint8_t bytes[4] = {};
  EXPECT_TRUE(ParseIpv4("192.0.2.1", bytes));
  EXPECT_EQ(std::memcmp(bytes, "\xc0\x00\x02\x01", 4), 0);
  EXPECT_TRUE(ParseIpv4("255.255.255.255", bytes));
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..2.3", "a.b.c.d", "1.2.3.4 ",
                          "0001.2.3.4", "localhost"}) {
    EXPECT_FALSE(ParseIpv4(bad, bytes)) << bad;
  }
  EXPECT_TRUE(IsIpxAddress("0000000A:0123456789ab"));
  EXPECT_FALSE(IsIpxAddress("0000000A0123456789ab"));
  EXPECT_FALSE(IsIpxAddress("0000000A:0123456789a"));
  EXPECT_FALSE(IsIpxAddress("0000000G:0123456789ab"));
  EXPECT_TRUE(IsIpxNetwork("0000000A"));
  EXPECT_TRUE(IsIpxNetwork("0000000A:FFFFFFFFFFFF"));
  EXPECT_FALSE(IsIpxNetwork("A"));
}

OidMess Record(int32_t type, int32_t length, const std::string& value = "",
               const char* oid = "1.3.6.1.4.1.32473.7.0") {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", oid);
  std::memcpy(record.value, value.data(), std::min(value.size(), sizeof(record.value)));
  record.length = length;
  record.type = type;
  return record;
}

OidMess Octets(const std::string& bytes, const char* oid = "1.3.6.1.4.1.32473.7.0") {
  return Record(ONDRIX_OCTET_STRING, static_cast<int32_t>(bytes.size()), bytes, oid);
}

struct FormatCase {
  const char* name;
  OidMess record;
  std::string line;   // after "NAME = ", as net-snmp's tools print it
  std::string quick;  // with -Oq, and so the table cell
  const char* jsonType;
  std::string jsonValue;  // a JSON text, compared after reading it
};

// Values of objects the MIB table does not know: written by their type alone.
TEST(Output, EveryValueTypeAsLineQuickAndJson) {
  const std::string all256(256, 'A');
  const FormatCase kCases[] = {
      {"integer", Record(ONDRIX_INTEGER, -5), "INTEGER: -5", "-5", "INTEGER", "-5"},
      {"integer max", Record(ONDRIX_INTEGER, INT32_MAX), "INTEGER: 2147483647", "2147483647",
       "INTEGER", "2147483647"},
      {"text", Octets("router 1"), "STRING: \"router 1\"", "\"router 1\"", "OCTET STRING",
       "\"router 1\""},
      {"empty text", Octets(""), "\"\"", "\"\"", "OCTET STRING", "\"\""},
      {"quote and backslash", Octets("say \"hi\" \\ back"), "STRING: \"say \\\"hi\\\" \\\\ back\"",
       "\"say \\\"hi\\\" \\\\ back\"", "OCTET STRING", "\"say \\\"hi\\\" \\\\ back\""},
      {"tab, CR and LF stay text", Octets("tab\there\nnew line\r"),
       "STRING: \"tab\there\nnew line\r\"", "\"tab\there\nnew line\r\"", "OCTET STRING",
       "\"tab\\there\\nnew line\\r\""},
      {"binary", Octets(std::string("\x00\x1a\xff", 3)), "Hex-STRING: 00 1A FF ", "\"00 1A FF \"",
       "OCTET STRING", "null"},
      {"zero byte at the end counts", Octets(std::string("ab\0", 3)), "Hex-STRING: 61 62 00 ",
       "\"61 62 00 \"", "OCTET STRING", "null"},
      {"UTF-8 is hex without a hint, as net-snmp", Octets("caf\xc3\xa9"),
       "Hex-STRING: 63 61 66 C3 A9 ", "\"63 61 66 C3 A9 \"", "OCTET STRING", "\"caf\xc3\xa9\""},
      {"256 bytes without terminator", Octets(all256), "STRING: \"" + all256 + "\"",
       "\"" + all256 + "\"", "OCTET STRING", "\"" + all256 + "\""},
      {"null", Record(ONDRIX_NULL, 0), "NULL", "NULL", "NULL", "null"},
      {"object identifier", Record(ONDRIX_OBJECT_IDENTIFIER, 11, "1.3.6.1.4.1"),
       "OID: SNMPv2-SMI::enterprises", "SNMPv2-SMI::enterprises", "OBJECT IDENTIFIER",
       "\"1.3.6.1.4.1\""},
      {"ip address", Record(ONDRIX_IP_ADDRESS, 8, "10.1.2.3"), "IpAddress: 10.1.2.3", "10.1.2.3",
       "IpAddress", "\"10.1.2.3\""},
      {"counter unsigned", Record(ONDRIX_COUNTER, -1), "Counter32: 4294967295", "4294967295",
       "Counter32", "4294967295"},
      {"gauge", Record(ONDRIX_GAUGE, 7), "Gauge32: 7", "7", "Gauge32", "7"},
      {"gauge unsigned", Record(ONDRIX_GAUGE, INT32_MIN), "Gauge32: 2147483648", "2147483648",
       "Gauge32", "2147483648"},
      {"timeticks", Record(ONDRIX_TIME_TICKS, 1234), "Timeticks: (1234) 0:00:12.34", "0:0:00:12.34",
       "TimeTicks", "1234"},
      {"timeticks zero", Record(ONDRIX_TIME_TICKS, 0), "Timeticks: (0) 0:00:00.00", "0:0:00:00.00",
       "TimeTicks", "0"},
      {"timeticks minutes", Record(ONDRIX_TIME_TICKS, 123456), "Timeticks: (123456) 0:20:34.56",
       "0:0:20:34.56", "TimeTicks", "123456"},
      {"timeticks one day", Record(ONDRIX_TIME_TICKS, 8640000),
       "Timeticks: (8640000) 1 day, 0:00:00.00", "1:0:00:00.00", "TimeTicks", "8640000"},
      {"timeticks unsigned", Record(ONDRIX_TIME_TICKS, -1),
       "Timeticks: (4294967295) 497 days, 2:27:52.95", "497:2:27:52.95", "TimeTicks", "4294967295"},
      {"opaque", Record(ONDRIX_OPAQUE, 2, "\x01\x02"), "OPAQUE: 01 02 ", "01 02 ", "Opaque", "null"},
      // net-snmp's tools break hex after every 16 bytes, each byte followed by a space.
      {"hex of 17 bytes in two lines", Octets(std::string(16, '\x01') + "\x02"),
       "Hex-STRING: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 \n02 ",
       "\"01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 \n02 \"", "OCTET STRING", "null"},
      {"hex of 16 bytes in one line", Octets(std::string(16, '\x01')),
       "Hex-STRING: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ",
       "\"01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 \"", "OCTET STRING", "null"},
      {"vertical tab and form feed are white space, so text", Octets("a\x0b\x0c"),
       "STRING: \"a\x0b\x0c\"", "\"a\x0b\x0c\"", "OCTET STRING", "null"},
      // The SNMPv2 types net-snmp's tools wrap in an Opaque.
      {"opaque float", Record(ONDRIX_OPAQUE, 7, "\x9f\x78\x04\x40\xc7\x1c\x00"),
       "Opaque: Float: 6.222168", "6.222168", "Opaque", "null"},
      {"opaque double", Record(ONDRIX_OPAQUE, 11, "\x9f\x79\x08\x40\x19\x1e\xb8\x51\xeb\x85\x1f"),
       "Opaque: Float: 6.280000", "6.280000", "Opaque", "null"},
      {"opaque int64", Record(ONDRIX_OPAQUE, 5, "\x9f\x7a\x02\xff\x01"), "Opaque: Int64: -255",
       "-255", "Opaque", "null"},
      {"opaque uint64", Record(ONDRIX_OPAQUE, 8, std::string("\x9f\x7b\x05\x00\xff\xff\xff\xff", 8)),
       "Opaque: UInt64: 4294967295", "4294967295", "Opaque", "null"},
      {"opaque counter64", Record(ONDRIX_OPAQUE, 4, "\x9f\x76\x01\x01"),
       "Opaque: Counter64: 1", "1", "Opaque", "null"},
      {"opaque float of a wrong length is raw", Record(ONDRIX_OPAQUE, 4, "\x9f\x78\x01\x40"),
       "OPAQUE: 9F 78 01 40 ", "9F 78 01 40 ", "Opaque", "null"},
      {"boolean", Record(ONDRIX_BOOLEAN, 1), "BOOLEAN: true", "true", "BOOLEAN", "true"},
      // SNMPv2c's Counter64 arrives as its decimal text, which JSON keeps as a number.
      {"counter64 max", Record(kCounter64, 20, "18446744073709551615"),
       "Counter64: 18446744073709551615", "18446744073709551615", "Counter64",
       "18446744073709551615"},
      {"counter64 zero", Record(kCounter64, 1, "0"), "Counter64: 0", "0", "Counter64", "0"},
      {"noSuchObject", Record(kNoSuchObject, 0),
       "No Such Object available on this agent at this OID",
       "No Such Object available on this agent at this OID", "noSuchObject", "null"},
      {"noSuchInstance", Record(kNoSuchInstance, 0),
       "No Such Instance currently exists at this OID",
       "No Such Instance currently exists at this OID", "noSuchInstance", "null"},
      {"endOfMibView", Record(kEndOfMibView, 0),
       "No more variables left in this MIB View (It is past the end of the MIB tree)",
       "No more variables left in this MIB View (It is past the end of the MIB tree)",
       "endOfMibView", "null"},
      {"unknown type", Record(0x47, 0), "Unknown type 0x47", "Unknown type 0x47", "unknown",
       "null"},
  };
  OutputOptions quick;
  quick.quick = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Binding binding = FromRecord(c.record);
    EXPECT_EQ(BindingLine(binding, Names(), {}), "SNMPv2-SMI::enterprises.32473.7.0 = " + c.line);
    EXPECT_EQ(BindingLine(binding, Names(), quick), "SNMPv2-SMI::enterprises.32473.7.0 " + c.quick);
    EXPECT_EQ(CellText(binding, Names()), c.quick);
    const std::string json = BindingJson(binding, Names());
    auto parsed = ReadJson(json);
    ASSERT_TRUE(parsed.has_value()) << json;
    ASSERT_EQ(parsed->kind, JsonValue::Kind::kObject) << json;
    ASSERT_NE(parsed->Member("oid"), nullptr);
    EXPECT_EQ(parsed->Member("oid")->text, "1.3.6.1.4.1.32473.7.0");
    ASSERT_NE(parsed->Member("name"), nullptr);
    EXPECT_EQ(parsed->Member("name")->text, "SNMPv2-SMI::enterprises.32473.7.0");
    ASSERT_NE(parsed->Member("type"), nullptr);
    EXPECT_EQ(parsed->Member("type")->text, c.jsonType);
    const JsonValue* value = parsed->Member("value");
    ASSERT_NE(value, nullptr);
    auto expected = ReadJson(c.jsonValue);
    ASSERT_TRUE(expected.has_value()) << c.jsonValue;
    EXPECT_EQ(value->kind, expected->kind) << json;
    EXPECT_EQ(value->text, expected->text) << json;
    EXPECT_EQ(value->boolean, expected->boolean) << json;
    // Octet values always carry their bytes in hex.
    if (c.record.type == ONDRIX_OCTET_STRING || c.record.type == ONDRIX_OPAQUE) {
      ASSERT_NE(parsed->Member("hex"), nullptr) << json;
      std::string hex;
      for (unsigned char byte : binding.bytes) {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
      }
      EXPECT_EQ(parsed->Member("hex")->text, hex);
    }
  }
}

// Values of objects the table knows: enumerations, hints, units and wrong types, as
// net-snmp's tools write them with the MIBs loaded, and the -O letters on them.
TEST(Output, KnownObjectsAsNetSnmpWritesThemWithTheMibs) {
  const struct {
    OidMess record;
    const char* letters;  // -O
    std::string line;
  } kCases[] = {
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.1"), "",
       "IF-MIB::ifOperStatus.1 = INTEGER: up(1)"},
      {Record(ONDRIX_INTEGER, 6, "", "1.3.6.1.2.1.2.2.1.3.2"), "",
       "IF-MIB::ifType.2 = INTEGER: ethernetCsmacd(6)"},
      {Record(ONDRIX_INTEGER, 99, "", "1.3.6.1.2.1.2.2.1.8.1"), "",
       "IF-MIB::ifOperStatus.1 = INTEGER: 99"},
      {Record(ONDRIX_INTEGER, 2, "", "1.3.6.1.2.1.2.2.1.8.1"), "q", "IF-MIB::ifOperStatus.1 down"},
      {Record(ONDRIX_INTEGER, 2, "", "1.3.6.1.2.1.2.2.1.8.1"), "e",
       "IF-MIB::ifOperStatus.1 = INTEGER: 2"},
      {Record(ONDRIX_INTEGER, 2, "", "1.3.6.1.2.1.2.2.1.8.1"), "n",
       ".1.3.6.1.2.1.2.2.1.8.1 = INTEGER: down(2)"},
      {Record(ONDRIX_INTEGER, 2, "", "1.3.6.1.2.1.2.2.1.8.1"), "s",
       "ifOperStatus.1 = INTEGER: down(2)"},
      {Record(ONDRIX_INTEGER, 2, "", "1.3.6.1.2.1.2.2.1.8.1"), "v", "INTEGER: down(2)"},
      {Record(ONDRIX_INTEGER, 2, "", "1.3.6.1.2.1.2.2.1.8.1"), "qv", "down"},
      {Octets("Linux box", "1.3.6.1.2.1.1.1.0"), "", "SNMPv2-MIB::sysDescr.0 = STRING: Linux box"},
      {Octets("say \"hi\"", "1.3.6.1.2.1.1.1.0"), "q", "SNMPv2-MIB::sysDescr.0 say \"hi\""},
      {Octets(std::string("\x00\x0c\x29\xab\x02\x1b", 6), "1.3.6.1.2.1.2.2.1.6.2"), "",
       "IF-MIB::ifPhysAddress.2 = STRING: 0:c:29:ab:2:1b"},
      {Octets(std::string("\x07\xe8\x01\x0f\x0a\x16\x21\x00\x2b\x01\x00", 11),
              "1.3.6.1.2.1.25.1.2.0"),
       "", "HOST-RESOURCES-MIB::hrSystemDate.0 = STRING: 2024-1-15,10:22:33.0,+1:0"},
      {Octets(std::string("\x07\xe8\x01\x0f\x0a\x16\x21\x00", 8), "1.3.6.1.2.1.25.1.2.0"), "",
       "HOST-RESOURCES-MIB::hrSystemDate.0 = STRING: 2024-1-15,10:22:33.0"},
      // A DisplayString's bytes are shown as they came, a zero byte as '.'.
      {Octets(std::string("a\x01", 2), "1.3.6.1.2.1.1.1.0"), "",
       "SNMPv2-MIB::sysDescr.0 = STRING: a\x01"},
      {Octets(std::string("Linux\0", 6), "1.3.6.1.2.1.1.1.0"), "",
       "SNMPv2-MIB::sysDescr.0 = STRING: Linux."},
      {Octets("", "1.3.6.1.2.1.1.1.0"), "", "SNMPv2-MIB::sysDescr.0 = STRING: "},
      {Octets("", "1.3.6.1.2.1.1.1.0"), "q", "SNMPv2-MIB::sysDescr.0 "},
      {Octets("say \"hi\"", "1.3.6.1.2.1.1.1.0"), "", "SNMPv2-MIB::sysDescr.0 = STRING: say \"hi\""},
      // A hint wins over -Ox and -Oa; without one they choose hex or text.
      {Octets("ab", "1.3.6.1.2.1.1.1.0"), "x", "SNMPv2-MIB::sysDescr.0 = STRING: ab"},
      {Octets("ab", "1.3.6.1.4.1.32473.1.0"), "x",
       "SNMPv2-SMI::enterprises.32473.1.0 = Hex-STRING: 61 62 "},
      {Octets(std::string("a\x01", 2), "1.3.6.1.4.1.32473.1.0"), "a",
       "SNMPv2-SMI::enterprises.32473.1.0 = STRING: \"a.\""},
      {Octets(std::string("a\x01", 2), "1.3.6.1.4.1.32473.1.0"), "T",
       "SNMPv2-SMI::enterprises.32473.1.0 = Hex-STRING: 61 01   [a.]"},
      {Octets(std::string("\x00\x0c\x29\xab\x02\x1b", 6), "1.3.6.1.2.1.2.2.1.6.2"), "0",
       "IF-MIB::ifPhysAddress.2 = STRING: 00:0c:29:ab:02:1b"},
      // The name styles: -Of, -Ou, -OX, -Ob, and -OQ's " = ".
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "f",
       ".iso.org.dod.internet.mgmt.mib-2.interfaces.ifTable.ifEntry.ifOperStatus.3 = INTEGER: "
       "up(1)"},
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "u",
       "interfaces.ifTable.ifEntry.ifOperStatus.3 = INTEGER: up(1)"},
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "X",
       "IF-MIB::ifOperStatus[3] = INTEGER: up(1)"},
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "Q",
       "IF-MIB::ifOperStatus.3 = up"},
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "sq", "ifOperStatus.3 up"},
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "ee",
       "IF-MIB::ifOperStatus.3 = INTEGER: up(1)"},
      {Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3"), "ns",
       "ifOperStatus.3 = INTEGER: up(1)"},
      {Record(ONDRIX_TIME_TICKS, 123456, "", "1.3.6.1.2.1.1.3.0"), "t",
       "SNMPv2-MIB::sysUpTime.0 = 123456"},
      {Record(ONDRIX_OCTET_STRING, 2, "up", "1.3.6.1.2.1.2.2.1.8.3"), "",
       "IF-MIB::ifOperStatus.3 = Wrong Type (should be INTEGER): STRING: \"up\""},
      {Record(ONDRIX_INTEGER, 8048216, "", "1.3.6.1.2.1.25.2.2.0"), "",
       "HOST-RESOURCES-MIB::hrMemorySize.0 = INTEGER: 8048216 KBytes"},
      {Record(ONDRIX_INTEGER, 8048216, "", "1.3.6.1.2.1.25.2.2.0"), "U",
       "HOST-RESOURCES-MIB::hrMemorySize.0 = INTEGER: 8048216"},
      {Record(ONDRIX_GAUGE, 5, "", "1.3.6.1.2.1.1.1.0"), "",
       "SNMPv2-MIB::sysDescr.0 = Wrong Type (should be OCTET STRING): Gauge32: 5"},
      {Record(ONDRIX_OBJECT_IDENTIFIER, 23, "1.3.6.1.4.1.8072.3.2.10", "1.3.6.1.2.1.1.2.0"), "",
       "SNMPv2-MIB::sysObjectID.0 = OID: NET-SNMP-MIB::netSnmpAgentOIDs.10"},
      {Record(ONDRIX_OBJECT_IDENTIFIER, 23, "1.3.6.1.4.1.8072.3.2.10", "1.3.6.1.2.1.1.2.0"), "n",
       ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.8072.3.2.10"},
      {Record(ONDRIX_TIME_TICKS, 123456, "", "1.3.6.1.2.1.1.3.0"), "",
       "SNMPv2-MIB::sysUpTime.0 = Timeticks: (123456) 0:20:34.56"},
      {Record(kNoSuchInstance, 0, "", "1.3.6.1.2.1.1.1.1"), "",
       "SNMPv2-MIB::sysDescr.1 = No Such Instance currently exists at this OID"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    OutputOptions options;
    std::string error;
    ASSERT_TRUE(ParseOutputOptions(c.letters, &options, &error)) << error;
    EXPECT_EQ(BindingLine(FromRecord(c.record), Names(), options), c.line);
  }
  OutputOptions options;
  std::string error;
  EXPECT_FALSE(ParseOutputOptions("nz", &options, &error));
  EXPECT_NE(error.find("unknown output option \"-Oz\""), std::string::npos) << error;
}

TEST(Output, JsonOfKnownObjectsCarriesLabelsAndHints) {
  auto json = ReadJson(
      BindingJson(FromRecord(Record(ONDRIX_INTEGER, 1, "", "1.3.6.1.2.1.2.2.1.8.3")), Names()));
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->Member("name")->text, "IF-MIB::ifOperStatus.3");
  EXPECT_EQ(json->Member("value")->text, "1");
  ASSERT_NE(json->Member("enum"), nullptr);
  EXPECT_EQ(json->Member("enum")->text, "up");
  auto mac = ReadJson(BindingJson(
      FromRecord(Octets(std::string("\x52\x54\x00\x12\x34\x56", 6), "1.3.6.1.2.1.2.2.1.6.2")),
      Names()));
  ASSERT_TRUE(mac.has_value());
  EXPECT_EQ(mac->Member("type")->text, "OCTET STRING");
  EXPECT_EQ(mac->Member("value")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(mac->Member("hex")->text, "525400123456");
  ASSERT_NE(mac->Member("display"), nullptr);
  EXPECT_EQ(mac->Member("display")->text, "52:54:0:12:34:56");
  auto oid = ReadJson(BindingJson(
      FromRecord(Record(ONDRIX_OBJECT_IDENTIFIER, 13, "1.3.6.1.6.3.1", "1.3.6.1.2.1.1.9.1.2.1")),
      Names()));
  ASSERT_TRUE(oid.has_value());
  EXPECT_EQ(oid->Member("value")->text, "1.3.6.1.6.3.1");
  EXPECT_EQ(oid->Member("valueName")->text, "SNMPv2-MIB::snmpMIB");
}

TEST(Output, LengthsOutsideTheFieldNeverReadPastIt) {
  // An octet length beyond the field is cut to the field; a negative one is empty.
  OidMess record = Octets(std::string(256, 'B'));
  record.length = 100000;
  EXPECT_EQ(FromRecord(record).bytes, std::string(256, 'B'));
  record.length = -3;
  EXPECT_EQ(FromRecord(record).bytes, "");
  // Text values stop at their terminator even when length says more.
  OidMess address = Record(ONDRIX_IP_ADDRESS, 200, "10.0.0.1");
  EXPECT_EQ(ValueText(FromRecord(address), Names(), {}), "IpAddress: 10.0.0.1");
}

TEST(Output, JsonStringsEscapeControlsAndKeepUtf8) {
  const std::string text = std::string("a\x01\x1f\x7f", 4) + "\"\\/\t\xc3\xa9";
  auto parsed = ReadJson(JsonString(text));
  ASSERT_TRUE(parsed.has_value()) << JsonString(text);
  EXPECT_EQ(parsed->text, text);
  const struct {
    std::string bytes;
    bool text;
  } kCases[] = {
      {"plain", true},
      {"caf\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},
      {"\xff", false},
      {std::string("a\0b", 3), false},
      {"a\x1b[2J", false},
      {"tab\tok\r\n", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsJsonText(c.bytes), c.text) << c.bytes.size() << " bytes";
}

TEST(Output, BroadcastRecordsReadLikeOidMess) {
  BroadcastOidMess record;
  std::memset(&record, 0x55, sizeof(record));
  std::memcpy(record.agentAddress, "00000001:0123456789AB", 21);  // 21 characters, no zero
  std::snprintf(record.oid, sizeof(record.oid), "%s", "1.3.6.1.2.1.1.5.0");
  std::memcpy(record.value, "name\0", 5);
  record.length = 4;
  record.type = ONDRIX_OCTET_STRING;
  EXPECT_EQ(AgentAddressText(record), "00000001:0123456789AB");
  EXPECT_EQ(BindingLine(FromBroadcastRecord(record), Names(), {}),
            "SNMPv2-MIB::sysName.0 = STRING: name");
  std::memcpy(record.agentAddress, "127.0.0.2\0", 10);
  EXPECT_EQ(AgentAddressText(record), "127.0.0.2");
}

TEST(Output, ErrorStatusNames) {
  EXPECT_EQ(ErrorStatusName(2), "noSuchName");
  EXPECT_EQ(ErrorStatusName(5), "genErr");
  EXPECT_EQ(ErrorStatusName(6), "noAccess");
  EXPECT_EQ(ErrorStatusName(17), "notWritable");
  EXPECT_EQ(ErrorStatusName(18), "inconsistentName");
  EXPECT_EQ(ErrorStatusName(19), "error-status");
}

Invocation Parsed(const std::vector<std::string>& args) {
  Invocation invocation;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, Names(), &invocation, &error)) << error;
  return invocation;
}

TEST(CommandLine, OptionsAndOperands) {
  Invocation get = Parsed({"get", "-c", "private", "-t", "0.5", "127.0.0.1", "1.3.6.1.2.1.1.1.0",
                           ".1.3.6.1.2.1.1.3.0"});
  EXPECT_EQ(get.command, Command::kGet);
  EXPECT_EQ(get.community, "private");
  EXPECT_EQ(get.wait.seconds, 0);
  EXPECT_EQ(get.wait.microseconds, 500000);
  EXPECT_EQ(get.agent.host, "127.0.0.1");
  EXPECT_EQ(get.retries, 5);
  ASSERT_EQ(get.oids.size(), 2u);
  EXPECT_EQ(OidText(get.oids[1]), "1.3.6.1.2.1.1.3.0");

  // Options may come before the subcommand and be written into their argument.
  Invocation walk = Parsed({"-cpublic2", "walk", "--json", "127.0.0.1"});
  EXPECT_EQ(walk.community, "public2");
  EXPECT_TRUE(walk.json);
  ASSERT_EQ(walk.oids.size(), 1u);
  EXPECT_EQ(OidText(walk.oids[0]), "1.3.6.1.2.1");

  // A Set's VALUE is taken as written, even when it looks like an option.
  Invocation set = Parsed(
      {"set", "127.0.0.1", "1.3.6.1.2.1.1.7.0", "i", "-5", "1.3.6.1.2.1.1.5.0", "s", "--json"});
  ASSERT_EQ(set.setRecords.size(), 2u);
  EXPECT_EQ(set.setRecords[0].length, -5);
  EXPECT_EQ(Bytes(set.setRecords[1]), "--json");
  EXPECT_FALSE(set.json);

  Invocation discover = Parsed({"discover"});
  EXPECT_EQ(discover.agent.host, "255.255.255.255");
  EXPECT_EQ(discover.broadcastWaitSeconds, 2);
  ASSERT_EQ(discover.oids.size(), 2u);
  EXPECT_EQ(Parsed({"discover", "--ipx"}).ipxAgent, "00000000");
  Invocation bound = Parsed(
      {"discover", "--wait=5", "--from", "127.0.0.1", "127.255.255.255", "1.3.6.1.2.1.1.3.0"});
  EXPECT_EQ(bound.broadcastWaitSeconds, 5);
  EXPECT_EQ(bound.fromAddress, "127.0.0.1");
  EXPECT_EQ(bound.agent.host, "127.255.255.255");
  ASSERT_EQ(bound.oids.size(), 1u);

  Invocation ipx = Parsed({"get", "--ipx", "0000000A:0123456789AB", "1.3.6.1"});
  EXPECT_TRUE(ipx.ipx);

  EXPECT_TRUE(Parsed({"get", "-h"}).help);
  EXPECT_EQ(Parsed({"get", "-h"}).command, Command::kGet);
  EXPECT_EQ(Parsed({"help", "walk"}).command, Command::kWalk);
  // net-snmp's habits: -v 1, -r, -O letters, names, and -C for tables.
  Invocation habit = Parsed({"get", "-v1", "-r", "2", "-t", "3", "-Onq", "-Oe", "localhost:1161",
                             "sysDescr.0", "IF-MIB::ifOperStatus.2"});
  EXPECT_EQ(habit.retries, 2);
  EXPECT_EQ(habit.wait.seconds, 3);
  EXPECT_EQ(habit.output.names, OidStyle::kNumeric);
  EXPECT_TRUE(habit.output.quick);
  EXPECT_TRUE(habit.output.numericEnums);
  EXPECT_EQ(habit.agent.host, "localhost");
  EXPECT_EQ(habit.agent.port, 1161);
  ASSERT_EQ(habit.oids.size(), 2u);
  EXPECT_EQ(OidText(habit.oids[0]), "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(OidText(habit.oids[1]), "1.3.6.1.2.1.2.2.1.8.2");
  EXPECT_EQ(Parsed({"get", "127.0.0.1", "sysDescr.0"}).wait.seconds, 1);
  Invocation table = Parsed({"table", "-Ci", "-Cf", ",", "udp:10.0.0.1:16100", "IF-MIB::ifTable"});
  EXPECT_TRUE(table.table.indexColumn);
  EXPECT_TRUE(table.table.separated);
  EXPECT_EQ(table.table.separator, ",");
  EXPECT_EQ(table.agent.host, "10.0.0.1");
  EXPECT_EQ(table.agent.port, 16100);
  EXPECT_EQ(Parsed({"table", "-CHf;", "127.0.0.1", "ifEntry"}).table.separator, ";");
  EXPECT_TRUE(Parsed({"--version"}).version);
  EXPECT_TRUE(Parsed({"get", "-V"}).version);
  EXPECT_EQ(Parsed({"names", "ifIn"}).namePrefix, "ifIn");

  EXPECT_TRUE(Parsed({"--help"}).help);
  EXPECT_EQ(Parsed({"--help"}).command, Command::kNone);
}

TEST(CommandLine, VersionsAndBulkFields) {
  struct Case {
    std::vector<std::string> args;
    int32_t version;
    int32_t nonRepeaters;
    int32_t maxRepetitions;
  };
  const Case cases[] = {
      {{"get", "127.0.0.1", "1.3.6"}, ONDRIX_SNMP_V1, 0, 10},
      {{"get", "-v", "1", "127.0.0.1", "1.3.6"}, ONDRIX_SNMP_V1, 0, 10},
      {{"get", "-v", "2c", "127.0.0.1", "1.3.6"}, ONDRIX_SNMP_V2C, 0, 10},
      {{"walk", "-v2c", "127.0.0.1"}, ONDRIX_SNMP_V2C, 0, 10},
      // GetBulk is SNMPv2c's, with or without -v 2c.
      {{"bulkwalk", "127.0.0.1"}, ONDRIX_SNMP_V2C, 0, 10},
      {{"bulkwalk", "-Cr25", "-Cn", "1", "-Cp", "127.0.0.1"}, ONDRIX_SNMP_V2C, 1, 25},
      {{"bulkget", "-v", "2c", "-Cn2", "-Cr", "0", "127.0.0.1", "1.3.6", "1.3.7"},
       ONDRIX_SNMP_V2C, 2, 0},
      {{"table", "-v2c", "-Cr", "3", "127.0.0.1", "IF-MIB::ifTable"}, ONDRIX_SNMP_V2C, 0, 3},
      // and SNMPv3's, when asked for.
      {{"bulkwalk", "-v", "3", "-u", "u", "-Cr5", "127.0.0.1"}, ONDRIX_SNMP_V3, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Invocation invocation = Parsed(c.args);
    EXPECT_EQ(invocation.snmpVersion, c.version);
    EXPECT_EQ(invocation.bulk.nonRepeaters, c.nonRepeaters);
    EXPECT_EQ(invocation.bulk.maxRepetitions, c.maxRepetitions);
  }
  EXPECT_TRUE(Parsed({"bulkwalk", "-Cpci", "127.0.0.1"}).walk.countFound);
  EXPECT_TRUE(Parsed({"table", "-v2c", "-CB", "127.0.0.1", "ifTable"}).bulk.noBulk);
}

TEST(CommandLine, Ipv6AgentsAsNetSnmpSpellsThem) {
  struct Case {
    const char* text;
    const char* host;
    uint16_t port;
    bool ipv6;
    const char* shown;
  };
  const Case cases[] = {
      {"udp6:[::1]:161", "::1", 161, true, "[::1]"},
      {"udp6:::1", "::1", 161, true, "[::1]"},
      {"[::1]:1161", "::1", 1161, true, "[::1]:1161"},
      {"[fe80::1%eth0]", "fe80::1%eth0", 161, true, "[fe80::1%eth0]"},
      {"udp6:agent.example", "agent.example", 161, true, "[agent.example]"},
      {"udp6:agent.example:1161", "agent.example", 1161, true, "[agent.example]:1161"},
      {"2001:db8::7", "2001:db8::7", 161, true, "[2001:db8::7]"},
      // Without udp6 or brackets, as ever.
      {"udp:127.0.0.1:1161", "127.0.0.1", 1161, false, "127.0.0.1:1161"},
      {"agent.example", "agent.example", 161, false, "agent.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AgentAddress agent;
    std::string error;
    ASSERT_TRUE(ParseAgent(c.text, &agent, &error)) << error;
    EXPECT_EQ(agent.host, c.host);
    EXPECT_EQ(agent.port, c.port);
    EXPECT_EQ(agent.ipv6, c.ipv6);
    EXPECT_EQ(agent.Shown(), c.shown);
  }
  // What the library is given: brackets for IPv6, the port only when it is not 161.
  AgentAddress agent;
  std::string error;
  ASSERT_TRUE(ParseAgent("udp6:[::1]:1161", &agent, &error));
  ASSERT_TRUE(ResolveAgent(&agent, &error)) << error;
  EXPECT_EQ(agent.LibraryText(), "[::1]:1161");
  ASSERT_TRUE(ParseAgent("udp6:::1", &agent, &error));
  ASSERT_TRUE(ResolveAgent(&agent, &error)) << error;
  EXPECT_EQ(agent.LibraryText(), "[::1]");
  ASSERT_TRUE(ParseAgent("127.0.0.1:1161", &agent, &error));
  ASSERT_TRUE(ResolveAgent(&agent, &error)) << error;
  EXPECT_EQ(agent.LibraryText(), "127.0.0.1:1161");
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{}, "missing subcommand (see ondrix --help)"},
      {{"frobnicate"}, "unknown subcommand \"frobnicate\""},
      {{"get"}, "get: missing AGENT (see ondrix get --help)"},
      {{"get", "127.0.0.1"}, "get: missing OID"},
      {{"get", "127.0.0.1:99999", "1.3.6"},
       "agent \"127.0.0.1:99999\": the port must be a number from 1 to 65535"},
      {{"get", "127.0.0.1:0", "1.3.6"}, "the port must be a number from 1 to 65535"},
      {{"get", "tcp:127.0.0.1", "1.3.6"}, "only UDP is supported"},
      {{"get", "a:b:161", "1.3.6"}, "give HOST, HOST:PORT, udp:HOST:PORT, a dotted IPv4"},
      {{"get", "-v", "2", "127.0.0.1", "1.3.6"}, "give -v 1 (SNMPv1), -v 2c (SNMPv2c) or -v 3"},
      {{"bulkget", "-v", "1", "127.0.0.1", "1.3.6"}, "SNMPv1 has no GetBulk; give -v 2c"},
      {{"bulkwalk", "-Cr0", "127.0.0.1"}, "bad max-repetitions \"0\": at least 1"},
      {{"bulkget", "-Cn", "x", "127.0.0.1", "1.3.6"}, "bad non-repeaters \"x\""},
      {{"bulkget", "-CE", "1.3", "127.0.0.1", "1.3.6"}, "unknown bulkget option \"-CE\""},
      {{"get", "udp6:[::1", "1.3.6"}, "an IPv6 address in brackets"},
      {{"get", "[::1]x", "1.3.6"}, "after ] only :PORT may follow"},
      {{"get", "[::1]:0", "1.3.6"}, "the port must be a number from 1 to 65535"},
      {{"discover", "[::1]"}, "broadcasts go over IPv4 only"},
      {{"get", "-r", "x", "127.0.0.1", "1.3.6"}, "bad retry count \"x\""},
      {{"get", "-Oz", "127.0.0.1", "1.3.6"}, "unknown output option \"-Oz\""},
      {{"table", "-Cx", "127.0.0.1", "ifTable"}, "unknown table option \"-Cx\""},
      {{"table", "-Cc", "2", "127.0.0.1", "ifTable"}, "bad column width \"2\": at least 3"},
      {{"table", "-Cw0", "127.0.0.1", "ifTable"}, "bad line width \"0\": at least 1"},
      {{"table", "-Cw"}, "option -Cw needs a value, such as -Cw 80"},
      {{"walk", "-Cb", "127.0.0.1", "1.3"}, "unknown walk option \"-Cb\""},
      {{"walk", "-CE", "noSuchName", "127.0.0.1", "1.3"}, "unknown object name \"noSuchName\""},
      {{"table", "127.0.0.1", "sysDescr"},
       "\"sysDescr\" is not a table of the loaded MIB modules"},
      {{"table", "127.0.0.1"}, "table: table takes one TABLE"},
      {{"get", "-C", "i", "127.0.0.1", "1.3.6"}, "option -C does not apply to get"},
      {{"get", "127.0.0.1", "ifDescrX.1"}, "unknown object name \"ifDescrX\""},
      {{"get", "127.0.0.1", "x\x07y"}, "unknown object name \"x\\x07y\""},
      {{"get", "0000000A:0123456789AB", "1.3.6"}, "or use --ipx for IPX"},
      {{"get", "--ipx", "127.0.0.1", "1.3.6"}, "cannot read IPX address \"127.0.0.1\""},
      {{"get", "127.0.0.1", "1.x.3"}, "bad OID \"1.x.3\""},
      {{"set", "127.0.0.1", "1.3.6.1", "i"}, "set: each OID needs a TYPE and a VALUE"},
      {{"set", "127.0.0.1"}, "set: missing OID TYPE VALUE"},
      {{"set", "127.0.0.1", "1.3.6.1", "i", "x"},
       "bad value \"x\" for SNMPv2-SMI::internet (type i"},
      {{"get", "-t", "abc", "127.0.0.1", "1.3.6"}, "bad wait time \"abc\""},
      {{"get", "127.0.0.1", "1.3.6", "-c"}, "option -c needs a value"},
      {{"get", "-y", "127.0.0.1", "1.3.6"}, "unknown option \"-y\" (see ondrix get --help)"},
      {{"discover", "-t", "1"}, "option -t does not apply to discover"},
      {{"get", "--wait", "1", "127.0.0.1", "1.3.6"}, "option --wait does not apply to get"},
      {{"addresses", "-c", "x"}, "option -c does not apply to addresses"},
      {{"walk", "127.0.0.1", "1.3", "1.4"}, "walk takes one OID"},
      {{"version", "now"}, "version: takes no operands"},
      {{"discover", "--from", "nope"}, "cannot read IPv4 address \"nope\" given to --from"},
      {{"discover", "--ipx", "--from", "127.0.0.1"}, "--from does not apply with --ipx"},
      {{"discover", "--ipx", "12"}, "cannot read IPX address \"12\""},
      {{"discover", "--wait", "1.5"}, "bad wait \"1.5\": a whole number from 0 to 86400"},
      {{"discover", "127.255.255.255", "1.3.x"}, "bad OID \"1.3.x\""},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    Invocation invocation;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, Names(), &invocation, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

TEST(CommandLine, EverySubcommandHasHelpWithAnExample) {
  for (Command command : {Command::kNone, Command::kGet, Command::kNext, Command::kWalk,
                          Command::kSet, Command::kTable, Command::kDiscover, Command::kAddresses,
                          Command::kNames, Command::kVersion}) {
    const std::string help = HelpText(command);
    SCOPED_TRACE(CommandName(command));
    EXPECT_EQ(help.rfind("usage: ondrix ", 0), 0u);
    // It reads on an 80-column terminal.
    size_t start = 0;
    while (start < help.size()) {
      const size_t end = help.find('\n', start);
      EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
      start = end + 1;
    }
    if (command != Command::kNone) {
      EXPECT_NE(help.find(std::string("example: ondrix ") + CommandName(command)),
                std::string::npos);
    }
  }
}

// Layouts checked beside snmptable on snmpd's ifTable and laTable; here on a small table.
TEST(TableText, LaidOutAsSnmptableLaysItOut) {
  const std::vector<std::string> headers = {"index", "laIndex", "laNames", "laLoad"};
  const std::vector<std::vector<std::string>> rows = {{"1", "1", "Load-1", "4.63"},
                                                      {"15", "15", "Load-15", "0.81"}};
  const auto options = [](auto change) {
    TableOptions table;
    change(table);
    return table;
  };
  const struct {
    const char* name;
    TableOptions options;
    bool withIndex;
    std::vector<std::string> lines;
  } kCases[] = {
      {"default", {}, false,
       {"SNMP table: T", "", " laIndex laNames laLoad", "       1  Load-1   4.63",
        "      15 Load-15   0.81"}},
      // The index column is a character wider than its name, with no space before it.
      {"-Ci", options([](TableOptions& t) { t.indexColumn = true; }), true,
       {"SNMP table: T", "", " index laIndex laNames laLoad", "     1       1  Load-1   4.63",
        "    15      15 Load-15   0.81"}},
      {"-Cl", options([](TableOptions& t) { t.leftAligned = true; }), false,
       {"SNMP table: T", "", "laIndex laNames laLoad ", "1       Load-1  4.63   ",
        "15      Load-15 0.81   "}},
      {"-Cb", options([](TableOptions& t) { t.brief = true; }), false,
       {"SNMP table: T", "", " Index   Names Load", "     1  Load-1 4.63",
        "    15 Load-15 0.81"}},
      {"-CH -Cf ,", options([](TableOptions& t) {
         t.noHeaders = true;
         t.separated = true;
         t.separator = ",";
       }), false, {"1,Load-1,4.63", "15,Load-15,0.81"}},
      {"-Cw 17", options([](TableOptions& t) { t.lineWidth = 17; }), false,
       {"SNMP table: T", "", " laIndex laNames", "       1  Load-1", "      15 Load-15", "",
        "SNMP table T, part 2", "", " laLoad", "   4.63", "   0.81"}},
      // A fixed width cuts each field to N - 1 characters.
      {"-Cc 6", options([](TableOptions& t) { t.columnWidth = 6; }), false,
       {"SNMP table: T", "", " laInd laNam laLoa", "     1 Load-  4.63",
        "    15 Load-  0.81"}},
      // With -Cw it wraps each row, and -Ci leads each row with its index.
      {"-Ci -Cc 8 -Cw 17", options([](TableOptions& t) {
         t.indexColumn = true;
         t.columnWidth = 8;
         t.lineWidth = 17;
       }), true,
       {"SNMP table: T", "", " laIndex laNames", "  laLoad", "", "index: 1", "       1  Load-1",
        "    4.63", "", "index: 15", "      15 Load-15", "    0.81"}},
      {"-Ch", options([](TableOptions& t) { t.headersOnly = true; }), false,
       {" laIndex laNames laLoad", "T: No entries"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shownHeaders = headers;
    std::vector<std::vector<std::string>> shownRows = rows;
    if (!c.withIndex) {
      shownHeaders.erase(shownHeaders.begin());
      for (auto& row : shownRows) row.erase(row.begin());
    }
    EXPECT_EQ(TableLines("T", shownHeaders, shownRows, c.options), c.lines);
  }
  EXPECT_EQ(TableLines("T", {"laIndex"}, {}, {}), std::vector<std::string>{"T: No entries"});
}

}  // namespace
}  // namespace ondrix::tool
