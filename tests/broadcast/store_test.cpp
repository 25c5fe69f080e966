// SPDX-License-Identifier: MIT
// The store of a session's broadcast answers: its size, the index and max rules of the
// readout, and how one stored value is written into a host's BroadcastOidMess record.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/session_fields.h"
#include "broadcast_support.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "exchange/snmp_session.h"

namespace ondrix {
namespace {

using test::AddressText;
using test::Bound;
using test::BytesOf;
using test::HostArray;
using test::kHostFill;
using test::kHostFillInt;
using test::WireBinding;
using test::WireValue;

WireBinding Integer(const std::string& oid, int32_t number) {
  return Bound(oid, WireValue::Integer(number));
}

// The bindings of a list that asked for each answered name as NULL (or for the name
// asked holds at its place), as the decoder leaves them after the answer.
void Receive(SessionFields& fields, const std::vector<WireBinding>& answered,
             const std::vector<std::string>& asked = {}) {
  std::vector<OidMess> records;
  for (size_t i = 0; i < answered.size(); ++i) {
    records.push_back(
        test::NullRecord(i < asked.size() ? asked[i] : test::OidText(answered[i].name)));
  }
  ASSERT_EQ(BerEncoder::AppendBindings(fields, records.data(),
                                       static_cast<int32_t>(records.size())),
            1);
  const std::vector<uint8_t> answer = test::Answer(answered);
  ASSERT_EQ(
      BerDecoder().DecodeResponse(fields, answer.data(), static_cast<int32_t>(answer.size())),
      0);
}

// Stores one answer as a broadcast does: its sender text, every binding of fields, and
// unanswered bindings after them.
void StoreBindings(BroadcastStore& store, const std::string& address,
                   const SessionFields& fields, uint32_t unanswered = 0) {
  char text[kAgentAddressSize] = {};
  std::memcpy(text, address.data(),
              address.size() < kAgentAddressSize ? address.size() + 1 : kAgentAddressSize);
  store.Begin(text, 0);
  for (const VarBind* binding : fields.bindings) store.Add(*binding);
  store.AddUnanswered(unanswered);
  ASSERT_TRUE(store.Commit());
}

void StoreEntry(BroadcastStore& store, const std::string& address,
                const std::vector<WireBinding>& answered, uint32_t unanswered = 0) {
  SessionFields fields("public", 0, test::kBroadcastRequestId);
  Receive(fields, answered);
  StoreBindings(store, address, fields, unanswered);
}

std::string Untouched() { return std::string(sizeof(BroadcastOidMess), kHostFill); }

class StoreTest : public ::testing::Test {
 protected:
  test::FakeSocketLayer layer;
  SnmpSession session{"public", 0, 2, test::kBroadcastRequestId, layer};
};

TEST_F(StoreTest, EmptyStoreHasNoEntryAtAnyIndex) {
  auto expectEmpty = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(session.GetBroadCastSize(), 0);
    for (int32_t index : {0, 1, -1, INT_MAX, INT_MIN}) {
      auto records = HostArray(2);
      EXPECT_EQ(session.GetBroadCastValue(index, records.data(), 2), ONDRIX_STORE_NO_ENTRY) << index;
      EXPECT_EQ(BytesOf(records[0]), Untouched()) << index;
    }
  };
  expectEmpty("before any broadcast");

  StoreEntry(session.broadcastResponses, "192.0.2.1", {});
  layer.Fail(test::Call::kOpen);
  ASSERT_EQ(session.BroadCastLoad("192.0.2.255", 0), 0);
  expectEmpty("after a broadcast that returned 0");

