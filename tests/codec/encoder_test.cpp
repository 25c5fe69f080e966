// SPDX-License-Identifier: MIT
// The request encoder, byte for byte: whole messages, the edges of every element, the
// first-arc rules, refusals, every buffer too small by one byte or more, and the sizing
// twins against the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/dotted_text.h"
#include "bindings/session_fields.h"
#include "codec/ber_encoder.h"
#include "codec/ber_writer.h"
#include "codec/message_buffer.h"
#include "hex.h"
#include "ber_builder.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

using test::Bytes;
using test::Concat;
using test::Hex;
using test::ToHex;

// The encoder holds no state and nothing derives from it: an exchange makes one per
// message for nothing.
static_assert(std::is_empty_v<BerEncoder> && !std::is_polymorphic_v<BerEncoder>);

// One binding as a host loads it: oid text, type, the record's length field, and the
// bytes of its value field. An oid text longer than the record's field is set on the
// binding directly after loading.
struct HostBinding {
  // Only the oid is required. The defaults describe a null binding, which sends no value, so the
  // length field and the value bytes do not matter for it.
  HostBinding(std::string oidText, int32_t typeCode = kTypeNull, int32_t lengthField = 0,
              std::string valueBytes = "")
      : oid(std::move(oidText)), type(typeCode), length(lengthField), value(std::move(valueBytes)) {}

  std::string oid;
  int32_t type;
  // For the number types this field carries the number itself and the value bytes stay empty:
  // kTypeInteger with -129 is sent as 02 02 FF 7F. For octet types it is the count of value bytes
  // to send, so it must agree with the value string.
  int32_t length;
  // Raw bytes for octets and for a four-byte IpAddress, but text for a dotted IpAddress and for an
  // object identifier value.
  std::string value;
};

struct SessionUnderTest {
  explicit SessionUnderTest(const char* community = "public", int32_t operation = 0,
                            int32_t requestId = 1)
      : session(community, operation, requestId) {}

  void Load(const std::vector<HostBinding>& hosts) {
    for (const HostBinding& host : hosts) {
      OidMess record{};
      const bool longName = host.oid.size() >= sizeof(record.oid);
      std::snprintf(record.oid, sizeof(record.oid), "%s", longName ? "1.3" : host.oid.c_str());
      std::memcpy(record.value, host.value.data(), std::min(host.value.size(), sizeof(record.value)));
      record.length = host.length;
      record.type = host.type;
      ASSERT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1) << host.oid;
      if (longName) *session.bindings.back()->name = std::move(*ParseOidText(host.oid.c_str()));
    }
    session.bindingCount = static_cast<int32_t>(session.bindings.size());
  }

  SessionFields session;
  MessageBuffer requestBuffer;
};

// "1.3" followed by count - 1 components of value 1: count content bytes.
std::string OidOfContentBytes(size_t count) {
  // The first two components share one byte, 1 * 40 + 3 = 43 = 0x2B, and each ".1" adds one byte
  // 01. A count of 127 therefore gives 2B and 126 times 01. The count must be at least 1, since
  // "1.3" is there in any case.
  std::string text = "1.3";
  for (size_t i = 1; i < count; ++i) text += ".1";
  return text;
}

// A name of 65535 content bytes: 1.3 and 32767 components of two bytes each.
std::string LongOid() {
  std::string text = "1.3";
  // 16383 is 0x3FFF, the largest component that fits in two groups of seven bits (FF 7F), so the
  // content is 1 + 32767 * 2 = 65535 bytes. That is still a valid 16-bit length, but the element's
  // own tag and length bytes push a binding that holds it past the limit.
  for (int i = 0; i < 32767; ++i) text += ".16383";
  return text;
}

// The GetRequest that carries listContent as its variable-bindings, with the community
// "public" and request-id 1.
Bytes GetRequestAround(const Bytes& listContent) {
  using test::Element;
  // Nine fixed bytes: the request-id 1, then error-status and error-index, both zero in a request.
  // The size sums further down count them as 9.
  const Bytes pdu = Concat({Hex("02 01 01 02 01 00 02 01 00"), Element(0x30, listContent)});
  // Eleven fixed bytes of header: version 0 in three and the community in eight. The lengths
  // around them come from Element, so a list of any tested size can be wrapped.
  return Element(0x30, Concat({Hex("02 01 00 04 06 70 75 62 6C 69 63"), Element(0xA0, pdu)}));
}

