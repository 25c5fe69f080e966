// SPDX-License-Identifier: MIT
// Building bindings from the host's records: what SetOidMess (the encoder's
// AppendBindings) takes from each record, the holders every binding gets, the records it
// refuses, and the two text parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bindings/dotted_text.h"
#include "bindings/session_fields.h"
#include "codec/ber_encoder.h"
#include "codec/message_buffer.h"
#include "guarded_memory.h"
#include "hex.h"

namespace ondrix {
namespace {

using test::GuardedMemory;
using test::Hex;
using test::ToHex;
using Components = std::vector<uint32_t>;

// A record whose value holds the given bytes (zero bytes included) and zeros after them.
OidMess Record(const std::string& oid, int32_t type, int32_t length = 0,
               const std::string& value = "") {
  OidMess record{};
  std::memcpy(record.oid, oid.data(), std::min(oid.size(), sizeof(record.oid)));
  std::memcpy(record.value, value.data(), std::min(value.size(), sizeof(record.value)));
  record.length = length;
  record.type = type;
  return record;
}

// A record whose value field is filled to its end with valueFill, and whose oid is the
// given text or, for a null text, '1' to the end of the field without a terminator.
OidMess Filled(const char* oid, int32_t type, int32_t length, char valueFill) {
  OidMess record{};
  if (oid != nullptr) {
    std::memcpy(record.oid, oid, std::strlen(oid) + 1);
  } else {
    std::memset(record.oid, '1', sizeof(record.oid));
  }
  std::memset(record.value, valueFill, sizeof(record.value));
  record.length = length;
  record.type = type;
  return record;
}

Components ComponentsOf(const OidArray* oid) {
  if (oid == nullptr) return {};
  return Components(oid->components, oid->components + oid->length);
}

std::string OctetsOf(const OctetBuffer& octets) {
  return ToHex(octets.bytes, octets.length);
}

std::string Repeat(const std::string& part, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += part;
  return text;
}

class Records : public ::testing::Test {
 protected:
  size_t BindingCount() const { return session.bindings.size(); }
  const VarBind& Binding(size_t index) const {
    EXPECT_LT(index, session.bindings.size());
    return *session.bindings[index];
  }

