// SPDX-License-Identifier: MIT
// SNMPv2c through the exports: SetVersion and SetBulk and what each request then carries,
// a GetBulk's answer with more bindings than were asked and its bound, Counter64 and the
// exception values as a host reads them, SNMPv2's error-status values, and an SNMPv1
// session that sees none of it. Sessions talk to the scripted socket layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scripted_session.h"

namespace ondrix {
namespace {

using test::AnswerBinding;
using test::Hex;
using test::ScriptedSession;
using test::WireBinding;
using test::WireMessage;
using test::WireValue;

// A session on 127.0.0.1 of the given version with count NULL bindings 1.3.6.1.2.1.1.N.0.
struct V2cSession : ScriptedSession {
  V2cSession(int32_t version, int32_t operation, int bindingCount = 1)
      : ScriptedSession("public", operation, ONDRIX_TRANSPORT_UDP, 1) {
    SetAddress("127.0.0.1", handle);
    EXPECT_EQ(SetVersion(version, handle), 1);
    LoadNullBindings(bindingCount);
  }

  // The last request as the agent reads it.
  WireMessage LastRequest() const {
    EXPECT_FALSE(sockets.sent.empty());
    const auto parsed = test::Parse(sockets.sent.back().bytes);
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(WireMessage{});
  }

  // The agent answers every request with count bindings 1.3.6.1.9.N, N from 1, each
  // holding value; the answer's version is the request's.
  void AnswerWithMany(size_t count, const WireValue& value = WireValue::Integer(7)) {
    sockets.onSend = [count, value](const test::SentDatagram& sent, test::FakeSocketLayer& layer) {
      const auto request = test::Parse(sent.bytes);
      ASSERT_TRUE(request.has_value());
      std::vector<WireBinding> bindings;
      for (uint32_t i = 1; i <= count; ++i) bindings.push_back({{1, 3, 6, 1, 9, i}, value});
      layer.Arrive(AddressFamily::kIpv4, test::ResponseTo(*request, bindings), sent.destination);
    };
  }
};

TEST(SetVersion, TakesTheTwoVersionsAndKeepsItsOwnForAnyOther) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  struct Step {
    int32_t given;
    int32_t result;
    int32_t kept;
  };
  const Step steps[] = {{ONDRIX_SNMP_V2C, 1, 1}, {2, 0, 1},  {3, 0, 1},         {-1, 0, 1},
                        {ONDRIX_SNMP_V1, 1, 0},  {1, 1, 1}, {INT32_MIN, 0, 1}, {0, 1, 0}};
  EXPECT_EQ(scripted.Session().sessionVersion, ONDRIX_SNMP_V1);  // what Init leaves
  for (const Step& step : steps) {
    SCOPED_TRACE(step.given);
    EXPECT_EQ(SetVersion(step.given, scripted.handle), step.result);
    EXPECT_EQ(scripted.Session().sessionVersion, step.kept);
  }
}

TEST(SetBulk, RefusesNegativeValuesAndKeepsBoth) {
  ScriptedSession scripted("public", ONDRIX_GET_BULK, ONDRIX_TRANSPORT_UDP, 1);
  const SnmpSession& session = scripted.Session();
  EXPECT_EQ(session.nonRepeaters, ONDRIX_DEFAULT_NON_REPEATERS);
  EXPECT_EQ(session.maxRepetitions, ONDRIX_DEFAULT_MAX_REPETITIONS);
  struct Step {
    int32_t nonRepeaters, maxRepetitions, result, keptNonRepeaters, keptMaxRepetitions;
  };
  const Step steps[] = {{2, 25, 1, 2, 25},
                        {-1, 30, 0, 2, 25},
                        {3, -1, 0, 2, 25},
                        {INT32_MIN, INT32_MIN, 0, 2, 25},
                        {0, 0, 1, 0, 0},
                        {INT32_MAX, INT32_MAX, 1, INT32_MAX, INT32_MAX}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.nonRepeaters) + ", " + std::to_string(step.maxRepetitions));
    EXPECT_EQ(SetBulk(step.nonRepeaters, step.maxRepetitions, scripted.handle), step.result);
    EXPECT_EQ(session.nonRepeaters, step.keptNonRepeaters);
    EXPECT_EQ(session.maxRepetitions, step.keptMaxRepetitions);
  }
}