  StoreEntry(session.broadcastResponses, "192.0.2.1", {});
  ASSERT_EQ(session.BroadCastLoad("192.0.2.255", -1), 1);
  expectEmpty("after a broadcast that stored no answer");
}

TEST_F(StoreTest, IndexSelectsAnEntryOrGivesOne) {
  StoreEntry(session.broadcastResponses, "192.0.2.1", {Integer("1.3.6.1.2.1.1.7.0", 1)});
  StoreEntry(session.broadcastResponses, "192.0.2.2", {Integer("1.3.6.1.2.1.1.7.0", 2)});
  StoreEntry(session.broadcastResponses, "192.0.2.3", {Integer("1.3.6.1.2.1.1.7.0", 3)});
  ASSERT_EQ(session.GetBroadCastSize(), 3);

  struct Case {
    int32_t index;
    int32_t result;
    const char* address;  // what the first record then holds, or null for nothing written
    int32_t number;
  };
  for (const Case& c : std::vector<Case>{{0, ONDRIX_STORE_WRITTEN, "192.0.2.1", 1},
                                         {2, ONDRIX_STORE_WRITTEN, "192.0.2.3", 3},
                                         {3, ONDRIX_STORE_NO_ENTRY, nullptr, 0},
                                         {-1, ONDRIX_STORE_NO_ENTRY, nullptr, 0},
                                         {INT_MIN, ONDRIX_STORE_NO_ENTRY, nullptr, 0}}) {
    SCOPED_TRACE(c.index);
    auto records = HostArray(1);
    EXPECT_EQ(session.GetBroadCastValue(c.index, records.data(), 1), c.result);
    if (c.address == nullptr) {
      EXPECT_EQ(BytesOf(records[0]), Untouched());
      continue;
    }
    EXPECT_EQ(AddressText(records[0]), c.address);
    EXPECT_EQ(records[0].length, c.number);
    EXPECT_EQ(records[0].errorStatus, 0);
  }
}

// A missing index is told before the array is looked at: null records give no entry
// there, and too many values where there is one.
TEST_F(StoreTest, AMissingIndexIsToldBeforeTheRecords) {
  EXPECT_EQ(session.GetBroadCastValue(0, nullptr, 1), ONDRIX_STORE_NO_ENTRY);
  StoreEntry(session.broadcastResponses, "192.0.2.1", {Integer("1.3.6.1.2.1.1.7.0", 1)});
  EXPECT_EQ(session.GetBroadCastValue(0, nullptr, 1), ONDRIX_STORE_TOO_MANY_VALUES);
  EXPECT_EQ(session.GetBroadCastValue(1, nullptr, 1), ONDRIX_STORE_NO_ENTRY);
  EXPECT_EQ(session.GetBroadCastValue(-1, nullptr, -1), ONDRIX_STORE_NO_ENTRY);
}

TEST_F(StoreTest, MaxBoundsTheValuesWritten) {
  StoreEntry(session.broadcastResponses, "192.0.2.7",
             {Integer("1.3.6.1.2.1.1.7.0", 10), Integer("1.3.6.1.2.1.2.1.0", 11),
              Integer("1.3.6.1.2.1.1.3.0", 12)});
  StoreEntry(session.broadcastResponses, "192.0.2.8", {});

  struct Case {
    int32_t index;
    int32_t max;
    int32_t result;
    size_t valuesWritten;    // records 0 .. valuesWritten-1 get a value
    bool headerWritten;      // agentAddress and errorStatus of record 0
  };
  const std::vector<Case> cases = {
      {0, 2, ONDRIX_STORE_TOO_MANY_VALUES, 0, false}, {0, 3, ONDRIX_STORE_WRITTEN, 3, true},
      {0, 5, ONDRIX_STORE_WRITTEN, 3, true},          {0, 0, ONDRIX_STORE_TOO_MANY_VALUES, 0, false},
      {0, -1, ONDRIX_STORE_WRITTEN, 0, true},         {0, INT_MIN, ONDRIX_STORE_WRITTEN, 0, true},
      {1, 0, ONDRIX_STORE_WRITTEN, 0, true},          {1, -1, ONDRIX_STORE_WRITTEN, 0, true},
      {1, 5, ONDRIX_STORE_WRITTEN, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << " max " << c.max);
    auto records = HostArray(5);
    ASSERT_EQ(session.GetBroadCastValue(c.index, records.data(), c.max), c.result);
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      const BroadcastOidMess& record = records[i];
      const bool header = i == 0 && c.headerWritten;
      // Only the first record ever receives the address and the error status.
      if (header) {
        EXPECT_EQ(AddressText(record), c.index == 0 ? "192.0.2.7" : "192.0.2.8");
        EXPECT_EQ(record.errorStatus, 0);
      } else {
        EXPECT_EQ(BytesOf(record.agentAddress, sizeof(record.agentAddress)),
                  std::string(sizeof(record.agentAddress), kHostFill));
        EXPECT_EQ(record.errorStatus, kHostFillInt);
      }
      const std::string middle = BytesOf(record.oid, offsetof(BroadcastOidMess, errorStatus) -
                                                         offsetof(BroadcastOidMess, oid));
      if (i < c.valuesWritten) {
        EXPECT_EQ(record.length, 10 + static_cast<int32_t>(i));
        EXPECT_EQ(record.type, 2);
      } else {
        EXPECT_EQ(middle, std::string(middle.size(), kHostFill));
      }
    }
  }
}