  SessionFields session{"public", 0, 1};
  // Room for a few records flush against an unreadable page.
  GuardedMemory guard{4 * sizeof(OidMess)};
};

// --- What a record of each type gives -----------------------------------------------

struct HolderCase {
  const char* name;
  OidMess record;
  int32_t requestInteger;
  std::optional<std::string> requestOctets;  // hex of the bytes, when the holder exists
  std::optional<Components> requestOid;
  bool responseOctets;
  bool responseOid;
};

const std::string kAllBytes = [] {
  std::string bytes(256, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}();

const HolderCase kHolderCases[] = {
    {"integer takes its value from length", Record("1.3.6.1", 2, -7, "not read"), -7,
     std::nullopt, std::nullopt, false, false},
    {"integer INT32_MIN", Record("1.3.6.1", 2, INT32_MIN), INT32_MIN, std::nullopt, std::nullopt,
     false, false},
    {"counter takes its value from length", Record("1.3.6.1", 65, 123), 123, std::nullopt,
     std::nullopt, false, false},
    {"boolean takes its value from length", Record("1.3.6.1", 1, 1), 1, std::nullopt,
     std::nullopt, false, false},
    {"gauge takes its value from length", Record("1.3.6.1", 66, 77), 77, std::nullopt,
     std::nullopt, false, false},
    {"timeticks takes its value from length", Record("1.3.6.1", 67, 123456), 123456,
     std::nullopt, std::nullopt, false, false},
    {"octet string of 0 bytes", Record("1.3.6.1", 4, 0, "ignored"), 0, "", std::nullopt, true,
     false},
    {"octet string with zero bytes inside", Record("1.3.6.1", 4, 5, std::string("ab\0cd", 5)),
     0, "61 62 00 63 64", std::nullopt, true, false},
    {"octet string of the whole 256-byte field", Record("1.3.6.1", 4, 256, kAllBytes), 0,
     ToHex(reinterpret_cast<const uint8_t*>(kAllBytes.data()), 256), std::nullopt, true,
     false},
    {"opaque takes its octets like an octet string", Record("1.3.6.1", 68, 3, "\xAA\x01\xBB"),
     0, "AA 01 BB", std::nullopt, true, false},
    {"opaque of the whole field", Record("1.3.6.1", 68, 256, kAllBytes), 0,
     ToHex(reinterpret_cast<const uint8_t*>(kAllBytes.data()), 256), std::nullopt, true,
     false},
    {"null takes nothing and can receive anything", Record("1.3.6.1", 5, -1, "junk"), 0,
     std::nullopt, std::nullopt, true, true},
    {"object identifier value", Record("1.3.6.1", 6, -1, "1.3.6.1.4.1"), 0, std::nullopt,
     Components{1, 3, 6, 1, 4, 1}, false, true},
    {"object identifier value of 255 characters", Record("1.3.6.1", 6, 0, Repeat("1.", 127) + "1"),
     0, std::nullopt, Components(128, 1), false, true},
    {"ip address of four raw bytes", Record("1.3.6.1", 64, 4, "\xC0\xA8\x01\x01"), 0,
     "C0 A8 01 01", std::nullopt, true, false},
    {"ip address of four bytes that read as text", Record("1.3.6.1", 64, 4, "1..2"), 0,
     "31 2E 2E 32", std::nullopt, true, false},
    {"ip address of four zero bytes", Record("1.3.6.1", 64, 4, std::string(4, '\0')), 0,
     "00 00 00 00", std::nullopt, true, false},
    {"ip text with an octet past 255", Record("1.3.6.1", 64, 13, "192.168.1.300"), 0,
     "C0 A8 01 2C", std::nullopt, true, false},
    {"ip text with five parts", Record("1.3.6.1", 64, 9, "1.2.3.4.5"), 0, "01 02 03 04",
     std::nullopt, true, false},
    {"ip text with an empty part", Record("1.3.6.1", 64, 6, "1..2.3"), 0, "01 00 02 03",
     std::nullopt, true, false},
    {"ip text cut by its length", Record("1.3.6.1", 64, 7, "1.2.3.45"), 0, "01 02 03 04",
     std::nullopt, true, false},
    {"ip text with white space and signs", Record("1.3.6.1", 64, 15, " 1.+2.-1.\t-256"), 0,
     "01 02 FF 00", std::nullopt, true, false},
    {"ip text of the whole field", Record("1.3.6.1", 64, 256, "1.2.3." + std::string(250, 'x')),
     0, "01 02 03 00", std::nullopt, true, false},
    {"code outside the table takes nothing", Record("1.3.6.1", 7, 99, "junk"), 0, std::nullopt,
     std::nullopt, false, false},
    {"sequence code takes nothing", Record("1.3.6.1", 0x30, 99), 0, std::nullopt, std::nullopt,
     false, false},
    {"negative code takes nothing", Record("1.3.6.1", -1, 99), 0, std::nullopt, std::nullopt,
     false, false},
};

TEST_F(Records, EveryTypeGetsItsHolders) {
  for (const HolderCase& c : kHolderCases) {
    SCOPED_TRACE(c.name);
    // Flush against the unreadable page: a read past the record faults.
    OidMess* record = guard.Tail<OidMess>(1);
    *record = c.record;
    session.bindings.Clear();
    ASSERT_EQ(BerEncoder::AppendBindings(session, record, 1), 1);
    ASSERT_EQ(BindingCount(), 1u);
    const VarBind& binding = Binding(0);

    EXPECT_EQ(binding.requestType, c.record.type);
    EXPECT_EQ(binding.requestInteger, c.requestInteger);
    ASSERT_NE(binding.name, nullptr);
    EXPECT_EQ(ComponentsOf(binding.name), (Components{1, 3, 6, 1}));
    EXPECT_EQ(binding.name->capacity, binding.name->length);
    ASSERT_NE(binding.responseName, nullptr);
    EXPECT_EQ(binding.responseName->capacity, kReceivedOidCapacity);
    ASSERT_NE(binding.responseName->components, nullptr);

    ASSERT_EQ(binding.requestOctets != nullptr, c.requestOctets.has_value());
    if (c.requestOctets) {
      EXPECT_EQ(OctetsOf(*binding.requestOctets), ToHex(Hex(*c.requestOctets)));
      EXPECT_EQ(binding.requestOctets->capacity, kOctetCapacity);
      if (c.record.type != kTypeIpAddress) {
        // The record's length plus one byte, as the binding's storage.
        EXPECT_EQ(binding.requestOctets->storageBytes, c.record.length + 1);
      }
    }
    ASSERT_EQ(binding.requestOid != nullptr, c.requestOid.has_value());
    if (c.requestOid) {
      EXPECT_EQ(ComponentsOf(binding.requestOid), *c.requestOid);
      EXPECT_EQ(binding.requestOid->capacity, binding.requestOid->length);
    }
    ASSERT_EQ(binding.responseOctets != nullptr, c.responseOctets);
    if (c.responseOctets) {
      EXPECT_EQ(binding.responseOctets->capacity, kOctetCapacity);
      EXPECT_EQ(binding.responseOctets->storageBytes, kReceivedOctetsSize);
    }
    ASSERT_EQ(binding.responseOid != nullptr, c.responseOid);
    if (c.responseOid) {
      EXPECT_EQ(binding.responseOid->capacity, kReceivedOidCapacity);
      EXPECT_NE(binding.responseOid->components, nullptr);
    }
    // Nothing has been received yet.
    EXPECT_EQ(binding.responseType, 0);
    EXPECT_EQ(binding.responseInteger, 0);
    EXPECT_FALSE(binding.responseDecoded);
  }
}

TEST_F(Records, NameIsParsedFromTheOidText) {
  const OidMess record = Record("1.3.6.1.2.1.1.1.0", kTypeNull);
  ASSERT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
  EXPECT_EQ(ComponentsOf(Binding(0).name), (Components{1, 3, 6, 1, 2, 1, 1, 1, 0}));
}

TEST_F(Records, OidOfTheWholeFieldIsAccepted) {
  // 511 characters and the terminator in the last byte of the field.
  const std::string text = Repeat("1.", 255) + "1";
  ASSERT_EQ(text.size(), sizeof(OidMess::oid) - 1);
  OidMess* record = guard.Tail<OidMess>(1);
  *record = Record(text, kTypeNull);
  ASSERT_EQ(BerEncoder::AppendBindings(session, record, 1), 1);
  EXPECT_EQ(ComponentsOf(Binding(0).name), Components(256, 1));
}

TEST_F(Records, RecordIsCopiedNotReferenced) {
  OidMess records[3] = {Record("1.3.6.1.2.1.1.5.0", 4, 3, "abc"),
                        Record("1.3.6.1.2.1.1.2.0", 6, 0, "1.3.6.1.4.1.9"),
                        Record("1.3.6.1.2.1.4.20.1.1", 64, 8, "10.0.0.1")};
  ASSERT_EQ(BerEncoder::AppendBindings(session, records, 3), 1);
  std::memset(records, 0x5A, sizeof(records));
  EXPECT_EQ(ComponentsOf(Binding(0).name), (Components{1, 3, 6, 1, 2, 1, 1, 5, 0}));
  EXPECT_EQ(OctetsOf(*Binding(0).requestOctets), "61 62 63");
  EXPECT_EQ(ComponentsOf(Binding(1).requestOid), (Components{1, 3, 6, 1, 4, 1, 9}));
  EXPECT_EQ(OctetsOf(*Binding(2).requestOctets), "0A 00 00 01");
}

// --- Counts, successive calls and clearing ----------------------------------------------

TEST_F(Records, CountOfZeroOrLessReadsNothingAndAppendsNothing) {
  const OidMess earlier = Record("1.3.6.1", kTypeNull);
  ASSERT_EQ(BerEncoder::AppendBindings(session, &earlier, 1), 1);
  // The pointer names the unreadable page itself: reading any record faults.
  const OidMess* unreadable = guard.Tail<OidMess>(0);
  for (const int32_t count : {0, -5, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(BerEncoder::AppendBindings(session, unreadable, count), 1);
    EXPECT_EQ(BerEncoder::AppendBindings(session, nullptr, count), 1);
    EXPECT_EQ(BindingCount(), 1u);
  }
}

TEST_F(Records, SuccessiveCallsAppendInCallOrder) {
  const OidMess first[2] = {Record("1.3.6.1.1", kTypeNull), Record("1.3.6.1.2", kTypeInteger, 2)};
  const OidMess second[2] = {Record("1.3.6.1.3", kTypeNull), Record("1.3.6.1.4", kTypeCounter, 4)};
  ASSERT_EQ(BerEncoder::AppendBindings(session, first, 2), 1);
  ASSERT_EQ(BerEncoder::AppendBindings(session, second, 2), 1);
  ASSERT_EQ(BindingCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ComponentsOf(Binding(i).name), (Components{1, 3, 6, 1, i + 1}));
  }
  EXPECT_EQ(Binding(1).requestInteger, 2);
  EXPECT_EQ(Binding(3).requestInteger, 4);
}

TEST_F(Records, ClearEmptiesTheListAndTheNextCallStartsAtIndexZero) {
  session.bindings.Clear();  // an empty list stays empty
  EXPECT_EQ(BindingCount(), 0u);
  const OidMess records[2] = {Record("1.3.6.1.1", kTypeNull), Record("1.3.6.1.2", kTypeNull)};
  ASSERT_EQ(BerEncoder::AppendBindings(session, records, 2), 1);
  session.bindings.Clear();
  EXPECT_EQ(BindingCount(), 0u);
  session.bindings.Clear();
  EXPECT_EQ(BindingCount(), 0u);
  const OidMess next = Record("1.3.6.1.9", kTypeInteger, 9);
  ASSERT_EQ(BerEncoder::AppendBindings(session, &next, 1), 1);
  ASSERT_EQ(BindingCount(), 1u);
  EXPECT_EQ(ComponentsOf(Binding(0).name), (Components{1, 3, 6, 1, 9}));
  EXPECT_EQ(Binding(0).requestInteger, 9);
}

// A reload takes a name kept from an earlier load only where that name still lies as it
// was built: after every load of these sequences each binding's name, its encoded content
// and its kept text are those of a session that loaded the same records afresh.
TEST(Reloads, AKeptNameIsTakenOnlyWhereItStillLies) {
  auto numbered = [](const char* format, int count, int32_t type) {
    std::vector<OidMess> records;
    for (int i = 0; i < count; ++i) {
      char text[64];
      std::snprintf(text, sizeof(text), format, i);
      records.push_back(Record(text, type, type == kTypeOctetString ? 3 : 0, "abc"));
    }
    return records;
  };
  const std::vector<OidMess> tenNames = numbered("1.3.6.1.2.1.2.2.1.10.%d", 10, kTypeNull);
  const std::vector<OidMess> otherDigits = numbered("1.3.6.1.2.1.2.2.1.16.%d", 10, kTypeNull);
  const std::vector<OidMess> twoLong =
      numbered("1.3.6.1.4.1.99999.1.2.3.4.5.6.7.8.9.%d", 2, kTypeNull);
  const std::vector<OidMess> asOctets = numbered("1.3.6.1.2.1.2.2.1.10.%d", 10, kTypeOctetString);
  const std::vector<OidMess> notPlain = numbered("1.3.6.01.2.1.2.2.1.10.%d", 10, kTypeNull);
  std::vector<OidMess> firstAsLongOctets = {Record("1.3.6.1.2.1.2.2.1.10.0", kTypeOctetString,
                                                   256, std::string(256, '\xAB'))};
  struct Step {
    const std::vector<OidMess>* records;
    bool clearFirst;
  };
  const std::vector<std::vector<Step>> sequences = {
      {{&tenNames, true}, {&tenNames, true}},
      {{&tenNames, true}, {&otherDigits, true}, {&tenNames, true}},
      {{&tenNames, true}, {&twoLong, true}, {&tenNames, true}},
      {{&tenNames, true}, {&tenNames, false}, {&twoLong, false}, {&tenNames, true}},
      {{&tenNames, true}, {&asOctets, true}, {&tenNames, true}, {&notPlain, true},
       {&notPlain, true}},
      {{&twoLong, true}, {&tenNames, false}, {&tenNames, true}, {&tenNames, false}},
      // The first name again, as octets that take more room: it reaches the second
      // binding's kept name, which the third load must not take.
      {{&tenNames, true}, {&firstAsLongOctets, true}, {&tenNames, true}},
      // Two lists in turn, each laid out where it lay two loads before; one of them
      // longer, or taking more room, or shorter for a while, so that it reaches or leaves
      // the other's layout.
      {{&tenNames, true}, {&otherDigits, true}, {&tenNames, true}, {&otherDigits, true},
       {&tenNames, true}},
      {{&tenNames, true}, {&otherDigits, true}, {&tenNames, true}, {&tenNames, false},
       {&otherDigits, true}, {&tenNames, true}},
      {{&tenNames, true}, {&otherDigits, true}, {&asOctets, true}, {&otherDigits, true},
       {&tenNames, true}, {&otherDigits, true}},
      {{&tenNames, true}, {&otherDigits, true}, {&twoLong, true}, {&otherDigits, true},
       {&tenNames, true}, {&otherDigits, true}},
      {{&tenNames, true}, {&otherDigits, true}, {&firstAsLongOctets, true},
       {&otherDigits, true}, {&tenNames, true}},
      {{&twoLong, true}, {&tenNames, true}, {&twoLong, true}, {&tenNames, false},
       {&tenNames, true}, {&twoLong, true}},
      // A third list takes the place of the older of the two.
      {{&tenNames, true}, {&otherDigits, true}, {&twoLong, true}, {&tenNames, true},
       {&otherDigits, true}, {&twoLong, true}},
  };
  for (size_t s = 0; s < sequences.size(); ++s) {
    SCOPED_TRACE(s);
    SessionFields session("public", 0, 1);
    std::vector<OidMess> loaded;
    for (const Step& step : sequences[s]) {
      if (step.clearFirst) {
        session.bindings.Clear();
        loaded.clear();
      }
      const int32_t count = static_cast<int32_t>(step.records->size());
      ASSERT_EQ(BerEncoder::AppendBindings(session, step.records->data(), count), 1);
      loaded.insert(loaded.end(), step.records->begin(), step.records->end());
      SessionFields fresh("public", 0, 1);
      ASSERT_EQ(
          BerEncoder::AppendBindings(fresh, loaded.data(), static_cast<int32_t>(loaded.size())),
          1);
      ASSERT_EQ(session.bindings.size(), loaded.size());
      for (size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(loaded[i].oid);
        const OidArray& got = *session.bindings[i]->name;
        const OidArray& want = *fresh.bindings[i]->name;
        EXPECT_EQ(ComponentsOf(&got), ComponentsOf(&want));
        ASSERT_EQ(got.encodedContentBytes, want.encodedContentBytes);
        EXPECT_EQ(ToHex(got.encodedContent, got.encodedContentBytes),
                  ToHex(want.encodedContent, want.encodedContentBytes));
        ASSERT_EQ(got.text != nullptr, want.text != nullptr);
        if (want.text != nullptr) {
          EXPECT_STREQ(got.text, want.text);
        }
        EXPECT_EQ(session.bindings[i]->requestType, loaded[i].type);
      }
    }
  }
}

// A host loading two lists in turn finds each where it lay: after both were loaded once,
// every later load takes each name's holder as it is, parsed and encoded before. A mark
// left in each holder (its capacity, which a build sets to the name's length and nothing
// else reads for a name) shows that it was not built again.
TEST(Reloads, TwoListsInTurnKeepTheirNames) {
  auto numbered = [](const char* format) {
    std::vector<OidMess> records;
    for (int i = 1; i <= 10; ++i) {
      char text[64];
      std::snprintf(text, sizeof(text), format, i);
      records.push_back(Record(text, kTypeNull, 0));
    }
    return records;
  };
  const std::vector<OidMess> lists[2] = {numbered("1.3.6.1.2.1.2.2.1.10.%d"),
                                         numbered("1.3.6.1.2.1.2.2.1.16.%d")};
  SessionFields session("public", 0, 1);
  std::vector<const OidArray*> firstHolders[2];
  for (int load = 0; load < 6; ++load) {
    SCOPED_TRACE(load);
    const std::vector<OidMess>& records = lists[load % 2];
    session.bindings.Clear();
    ASSERT_EQ(BerEncoder::AppendBindings(session, records.data(),
                                         static_cast<int32_t>(records.size())),
              1);
    constexpr uint16_t kMark = 0xBEEF;
    std::vector<const OidArray*> holders;
    for (size_t i = 0; i < records.size(); ++i) {
      OidArray* name = session.bindings[i]->name;
      holders.push_back(name);
      EXPECT_STREQ(name->text, records[i].oid);
      if (load < 2) {
        name->capacity = kMark;
      } else {
        EXPECT_EQ(name->capacity, kMark);
      }
    }
    if (load < 2) {
      firstHolders[load] = holders;
    } else {
      EXPECT_EQ(holders, firstHolders[load % 2]);
    }
  }
}

// --- Refused records ------------------------------------------------------------------

struct RefusedCase {
  const char* name;
  OidMess record;
};

const RefusedCase kRefused[] = {
    {"ip text 10.0.0 has two dots", Record("1.3.6.1", 64, 6, "10.0.0")},
    {"ip text of length 0", Record("1.3.6.1", 64, 0, "1.2.3.4")},
    {"ip text 1.2 has one dot", Record("1.3.6.1", 64, 3, "1.2")},
    {"ip text whose dots lie past its length", Record("1.3.6.1", 64, 6, "10.0.0.1")},
    {"ip length -1", Filled("1.3.6.1", 64, -1, '.')},
    {"ip length 257", Filled("1.3.6.1", 64, 257, '.')},
    {"ip length 300 reaches past the record", Filled("1.3.6.1", 64, 300, '.')},
    {"octet string length -1", Filled("1.3.6.1", 4, -1, 'B')},
    {"octet string length INT32_MIN", Filled("1.3.6.1", 4, INT32_MIN, 'B')},
    {"octet string length 257", Filled("1.3.6.1", 4, 257, 'B')},
    {"octet string length 4096 reaches past the record", Filled("1.3.6.1", 4, 4096, 'B')},
    {"opaque length -1", Filled("1.3.6.1", 68, -1, 'B')},
    {"opaque length 257", Filled("1.3.6.1", 68, 257, 'B')},
    {"opaque length 100000 reaches past the record", Filled("1.3.6.1", 68, 100000, 'B')},
    {"oid without a zero in its field", Filled(nullptr, 2, 1, '\0')},
    {"oid without a zero on an octet string", Filled(nullptr, 4, 3, 'B')},
    // No zero anywhere in the record: a text read of the oid runs off its end.
    {"oid without a zero, record without a zero", Filled(nullptr, 0x41414141, 0x42424242, 'B')},
    {"object identifier value without a zero", Filled("1.3.6.1", 6, 0x31313131, '1')},
};

TEST_F(Records, RecordsOutsideTheLimitsAreRefusedWithoutReadingPastThem) {
  const OidMess earlier = Record("1.3.6.1.7", kTypeNull);
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    session.bindings.Clear();
    ASSERT_EQ(BerEncoder::AppendBindings(session, &earlier, 1), 1);
    OidMess* record = guard.Tail<OidMess>(1);
    *record = c.record;
    EXPECT_EQ(BerEncoder::AppendBindings(session, record, 1), 0);
    EXPECT_EQ(BindingCount(), 1u);
    EXPECT_EQ(ComponentsOf(Binding(0).name), (Components{1, 3, 6, 1, 7}));
  }
}

TEST_F(Records, RefusalKeepsTheRecordsAheadAndReadsNoneBehind) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    session.bindings.Clear();
    // Two records flush against the unreadable page, and a count of three: the third
    // record would lie in the page, so reading it faults.
    OidMess* records = guard.Tail<OidMess>(2);
    records[0] = Record("1.3.6.1.2.1.1.5.0", kTypeOctetString, 2, "ok");
    records[1] = c.record;
    EXPECT_EQ(BerEncoder::AppendBindings(session, records, 3), 0);
    EXPECT_EQ(BindingCount(), 1u);
    EXPECT_EQ(ComponentsOf(Binding(0).name), (Components{1, 3, 6, 1, 2, 1, 1, 5, 0}));
    EXPECT_EQ(OctetsOf(*Binding(0).requestOctets), "6F 6B");
  }
}