// What goes out where SNMPv1 has version, PDU identifier, error-status and error-index.
TEST(Requests, CarryTheVersionAndAGetBulksFieldsOnlyInAnSnmpV2cSession) {
  struct Case {
    const char* name;
    int32_t version;
    int32_t operation;
    bool setBulk;  // SetBulk(3, 25) before the Load
    int64_t sentVersion;
    uint8_t pduTag;
    int64_t errorStatus, errorIndex;
  };
  const Case cases[] = {
      {"SNMPv1 Get", ONDRIX_SNMP_V1, ONDRIX_GET, false, 0, 0xA0, 0, 0},
      {"SNMPv2c Get", ONDRIX_SNMP_V2C, ONDRIX_GET, false, 1, 0xA0, 0, 0},
      {"SNMPv2c GetNext", ONDRIX_SNMP_V2C, ONDRIX_GET_NEXT, true, 1, 0xA1, 0, 0},
      {"SNMPv2c Set", ONDRIX_SNMP_V2C, ONDRIX_SET, true, 1, 0xA3, 0, 0},
      {"SNMPv1 operation 5 as any", ONDRIX_SNMP_V1, ONDRIX_GET_BULK, true, 0, 0xA5, 0, 0},
      {"SNMPv2c GetBulk by default", ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, false, 1, 0xA5, 0, 10},
      {"SNMPv2c GetBulk after SetBulk", ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, true, 1, 0xA5, 3, 25},
      {"SNMPv2c 0x105 is a GetBulk too", ONDRIX_SNMP_V2C, 0x105, true, 1, 0xA5, 3, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V2cSession scripted(c.version, c.operation);
    if (c.setBulk) {
      ASSERT_EQ(SetBulk(3, 25, scripted.handle), 1);
    }
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
    const WireMessage sent = scripted.LastRequest();
    EXPECT_EQ(sent.version, c.sentVersion);
    EXPECT_EQ(sent.pduTag, c.pduTag);
    EXPECT_EQ(sent.errorStatus, c.errorStatus);
    EXPECT_EQ(sent.errorIndex, c.errorIndex);
    ASSERT_EQ(sent.bindings.size(), 1u);

    // A broadcast sends the same.
    scripted.sockets.sent.clear();
    EXPECT_EQ(BroadCastLoad("127.255.255.255", 0, scripted.handle), 1);
    const WireMessage broadcast = scripted.LastRequest();
    EXPECT_EQ(broadcast.version, c.sentVersion);
    EXPECT_EQ(broadcast.pduTag, c.pduTag);
    EXPECT_EQ(broadcast.errorStatus, c.errorStatus);
    EXPECT_EQ(broadcast.errorIndex, c.errorIndex);
  }
}

// The SNMPv1 request of a session that never called the extensions, byte for byte: a
// session that called SetVersion(0) and SetBulk sends the same bytes.
TEST(Requests, AnSnmpV1SessionSendsTheSameBytesWhateverTheExtensionsWereGiven) {
  ScriptedSession plain("public", ONDRIX_GET_BULK, ONDRIX_TRANSPORT_UDP, 1);
  SetAddress("127.0.0.1", plain.handle);
  plain.LoadNullBindings(2);
  EXPECT_EQ(Load(plain.handle), ONDRIX_NO_ANSWER);

  V2cSession touched(ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 2);
  ASSERT_EQ(SetBulk(4, 40, touched.handle), 1);
  ASSERT_EQ(SetVersion(ONDRIX_SNMP_V1, touched.handle), 1);
  EXPECT_EQ(Load(touched.handle), ONDRIX_NO_ANSWER);
  EXPECT_EQ(test::ToHex(touched.sockets.sent.back().bytes),
            test::ToHex(plain.sockets.sent.back().bytes));
}

// N + M * (L - N) bindings at most (RFC 3416 4.2.3), N capped at the L bindings asked.
TEST(GetBulk, AnAnswerMayCarryAsManyBindingsAsTheFieldsAllow) {
  struct Case {
    int32_t nonRepeaters, maxRepetitions;
    int asked;
    size_t most;
  };
  const Case cases[] = {{0, 10, 1, 10}, {0, 3, 2, 6}, {1, 3, 2, 4},  {5, 3, 2, 2},
                        {0, 0, 3, 0},   {2, 0, 3, 2}, {1, 25, 3, 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nonRepeaters) + " " + std::to_string(c.maxRepetitions) + " " +
                 std::to_string(c.asked));
    V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, c.asked);
    ASSERT_EQ(SetBulk(c.nonRepeaters, c.maxRepetitions, scripted.handle), 1);
    scripted.AnswerWithMany(c.most);
    ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
    EXPECT_EQ(GetValueCount(scripted.handle), static_cast<int32_t>(c.most));
    EXPECT_EQ(GetError_Idx(scripted.handle), static_cast<int32_t>(c.most));
    // Every binding the answer carried, by index; none past them.
    const size_t asked = static_cast<size_t>(c.asked);
    const auto readable = static_cast<int32_t>(std::max(c.most, asked));
    std::vector<OidMess> records(static_cast<size_t>(readable));
    EXPECT_EQ(GetValuesEx(records.data(), readable - 1, scripted.handle), -1);
    ASSERT_EQ(GetValuesEx(records.data(), readable, scripted.handle), 0);
    for (size_t i = 0; i < c.most; ++i) {
      EXPECT_EQ(std::string(records[i].oid), "1.3.6.1.9." + std::to_string(i + 1));
      EXPECT_EQ(records[i].type, ONDRIX_INTEGER);
      EXPECT_EQ(records[i].length, 7);
      EXPECT_EQ(GetValue(static_cast<int32_t>(i), nullptr, nullptr, scripted.handle), 7);
    }
    EXPECT_EQ(GetValue(readable, nullptr, nullptr, scripted.handle), -1);

    // One more is refused.
    scripted.AnswerWithMany(c.most + 1);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NOT_DECODED);
    EXPECT_EQ(GetValueCount(scripted.handle), static_cast<int32_t>(c.most));
  }
}