// Encodes into a buffer prefilled with other bytes, then into heap buffers of exactly
// every smaller size (so a write past one faults under AddressSanitizer) and of exactly
// the message's size.
void ExpectEncodes(SessionFields& session, const Bytes& expected) {
  BerEncoder encoder;
  std::vector<uint8_t> roomy(expected.size() + 64, 0xCC);
  uint16_t length = 0;
  ASSERT_EQ(encoder.EncodeRequest(session, roomy.data(), roomy.size(), &length), 0);
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(ToHex(roomy.data(), length), ToHex(expected));
  EXPECT_EQ(roomy[length], 0xCC) << "wrote past the message";

  for (size_t size = 0; size < expected.size(); ++size) {
    auto tight = std::make_unique<uint8_t[]>(size);
    uint16_t untouched = 0xBEEF;
    ASSERT_EQ(encoder.EncodeRequest(session, tight.get(), size, &untouched), 5)
        << "buffer of " << size << " bytes";
    ASSERT_EQ(untouched, 0xBEEF);
  }
  auto exact = std::make_unique<uint8_t[]>(expected.size());
  ASSERT_EQ(encoder.EncodeRequest(session, exact.get(), expected.size(), &length), 0);
  EXPECT_EQ(ToHex(exact.get(), length), ToHex(expected));

  // Identifiers encoded once when their bindings were loaded, and the same identifiers
  // worked out afresh at the request, give the same bytes.
  for (VarBind* binding : session.bindings) {
    for (OidArray* oid : {binding->name, binding->requestOid}) {
      if (oid != nullptr) oid->encodedContent = nullptr;
    }
  }
  std::fill(exact.get(), exact.get() + expected.size(), 0xCC);
  ASSERT_EQ(encoder.EncodeRequest(session, exact.get(), expected.size(), &length), 0);
  EXPECT_EQ(ToHex(exact.get(), length), ToHex(expected)) << "without prepared identifiers";
}

TEST(EncodeRequest, WorkedExampleByteForByte) {
  SessionUnderTest t;
  t.Load({{"1.3.6.1.2.1.1.1.0", kTypeNull}});
  ExpectEncodes(t.session,
                Hex("30 26 02 01 00 04 06 70 75 62 6c 69 63 a0 19 02 01 01 02 01 00 02 01 00"
                    "30 0e 30 0c 06 08 2b 06 01 02 01 01 01 00 05 00"));
  // encodedLength counts the content of the binding without its own 30 0c: ten bytes of name (06
  // 08 and eight content bytes) and two of null make 12. It is filled in by the encoding, so it is
  // read after ExpectEncodes.
  EXPECT_EQ(t.session.bindings[0]->encodedLength, 12);
}

struct WholeMessage {
  const char* name;
  const char* community;
  int32_t operation;
  int32_t requestId;
  int32_t version;
  std::vector<HostBinding> bindings;
  const char* hex;
};

// The order matters: the test after the table-driven one picks the SetRequest by its index 1. The
// integers show the shortest two's complement form: 4660 is 12 34, 128 needs a leading 00 to stay
// positive, and -129 needs two bytes because one byte ends at -128.
const WholeMessage kWholeMessages[] = {
    {"GetNext without bindings", "public", 1, 1, 0, {},
     "30 18 02 01 00 04 06 70 75 62 6C 69 63 A1 0B 02 01 01 02 01 00 02 01 00 30 00"},
    {"SetRequest of an integer and octets", "private", 3, 4660, 0,
     {{"1.3.6.1.2.1.1.5.0", kTypeInteger, -129}, {"1.3.6.1.2.1.1.6.0", kTypeOctetString, 3, "abc"}},
     "30 3B 02 01 00 04 07 70 72 69 76 61 74 65 A3 2D 02 02 12 34 02 01 00 02 01 00 30 21"
     "30 0E 06 08 2B 06 01 02 01 01 05 00 02 02 FF 7F"
     "30 0F 06 08 2B 06 01 02 01 01 06 00 04 03 61 62 63"},
    {"empty community, request-id -2^31, version 127", "", 0, INT32_MIN, 127, {},
     "30 15 02 01 7F 04 00 A0 0E 02 04 80 00 00 00 02 01 00 02 01 00 30 00"},
    {"request-id 2^31 - 1", "", 0, INT32_MAX, 0, {},
     "30 15 02 01 00 04 00 A0 0E 02 04 7F FF FF FF 02 01 00 02 01 00 30 00"},
    {"request-id 128 takes a leading 00", "", 0, 128, 0, {},
     "30 13 02 01 00 04 00 A0 0C 02 02 00 80 02 01 00 02 01 00 30 00"},
};

TEST(EncodeRequest, WholeMessagesByteForByte) {
  for (const WholeMessage& c : kWholeMessages) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t(c.community, c.operation, c.requestId);
    // Set on the session directly, because the helper's constructor has no parameter for the
    // version. It must come before the encoding.
    t.session.version = c.version;
    t.Load(c.bindings);
    ExpectEncodes(t.session, Hex(c.hex));
  }
}

TEST(EncodeRequest, TheSetRequestFirstBindingMeasuresFourteen) {
  SessionUnderTest t("private", 3, 4660);
  t.Load(kWholeMessages[1].bindings);
  uint8_t buffer[kInlineMessageSize];
  uint16_t length = 0;
  ASSERT_EQ(BerEncoder().EncodeRequest(t.session, buffer, sizeof(buffer), &length), 0);
  EXPECT_EQ(length, 61);
  // Both names take ten bytes. The integer 02 02 FF 7F adds four and the octets 04 03 61 62 63 add
  // five, hence 14 and 15. The total of 61 is the outer content of 0x3B = 59 bytes and its two
  // header bytes.
  EXPECT_EQ(t.session.bindings[0]->encodedLength, 14);
  EXPECT_EQ(t.session.bindings[1]->encodedLength, 15);
}

Bytes Repeated(uint8_t byte, size_t count) { return Bytes(count, byte); }