TEST_F(Records, RefusalInTheMiddleOfThreeRecordsAddsOnlyTheFirst) {
  const OidMess earlier[2] = {Record("1.3.6.1.1", kTypeNull), Record("1.3.6.1.2", kTypeNull)};
  ASSERT_EQ(BerEncoder::AppendBindings(session, earlier, 2), 1);
  const OidMess records[3] = {Record("1.3.6.1.3", kTypeInteger, 3),
                              Record("1.3.6.1.4", kTypeIpAddress, 6, "10.0.0"),
                              Record("1.3.6.1.5", kTypeInteger, 5)};
  EXPECT_EQ(BerEncoder::AppendBindings(session, records, 3), 0);
  ASSERT_EQ(BindingCount(), 3u);
  EXPECT_EQ(ComponentsOf(Binding(2).name), (Components{1, 3, 6, 1, 3}));
  EXPECT_EQ(Binding(2).requestInteger, 3);
}

// --- Text parses -------------------------------------------------------------------------

struct OidTextCase {
  const char* text;
  Components components;
};

const OidTextCase kOidTexts[] = {
    {"1.3.6.1.2.1.1.1.0", {1, 3, 6, 1, 2, 1, 1, 1, 0}},
    {".1.3.6.1", {0, 1, 3, 6, 1}},
    {"1.3.6.", {1, 3, 6, 0}},
    {"1.3..6", {1, 3, 0, 6}},
    {"..", {0, 0, 0}},
    {"1", {1}},
    {"", {0}},
    {"1.3.4294967295.-1", {1, 3, 4294967295u, 4294967295u}},
    {"1.3.4294967296.4294967297", {1, 3, 0, 1}},
    {"1.3.-2147483648.2147483648", {1, 3, 2147483648u, 2147483648u}},
    {" 1.\t3.+6.1x2", {1, 3, 6, 1}},
    {"a.b", {0, 0}},
};