// Only an SNMPv2c GetBulk's answer may carry more than the list; for every other
// request, and for operation 5 in an SNMPv1 session, more is refused as it always was.
TEST(GetBulk, EveryOtherAnswerStaysBoundByTheList) {
  struct Case {
    const char* name;
    int32_t version, operation;
  };
  const Case cases[] = {{"SNMPv2c Get", ONDRIX_SNMP_V2C, ONDRIX_GET},
                        {"SNMPv2c GetNext", ONDRIX_SNMP_V2C, ONDRIX_GET_NEXT},
                        {"SNMPv1 operation 5", ONDRIX_SNMP_V1, ONDRIX_GET_BULK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V2cSession scripted(c.version, c.operation, 2);
    scripted.AnswerWithMany(3);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NOT_DECODED);
    scripted.AnswerWithMany(2);
    // Operation 5 of SNMPv1 keeps the type test of a request that is no read.
    EXPECT_EQ(Load(scripted.handle), c.version == ONDRIX_SNMP_V1 ? ONDRIX_TYPE_MISMATCH : 0);
    EXPECT_EQ(GetValueCount(scripted.handle), 2);
  }
}

// The list's own operations know only the bindings asked: loading or clearing lets go
// of those an answer carried past them.
TEST(GetBulk, SetOidMessAndOidMessClearLetGoOfTheBindingsPastTheList) {
  V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 1);
  scripted.AnswerWithMany(10);
  ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
  OidMess record{};
  ASSERT_EQ(GetValueEx(9, &record, scripted.handle), 0);
  EXPECT_STREQ(record.oid, "1.3.6.1.9.10");

  scripted.LoadNullBindings(1);  // a second binding
  OidMess untouched{};
  std::memset(&untouched, 0x5A, sizeof(untouched));
  OidMess probe = untouched;
  EXPECT_EQ(GetValueEx(2, &probe, scripted.handle), 0);
  EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0);
  std::vector<OidMess> records(2);
  EXPECT_EQ(GetValuesEx(records.data(), 2, scripted.handle), 0);
  EXPECT_STREQ(records[0].oid, "1.3.6.1.9.1");  // the list's first keeps what it received

  ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);  // 20 may come for 2 asked; 10 did
  EXPECT_EQ(GetValueCount(scripted.handle), 10);
  OidMessClear(scripted.handle);
  EXPECT_EQ(GetValue(0, nullptr, nullptr, scripted.handle), -1);
  EXPECT_EQ(GetValuesEx(records.data(), 0, scripted.handle), 0);  // nothing to read
}