// A dotted text keeps its terminator and leaves the field behind it alone; an IPX text
// fills all 21 bytes, and nothing is written past them.
TEST_F(StoreTest, AddressTextsAreHandedOverWithinTheField) {
  StoreEntry(session.broadcastResponses, "192.168.0.20", {});
  StoreEntry(session.broadcastResponses, "0000abcd:0060b0123456", {});

  auto records = HostArray(1);
  ASSERT_EQ(session.GetBroadCastValue(0, records.data(), 0), ONDRIX_STORE_WRITTEN);
  std::string expected = "192.168.0.20";
  expected += '\0';
  expected += std::string(sizeof(records[0].agentAddress) - expected.size(), kHostFill);
  EXPECT_EQ(BytesOf(records[0].agentAddress, sizeof(records[0].agentAddress)), expected);
  EXPECT_EQ(records[0].errorStatus, 0);

  records = HostArray(1);
  ASSERT_EQ(session.GetBroadCastValue(1, records.data(), 0), ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(BytesOf(records[0].agentAddress, 21), "0000abcd:0060b0123456");
  EXPECT_EQ(records[0].oid[0], kHostFill);
  EXPECT_EQ(records[0].errorStatus, 0);
}

// Each value as a cleared record receives it from the binding (see ToOidMess), of which
// the record is handed the bytes of types 4, 6 and 64 only.
TEST_F(StoreTest, EachTypeIsWrittenByItsRule) {
  const std::string b256 = [] {
    std::string bytes(256, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
  }();
  struct Case {
    const char* name;
    WireBinding answered;
    int32_t type;
    std::string valueBytes;  // the bytes written at the start of value, zero included
    int32_t length;
    bool fillerZero = false;  // the zero behind a 256-byte value on the first filler byte
    std::string asked = "";   // the name asked for, when not the one answered
  };
  const std::string nul(1, '\0');
  const std::vector<Case> cases = {
      {"integer", Integer("1.3.6.1.2.1.1.7.0", 1234), 2, nul, 1234},
      {"negative integer", Integer("1.3.6.1.2.1.1.7.0", -5), 2, nul, -5},
      {"counter", Bound("1.3.6.1.2.1.2.2.1.10.1", WireValue::Unsigned(3000000000u, 0x41)), 65,
       nul, -1294967296},
      {"hello", Bound("1.3.6.1.2.1.1.5.0", WireValue::Octets("hello")), 4, "hello" + nul, 5},
      {"empty octets", Bound("1.3.6.1.2.1.1.5.0", WireValue::Octets("")), 4, nul, 0},
      {"256 octets", Bound("1.3.6.1.2.1.1.1.0", WireValue::Octets(b256)), 4, b256, 256, true},
      {"257 octets, more than a record holds",
       Bound("1.3.6.1.2.1.1.1.0", WireValue::Octets(std::string(257, 'x'))), 4, nul, 0},
      {"object identifier",
       Bound("1.3.6.1.2.1.1.2.0", WireValue::ObjectId(test::ParseOid("1.3.6.1.4.1.8072"))), 6,
       "1.3.6.1.4.1.8072" + nul, 16},
      {"ip address", Bound("1.3.6.1.2.1.4.20.1.1", WireValue::IpAddress(192, 0, 2, 4)), 64,
       "192.0.2.4" + nul, 9},
      {"null", Bound("1.3.6.1.2.1.1.1.0", WireValue::Null()), 5, nul, 0},
      {"opaque", Bound("1.3.6.1.4.1.9.9", WireValue::Octets("\x9f\x78\x04", 0x44)), 68, nul, 3},
      {"a type without a value", Bound("1.3.6.1.4.1.9.10", WireValue{0x46, {1, 2}}), 0x46, nul, 0},
      {"a name other than the one asked", Integer("1.3.6.1.2.1.1.1.0", 7), 2, nul, 7, false,
       "1.3.6.1.2.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFields fields("public", 0, test::kBroadcastRequestId);
    Receive(fields, {c.answered}, c.asked.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.asked});
    session.broadcastResponses.Clear();
    StoreBindings(session.broadcastResponses, "192.0.2.5", fields);
    auto records = HostArray(1);
    ASSERT_EQ(session.GetBroadCastValue(0, records.data(), 1), ONDRIX_STORE_WRITTEN);
    const BroadcastOidMess& record = records[0];

    std::string oid = test::OidText(c.answered.name) + nul;
    oid += std::string(sizeof(record.oid) - oid.size(), kHostFill);
    EXPECT_EQ(BytesOf(record.oid, sizeof(record.oid)), oid);

    std::string value = c.valueBytes.substr(0, sizeof(record.value));
    value += std::string(sizeof(record.value) - value.size(), kHostFill);
    EXPECT_EQ(BytesOf(record.value, sizeof(record.value)), value);
    EXPECT_EQ(BytesOf(record.filler, sizeof(record.filler)),
              c.fillerZero ? nul + "ZZ" : std::string("ZZZ"));
    EXPECT_EQ(record.length, c.length);
    EXPECT_EQ(record.type, c.type);

    // A cleared record read from the same binding agrees.
    OidMess cleared{};
    fields.bindings[0]->ToOidMess(cleared);
    EXPECT_STREQ(record.oid, cleared.oid);
    EXPECT_EQ(record.length, cleared.length);
    EXPECT_EQ(record.type, cleared.type);
  }
}

TEST_F(StoreTest, ReadingTwiceAndALoadInBetweenChangeNothing) {
  // Two answers stored by a broadcast through the double.
  session.SetOidMess(std::vector<OidMess>{test::NullRecord("1.3.6.1.2.1.1.5.0"),
                                          test::NullRecord("1.3.6.1.2.1.1.7.0")}
                         .data(),
                     2);
  layer.Arrive(AddressFamily::kIpv4,
               test::Answer({test::Bound("1.3.6.1.2.1.1.5.0", test::WireValue::Octets("alpha")),
                             test::Bound("1.3.6.1.2.1.1.7.0", test::WireValue::Integer(72))}),
               test::Ipv4Peer("192.0.2.11", 161), 1000);
  layer.Arrive(AddressFamily::kIpv4,
               test::Answer({test::Bound("1.3.6.1.2.1.1.5.0", test::WireValue::Octets("beta")),
                             test::Bound("1.3.6.1.2.1.1.7.0", test::WireValue::Integer(4))}),
               test::Ipv4Peer("192.0.2.12", 161), 2000);
  ASSERT_EQ(session.BroadCastLoad("192.0.2.255", 0), 1);
  ASSERT_EQ(session.GetBroadCastSize(), 2);

  auto read = [&](int32_t index) {
    auto records = HostArray(2);
    EXPECT_EQ(session.GetBroadCastValue(index, records.data(), 2), ONDRIX_STORE_WRITTEN);
    return BytesOf(records.data(), records.size() * sizeof(BroadcastOidMess));
  };
  const std::string first = read(0);
  const std::string second = read(1);
  EXPECT_EQ(read(0), first);
  EXPECT_NE(first, second);

  // A Get of the same names to one agent, answered with other values.
  session.SetAddress("192.0.2.30");
  layer.onSend = [](const test::SentDatagram& sent, test::FakeSocketLayer& fake) {
    auto request = test::Parse(sent.bytes);
    if (!request) return;
    fake.Arrive(AddressFamily::kIpv4,
                test::ResponseTo(*request,
                                 {test::Bound("1.3.6.1.2.1.1.5.0", test::WireValue::Octets("gamma")),
                                  test::Bound("1.3.6.1.2.1.1.7.0", test::WireValue::Integer(9))}),
                sent.destination);
  };
  ASSERT_EQ(session.Load(), ONDRIX_OK);
  OidMess received{};
  ASSERT_EQ(session.GetValueEx(0, &received), 0);
  ASSERT_STREQ(received.value, "gamma");

  EXPECT_EQ(session.GetBroadCastSize(), 2);
  EXPECT_EQ(read(0), first);
  EXPECT_EQ(read(1), second);
  auto records = HostArray(2);
  ASSERT_EQ(session.GetBroadCastValue(0, records.data(), 2), ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(AddressText(records[0]), "192.0.2.11");
  EXPECT_STREQ(records[0].value, "alpha");
  EXPECT_EQ(records[1].length, 72);
}

}  // namespace
}  // namespace ondrix