TEST(ParseOidText, EveryPartIsOneComponent) {
  for (const OidTextCase& c : kOidTexts) {
    SCOPED_TRACE(c.text);
    const auto oid = ParseOidText(c.text);
    ASSERT_NE(oid, nullptr);
    EXPECT_EQ(ComponentsOf(oid.get()), c.components);
    EXPECT_EQ(oid->capacity, c.components.size());
  }
}

// The count is taken eight characters a step: dots at every place of a word and of the
// tail behind the last whole word, runs of dots, and the bytes beside a dot's value
// ('-', '/', a dot with its high bit set) each count as what they are.
TEST(OidPartCount, CountsEveryDotWhereverItLies) {
  const std::string fillers[] = {"1", "-", "/", "\xAE", "\x2F\x2D", "\xFF"};
  for (size_t length = 0; length <= 40; ++length) {
    for (const std::string& filler : fillers) {
      for (size_t dotEvery = 1; dotEvery <= 9; ++dotEvery) {
        std::string text;
        for (size_t i = 0; text.size() < length; ++i) text += i % dotEvery == 0 ? "." : filler;
        text.resize(length);
        const size_t dots = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
        SCOPED_TRACE(text);
        EXPECT_EQ(OidPartCount(text.data(), text.data() + text.size()), dots + 1);
      }
    }
  }
}

