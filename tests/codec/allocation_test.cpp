// SPDX-License-Identifier: MIT
// Encoding, decoding and reading back allocate nothing on the steady path, counted by the
// replaced global operator new and delete of counting_allocator inside a window around
// the calls under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "bindings/session_fields.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/message_buffer.h"
#include "ber_builder.h"
#include "counting_allocator.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

// The answer's value for a binding of the given type: 250 bytes of octets (4 of an
// IpAddress), an integer of minus the type, or an object identifier.
test::WireValue AnswerValue(int32_t type) {
  const auto tag = static_cast<uint8_t>(type);
  switch (type) {
    case kTypeNull:
      return test::WireValue::Null();
    case kTypeObjectIdentifier:
      return test::WireValue::ObjectId({1, 3, 6, 1, 2, 1, 1, 1, 0});
    case kTypeOctetString:
    case kTypeOpaque:
      return {tag, test::Bytes(250, 0x41)};
    case kTypeIpAddress:
      return {tag, test::Bytes(4, 0x41)};
    default:
      return test::WireValue::Integer(-type, tag);
  }
}

// One binding of every request type, and an answer with a value of each.
struct EveryType {
  EveryType() : session("public", 3, 1) {
    const int32_t types[] = {1, 2, 4, 5, 6, 64, 65, 66, 67, 68};
    for (int32_t type : types) {
      OidMess record{};
      std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.4.1.70000.%d", type);
      record.type = type;
      if (type == kTypeOctetString || type == kTypeOpaque) {
        std::memset(record.value, 'v', 200);
        record.length = 200;
      } else if (type == kTypeIpAddress) {
        std::memcpy(record.value, "10.1.2.3", 8);
        record.length = 8;
      } else if (type == kTypeObjectIdentifier) {
        std::memcpy(record.value, "1.3.6.1.2.1.1.1.0", 18);
      } else {
        record.length = -type;
      }
      EXPECT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);

      answer.bindings.push_back({{1, 3, 6, 1, 4, 1, 70000, static_cast<uint32_t>(type)},
                                 AnswerValue(type)});
    }
    session.bindingCount = static_cast<int32_t>(session.bindings.size());
    answer.requestId = 1;
  }

  SessionFields session;
  test::WireMessage answer;
  // The session's two messages.
  MessageBuffer requestBuffer;
  MessageBuffer responseBuffer;
};

TEST(Allocations, TheCounterSeesAnAllocation) {
  struct alignas(64) Wide {
    char bytes[64];
  };
  std::vector<int>* made = nullptr;
  Wide* wide = nullptr;
  test::AllocationCounts counts;
  {
    test::AllocationWindow window;
    made = new std::vector<int>(4);
    wide = new Wide;
    counts = window.Counts();
  }
  EXPECT_EQ(counts.allocations, 3);  // the vector, its elements and the over-aligned block
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
  delete made;
  delete wide;
}

TEST(Allocations, EncodeRequestAllocatesNothing) {
  EveryType t;
  uint16_t length = 0;
  int32_t result = 0;
  test::AllocationCounts counts;
  {
    test::AllocationWindow window;
    result = BerEncoder().EncodeRequest(t.session, t.requestBuffer, &length);
    counts = window.Counts();
  }
  ASSERT_EQ(result, 0);
  EXPECT_GT(length, 2 * 200);  // the two octet values alone
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
}