struct BindingCase {
  const char* name;
  std::vector<HostBinding> bindings;
  Bytes list;              // the variable-bindings content expected
  // Content bytes without the tag and length of the binding itself: the name of 127 content bytes
  // gives 2 + 127 = 129, although the binding starts with 30 81 81 and takes 132 bytes in all.
  int32_t encodedLength;   // of the first binding
};

const std::vector<BindingCase>& BindingCases() {
  static const std::vector<BindingCase> cases = {
      {"name of two components", {{"1.3", kTypeNull}}, Hex("30 05 06 01 2B 05 00"), 5},
      {"component 70000 in three bytes", {{"1.3.6.1.4.1.70000.5", kTypeNull}},
       Hex("30 0D 06 09 2B 06 01 04 01 84 A2 70 05 05 00"), 13},
      {"component 4294967295 in five bytes", {{"1.3.4294967295", kTypeNull}},
       Hex("30 0A 06 06 2B 8F FF FF FF 7F 05 00"), 10},
      {"component 127 in one byte, 128 in two", {{"1.3.127.128", kTypeNull}},
       Hex("30 08 06 04 2B 7F 81 00 05 00"), 8},
      {"type 3 has no value element", {{"1.3.6.1", 3}}, Hex("30 05 06 03 2B 06 01"), 5},
      {"unknown type 70 has no value element", {{"1.3.6.1", 70, 9, "zz"}},
       Hex("30 05 06 03 2B 06 01"), 5},
      // The value element follows the type's low 8 bits, while the binding, built from
      // the whole type, holds no value of it.
      {"type 0x102 goes out as an INTEGER, of 0", {{"1.3.6.1", 0x102, 9}},
       Hex("30 08 06 03 2B 06 01 02 01 00"), 8},
      {"type 0x105 goes out as NULL", {{"1.3.6.1", 0x105}}, Hex("30 07 06 03 2B 06 01 05 00"), 7},
      {"IpAddress from four bytes", {{"1.3.6.1", kTypeIpAddress, 4, "\xC0\xA8\x01\x01"}},
       Hex("30 0B 06 03 2B 06 01 40 04 C0 A8 01 01"), 11},
      {"IpAddress from dotted text", {{"1.3.6.1", kTypeIpAddress, 11, "192.168.1.1"}},
       Hex("30 0B 06 03 2B 06 01 40 04 C0 A8 01 01"), 11},
      // The unsigned types' 32 bits are the value: 4294967295, not -1.
      {"Gauge 4294967295 in five bytes", {{"1.3.6.1", kTypeGauge, -1}},
       Hex("30 0C 06 03 2B 06 01 42 05 00 FF FF FF FF"), 12},
      {"Counter 2^31 in five bytes", {{"1.3.6.1", kTypeCounter, INT32_MIN}},
       Hex("30 0C 06 03 2B 06 01 41 05 00 80 00 00 00"), 12},
      {"TimeTicks 4294967295 in five bytes", {{"1.3.6.1", kTypeTimeTicks, -1}},
       Hex("30 0C 06 03 2B 06 01 43 05 00 FF FF FF FF"), 12},
      {"Integer -1 keeps its sign", {{"1.3.6.1", kTypeInteger, -1}},
       Hex("30 08 06 03 2B 06 01 02 01 FF"), 8},
      {"TimeTicks 300", {{"1.3.6.1", kTypeTimeTicks, 300}},
       Hex("30 09 06 03 2B 06 01 43 02 01 2C"), 9},
      {"Boolean", {{"1.3.6.1", kTypeBoolean, 1}}, Hex("30 08 06 03 2B 06 01 01 01 01"), 8},
      {"Integer 2^31 - 1", {{"1.3.6.1", kTypeInteger, INT32_MAX}},
       Hex("30 0B 06 03 2B 06 01 02 04 7F FF FF FF"), 11},
      {"Opaque", {{"1.3.6.1", kTypeOpaque, 2, "\x01\x02"}},
       Hex("30 09 06 03 2B 06 01 44 02 01 02"), 9},
      {"octets of zero bytes", {{"1.3.6.1", kTypeOctetString, 0}},
       Hex("30 07 06 03 2B 06 01 04 00"), 7},
      {"octets of 255 bytes", {{"1.3.6.1", kTypeOctetString, 255, std::string(255, 'x')}},
       Concat({Hex("30 82 01 07 06 03 2B 06 01 04 81 FF"), Repeated('x', 255)}), 263},
      {"octets of 256 bytes", {{"1.3.6.1", kTypeOctetString, 256, std::string(256, 'y')}},
       Concat({Hex("30 82 01 09 06 03 2B 06 01 04 82 01 00"), Repeated('y', 256)}), 265},
      {"object identifier value", {{"1.3.6.1", kTypeObjectIdentifier, 0, "1.3.6.1.2.1"}},
       Hex("30 0C 06 03 2B 06 01 06 05 2B 06 01 02 01"), 12},
      {"first arcs 0.39", {{"0.39", kTypeNull}}, Hex("30 05 06 01 27 05 00"), 5},
      {"first arcs 1.39", {{"1.39", kTypeNull}}, Hex("30 05 06 01 4F 05 00"), 5},
      {"first arcs 2.0", {{"2.0", kTypeNull}}, Hex("30 05 06 01 50 05 00"), 5},
      {"first arcs 2.40 are 0x78", {{"2.40.1", kTypeNull}}, Hex("30 06 06 02 78 01 05 00"), 6},
      {"first arcs 2.48 take two bytes", {{"2.48", kTypeNull}},
       Hex("30 06 06 02 81 00 05 00"), 6},
      {"first arcs 2.999", {{"2.999.3", kTypeNull}}, Hex("30 07 06 03 88 37 03 05 00"), 7},
      {"first arcs 2.4294967295 past 32 bits", {{"2.4294967295", kTypeNull}},
       Hex("30 09 06 05 90 80 80 80 4F 05 00"), 9},
      {"object identifier value 2.999", {{"1.3", kTypeObjectIdentifier, 0, "2.999"}},
       Hex("30 07 06 01 2B 06 02 88 37"), 7},
      {"name of 127 content bytes", {{OidOfContentBytes(127), 3}},
       Concat({Hex("30 81 81 06 7F 2B"), Repeated(0x01, 126)}), 129},
      {"name of 128 content bytes", {{OidOfContentBytes(128), 3}},
       Concat({Hex("30 81 83 06 81 80 2B"), Repeated(0x01, 127)}), 131},
      {"name of 255 content bytes", {{OidOfContentBytes(255), 3}},
       Concat({Hex("30 82 01 02 06 81 FF 2B"), Repeated(0x01, 254)}), 258},
      {"name of 256 content bytes", {{OidOfContentBytes(256), 3}},
       Concat({Hex("30 82 01 04 06 82 01 00 2B"), Repeated(0x01, 255)}), 260},
      {"name of 300 content bytes", {{OidOfContentBytes(300), 3}},
       Concat({Hex("30 82 01 30 06 82 01 2C 2B"), Repeated(0x01, 299)}), 304},
      {"bindings in list order",
       {{"1.3.1", kTypeInteger, 5}, {"1.3.2", kTypeNull}, {"1.3.3", kTypeOctetString, 1, "a"}},
       Hex("30 07 06 02 2B 01 02 01 05  30 06 06 02 2B 02 05 00  30 07 06 02 2B 03 04 01 61"),
       7},
  };
  return cases;
}