// Every number of digits, at its ends and around every power of ten, as printf writes it.
TEST(FormatUnsigned, WritesTheDecimalDigitsOfEveryMagnitude) {
  std::vector<uint64_t> values = {0, 1, 9, UINT32_MAX, UINT32_MAX - 1ull, UINT64_MAX,
                                  UINT64_MAX - 1, 1ull << 32, 1ull << 63};
  for (uint64_t power = 10; power <= 10000000000000000000ull; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, power * 5 / 10 + 3});
    if (power > UINT64_MAX / 10) break;
  }
  for (const uint64_t value : values) {
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%llu", static_cast<unsigned long long>(value));
    char text[32];
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(FormatUnsigned64(value, text), std::strlen(expected));
    EXPECT_STREQ(text, expected);
    if (value <= UINT32_MAX) {
      std::memset(text, 'x', sizeof(text));
      EXPECT_EQ(FormatUnsigned(static_cast<uint32_t>(value), text), std::strlen(expected));
      EXPECT_STREQ(text, expected);
    }
  }
}

// A text past what 16 bits count (no record field comes near it) keeps its first 65535
// parts, within the array it was given.
TEST(ParseOidText, TextOfMorePartsThanSixteenBitsCountKeepsTheFirst) {
  std::string text = "7";
  for (int i = 1; i < 70000; ++i) text += "." + std::to_string(i % 10);
  const auto oid = ParseOidText(text.c_str());
  ASSERT_NE(oid, nullptr);
  ASSERT_EQ(oid->length, 65535);
  EXPECT_EQ(oid->capacity, 65535);
  EXPECT_EQ(oid->components[0], 7u);
  EXPECT_EQ(oid->components[65534], 65534u % 10);
}