// QuickLoad resends the GetBulk held and reads its answer by that request's bound, even
// after a broadcast of a request with another.
TEST(GetBulk, QuickLoadReadsByTheBoundOfTheRequestItResends) {
  V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 1);
  scripted.AnswerWithMany(10);
  ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
  SetOperation(ONDRIX_GET, scripted.handle);
  scripted.AnswerWithMany(1);
  EXPECT_EQ(BroadCastLoad("127.255.255.255", 0, scripted.handle), 1);
  scripted.AnswerWithMany(10);
  EXPECT_EQ(QuickLoad(scripted.handle), ONDRIX_OK);
  EXPECT_EQ(scripted.LastRequest().pduTag, 0xA5);
  EXPECT_EQ(GetValueCount(scripted.handle), 10);
}

// A GetBulk answer may carry any type where NULL was asked: it is a read, like Get.
TEST(GetBulk, IsNotTestedForTypes) {
  V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 2);
  scripted.AnswerWithMany(4, WireValue::Octets("x"));
  EXPECT_EQ(Load(scripted.handle), ONDRIX_OK);
}

// The largest answer there is, of the smallest bindings: 65 507 bytes, every binding
// read, and the same answer again after it.
TEST(GetBulk, AnAnswerOfTheLargestDatagramOfTinyBindings) {
  V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 1);
  ASSERT_EQ(SetBulk(0, INT32_MAX, scripted.handle), 1);
  std::vector<test::Bytes> answers;
  scripted.sockets.onSend = [&answers](const test::SentDatagram& sent,
                                       test::FakeSocketLayer& layer) {
    const auto request = test::Parse(sent.bytes);
    ASSERT_TRUE(request.has_value());
    // 1.3 and a NULL: seven bytes a binding, as many as the datagram holds; the last one's
    // longer name makes up the rest.
    std::vector<WireBinding> bindings(9352, WireBinding{{1, 3}, WireValue::Null()});
    bindings.push_back(WireBinding{{1, 3, 1, 1, 1, 1}, WireValue::Null()});
    answers.push_back(test::ResponseTo(*request, bindings));
    layer.Arrive(AddressFamily::kIpv4, answers.back(), sent.destination);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
    ASSERT_EQ(answers.back().size(), size_t{ONDRIX_MAX_DATAGRAM_SIZE});
    EXPECT_EQ(GetValueCount(scripted.handle), 9353);
    OidMess last{};
    ASSERT_EQ(GetValueEx(9352, &last, scripted.handle), 0);
    EXPECT_STREQ(last.oid, "1.3.1.1.1.1");
    EXPECT_EQ(last.type, ONDRIX_NULL);
  }
}

// The version an answer carries is not looked at: the session's own decides how its
// values read.
TEST(Versions, AnAnswersVersionIsNotTheSessionsRule) {
  for (const int32_t version : {ONDRIX_SNMP_V1, ONDRIX_SNMP_V2C}) {
    SCOPED_TRACE(version);
    V2cSession scripted(version, ONDRIX_GET);
    scripted.sockets.onSend = [version](const test::SentDatagram& sent,
                                        test::FakeSocketLayer& layer) {
      auto request = test::Parse(sent.bytes);
      ASSERT_TRUE(request.has_value());
      request->version = version == ONDRIX_SNMP_V1 ? 1 : 0;  // the other one
      layer.Arrive(AddressFamily::kIpv4,
                   test::ResponseTo(*request, {{{1, 3, 6, 1, 2, 1, 1, 1, 0},
                                                WireValue::Counter64(5)}}),
                   sent.destination);
    };
    ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
    OidMess record{};
    ASSERT_EQ(GetValueEx(0, &record, scripted.handle), 0);
    EXPECT_EQ(record.type, ONDRIX_COUNTER64);
    EXPECT_EQ(record.length, version == ONDRIX_SNMP_V2C ? 1 : 0);
    EXPECT_STREQ(record.value, version == ONDRIX_SNMP_V2C ? "5" : "");
  }
}

