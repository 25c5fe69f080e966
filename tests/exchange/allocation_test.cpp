// SPDX-License-Identifier: MIT
// A whole Load allocates nothing on the steady path, counted by the replaced global
// operator new and delete of counting_allocator inside a window around the calls under
// test. What grows for a long message or value grows once and is kept.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exchange/snmp_session.h"
#include "ber_builder.h"
#include "counting_allocator.h"
#include "replay_socket_layer.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

// Every send is answered once with the same datagram, which carries the request-id the
// test makes the session send, from where the request went; nothing else is queued.
class AnsweringSocketLayer final : public test::ReplaySocketLayer {
 public:
  using ReplaySocketLayer::ReplaySocketLayer;
  bool ParseIpv4(const char*, uint8_t outAddress[4]) override {
    const uint8_t address[4] = {192, 0, 2, 7};
    std::memcpy(outAddress, address, 4);
    return true;
  }
  // A millisecond a look: a wait that the answer does not end still ends.
  int64_t SteadyMicroseconds() override { return now_ += 1000; }

 private:
  void Sent(const PeerAddress& to) override {
    destination_ = to;
    answerQueued_ = true;
  }
  bool NextSender(PeerAddress* sender) override {
    if (!answerQueued_) return false;
    answerQueued_ = false;
    *sender = destination_;
    return true;
  }

  PeerAddress destination_;
  bool answerQueued_ = false;
  int64_t now_ = 0;
};

// What calls allocates and releases, counted around it alone; *done is what it gave.
template <typename Calls>
test::AllocationCounts Counted(Calls&& calls, bool* done) {
  test::AllocationWindow window;
  *done = calls();
  return window.Counts();
}

// Load of a request past the inline buffer, answered with names of up to 128 components
// and values of up to 60 000 bytes: the first Load grows the buffers and holders, every
// later one allocates nothing and reads back whole.
TEST(Allocations, ALoadOfLongMessagesAllocatesOnlyOnceItGrew) {
  test::WireMessage answer;
  answer.requestId = 42;
  std::vector<uint32_t> longName = {1, 3};
  for (uint32_t i = 2; i < 128; ++i) longName.push_back(i);
  answer.bindings.push_back({longName, test::WireValue::Octets(std::string(60000, 'a'))});
  for (int i = 0; i < 20; ++i) {
    answer.bindings.push_back({{1, 3, 6, 1, 4, 1, 70000, static_cast<uint32_t>(i)},
                               test::WireValue::ObjectId(std::vector<uint32_t>(100, 1))});
  }
  AnsweringSocketLayer sockets(test::Encode(answer));
  ASSERT_GT(test::Encode(answer).size(), kInlineMessageSize);
  SnmpSession session("public", 0, 2, 41, sockets);
  session.SetAddress("192.0.2.7");
  for (int i = 0; i < 21; ++i) {
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.4.1.70000.%d", i);
    record.type = i == 0 ? kTypeNull : kTypeObjectIdentifier;
    if (i > 0) std::memcpy(record.value, "1.3.6.1.2.1.1.1.0", 18);
    ASSERT_EQ(session.SetOidMess(&record, 1), 1);
  }
  // A request past the inline buffer: an octet value of 250 bytes in eight more bindings.
  for (int i = 0; i < 8; ++i) {
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.4.1.70001.%d", i);
    record.type = kTypeOctetString;
    std::memset(record.value, 'r', 250);
    record.length = 250;
    ASSERT_EQ(session.SetOidMess(&record, 1), 1);
  }
  std::vector<OidMess> records(session.bindings.size());
  std::vector<uint8_t> value(60000);
  auto loadAndRead = [&] {
    session.requestId = 41;  // Load sends 42, the id the answer carries
    const int32_t loaded = session.Load();
    int32_t size = static_cast<int32_t>(value.size());
    const int32_t read = session.GetValue(0, value.data(), &size);
    const int32_t all = session.GetValuesEx(records.data(), static_cast<int32_t>(records.size()));
    return std::array<int32_t, 4>{loaded, read, size, all};
  };
  const std::array<int32_t, 4> first = loadAndRead();
  ASSERT_EQ(first, (std::array<int32_t, 4>{ONDRIX_VALUE_TOO_LONG, 0, 60000, 0}));
  ASSERT_GT(session.requestLength, kInlineMessageSize);
  std::array<int32_t, 4> again{};
  test::AllocationCounts counts;
  session.requestId = 41;
  int32_t loaded = 0;
  {
    test::AllocationWindow window;
    loaded = session.Load();
    counts = window.Counts();
  }
  EXPECT_EQ(loaded, ONDRIX_VALUE_TOO_LONG);
  again = loadAndRead();
  EXPECT_EQ(again, first);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
  {
    test::AllocationWindow window;
    again = loadAndRead();
    counts = window.Counts();
  }
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(value[59999], 0x61);
  EXPECT_EQ(std::strlen(records[0].oid), test::OidText(longName).size());
  EXPECT_EQ(records[0].length, 0);
}