TEST(Allocations, DecodeResponseAndTheReadersAllocateNothing) {
  EveryType t;
  const test::Bytes bytes = test::Encode(t.answer);
  t.responseBuffer.Reserve(bytes.size());
  std::memcpy(t.responseBuffer.Data(), bytes.data(), bytes.size());
  std::vector<OidMess> records(t.session.bindings.size());
  OidMess one{};
  uint8_t value[256];
  int32_t decoded = 0;
  int32_t read = 0;
  test::AllocationCounts counts;
  {
    test::AllocationWindow window;
    decoded = BerDecoder().DecodeResponse(t.session, t.responseBuffer.Data(),
                                          static_cast<int32_t>(bytes.size()));
    for (int32_t i = 0; i < 10; ++i) {
      int32_t size = sizeof(value);
      t.session.GetValue(i, value, &size);
      t.session.GetValueEx(i, &one);
    }
    read = t.session.GetValuesEx(records.data(), static_cast<int32_t>(records.size()));
    counts = window.Counts();
  }
  ASSERT_EQ(decoded, 0);
  ASSERT_EQ(read, 0);
  EXPECT_EQ(t.session.errorIndex, 10);
  EXPECT_EQ(records[2].length, 250);  // the octets were read back
  EXPECT_STREQ(records[4].value, "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
}

// An SNMPv2c GetBulk answer of 50 bindings to one asked, Counter64 and endOfMibView among
// them: the first decode makes the received bindings past the list; each after it,
// reading them back included, allocates nothing.
TEST(Allocations, AGetBulkAnswerOnceHeldIsDecodedAgainWithoutAllocating) {
  SessionFields session("public", 5, 1);
  session.sessionVersion = ONDRIX_SNMP_V2C;
  OidMess record{};
  std::memcpy(record.oid, "1.3.6.1.2.1.2.2.1", 18);
  record.type = kTypeNull;
  ASSERT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
  session.bulkAnswerLimit = GetBulkAnswerLimit(0, 50, 1);
  test::WireMessage answer;
  answer.requestId = 1;
  answer.bindings = test::BulkAnswerBindings(50);
  const test::Bytes bytes = test::Encode(answer);
  std::vector<OidMess> records(50);
  ASSERT_EQ(BerDecoder().DecodeResponse(session, bytes.data(), static_cast<int32_t>(bytes.size())),
            0);
  int32_t decoded = -1;
  int32_t read = -1;
  test::AllocationCounts counts;
  {
    test::AllocationWindow window;
    decoded =
        BerDecoder().DecodeResponse(session, bytes.data(), static_cast<int32_t>(bytes.size()));
    read = session.GetValuesEx(records.data(), 50);
    counts = window.Counts();
  }
  ASSERT_EQ(decoded, 0);
  ASSERT_EQ(read, 0);
  EXPECT_EQ(session.answerBindingCount, 50);
  EXPECT_STREQ(records[48].value, "18446744073709551567");
  EXPECT_EQ(records[49].length, 200);
  EXPECT_EQ(records[47].type, 130);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
}

// count records cycling through every request type, each with a value.
std::vector<OidMess> MixedRecords(size_t count) {
  const int32_t types[] = {1, 2, 4, 5, 6, 64, 65, 66, 67, 68};
  std::vector<OidMess> records(count);
  for (size_t i = 0; i < count; ++i) {
    OidMess& record = records[i];
    record.type = types[i % std::size(types)];
    std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.4.1.70000.%zu.%zu", i, 4000000000u + i);
    if (record.type == kTypeOctetString || record.type == kTypeOpaque) {
      std::memset(record.value, 'v', 256);
      record.length = 256;
    } else if (record.type == kTypeIpAddress) {
      std::memcpy(record.value, "10.1.2.3", 8);
      record.length = 8;
    } else if (record.type == kTypeObjectIdentifier) {
      std::snprintf(record.value, sizeof(record.value), "1.3.6.1.2.1.%zu.0", i);
    } else {
      record.length = static_cast<int32_t>(i);
    }
  }
  return records;
}

// SetOidMess is BerEncoder::AppendBindings; OidMessClear is the list's Clear.
test::AllocationCounts CountSetOidMess(SessionFields& session, const std::vector<OidMess>& records) {
  test::AllocationWindow window;
  EXPECT_EQ(BerEncoder::AppendBindings(session, records.data(), static_cast<int32_t>(records.size())), 1);
  return window.Counts();
}

test::Bytes Encoded(SessionFields& session) {
  session.bindingCount = static_cast<int32_t>(session.bindings.size());
  MessageBuffer buffer;
  uint16_t length = 0;
  EXPECT_EQ(BerEncoder().EncodeRequest(session, buffer, &length), 0);
  return test::Bytes(buffer.Data(), buffer.Data() + length);
}

// Loading a list of any length takes at most two allocations (the bindings and their
// block); loading as many records again after it was emptied takes none, and gives the
// same request. Appending to a list grows it at most twice again.
TEST(Allocations, SetOidMessAllocatesAtMostTwiceAndNothingWhenReloaded) {
  for (const size_t count : {1, 10, 100}) {
    SCOPED_TRACE(count);
    SessionFields session("public", 0, 1);
    const std::vector<OidMess> records = MixedRecords(count);
    EXPECT_LE(CountSetOidMess(session, records).allocations, 2);
    const test::Bytes first = Encoded(session);

    test::AllocationCounts cleared;
    {
      test::AllocationWindow window;
      session.bindings.Clear();
      cleared = window.Counts();
    }
    EXPECT_EQ(cleared.allocations, 0);
    EXPECT_EQ(cleared.releases, 0);
    const test::AllocationCounts reload = CountSetOidMess(session, records);
    EXPECT_EQ(reload.allocations, 0);
    EXPECT_EQ(reload.releases, 0);
    EXPECT_EQ(Encoded(session), first);

    // Over the existing list: the list grows, at most once for each of its two parts.
    const test::AllocationCounts appended = CountSetOidMess(session, records);
    EXPECT_LE(appended.allocations, 2);
    EXPECT_EQ(session.bindings.size(), 2 * count);
    session.bindings.Clear();
    EXPECT_EQ(CountSetOidMess(session, records).allocations, 0);
    EXPECT_EQ(Encoded(session), first);
  }
}

}  // namespace
}  // namespace ondrix