TEST(Counter64, ReadAsAnUnsignedNumberInAnSnmpV2cSession) {
  struct Case {
    uint64_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {127, "127"},
                        {4294967296u, "4294967296"},
                        {9223372036854775807u, "9223372036854775807"},
                        {9223372036854775808u, "9223372036854775808"},
                        {UINT64_MAX, "18446744073709551615"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_GET);
    scripted.AnswerWith({{{1, 3, 6, 1, 2, 1, 1, 1, 0}, WireValue::Counter64(c.value)}});
    ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
    OidMess record{};
    ASSERT_EQ(GetValueEx(0, &record, scripted.handle), 0);
    EXPECT_EQ(record.type, ONDRIX_COUNTER64);
    EXPECT_STREQ(record.value, c.text);
    EXPECT_EQ(record.length, static_cast<int32_t>(std::strlen(c.text)));

    uint64_t number = 0;
    int32_t size = 7;
    EXPECT_EQ(GetValue(0, &number, &size, scripted.handle), -1);  // 8 bytes are needed
    size = 12;
    EXPECT_EQ(GetValue(0, &number, &size, scripted.handle), 0);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(number, c.value);
  }
}

// The same answer in an SNMPv1 session: 0x46 is a type without a value, as ever.
TEST(Counter64, AnSnmpV1SessionReadsItAsATypeItDoesNotKnow) {
  V2cSession scripted(ONDRIX_SNMP_V1, ONDRIX_GET);
  scripted.AnswerWith({{{1, 3, 6, 1, 2, 1, 1, 1, 0}, WireValue::Counter64(UINT64_MAX)}});
  ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
  OidMess record{};
  std::memcpy(record.value, "left", 5);
  record.length = 99;
  ASSERT_EQ(GetValueEx(0, &record, scripted.handle), 0);
  EXPECT_EQ(record.type, 70);
  EXPECT_STREQ(record.value, "left");
  EXPECT_EQ(record.length, 99);
  uint64_t number = 0;
  int32_t size = 8;
  EXPECT_EQ(GetValue(0, &number, &size, scripted.handle), -1);
}