// The host's whole cycle, SetOidMess, Load, the readers and OidMessClear, allocates
// nothing once the first cycle has sized the list and the buffers.
TEST(Allocations, TheHostCycleAllocatesNothingOnTheSteadyPath) {
  test::WireMessage answer;
  answer.requestId = 42;
  std::vector<OidMess> records(10);
  for (uint32_t i = 0; i < records.size(); ++i) {
    std::snprintf(records[i].oid, sizeof(records[i].oid), "1.3.6.1.2.1.2.2.1.10.%u", i + 1);
    records[i].type = kTypeNull;
    const int32_t counted = 1000 + static_cast<int32_t>(i);
    answer.bindings.push_back(
        {{1, 3, 6, 1, 2, 1, 2, 2, 1, 10, i + 1}, test::WireValue::Integer(counted, 0x41)});
  }
  AnsweringSocketLayer sockets(test::Encode(answer));
  SnmpSession session("public", 0, 2, 41, sockets);
  session.SetAddress("192.0.2.7");
  std::vector<OidMess> read(records.size());
  auto cycle = [&] {
    session.requestId = 41;  // Load sends 42, the id the answer carries
    const bool done = session.SetOidMess(records.data(), 10) == 1 && session.Load() == 0 &&
                      session.GetValuesEx(read.data(), 10) == 0;
    session.OidMessClear();
    return done;
  };
  ASSERT_TRUE(cycle());
  bool again = false;
  const test::AllocationCounts counts = Counted([&] { return cycle() && cycle(); }, &again);
  EXPECT_TRUE(again);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
  EXPECT_STREQ(read[9].oid, "1.3.6.1.2.1.2.2.1.10.10");
  EXPECT_EQ(read[9].type, kTypeCounter);
  EXPECT_EQ(read[9].length, 1009);
}

// An SNMPv2c GetBulk through the host's whole cycle, answered with 50 bindings for the one
// asked, Counter64 and endOfMibView among them: once the session has held such an answer,
// the cycle with OidMessClear and SetOidMess between Loads allocates nothing, and the
// readers read all 50 by index.
TEST(Allocations, AGetBulkCycleOfFiftyBindingsAllocatesNothingOnceHeld) {
  test::WireMessage answer;
  answer.version = 1;
  answer.requestId = 42;
  answer.bindings = test::BulkAnswerBindings(50);
  AnsweringSocketLayer sockets(test::Encode(answer));
  SnmpSession session("public", ONDRIX_GET_BULK, 2, 41, sockets);
  session.SetAddress("192.0.2.7");
  ASSERT_EQ(session.SetVersion(ONDRIX_SNMP_V2C), 1);
  ASSERT_EQ(session.SetBulk(0, 50), 1);
  OidMess asked{};
  std::memcpy(asked.oid, "1.3.6.1.2.1.31.1.1.1.6", 23);
  asked.type = kTypeNull;
  std::vector<OidMess> read(50);
  auto cycle = [&] {
    session.requestId = 41;  // Load sends 42, the id the answer carries
    const bool done = session.SetOidMess(&asked, 1) == 1 && session.Load() == 0 &&
                      session.GetValuesEx(read.data(), 50) == 0;
    session.OidMessClear();
    return done;
  };
  bool done = false;
  const test::AllocationCounts first = Counted(cycle, &done);
  ASSERT_TRUE(done);
  EXPECT_GT(first.allocations, 0);  // the bindings past the list, made once
  bool again = false;
  const test::AllocationCounts counts = Counted([&] { return cycle() && cycle(); }, &again);
  EXPECT_TRUE(again);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
  EXPECT_STREQ(read[48].value, "18446744073709551567");
  EXPECT_EQ(read[49].length, 200);
  EXPECT_EQ(read[47].type, 130);
}

}  // namespace
}  // namespace ondrix