TEST(ParseOidText, OidWithoutADotIsTakenButNotEncoded) {
  SessionFields session("public", 0, 1);
  const OidMess record = Record("1", kTypeNull);
  ASSERT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
  EXPECT_EQ(ComponentsOf(session.bindings[0]->name), Components{1});
  session.bindingCount = 1;
  uint8_t buffer[kInlineMessageSize];
  uint16_t length = 0;
  EXPECT_EQ(BerEncoder().EncodeRequest(session, buffer, sizeof(buffer), &length), 5);

  // Two components are enough.
  session.bindings.Clear();
  const OidMess twoParts = Record("1.3", kTypeNull);
  ASSERT_EQ(BerEncoder::AppendBindings(session, &twoParts, 1), 1);
  EXPECT_EQ(BerEncoder().EncodeRequest(session, buffer, sizeof(buffer), &length), 0);
}

struct DecimalCase {
  const char* text;
  uint32_t value;
};

const DecimalCase kDecimals[] = {
    {"", 0},
    {"0", 0},
    {"42", 42},
    {"007", 7},
    {" \t\n\v\f\r42", 42},
    {"+7", 7},
    {"-7", 0xFFFFFFF9u},
    {"-0", 0},
    {"12abc", 12},
    {"1 2", 1},
    {"abc", 0},
    {"--5", 0},
    {"+-5", 0},
    {"- 5", 0},
    {"2147483647", 2147483647u},
    {"2147483648", 2147483648u},
    {"4294967295", 4294967295u},
    {"-1", 4294967295u},
    {"4294967296", 0},
    {"-4294967295", 1},
    {"99999999999", 1215752191u},  // 99999999999 - 23 * 2^32
    {"18446744073709551617", 1},   // 2^64 + 1
};

