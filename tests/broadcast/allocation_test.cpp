// SPDX-License-Identifier: MIT
// What a broadcast allocates: nothing for a datagram it refuses or leaves out, what an
// answer carried for one it stores, and a failed allocation while it records an answer
// still closes its socket. Counted by the
// replaced global operator new and delete of counting_allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "broadcast_support.h"
#include "counting_allocator.h"
#include "exchange/snmp_session.h"
#include "hex.h"
#include "mib_table.h"

namespace ondrix {
namespace {

using test::Answer;
using test::Bound;
using test::kSysDescr;
using test::kSysName;
using test::kSysServices;
using test::NullRecord;
using test::WireValue;

class BroadcastAllocationTest : public ::testing::Test {
 protected:
  test::FakeSocketLayer layer;
  SnmpSession session{"public", 0, 2, test::kBroadcastRequestId, layer};

  void SetUp() override {
    const std::vector<OidMess> records = {NullRecord(kSysName), NullRecord(kSysServices),
                                          NullRecord(kSysDescr)};
    ASSERT_EQ(session.SetOidMess(records.data(), 3), 1);
  }

  void Arrive(std::vector<uint8_t> bytes, int64_t delay) {
    layer.Arrive(AddressFamily::kIpv4, std::move(bytes), test::Ipv4Peer("192.0.2.60", 161), delay);
  }

  long CountedBroadcast() {
    test::AllocationWindow window;
    const int32_t result = session.BroadCastLoad("192.0.2.255", 0);
    EXPECT_EQ(result, 1);
    return window.Counts().allocations;
  }
};

TEST_F(BroadcastAllocationTest, RefusedAndLeftOutDatagramsAllocateNothing) {
  // The double's own bookkeeping settles in the first broadcast.
  layer.sent.reserve(4);
  layer.opened.reserve(4);
  CountedBroadcast();
  const long quiet = CountedBroadcast();
  ASSERT_EQ(session.GetBroadCastSize(), 0);

  std::vector<uint8_t> cut = Answer({Bound(kSysName, WireValue::Octets("cut"))});
  cut.resize(cut.size() - 2);
  Arrive(test::Hex("de ad be ef"), 1000);
  Arrive(cut, 2000);
  Arrive({}, 3000);
  Arrive(Answer({Bound(kSysName, WireValue::Octets("refused"))}, 2), 4000);
  Arrive(Answer({Bound(kSysName, WireValue::Octets("refused"))}, 5), 5000);
  // An answer to another request: passed over undecoded.
  Arrive(Answer({Bound(kSysName, WireValue::Octets("stale"))}, 0, test::kBroadcastRequestId - 1),
         6000);
  EXPECT_EQ(CountedBroadcast(), quiet);
  EXPECT_EQ(session.GetBroadCastSize(), 0);
  EXPECT_EQ(session.GetError_Sts(), 5);
}

TEST_F(BroadcastAllocationTest, AFailedAllocationWhileRecordingClosesTheSocket) {
  const std::vector<uint8_t> answer =
      Answer({Bound(kSysName, WireValue::Octets("a")), Bound(kSysServices, WireValue::Integer(1)),
              Bound(kSysDescr, WireValue::Octets("b"))});
  Arrive(answer, 1000);
  ASSERT_EQ(session.BroadCastLoad("192.0.2.255", 0), 1);
  ASSERT_EQ(session.GetBroadCastSize(), 1);
  // The block of one stored answer of three bindings.
  const size_t block = session.broadcastResponses.Bytes() - kStoredAnswerOverhead;
  Arrive(answer, 1000);
  test::FailAllocationsOfSize(block);
  EXPECT_THROW(session.BroadCastLoad("192.0.2.255", 0), std::bad_alloc);
  test::FailAllocationsOfSize(0);
  EXPECT_EQ(layer.sent.size(), 2u);
  EXPECT_TRUE(layer.AllClosed());
  EXPECT_EQ(layer.closeCount, 2);
}

// An answer costs what it carried, not a 776-byte record per binding of the list: a
// session of 200 bindings stores a one-value answer in well under one record's size.
TEST_F(BroadcastAllocationTest, AStoredAnswerCostsWhatItCarried) {
  std::vector<OidMess> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back(NullRecord("1.3.6.1.2.1.2.2.1.10." + std::to_string(i + 1)));
  }
  session.OidMessClear();
  ASSERT_EQ(session.SetOidMess(records.data(), 200), 1);
  for (int k = 0; k < 100; ++k) {
    Arrive(Answer({Bound("1.3.6.1.2.1.2.2.1.10.1", WireValue::Integer(k))}), 1000 + k);
  }
  ASSERT_EQ(session.BroadCastLoad("192.0.2.255", 0), 1);
  ASSERT_EQ(session.GetBroadCastSize(), 100);
  EXPECT_LE(session.broadcastResponses.Bytes(), 100 * (sizeof(OidMess) / 8));
  // Read back, every answer still has one record per binding, the rest not answered.
  std::vector<BroadcastOidMess> out(200);
  ASSERT_EQ(session.GetBroadCastValue(99, out.data(), 200), ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(out[0].length, 99);
  EXPECT_EQ(out[199].type, 0);
  EXPECT_EQ(out[199].oid[0], '\0');
}

}  // namespace
}  // namespace ondrix