TEST(EncodeRequest, EveryElementEdgeByteForByte) {
  for (const BindingCase& c : BindingCases()) {
    SCOPED_TRACE(c.name);
    // A new session for each case, since Load appends and bindings of an earlier case would
    // otherwise stay in the list. The defaults are those GetRequestAround assumes.
    SessionUnderTest t;
    t.Load(c.bindings);
    ExpectEncodes(t.session, GetRequestAround(c.list));
    EXPECT_EQ(t.session.bindings[0]->encodedLength, c.encodedLength);
  }
}

// The builder the other tests write answers with agrees with the worked example, so
// what they build is a message of the same layout.
TEST(EncodeRequest, TheTestMessageBuilderWritesTheWorkedExample) {
  test::WireMessage message;
  message.community = "public";
  message.pduTag = 0xA0;
  message.requestId = 1;
  message.bindings.push_back({{1, 3, 6, 1, 2, 1, 1, 1, 0}, test::WireValue::Null()});
  EXPECT_EQ(ToHex(test::Encode(message)),
            ToHex(Hex("30 26 02 01 00 04 06 70 75 62 6c 69 63 a0 19 02 01 01 02 01 00 02 01 00"
                      "30 0e 30 0c 06 08 2b 06 01 02 01 01 01 00 05 00")));
}

struct RefusedCase {
  const char* name;
  std::vector<HostBinding> bindings;
};

// The first two arcs share one number, 40 * first + second, so a second arc of 40 would be
// ambiguous: 0.40 would read back as 1.0 and 1.40 as 2.0. One component alone cannot be packed at
// all. In the last case the name takes 4 + 65535 bytes and the null two more, 65541 in all, past
// what a 16-bit length can hold.
const RefusedCase kRefusedByName[] = {
    {"name of one component", {{"1", kTypeNull}}},
    {"empty name text is one component", {{"", kTypeNull}}},
    {"first arc 3", {{"3.1", kTypeNull}}},
    {"first arc 255", {{"255.1", kTypeNull}}},
    {"second arc 40 under 0", {{"0.40", kTypeNull}}},
    {"second arc 40 under 1", {{"1.40.1", kTypeNull}}},
    {"object identifier value of one component", {{"1.3.6", kTypeObjectIdentifier, 0, "1"}}},
    {"object identifier value with first arc 3", {{"1.3.6", kTypeObjectIdentifier, 0, "3.1"}}},
    {"a later binding refused", {{"1.3.1", kTypeNull}, {"1.3.2", kTypeNull}, {"7.1", kTypeNull}}},
    {"binding content past 65535 bytes", {{LongOid(), kTypeNull}}},
};

void ExpectRefused(SessionFields& session) {
  std::vector<uint8_t> buffer(0x20000);
  uint16_t untouched = 0xBEEF;
  EXPECT_EQ(BerEncoder().EncodeRequest(session, buffer.data(), buffer.size(), &untouched), 5);
  EXPECT_EQ(untouched, 0xBEEF);
}