TEST(ConvertDecimal, AtoiWrappingModuloTwoToThe32) {
  for (const DecimalCase& c : kDecimals) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConvertDecimal(c.text, c.text + std::strlen(c.text)), c.value);
    // The same text as the only part of an object identifier.
    EXPECT_EQ(ComponentsOf(ParseOidText(c.text).get()), Components{c.value});
  }
}

TEST(ConvertDecimal, StopsAtTheEndItIsGiven) {
  const char text[] = "12345";
  EXPECT_EQ(ConvertDecimal(text, text + 2), 12u);
  EXPECT_EQ(ConvertDecimal(text, text), 0u);
  const char sign[] = "-9";
  EXPECT_EQ(ConvertDecimal(sign, sign + 1), 0u);
}

// The list's request revision: a reload of the records it held, built again as they were,
// keeps it (so that the request encoded from them is sent again with a new request-id);
// anything that may make another request changes it.
TEST(RequestRevision, KeptOnlyByTheSameRecordsBuiltAgain) {
  using Records = std::vector<OidMess>;
  const Records list = {Record("1.3.6.1.2.1.1.1.0", kTypeNull),
                        Record("1.3.6.1.2.1.1.7.0", kTypeInteger, 72),
                        Record("1.3.6.1.2.1.2.2.1.10.1", kTypeCounter64, 0, "42")};
  auto with = [&list](OidMess last) {
    Records records = list;
    records.back() = last;
    return records;
  };
  const Records otherNames = {Record("1.3.6.1.2.1.1.2.0", kTypeNull),
                              Record("1.3.6.1.2.1.1.8.0", kTypeInteger, 72),
                              Record("1.3.6.1.2.1.2.2.1.10.2", kTypeCounter64, 0, "42")};
  struct Case {
    const char* name;
    std::vector<Records> between;  // each loaded after a Clear, after the list
    Records again;                 // loaded after a Clear, after the last of them
    bool kept;
  };
  const std::vector<Case> cases = {
      {"the same records", {}, list, true},
      {"the first records only", {}, {list[0], list[1]}, true},
      {"another integer", {}, {list[0], Record("1.3.6.1.2.1.1.7.0", kTypeInteger, 73), list[2]},
       false},
      {"another Counter64",
       {},
       with(Record("1.3.6.1.2.1.2.2.1.10.1", kTypeCounter64, 0, "43")),
       false},
      {"another type", {}, with(Record("1.3.6.1.2.1.2.2.1.10.1", kTypeNull)), false},
      {"another name", {}, with(Record("1.3.6.1.2.1.2.2.1.10.2", kTypeCounter64, 0, "42")),
       false},
      {"the same octets", {with(Record("1.3.6.1.2.1.1.4.0", kTypeOctetString, 2, "ab"))},
       with(Record("1.3.6.1.2.1.1.4.0", kTypeOctetString, 2, "ab")), false},
      {"the same object identifier", {with(Record("1.3.6.1.2.1.1.2.0", kTypeObjectIdentifier,
                                                  0, "1.3.6.1.4.1"))},
       with(Record("1.3.6.1.2.1.1.2.0", kTypeObjectIdentifier, 0, "1.3.6.1.4.1")), false},
      {"another list of the same values, then the first", {otherNames}, list, false},
  };
  auto noContent = [](OidArray&, uint8_t*, size_t) -> size_t { return 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingList bindings;
    ASSERT_TRUE(bindings.Append(list.data(), list.size(), noContent));
    for (const Records& records : c.between) {
      bindings.Clear();
      ASSERT_TRUE(bindings.Append(records.data(), records.size(), noContent));
    }
    // The revision of the last list loaded, which `again` follows.
    const uint64_t before = bindings.RequestRevision();
    bindings.Clear();
    EXPECT_EQ(bindings.RequestRevision(), before) << "Clear alone";
    ASSERT_TRUE(bindings.Append(c.again.data(), c.again.size(), noContent));
    EXPECT_EQ(bindings.RequestRevision() == before, c.kept);
  }
}

// Bindings appended behind the list are new: the revision changes.
TEST(RequestRevision, ChangedByAnAppendBehindTheList) {
  auto noContent = [](OidArray&, uint8_t*, size_t) -> size_t { return 0; };
  BindingList bindings;
  const OidMess first = Record("1.3.6.1.2.1.1.1.0", kTypeNull);
  const OidMess second = Record("1.3.6.1.2.1.1.3.0", kTypeNull);
  ASSERT_TRUE(bindings.Append(&first, 1, noContent));
  const uint64_t before = bindings.RequestRevision();
  ASSERT_TRUE(bindings.Append(&second, 1, noContent));
  EXPECT_NE(bindings.RequestRevision(), before);
}

}  // namespace
}  // namespace ondrix
