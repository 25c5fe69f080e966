// The ondrix command's texts as functions: typed values for a Set, object identifiers,
// wait times, the command line, and the lines and JSON it writes for each value type.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "json_reader.h"
#include "value_text.h"

namespace ondrix::tool {
namespace {

using test::JsonValue;
using test::ReadJson;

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
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.value);
    OidMess record{};
    std::string error;
    ASSERT_TRUE(ParseSetValue(kContact, c.letter, c.value, &record, &error)) << error;
    EXPECT_STREQ(record.oid, kContact);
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

TEST(SetValue, BadValuesAreRefusedWithTheirReason) {
  const SetRefused kCases[] = {
      {kContact, "i", "abc", "bad value \"abc\" for 1.3.6.1.2.1.1.4.0 (type i, INTEGER): not a whole number"},
      {kContact, "i", "12x", "not a whole number"},
      {kContact, "i", "", "not a whole number"},
      {kContact, "i", "+5", "not a whole number"},
      {kContact, "i", "0x10", "not a whole number"},
      {kContact, "i", "2147483648", "out of the range -2147483648 to 2147483647"},
      {kContact, "i", "-2147483649", "out of the range"},
      {kContact, "u", "-1", "(type u, Gauge32): not a whole number from 0 to 2147483647"},
      {kContact, "c", "4294967296", "(type c, Counter32): not a whole number"},
      {kContact, "u", "2147483648", "at most 2147483647"},
      {kContact, "c", "4294967295", "at most 2147483647"},
      {kContact, "t", "1.5", "(type t, Timeticks)"},
      {kContact, "s", std::string(256, 'z'), "256 bytes, at most 255"},
      {kContact, "x", "0g", "\"g\" is not a hex digit"},
      {kContact, "x", "abc", "an odd number of hex digits"},
      {kContact, "x", std::string(512, 'a'), "256 bytes, at most 255"},
      {kContact, "o", "1.x.3", "(type o, OBJECT IDENTIFIER): \"x\" is not a number"},
      {kContact, "o", "3.1", "the first number must be 0, 1 or 2"},
      {kContact, "a", "1.2.3", "(type a, IpAddress): not a dotted IPv4 address"},
      {kContact, "a", "1.2.3.256", "not a dotted IPv4 address"},
      {kContact, "a", "1.2.3.4.5", "not a dotted IPv4 address"},
      {kContact, "z", "1", "bad type \"z\" for 1.3.6.1.2.1.1.4.0: use one of i s x o a c u t n"},
      {kContact, "ii", "1", "bad type \"ii\""},
      {"1.x.3", "i", "1", "bad OID \"1.x.3\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.value.substr(0, 20));
    OidMess record{};
    record.type = 12345;
    std::string error;
    EXPECT_FALSE(ParseSetValue(c.oid, c.letter, c.value, &record, &error));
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
  OidComponents longest;
  std::string error;
  std::string thirty = "1.3";
  for (int i = 2; i < 30; ++i) thirty += ".1";
  EXPECT_TRUE(ParseOid(thirty, &longest, &error)) << error;
  EXPECT_EQ(longest.size(), 30u);
}

TEST(Oid, RefusedTexts) {
  std::string thirtyOne = "1.3";
  for (int i = 2; i < 31; ++i) thirtyOne += ".1";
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
      {thirtyOne, "more than 30 numbers"},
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
      {"2", 2, 0, "2"},          {"0", 0, 0, "0"},
      {"0.5", 0, 500000, "0.5"}, {".5", 0, 500000, "0.5"},
      {"1.25", 1, 250000, "1.25"}, {"0.000001", 0, 1, "0.000001"},
      {"1.0000019", 1, 1, "1.000001"}, {"86400", 86400, 0, "86400"},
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
  for (const char* bad : {"", ".", "abc", "-1", "1.", "1e3", "1,5", "86400.5", "86401", " 2"}) {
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

OidMess Record(int32_t type, int32_t length, const std::string& value = "") {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", "1.3.6.1.2.1.1.7.0");
  std::memcpy(record.value, value.data(), std::min(value.size(), sizeof(record.value)));
  record.length = length;
  record.type = type;
  return record;
}

OidMess Octets(const std::string& bytes) {
  return Record(ONDRIX_OCTET_STRING, static_cast<int32_t>(bytes.size()), bytes);
}

struct FormatCase {
  const char* name;
  OidMess record;
  std::string line;       // after "1.3.6.1.2.1.1.7.0 = "
  std::string plain;      // the table cell
  const char* jsonType;
  std::string jsonValue;  // a JSON text, compared after reading it
};

TEST(Output, EveryValueTypeAsLineTableCellAndJson) {
  const std::string all256(256, 'A');
  const FormatCase kCases[] = {
      {"integer", Record(ONDRIX_INTEGER, -5), "INTEGER: -5", "-5", "INTEGER", "-5"},
      {"integer max", Record(ONDRIX_INTEGER, INT32_MAX), "INTEGER: 2147483647", "2147483647",
       "INTEGER", "2147483647"},
      {"text", Octets("router 1"), "STRING: \"router 1\"", "router 1", "STRING", "\"router 1\""},
      {"empty text", Octets(""), "STRING: \"\"", "", "STRING", "\"\""},
      {"quote and backslash", Octets("a\"b\\c"), "STRING: \"a\"b\\c\"", "a\"b\\c", "STRING",
       "\"a\\\"b\\\\c\""},
      {"binary", Octets(std::string("\x00\x1a\xff", 3)), "Hex-STRING: 00 1A FF", "00 1A FF",
       "Hex-STRING", "\"00 1A FF\""},
      {"zero byte at the end counts", Octets(std::string("ab\0", 3)), "Hex-STRING: 61 62 00",
       "61 62 00", "Hex-STRING", "\"61 62 00\""},
      {"newline is not printable", Octets("a\nb"), "Hex-STRING: 61 0A 62", "61 0A 62",
       "Hex-STRING", "\"61 0A 62\""},
      {"256 bytes without terminator", Octets(all256), "STRING: \"" + all256 + "\"", all256,
       "STRING", "\"" + all256 + "\""},
      {"null", Record(ONDRIX_NULL, 0), "NULL", "NULL", "NULL", "null"},
      {"object identifier", Record(ONDRIX_OBJECT_IDENTIFIER, 11, "1.3.6.1.4.1"),
       "OID: 1.3.6.1.4.1", "1.3.6.1.4.1", "OID", "\"1.3.6.1.4.1\""},
      {"ip address", Record(ONDRIX_IP_ADDRESS, 8, "10.1.2.3"), "IpAddress: 10.1.2.3", "10.1.2.3",
       "IpAddress", "\"10.1.2.3\""},
      {"counter unsigned", Record(ONDRIX_COUNTER, -1), "Counter32: 4294967295", "4294967295",
       "Counter32", "4294967295"},
      {"gauge", Record(ONDRIX_GAUGE, 7), "Gauge32: 7", "7", "Gauge32", "7"},
      {"gauge unsigned", Record(ONDRIX_GAUGE, INT32_MIN), "Gauge32: 2147483648", "2147483648",
       "Gauge32", "2147483648"},
      {"timeticks", Record(ONDRIX_TIME_TICKS, 1234), "Timeticks: (1234) 0:00:12.34",
       "(1234) 0:00:12.34", "Timeticks", "1234"},
      {"timeticks zero", Record(ONDRIX_TIME_TICKS, 0), "Timeticks: (0) 0:00:00.00",
       "(0) 0:00:00.00", "Timeticks", "0"},
      {"timeticks minutes", Record(ONDRIX_TIME_TICKS, 123456), "Timeticks: (123456) 0:20:34.56",
       "(123456) 0:20:34.56", "Timeticks", "123456"},
      {"timeticks one day", Record(ONDRIX_TIME_TICKS, 8640000),
       "Timeticks: (8640000) 1:00:00:00.00", "(8640000) 1:00:00:00.00", "Timeticks", "8640000"},
      {"timeticks unsigned", Record(ONDRIX_TIME_TICKS, -1),
       "Timeticks: (4294967295) 497:02:27:52.95", "(4294967295) 497:02:27:52.95", "Timeticks",
       "4294967295"},
      {"opaque", Record(ONDRIX_OPAQUE, 2, "\x01\x02"), "Opaque: 01 02", "01 02", "Opaque",
       "\"01 02\""},
      {"boolean", Record(ONDRIX_BOOLEAN, 1), "BOOLEAN: true", "true", "BOOLEAN", "true"},
      {"unknown type", Record(0x47, 0), "Unknown type 0x47", "Unknown type 0x47", "unknown",
       "null"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BindingLine(c.record), "1.3.6.1.2.1.1.7.0 = " + c.line);
    EXPECT_EQ(PlainValueText(c.record), c.plain);
    const std::string json = BindingJson(c.record);
    auto parsed = ReadJson(json);
    ASSERT_TRUE(parsed.has_value()) << json;
    ASSERT_EQ(parsed->kind, JsonValue::Kind::kObject) << json;
    EXPECT_EQ(parsed->members.size(), 3u) << json;
    ASSERT_NE(parsed->Member("oid"), nullptr);
    EXPECT_EQ(parsed->Member("oid")->text, "1.3.6.1.2.1.1.7.0");
    ASSERT_NE(parsed->Member("type"), nullptr);
    EXPECT_EQ(parsed->Member("type")->text, c.jsonType);
    const JsonValue* value = parsed->Member("value");
    ASSERT_NE(value, nullptr);
    auto expected = ReadJson(c.jsonValue);
    ASSERT_TRUE(expected.has_value()) << c.jsonValue;
    EXPECT_EQ(value->kind, expected->kind) << json;
    EXPECT_EQ(value->text, expected->text) << json;
    EXPECT_EQ(value->boolean, expected->boolean) << json;
  }
}

TEST(Output, LengthsOutsideTheFieldNeverReadPastIt) {
  // An octet length beyond the field is cut to the field; a negative one is empty.
  OidMess record = Octets(std::string(256, 'B'));
  record.length = 100000;
  EXPECT_EQ(PlainValueText(record), std::string(256, 'B'));
  record.length = -3;
  EXPECT_EQ(PlainValueText(record), "");
  // Text values stop at their terminator even when length says more.
  OidMess address = Record(ONDRIX_IP_ADDRESS, 200, "10.0.0.1");
  EXPECT_EQ(TypedValueText(address), "IpAddress: 10.0.0.1");
}

TEST(Output, JsonStringsEscapeEveryControlAndHighByte) {
  const std::string text = std::string("a\x01\x1f\x7f\xc3", 5) + "\"\\/";
  auto parsed = ReadJson(JsonString(text));
  ASSERT_TRUE(parsed.has_value()) << JsonString(text);
  EXPECT_EQ(parsed->text, "a\x01\x1f\x7f\xc3\x83\"\\/");  // 0xC3 read back as U+00C3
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
  const OidMess converted = FromBroadcastRecord(record);
  EXPECT_EQ(BindingLine(converted), "1.3.6.1.2.1.1.5.0 = STRING: \"name\"");
  std::memcpy(record.agentAddress, "127.0.0.2\0", 10);
  EXPECT_EQ(AgentAddressText(record), "127.0.0.2");
}

TEST(Output, ErrorStatusNamesAndColumnLabels) {
  EXPECT_EQ(ErrorStatusName(2), "noSuchName");
  EXPECT_EQ(ErrorStatusName(5), "genErr");
  EXPECT_EQ(ErrorStatusName(17), "error-status");
  EXPECT_EQ(ColumnLabel("1.3.6.1.2.1.1.5.0"), "sysName.0");
  EXPECT_EQ(ColumnLabel("1.3.6.1.2.1.1.1.0"), "sysDescr.0");
  EXPECT_EQ(ColumnLabel("1.3.6.1.2.1.1.8.0"), "1.3.6.1.2.1.1.8.0");
  EXPECT_EQ(ColumnLabel("1.3.6.1.2.1.1.5.1"), "1.3.6.1.2.1.1.5.1");
}

Invocation Parsed(const std::vector<std::string>& args) {
  Invocation invocation;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, &invocation, &error)) << error;
  return invocation;
}

TEST(CommandLine, OptionsAndOperands) {
  Invocation get = Parsed({"get", "-c", "private", "-t", "0.5", "127.0.0.1", "1.3.6.1.2.1.1.1.0",
                           ".1.3.6.1.2.1.1.3.0"});
  EXPECT_EQ(get.command, Command::kGet);
  EXPECT_EQ(get.community, "private");
  EXPECT_EQ(get.wait.seconds, 0);
  EXPECT_EQ(get.wait.microseconds, 500000);
  EXPECT_EQ(get.agent, "127.0.0.1");
  ASSERT_EQ(get.oids.size(), 2u);
  EXPECT_EQ(OidText(get.oids[1]), "1.3.6.1.2.1.1.3.0");

  // Options may come before the subcommand and be written into their argument.
  Invocation walk = Parsed({"-cpublic2", "walk", "--json", "127.0.0.1"});
  EXPECT_EQ(walk.community, "public2");
  EXPECT_TRUE(walk.json);
  ASSERT_EQ(walk.oids.size(), 1u);
  EXPECT_EQ(OidText(walk.oids[0]), "1.3.6.1.2.1");

  // A Set's VALUE is taken as written, even when it looks like an option.
  Invocation set = Parsed({"set", "127.0.0.1", "1.3.6.1.2.1.1.7.0", "i", "-5",
                           "1.3.6.1.2.1.1.5.0", "s", "--json"});
  ASSERT_EQ(set.setRecords.size(), 2u);
  EXPECT_EQ(set.setRecords[0].length, -5);
  EXPECT_EQ(Bytes(set.setRecords[1]), "--json");
  EXPECT_FALSE(set.json);

  Invocation discover = Parsed({"discover"});
  EXPECT_EQ(discover.agent, "255.255.255.255");
  EXPECT_EQ(discover.broadcastWaitSeconds, 2);
  ASSERT_EQ(discover.oids.size(), 2u);
  EXPECT_EQ(Parsed({"discover", "--ipx"}).agent, "00000000");
  Invocation bound = Parsed({"discover", "--wait=5", "--from", "127.0.0.1", "127.255.255.255",
                             "1.3.6.1.2.1.1.3.0"});
  EXPECT_EQ(bound.broadcastWaitSeconds, 5);
  EXPECT_EQ(bound.fromAddress, "127.0.0.1");
  EXPECT_EQ(bound.agent, "127.255.255.255");
  ASSERT_EQ(bound.oids.size(), 1u);

  Invocation ipx = Parsed({"get", "--ipx", "0000000A:0123456789AB", "1.3.6.1"});
  EXPECT_TRUE(ipx.ipx);

  EXPECT_TRUE(Parsed({"get", "-h"}).help);
  EXPECT_EQ(Parsed({"get", "-h"}).command, Command::kGet);
  EXPECT_EQ(Parsed({"help", "walk"}).command, Command::kWalk);
  EXPECT_TRUE(Parsed({"--help"}).help);
  EXPECT_EQ(Parsed({"--help"}).command, Command::kNone);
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
      {{"get", "1.2.3", "1.3.6"}, "cannot read IPv4 address \"1.2.3\""},
      {{"get", "0000000A:0123456789AB", "1.3.6"}, "or use --ipx for IPX"},
      {{"get", "--ipx", "127.0.0.1", "1.3.6"}, "cannot read IPX address \"127.0.0.1\""},
      {{"get", "127.0.0.1", "1.x.3"}, "bad OID \"1.x.3\""},
      {{"set", "127.0.0.1", "1.3.6.1", "i"}, "set: each OID needs a TYPE and a VALUE"},
      {{"set", "127.0.0.1"}, "set: missing OID TYPE VALUE"},
      {{"set", "127.0.0.1", "1.3.6.1", "i", "x"}, "bad value \"x\" for 1.3.6.1 (type i"},
      {{"get", "-t", "abc", "127.0.0.1", "1.3.6"}, "bad wait time \"abc\""},
      {{"get", "127.0.0.1", "1.3.6", "-c"}, "option -c needs a value"},
      {{"get", "-x", "127.0.0.1", "1.3.6"}, "unknown option \"-x\" (see ondrix get --help)"},
      {{"discover", "-t", "1"}, "option -t does not apply to discover"},
      {{"get", "--wait", "1", "127.0.0.1", "1.3.6"}, "option --wait does not apply to get"},
      {{"addresses", "-c", "x"}, "option -c does not apply to addresses"},
      {{"walk", "127.0.0.1", "1.3", "1.4"}, "walk takes one OID"},
      {{"version", "now"}, "version: takes no operands"},
      {{"discover", "--from", "nope"}, "cannot read IPv4 address \"nope\" given to --from"},
      {{"discover", "--ipx", "--from", "127.0.0.1"}, "--from does not apply with --ipx"},
      {{"discover", "--ipx", "12"}, "cannot read IPX address \"12\""},
      {{"discover", "--wait", "1.5"}, "bad wait \"1.5\": whole seconds"},
      {{"discover", "127.255.255.255", "1.3.x"}, "bad OID \"1.3.x\""},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    Invocation invocation;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &invocation, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

TEST(CommandLine, EverySubcommandHasHelpWithAnExample) {
  for (Command command : {Command::kNone, Command::kGet, Command::kNext, Command::kWalk,
                          Command::kSet, Command::kDiscover, Command::kAddresses,
                          Command::kVersion}) {
    const std::string help = HelpText(command);
    SCOPED_TRACE(CommandName(command));
    EXPECT_EQ(help.rfind("usage: ondrix ", 0), 0u);
    if (command != Command::kNone) {
      EXPECT_NE(help.find(std::string("example: ondrix ") + CommandName(command)), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ondrix::tool