TEST(EncodeRequest, RefusesIdentifiersOutsideTheFirstArcRules) {
  for (const RefusedCase& c : kRefusedByName) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t;
    // Loading has to succeed even for these names, as Load asserts it. The refusal under test is
    // the encoder's, and one bad binding anywhere in the list refuses the whole request.
    t.Load(c.bindings);
    ExpectRefused(t.session);
  }
}

TEST(EncodeRequest, RefusesABindingWithoutTheHolderItsTypeSendsFrom) {
  struct Case {
    const char* name;
    int32_t type;
  };
  const Case cases[] = {
      {"Opaque without octets", kTypeOpaque},
      {"octets without octets", kTypeOctetString},
      {"IpAddress without octets", kTypeIpAddress},
      {"object identifier without its value", kTypeObjectIdentifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t;
    t.Load({{"1.3.6.1", c.type, 4, std::string("1.3\0", 4)}});
    t.session.bindings[0]->requestOctets = nullptr;
    t.session.bindings[0]->requestOid = nullptr;
    ExpectRefused(t.session);
  }
  SessionUnderTest noName;
  noName.Load({{"1.3.6.1", kTypeNull}});
  noName.session.bindings[0]->name = nullptr;
  ExpectRefused(noName.session);
}

// A wider type whose low 8 bits are an octet or identifier type sends from a holder that
// its binding, built from the whole type, never has.
TEST(EncodeRequest, RefusesAWiderTypeWhoseLowOctetNeedsAHolder) {
  for (const int32_t type : {0x104, 0x140, 0x144, 0x106}) {
    SCOPED_TRACE(type);
    SessionUnderTest t;
    t.Load({{"1.3.6.1", type, 4, "abcd"}});
    ExpectRefused(t.session);
  }
}

TEST(EncodeRequest, RefusesABindingCountOutsideTheList) {
  // The list holds two bindings, so 3 is the first count past its end. The negative counts check
  // that the value is not first turned into a large unsigned one or taken as an empty list.
  for (int32_t count : {3, 4, 1000, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    SessionUnderTest t;
    t.Load({{"1.3.1", kTypeNull}, {"1.3.2", kTypeNull}});
    t.session.bindingCount = count;
    ExpectRefused(t.session);
  }
}

TEST(EncodeRequest, EncodesOnlyTheFirstBindingCountBindings) {
  SessionUnderTest t;
  t.Load({{"1.3", kTypeNull}, {"1.3.2", kTypeNull}});
  t.session.bindingCount = 1;
  // The second binding stays in the session but leaves no trace in the message, neither in its
  // bytes nor in the enclosing lengths.
  ExpectEncodes(t.session, GetRequestAround(Hex("30 05 06 01 2B 05 00")));
}

TEST(EncodeRequest, RefusesAMessagePast65535Bytes) {
  SessionUnderTest t;
  // Each binding has 5 bytes of name, 4 of octets header and 256 of content, 265 in all, and its
  // own header 30 82 01 09 makes it 269.
  const std::vector<HostBinding> large(260, {"1.3.6.1", kTypeOctetString, 256, std::string(256, 'z')});
  t.Load(large);  // 260 bindings of 269 bytes: 69940 bytes of list
  ExpectRefused(t.session);
  t.session.bindingCount = 240;  // 64560 bytes of list, and the message still fits
  std::vector<uint8_t> buffer(0x20000);
  uint16_t length = 0;
  ASSERT_EQ(BerEncoder().EncodeRequest(t.session, buffer.data(), buffer.size(), &length), 0);
  // From the inside out: the list, its header of 4, the three integers of 9, the PDU header of 4,
  // version and community of 11, and the outer header of 4, which gives 64592. It also shows that
  // the earlier refusal left the session usable.
  EXPECT_EQ(length, 64560 + 4 + 9 + 4 + 11 + 4);
}

// A request goes out as one datagram: 65507 bytes at most, however large the buffer.
TEST(EncodeRequest, RefusesAMessageLongerThanADatagram) {
  SessionUnderTest t;
  // 243 bindings of 269 bytes and one to make up the rest: a message of exactly the
  // largest datagram, then one byte more.
  std::vector<HostBinding> large(243, {"1.3.6.1", kTypeOctetString, 256, std::string(256, 'z')});
  const size_t fixed = 243 * 269 + 4 + 4 + 9 + 4 + 11;  // bindings, list, PDU, header
  const size_t rest = kMaxDatagramSize - fixed - 9;     // the last binding's own bytes
  large.push_back({"1.3.6.1", kTypeOctetString, static_cast<int32_t>(rest), std::string(rest, 'y')});
  t.Load(large);
  std::vector<uint8_t> buffer(0x20000);
  uint16_t length = 0;
  ASSERT_EQ(BerEncoder().EncodeRequest(t.session, buffer.data(), buffer.size(), &length), 0);
  EXPECT_EQ(length, kMaxDatagramSize);

  SessionUnderTest over;
  large.back() = {"1.3.6.1", kTypeOctetString, static_cast<int32_t>(rest + 1),
                  std::string(rest + 1, 'y')};
  over.Load(large);
  ExpectRefused(over.session);
  uint16_t untouched = 0xBEEF;
  EXPECT_EQ(BerEncoder().EncodeRequest(over.session, over.requestBuffer, &untouched), 5);
  EXPECT_EQ(untouched, 0xBEEF);
  EXPECT_EQ(over.requestBuffer.Capacity(), kInlineMessageSize) << "grown for nothing";
}

// Into the session's buffer the request is written whole: the buffer grows to the size
// measured, and keeps what it grew to.
TEST(EncodeRequest, GrowsTheSessionsBufferToTheMeasuredSize) {
  SessionUnderTest t;
  t.Load(std::vector<HostBinding>(20, {"1.3.6.1", kTypeOctetString, 200, std::string(200, 'g')}));
  uint16_t length = 0;
  ASSERT_EQ(BerEncoder().EncodeRequest(t.session, t.requestBuffer, &length), 0);
  EXPECT_GT(length, kInlineMessageSize);
  EXPECT_GE(t.requestBuffer.Capacity(), length);
  std::vector<uint8_t> expected(length);
  uint16_t again = 0;
  ASSERT_EQ(BerEncoder().EncodeRequest(t.session, expected.data(), expected.size(), &again), 0);
  EXPECT_EQ(ToHex(t.requestBuffer.Data(), length), ToHex(expected.data(), again));
  const size_t grown = t.requestBuffer.Capacity();
  t.session.bindingCount = 1;
  ASSERT_EQ(BerEncoder().EncodeRequest(t.session, t.requestBuffer, &length), 0);
  EXPECT_LT(length, kInlineMessageSize);
  EXPECT_EQ(t.requestBuffer.Capacity(), grown);
}

// An operation whose low five bits are all set would make 0xA0 | operation announce a
// tag of the high-tag form, with nothing after it.
TEST(EncodeRequest, RefusesAnOperationOfTheHighTagForm) {
  // In each value the low five bits are 11111, whatever stands above them: 63 is 0x3F, and 0x11F
  // has a bit beyond the low byte.
  for (const int32_t operation : {31, 63, 0x7F, 0xFF, -1, 0x11F}) {
    SCOPED_TRACE(operation);
    SessionUnderTest t("public", operation);
    t.Load({{"1.3.6.1", kTypeNull}});
    ExpectRefused(t.session);
  }
  // The neighbours that must pass. Only the low byte reaches the tag: 0x11E gives 0xA0 | 0x1E =
  // 0xBE, the same as 30, and 0x20 adds a bit that 0xA0 already has, so its tag is A0.
  for (const int32_t operation : {0, 1, 3, 30, 0x20, 0x11E}) {
    SCOPED_TRACE(operation);
    SessionUnderTest t("public", operation);
    t.Load({{"1.3.6.1", kTypeNull}});
    uint8_t buffer[64];
    uint16_t length = 0;
    ASSERT_EQ(BerEncoder().EncodeRequest(t.session, buffer, sizeof(buffer), &length), 0);
    // The PDU tag stands at offset 13, after the outer header of 2, the version of 3 and the
    // community of 8. This holds while the whole message is short enough for a one-byte length,
    // here 35 bytes.
    EXPECT_EQ(buffer[13], static_cast<uint8_t>(0xA0 | (operation & 0xFF)));
  }
}

// The sizing twins measure what their writers write: each case gives the writer's
// bytes, the twin must give their count, and the writer must fail in one byte less.
struct WrittenCase {
  std::string name;
  // Called twice, on a writer with exactly enough room and on one with a byte less, so it must not
  // keep state between calls.
  std::function<int32_t(BerWriter&)> write;
  // The twin's answer, worked out by the caller before the writer runs. It counts the whole
  // element with tag and length where the writer writes them.
  size_t measured;
  Bytes expected;
};

void ExpectWritten(const WrittenCase& c) {
  SCOPED_TRACE(c.name);
  auto exact = std::make_unique<uint8_t[]>(c.expected.size());
  BerWriter writer(exact.get(), c.expected.size());
  ASSERT_EQ(c.write(writer), 0);
  EXPECT_EQ(ToHex(exact.get(), writer.Length()), ToHex(c.expected));
  EXPECT_EQ(c.measured, c.expected.size());
  // The expected bytes must not be empty, or the subtraction would wrap round. For a lone tag this
  // is a buffer of zero bytes, which new[] allows.
  auto tight = std::make_unique<uint8_t[]>(c.expected.size() - 1);
  BerWriter shortWriter(tight.get(), c.expected.size() - 1);
  EXPECT_EQ(c.write(shortWriter), 5);
  EXPECT_TRUE(shortWriter.Failed());
}

// A request encoded over the one a buffer holds, after one change, is byte for byte the
// request a fresh buffer gets: only a change of the request-id alone, to an element as
// long as the old one's, may be written in place.
TEST(EncodeRequest, OverTheHeldRequestGivesTheWholeEncodingsBytes) {
  struct Case {
    const char* name;
    int32_t firstId;
    int32_t nextId;
    std::function<void(SessionUnderTest&)> change;
  };
  auto nothing = [](SessionUnderTest&) {};
  const std::vector<HostBinding> list = {{"1.3.6.1.2.1.1.1.0", kTypeNull},
                                         {"1.3.6.1.2.1.1.3.0", kTypeInteger, 7},
                                         {"1.3.6.1.2.1.2.2.1.10.1", kTypeCounter64, 0, "42"}};
  const std::vector<Case> cases = {
      {"the next id", 5, 6, nothing},
      {"an id of the same length again", 255, 256, nothing},
      {"127 to 128", 127, 128, nothing},
      {"32767 to 32768", 32767, 32768, nothing},
      {"8388607 to 8388608", 8388607, 8388608, nothing},
      {"2^31 - 1 to -2^31", INT32_MAX, INT32_MIN, nothing},
      {"-129 to -128", -129, -128, nothing},
      {"-1 to 0", -1, 0, nothing},
      {"operation", 5, 6, [](SessionUnderTest& t) { t.session.operation = ONDRIX_GET_NEXT; }},
      {"version", 5, 6, [](SessionUnderTest& t) { t.session.version = 1; }},
      // The rules alone: SNMPv1 sends a Counter64 binding without a value.
      {"the rules' version", 5, 6,
       [](SessionUnderTest& t) { t.session.sessionVersion = ONDRIX_SNMP_V2C; }},
      {"error-status", 5, 6, [](SessionUnderTest& t) { t.session.errorStatus = 3; }},
      {"error-index", 5, 6, [](SessionUnderTest& t) { t.session.errorIndex = 10; }},
      {"fewer bindings of the list", 5, 6,
       [](SessionUnderTest& t) { t.session.bindingCount = 1; }},
      {"one binding more", 5, 6, [](SessionUnderTest& t) { t.Load({{"1.3.6.1.2.1.1.5.0"}}); }},
      {"the same names, another value", 5, 6,
       [&list](SessionUnderTest& t) {
         std::vector<HostBinding> changed = list;
         changed[1].length = 8;
         t.session.bindings.Clear();
         t.Load(changed);
       }},
      {"the same names, another type", 5, 6,
       [&list](SessionUnderTest& t) {
         std::vector<HostBinding> changed = list;
         changed[0].type = kTypeInteger;
         t.session.bindings.Clear();
         t.Load(changed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t("public", ONDRIX_GET, c.firstId);
    t.Load(list);
    BerEncoder encoder;
    EncodedRequest held;
    uint16_t length = 0;
    ASSERT_EQ(encoder.EncodeRequest(t.session, t.requestBuffer, &held, &length), 0);
    ASSERT_TRUE(held.held);
    c.change(t);
    t.session.requestId = c.nextId;
    ASSERT_EQ(encoder.EncodeRequest(t.session, t.requestBuffer, &held, &length), 0);
    ASSERT_TRUE(held.held);

    MessageBuffer fresh;
    uint16_t freshLength = 0;
    ASSERT_EQ(encoder.EncodeRequest(t.session, fresh, &freshLength), 0);
    EXPECT_EQ(ToHex(t.requestBuffer.Data(), length), ToHex(fresh.Data(), freshLength));
  }
}

// A request refused over the held one is refused as a whole encoding refuses it, and
// leaves nothing held: the list emptied under a binding count that still names its
// bindings is among them, though a Clear alone leaves the list's revision as it was.
TEST(EncodeRequest, ARefusedRequestOverTheHeldOneHoldsNothing) {
  const struct {
    const char* name;
    std::function<void(SessionFields&)> change;
  } cases[] = {
      {"an operation of the high-tag form", [](SessionFields& s) { s.operation = 0x1F; }},
      {"a binding count past the list", [](SessionFields& s) { s.bindings.Clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t("public", ONDRIX_GET, 5);
    t.Load({{"1.3.6.1.2.1.1.1.0", kTypeNull}});
    BerEncoder encoder;
    EncodedRequest held;
    uint16_t length = 0;
    ASSERT_EQ(encoder.EncodeRequest(t.session, t.requestBuffer, &held, &length), 0);
    c.change(t.session);
    t.session.requestId = 6;
    EXPECT_EQ(encoder.EncodeRequest(t.session, t.requestBuffer, &held, &length), 5);
    EXPECT_FALSE(held.held);
  }
}

TEST(SizingTwins, IntegerSizeMatchesWriteInteger) {
  struct Case {
    int32_t value;
    uint8_t tag;
    const char* hex;
  };
  const Case cases[] = {
      {0, 0x02, "02 01 00"},           {127, 0x02, "02 01 7F"},
      {128, 0x02, "02 02 00 80"},      {-1, 0x02, "02 01 FF"},
      {-128, 0x02, "02 01 80"},        {-129, 0x02, "02 02 FF 7F"},
      {255, 0x02, "02 02 00 FF"},      {256, 0x02, "02 02 01 00"},
      {32767, 0x02, "02 02 7F FF"},    {32768, 0x02, "02 03 00 80 00"},
      {-32768, 0x02, "02 02 80 00"},   {-32769, 0x02, "02 03 FF 7F FF"},
      {8388607, 0x02, "02 03 7F FF FF"}, {8388608, 0x02, "02 04 00 80 00 00"},
      {-8388608, 0x02, "02 03 80 00 00"}, {-8388609, 0x02, "02 04 FF 7F FF FF"},
      {INT32_MAX, 0x02, "02 04 7F FF FF FF"}, {INT32_MIN, 0x02, "02 04 80 00 00 00"},
      // Counter, Gauge and TimeTicks are unsigned: their 32 bits from 2^31 on are a
      // positive number, which takes a leading 00.
      {-1, 0x41, "41 05 00 FF FF FF FF"}, {-1, 0x42, "42 05 00 FF FF FF FF"},
      {-1, 0x43, "43 05 00 FF FF FF FF"}, {INT32_MIN, 0x42, "42 05 00 80 00 00 00"},
      {INT32_MAX, 0x42, "42 04 7F FF FF FF"}, {200, 0x41, "41 02 00 C8"},
      // An INTEGER-like tag outside the three keeps its sign.
      {-1, 0x01, "01 01 FF"},
  };
  for (const auto& c : cases) {
    ExpectWritten({std::to_string(c.value) + " tag " + std::to_string(c.tag),
                   [c](BerWriter& w) { return BerEncoder::WriteInteger(w, c.value, c.tag); },
                   BerEncoder::IntegerSize(c.value, c.tag), Hex(c.hex)});
  }
}

TEST(SizingTwins, LengthSizeMatchesWriteLength) {
  // Up to 127 the length is its own single byte. Above that a byte 81 or 82 tells how many length
  // bytes follow: 300 is 0x012C, so 82 01 2C. 65535 is the largest value the parameter can hold.
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "00"},       {1, "01"},          {127, "7F"},       {128, "81 80"},
      {255, "81 FF"},  {256, "82 01 00"},  {300, "82 01 2C"}, {65535, "82 FF FF"},
  };
  for (const auto& [length, hex] : cases) {
    ExpectWritten({std::to_string(length),
                   [length = length](BerWriter& w) { return BerEncoder::WriteLength(w, length); },
                   BerEncoder::LengthSize(length), Hex(hex)});
  }
}

TEST(SizingTwins, OidSizeMatchesWriteOid) {
  const std::pair<std::string, Bytes> cases[] = {
      {"1.3", Hex("06 01 2B")},
      {"1.3.6.1.2.1.1.1.0", Hex("06 08 2B 06 01 02 01 01 01 00")},
      {"1.3.6.1.4.1.70000.5", Hex("06 09 2B 06 01 04 01 84 A2 70 05")},
      {"1.3.4294967295", Hex("06 06 2B 8F FF FF FF 7F")},
      {"2.999.3", Hex("06 03 88 37 03")},
      {"2.4294967295", Hex("06 05 90 80 80 80 4F")},
      {OidOfContentBytes(127), Concat({Hex("06 7F 2B"), Repeated(1, 126)})},
      {OidOfContentBytes(128), Concat({Hex("06 81 80 2B"), Repeated(1, 127)})},
      {OidOfContentBytes(255), Concat({Hex("06 81 FF 2B"), Repeated(1, 254)})},
      {OidOfContentBytes(256), Concat({Hex("06 82 01 00 2B"), Repeated(1, 255)})},
  };
  for (const auto& [text, expected] : cases) {
    std::shared_ptr<OidArray> oid = ParseOidText(text.c_str());
    size_t measured = 0;
    ASSERT_TRUE(BerEncoder::OidSize(*oid, &measured)) << text;
    ExpectWritten({text.substr(0, 40),
                   [oid](BerWriter& w) { return BerEncoder::WriteOid(w, *oid); }, measured,
                   expected});
  }
}

TEST(SizingTwins, OidSizeAndWriteOidRefuseTogetherAndWriteNothing) {
  for (const char* text : {"1", "", "3.0", "0.40", "1.40"}) {
    SCOPED_TRACE(text);
    const auto oid = ParseOidText(text);
    size_t measured = 0;
    EXPECT_FALSE(BerEncoder::OidSize(*oid, &measured));
    uint8_t buffer[16];
    BerWriter writer(buffer, sizeof(buffer));
    EXPECT_EQ(BerEncoder::WriteOid(writer, *oid), 5);
    EXPECT_EQ(writer.Length(), 0u);
  }
}

TEST(SizingTwins, OctetsSizeMatchesWriteOctets) {
  for (size_t count : {0, 3, 127, 128, 255, 256, 300}) {
    // Captured by reference below, which works because ExpectWritten calls the writer before this
    // iteration ends. A count of zero still gives an element, 04 00.
    const Bytes content(count, 0xAB);
    ExpectWritten({std::to_string(count),
                   [&content](BerWriter& w) {
                     return BerEncoder::WriteOctets(w, content.data(),
                                                    static_cast<uint16_t>(content.size()), 0x04);
                   },
                   BerEncoder::OctetsSize(count),
                   Concat({Bytes{0x04}, test::LengthOctets(count), content})});
  }
}

TEST(SizingTwins, NullAndTagWriters) {
  ExpectWritten({"null", [](BerWriter& w) { return BerEncoder::WriteNull(w); }, 2, Hex("05 00")});
  ExpectWritten({"tag", [](BerWriter& w) { return BerEncoder::WriteTag(w, 0xA3); }, 1, Hex("A3")});
}

}  // namespace
}  // namespace ondrix