// A Set of a Counter64 carries its number, from the record's decimal text; a text that
// is not one cannot be sent.
TEST(Counter64, ASetCarriesTheNumberOfTheRecordsText) {
  struct Case {
    const char* text;
    int32_t result;
    const char* element;  // hex, when sent
  };
  const Case cases[] = {{"0", ONDRIX_OK, "46 01 00"},
                        {"127", ONDRIX_OK, "46 01 7F"},
                        {"128", ONDRIX_OK, "46 02 00 80"},
                        {"007", ONDRIX_OK, "46 01 07"},
                        {"65535", ONDRIX_OK, "46 03 00 FF FF"},
                        {"72057594037927936", ONDRIX_OK, "46 08 01 00 00 00 00 00 00 00"},
                        {"9223372036854775807", ONDRIX_OK, "46 08 7F FF FF FF FF FF FF FF"},
                        {"9223372036854775808", ONDRIX_OK, "46 09 00 80 00 00 00 00 00 00 00"},
                        {"18446744073709551615", ONDRIX_OK, "46 09 00 FF FF FF FF FF FF FF FF"},
                        {"1 ", ONDRIX_NOT_ENCODED, nullptr},
                        {"18446744073709551616", ONDRIX_NOT_ENCODED, nullptr},
                        {"", ONDRIX_NOT_ENCODED, nullptr},
                        {"-1", ONDRIX_NOT_ENCODED, nullptr},
                        {"12a", ONDRIX_NOT_ENCODED, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedSession scripted("public", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, 1);
    SetAddress("127.0.0.1", scripted.handle);
    ASSERT_EQ(SetVersion(ONDRIX_SNMP_V2C, scripted.handle), 1);
    OidMess record{};
    std::memcpy(record.oid, "1.3.6.1.4.1.9.1", 16);
    std::snprintf(record.value, sizeof(record.value), "%s", c.text);
    record.type = ONDRIX_COUNTER64;
    ASSERT_EQ(SetOidMess(&record, 1, scripted.handle), 1);
    if (c.element != nullptr) {
      const WireValue sentValue = WireValue::FromElement(Hex(c.element));
      scripted.AnswerWith({{{1, 3, 6, 1, 4, 1, 9, 1}, sentValue}});
    }
    EXPECT_EQ(Load(scripted.handle), c.result);
    if (c.element == nullptr) {
      EXPECT_TRUE(scripted.sockets.sent.empty());
      continue;
    }
    const auto sent = test::Parse(scripted.sockets.sent.back().bytes);
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(sent->bindings.size(), 1u);
    EXPECT_EQ(sent->bindings[0].value, WireValue::FromElement(Hex(c.element)));
  }
}

// The exception values are what the agent has at that name: no failure, no type
// mismatch, an empty value. An SNMPv1 session keeps its type test.
TEST(Exceptions, AreValuesThatPassTheTypeTestInAnSnmpV2cSession) {
  for (const uint8_t tag : {0x80, 0x81, 0x82}) {
    SCOPED_TRACE(tag);
    for (const int32_t version : {ONDRIX_SNMP_V1, ONDRIX_SNMP_V2C}) {
      SCOPED_TRACE(version);
      ScriptedSession scripted("public", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, 1);
      SetAddress("127.0.0.1", scripted.handle);
      ASSERT_EQ(SetVersion(version, scripted.handle), 1);
      OidMess set{};
      std::memcpy(set.oid, "1.3.6.1.4.1.9.1", 16);
      set.type = ONDRIX_INTEGER;
      set.length = 5;
      ASSERT_EQ(SetOidMess(&set, 1, scripted.handle), 1);
      scripted.AnswerWith({{{1, 3, 6, 1, 4, 1, 9, 1}, WireValue::Exception(tag)}});
      const bool v2c = version == ONDRIX_SNMP_V2C;
      EXPECT_EQ(Load(scripted.handle), v2c ? ONDRIX_OK : ONDRIX_TYPE_MISMATCH);

      OidMess record{};
      std::memcpy(record.value, "left", 5);
      record.length = 99;
      ASSERT_EQ(GetValueEx(0, &record, scripted.handle), 0);
      EXPECT_EQ(record.type, tag);
      EXPECT_STREQ(record.value, v2c ? "" : "left");
      EXPECT_EQ(record.length, v2c ? 0 : 99);
      int32_t size = 8;
      uint8_t buffer[8];
      EXPECT_EQ(GetValue(0, buffer, &size, scripted.handle), -1);
    }
  }
}

// SNMPv2's error-status values come back from Load as every error-status does.
TEST(ErrorStatus, SnmpV2ValuesAreLoadsResult) {
  const int32_t statuses[] = {ONDRIX_ERROR_STATUS_NO_ACCESS,
                              ONDRIX_ERROR_STATUS_WRONG_TYPE,
                              ONDRIX_ERROR_STATUS_WRONG_LENGTH,
                              ONDRIX_ERROR_STATUS_WRONG_ENCODING,
                              ONDRIX_ERROR_STATUS_WRONG_VALUE,
                              ONDRIX_ERROR_STATUS_NO_CREATION,
                              ONDRIX_ERROR_STATUS_INCONSISTENT_VALUE,
                              ONDRIX_ERROR_STATUS_RESOURCE_UNAVAILABLE,
                              ONDRIX_ERROR_STATUS_COMMIT_FAILED,
                              ONDRIX_ERROR_STATUS_UNDO_FAILED,
                              ONDRIX_ERROR_STATUS_AUTHORIZATION_ERROR,
                              ONDRIX_ERROR_STATUS_NOT_WRITABLE,
                              ONDRIX_ERROR_STATUS_INCONSISTENT_NAME};
  int32_t expected = 6;
  for (const int32_t status : statuses) {
    SCOPED_TRACE(status);
    EXPECT_EQ(status, expected++);  // RFC 3416's numbers, in its order
    V2cSession scripted(ONDRIX_SNMP_V2C, ONDRIX_SET);
    scripted.AnswerWith({AnswerBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, Hex("05 00"))}, status, 1);
    EXPECT_EQ(Load(scripted.handle), status);
    EXPECT_EQ(GetError_Sts(scripted.handle), status);
  }
}

TEST(GetValueCount, CountsTheBindingsOfTheLastDecodedAnswerOfAnyOperation) {
  V2cSession scripted(ONDRIX_SNMP_V1, ONDRIX_GET, 3);
  EXPECT_EQ(GetValueCount(scripted.handle), 0);  // before any answer
  scripted.AnswerWithMany(2, WireValue::Null());
  ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);
  EXPECT_EQ(GetValueCount(scripted.handle), 2);
  scripted.AnswerWithMany(4, WireValue::Null());
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NOT_DECODED);  // a refused answer changes nothing
  EXPECT_EQ(GetValueCount(scripted.handle), 2);
  scripted.sockets.onSend = nullptr;
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
  EXPECT_EQ(GetValueCount(scripted.handle), 2);
  EXPECT_EQ(GetValueCount(nullptr), 0);
}

}  // namespace
}  // namespace ondrix
