// SPDX-License-Identifier: MIT
// The response decoder: what it accepts and what it writes, what it refuses and what a
// refusal leaves behind, every truncation of an accepted message, and real agents'
// answers. Every input sits flush against the end of its own heap allocation, so a read
// past the datagram faults under AddressSanitizer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/session_fields.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/message_buffer.h"
#include "captures.h"
#include "hex.h"
#include "ber_builder.h"
#include "snmp_message.h"

namespace ondrix {

// Failure messages name the rule.
void PrintTo(DecodeRefusal refusal, std::ostream* out) {
  static const char* const kNames[] = {
      "kNone", "kNoMessage", "kTruncated", "kWrongIdentifier", "kHighTagNumber",
      "kLengthForm", "kIntegerLength", "kIntegerPast32Bits", "kNegativeErrorStatus",
      "kSubidentifierPast32Bits", "kSubidentifierCutOff", "kTooManyComponents",
      "kOidTextTooLong", "kNoHolder", "kMoreBindingsThanList", "kCounter64Past64Bits",
      "kMoreBindingsThanBulk"};
  static_assert(std::size(kNames) == static_cast<size_t>(DecodeRefusal::kMoreBindingsThanBulk) + 1);
  const auto index = static_cast<size_t>(refusal);
  *out << (index < std::size(kNames) ? kNames[index] : "an unknown refusal");
}

namespace {

using Refusal = DecodeRefusal;
using test::Bytes;
using test::Concat;
using test::Hex;
using test::ToHex;
using test::WireValue;

// The decoder holds no state and nothing derives from it: an exchange makes one per
// message for nothing.
static_assert(std::is_empty_v<BerDecoder> && !std::is_polymorphic_v<BerDecoder>);

// A session of bindings of the given request types, as SetOidMess builds them.
struct SessionUnderTest {
  explicit SessionUnderTest(const std::vector<int32_t>& requestTypes = {5, 5, 5, 5},
                            const char* community = "public")
      : session(community, 0, 1) {
    for (int32_t type : requestTypes) {
      OidMess record{};
      std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.9");
      if (type == kTypeObjectIdentifier) std::memcpy(record.value, "1.3.9", 6);
      record.type = type;
      record.length = type == kTypeIpAddress ? 4 : 0;
      EXPECT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
    }
  }

  SessionFields session;
};

// Decodes a copy of bytes that ends exactly where its allocation ends, and returns the
// rule the message broke (kNone when it was read whole); the codec's result must agree.
Refusal RefusalOf(SessionFields& session, const Bytes& bytes) {
  auto flush = std::make_unique<uint8_t[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(flush.get(), bytes.data(), bytes.size());
  auto refusal = static_cast<Refusal>(0xFF);  // none of the rules: the decoder must write it
  const int32_t result = BerDecoder().DecodeResponse(
      session, flush.get(), static_cast<int32_t>(bytes.size()), &refusal);
  EXPECT_EQ(result, refusal == Refusal::kNone ? 0 : 5) << ::testing::PrintToString(refusal);
  return refusal;
}

// The codec's result alone: 0, or 5 for a refusal.
int32_t Decode(SessionFields& session, const Bytes& bytes) {
  return RefusalOf(session, bytes) == Refusal::kNone ? 0 : 5;
}

std::string NameText(const VarBind& binding, bool which = false) {
  char text[2048];
  binding.OidToText(which, text, sizeof(text));
  return text;
}

// Only the field that belongs to type is compared, so the helpers below leave the others at zero
// or empty.
struct ExpectedBinding {
  std::string name;
  int32_t type = 0;
  int32_t integer = 0;
  std::string octetsHex;  // for the octet types
  std::string oid;        // for type 6
};

ExpectedBinding Int(std::string name, int32_t type, int32_t value) {
  return {std::move(name), type, value, "", ""};
}
ExpectedBinding Octets(std::string name, int32_t type, std::string hex) {
  // The round trip through Hex and ToHex brings the literal into the form that ToHex gives the
  // received bytes. Otherwise a difference in spacing or letter case would fail the comparison.
  return {std::move(name), type, 0, ToHex(Hex(hex)), ""};
}
ExpectedBinding Oid(std::string name, std::string oid) {
  return {std::move(name), kTypeObjectIdentifier, 0, "", std::move(oid)};
}
// For types without a value to compare: NULL, and an unknown type such as 70, whose content the
// decoder skips while it keeps the type number.
ExpectedBinding Bare(std::string name, int32_t type) { return {std::move(name), type, 0, "", ""}; }

void ExpectBinding(const VarBind& binding, const ExpectedBinding& expected) {
  EXPECT_TRUE(binding.responseDecoded);
  EXPECT_EQ(NameText(binding), expected.name);
  EXPECT_EQ(binding.responseType, expected.type);
  if (IsIntegerType(expected.type)) {
    EXPECT_EQ(binding.responseInteger, expected.integer);
  }
  if (IsOctetType(expected.type)) {
    ASSERT_NE(binding.responseOctets, nullptr);
    EXPECT_EQ(ToHex(binding.responseOctets->bytes, binding.responseOctets->length),
              expected.octetsHex);
  }
  if (expected.type == kTypeObjectIdentifier) {
    EXPECT_EQ(NameText(binding, true), expected.oid);
  }
}

constexpr const char* kPublic = "70 75 62 6C 69 63";

// The defaults describe the plain case: version 0, a GetResponse, request-id 1, no error and one
// binding. A row in the table names only what differs from that.
struct AcceptedCase {
  std::string name;
  std::string hex;
  // Four bindings are more than most rows fill, so the ones left over can be checked for stray
  // writes.
  std::vector<int32_t> requestTypes = {5, 5, 5, 5};
  int32_t version = 0;
  int32_t pduType = 2;
  int32_t requestId = 1;
  int32_t errorStatus = 0;
  // This is the value after decoding, not the one on the wire: an accepted message leaves the
  // number of decoded bindings here.
  int32_t errorIndex = 1;
  std::vector<ExpectedBinding> bindings = {};
  // False when bytes follow the variable-bindings, so that a shorter prefix still holds
  // the whole message.
  bool endsWithTheList = true;
};

// A GetResponse from "public" with request-id 1 around the given bindings.
std::string Answer(std::vector<test::WireBinding> bindings) {
  return ToHex(test::GetResponse(std::move(bindings)));
}

// The same around bindings given as bytes, for the forms the builder never writes.
std::string AnswerAround(const std::string& bindingsHex) {
  const Bytes header = Hex("02 01 01 02 01 00 02 01 00");  // request-id 1, no error
  const Bytes pdu = Concat({header, test::Element(0x30, Hex(bindingsHex))});
  return ToHex(test::Element(0x30, Concat({Hex("02 01 00"), test::Element(0x04, Hex(kPublic)),
                                           test::Element(0xA2, pdu)})));
}

// The components stay below 100, so each takes one byte on the wire and at most two digits. The
// text of 129 components has 366 characters, well within 511, so a refused name fails by its
// number of components and not by its text.
std::vector<uint32_t> ManyComponents(uint32_t count) {
  std::vector<uint32_t> components = {1, 3};
  for (uint32_t i = 2; i < count; ++i) components.push_back(i % 100);
  return components;
}

// An identifier of exactly textLength characters: 1.3, ten-digit components, and one
// component of the digits left to make up the length (textLength % 11 must not be 4).
std::vector<uint32_t> OidOfText(size_t textLength) {
  // textLength must be at least 5, since the lengths are unsigned and the subtractions below would
  // wrap.
  std::vector<uint32_t> components = {1, 3};
  size_t length = 3;
  // The loop leaves 2 to 12 characters: a dot and 1 to 11 digits. For 511, the 508 characters
  // behind "1.3" take 46 rounds of 11 and leave 2, so the last component is the single digit 1.
  // Going on until less was left could leave a dot with no digit.
  while (textLength - length > 11 + 1) {
    components.push_back(4294967295u);
    length += 11;
  }
  // Eleven digits would overflow the 32 bits of last, and that is the remainder the precondition
  // rules out. For 255, the 252 characters take 22 rounds and leave 10, so nine digits give
  // 100000000.
  const size_t digits = textLength - length - 1;
  uint32_t last = 1;
  for (size_t i = 1; i < digits; ++i) last *= 10;
  components.push_back(last);
  return components;
}

// 1.3 and ten-digit components, count in all.
std::vector<uint32_t> TenDigitComponents(size_t count) {
  std::vector<uint32_t> components(count, 4294967295u);
  components[0] = 1;
  components[1] = 3;
  return components;
}

const std::vector<AcceptedCase>& AcceptedCases() {
  const std::string kSysDescr = "1.3.6.1.2.1.1.1.0";
  static const std::vector<AcceptedCase> cases = {
      {.name = "answer to the worked example",
       .hex = "30 29 02 01 00 04 06 70 75 62 6C 69 63 A2 1C 02 01 01 02 01 00 02 01 00 30 11"
              "30 0F 06 08 2B 06 01 02 01 01 01 00 04 03 61 62 63",
       .bindings = {Octets(kSysDescr, 4, "61 62 63")}},
      {.name = "error-status 2, error-index 7 replaced by the count",
       .hex = "30 29 02 01 00 04 06 70 75 62 6C 69 63 A2 1C 02 01 01 02 01 02 02 01 07 30 11"
              "30 0F 06 08 2B 06 01 02 01 01 01 00 04 03 61 62 63",
       .errorStatus = 2,
       .bindings = {Octets(kSysDescr, 4, "61 62 63")}},
      {.name = "empty list with error-index 9",
       .hex = "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 09 30 00",
       .errorIndex = 0},
      {.name = "two NULL values",
       .hex = "30 34 02 01 00 04 06 70 75 62 6C 69 63 A2 27 02 01 01 02 01 00 02 01 00 30 1C"
              "30 0C 06 08 2B 06 01 02 01 01 01 00 05 00 30 0C 06 08 2B 06 01 02 01 01 02 00 05 00",
       .errorIndex = 2,
       .bindings = {Bare(kSysDescr, 5), Bare("1.3.6.1.2.1.1.2.0", 5)}},
      {.name = "INTEGER FF and Counter FF FF FF FF are -1",
       .hex = "30 2F 02 01 00 04 06 70 75 62 6C 69 63 A2 22 02 01 01 02 01 00 02 01 00 30 17"
              "30 08 06 03 2B 06 01 02 01 FF 30 0B 06 03 2B 06 02 41 04 FF FF FF FF",
       .errorIndex = 2,
       .bindings = {Int("1.3.6.1", 2, -1), Int("1.3.6.2", 65, -1)}},
      {.name = "Counter in five bytes led by 00",
       .hex = "30 26 02 01 00 04 06 70 75 62 6C 69 63 A2 19 02 01 01 02 01 00 02 01 00 30 0E"
              "30 0C 06 03 2B 06 01 41 05 00 FF FF FF FF",
       .bindings = {Int("1.3.6.1", 65, static_cast<int32_t>(0xFFFFFFFFu))}},
      {.name = "Gauge in five bytes led by 00",
       .hex = "30 26 02 01 00 04 06 70 75 62 6C 69 63 A2 19 02 01 01 02 01 00 02 01 00 30 0E"
              "30 0C 06 03 2B 06 01 42 05 00 80 00 00 00",
       .bindings = {Int("1.3.6.1", 66, INT32_MIN)}},
      {.name = "TimeTicks in five bytes led by 00",
       .hex = "30 26 02 01 00 04 06 70 75 62 6C 69 63 A2 19 02 01 01 02 01 00 02 01 00 30 0E"
              "30 0C 06 03 2B 06 01 43 05 00 FF FF FF FE",
       .bindings = {Int("1.3.6.1", 67, static_cast<int32_t>(0xFFFFFFFEu))}},
      {.name = "Boolean FF and INTEGER 80 00 00 00 sign-extended",
       .hex = "30 2F 02 01 00 04 06 70 75 62 6C 69 63 A2 22 02 01 01 02 01 00 02 01 00 30 17"
              "30 08 06 03 2B 06 01 01 01 FF 30 0B 06 03 2B 06 02 02 04 80 00 00 00",
       .errorIndex = 2,
       .bindings = {Int("1.3.6.1", 1, -1), Int("1.3.6.2", 2, INT32_MIN)}},
      {.name = "header integers read unsigned",
       .hex = "30 18 02 01 FF 04 06 70 75 62 6C 69 63 A2 0B 02 01 FF 02 01 FF 02 01 00 30 00",
       .version = 255,
       .requestId = 255,
       .errorStatus = 255,
       .errorIndex = 0},
      {.name = "header integers of five bytes led by 00",
       .hex = "30 24 02 05 00 00 00 00 00 04 06 70 75 62 6C 69 63 A2 13 02 05 00 80 00 00 00"
              "02 05 00 00 00 00 02 02 01 00 30 00",
       .requestId = INT32_MIN,
       .errorStatus = 2,
       .errorIndex = 0},
      {.name = "INTEGER of five bytes whose value fits 32 bits",
       .hex = "30 3F 02 01 00 04 06 70 75 62 6C 69 63 A2 32 02 01 01 02 01 00 02 01 00 30 27"
              "30 0B 06 02 2B 01 02 05 FF 80 00 00 00 30 0B 06 02 2B 02 02 05 00 7F FF FF FF"
              "30 0B 06 02 2B 03 41 05 00 FF FF FF FF",
       .errorIndex = 3,
       .bindings = {Int("1.3.1", 2, INT32_MIN), Int("1.3.2", 2, INT32_MAX),
                    Int("1.3.3", 65, static_cast<int32_t>(0xFFFFFFFFu))}},
      {.name = "component 70000 keeps all its bits",
       .hex = "30 27 02 01 00 04 06 70 75 62 6C 69 63 A2 1A 02 01 01 02 01 00 02 01 00 30 0F"
              "30 0D 06 09 2B 06 01 04 01 84 A2 70 05 05 00",
       .bindings = {Bare("1.3.6.1.4.1.70000.5", 5)}},
      {.name = "component 4294967295",
       .hex = "30 24 02 01 00 04 06 70 75 62 6C 69 63 A2 17 02 01 01 02 01 00 02 01 00 30 0C"
              "30 0A 06 06 2B 8F FF FF FF 7F 05 00",
       .bindings = {Bare("1.3.4294967295", 5)}},
      {.name = "first byte 0x78 is 2.40",
       .hex = "30 20 02 01 00 04 06 70 75 62 6C 69 63 A2 13 02 01 01 02 01 00 02 01 00 30 08"
              "30 06 06 02 78 01 05 00",
       .bindings = {Bare("2.40.1", 5)}},
      {.name = "first subidentifier 81 00 is 2.48",
       .hex = "30 20 02 01 00 04 06 70 75 62 6C 69 63 A2 13 02 01 01 02 01 00 02 01 00 30 08"
              "30 06 06 02 81 00 05 00",
       .bindings = {Bare("2.48", 5)}},
      {.name = "first subidentifier 88 37 is 2.999",
       .hex = "30 21 02 01 00 04 06 70 75 62 6C 69 63 A2 14 02 01 01 02 01 00 02 01 00 30 09"
              "30 07 06 03 88 37 03 05 00",
       .bindings = {Bare("2.999.3", 5)}},
      {.name = "first byte 0x4F is 1.39",
       .hex = "30 1F 02 01 00 04 06 70 75 62 6C 69 63 A2 12 02 01 01 02 01 00 02 01 00 30 07"
              "30 05 06 01 4F 05 00",
       .bindings = {Bare("1.39", 5)}},
      {.name = "first subidentifier 2^32 + 79 is 2.4294967295",
       .hex = "30 23 02 01 00 04 06 70 75 62 6C 69 63 A2 16 02 01 01 02 01 00 02 01 00 30 0B"
              "30 09 06 05 90 80 80 80 4F 05 00",
       .bindings = {Bare("2.4294967295", 5)}},
      {.name = "name of 30 components fills its array",
       .hex = Answer({{ManyComponents(30), WireValue::Null()}}),
       .bindings = {Bare(test::OidText(ManyComponents(30)), 5)}},
      {.name = "name of 31 components grows its array",
       .hex = Answer({{ManyComponents(31), WireValue::Null()}}),
       .bindings = {Bare(test::OidText(ManyComponents(31)), 5)}},
      {.name = "name of 128 components",
       .hex = Answer({{ManyComponents(128), WireValue::Null()}}),
       .bindings = {Bare(test::OidText(ManyComponents(128)), 5)}},
      {.name = "name whose text fills the 511 characters of oid",
       .hex = Answer({{OidOfText(511), WireValue::Null()}}),
       .bindings = {Bare(test::OidText(OidOfText(511)), 5)}},
      {.name = "object identifier value whose text fills the 255 characters of value",
       .hex = Answer({{{1, 3}, WireValue::ObjectId(OidOfText(255))}}),
       .bindings = {Oid("1.3", test::OidText(OidOfText(255)))}},
      // Longer than a record's value field holds: read whole, for GetValue (a record shows
      // it empty).
      {.name = "object identifier value whose text is 256 characters",
       .hex = Answer({{{1, 3}, WireValue::ObjectId(OidOfText(256))}}),
       .bindings = {Oid("1.3", test::OidText(OidOfText(256)))}},
      {.name = "object identifier value of 128 ten-digit components",
       .hex = Answer({{{1, 3}, WireValue::ObjectId(TenDigitComponents(128))}}),
       .bindings = {Oid("1.3", test::OidText(TenDigitComponents(128)))}},
      {.name = "object identifier value of 128 components",
       .hex = Answer({{{1, 3}, WireValue::ObjectId(std::vector<uint32_t>(128, 1))}}),
       .bindings = {Oid("1.3", test::OidText(std::vector<uint32_t>(128, 1)))}},
      {.name = "object identifier value of length 0",
       .hex = "30 21 02 01 00 04 06 70 75 62 6C 69 63 A2 14 02 01 01 02 01 00 02 01 00 30 09"
              "30 07 06 03 2B 06 01 06 00",
       .bindings = {Oid("1.3.6.1", "")}},
      {.name = "PDU identifier 0x30 gives type 16",
       .hex = "30 26 02 01 00 04 06 70 75 62 6C 69 63 30 19 02 01 01 02 01 00 02 01 00 30 0E"
              "30 0C 06 08 2B 06 01 02 01 01 01 00 05 00",
       .pduType = 16,
       .bindings = {Bare(kSysDescr, 5)}},
      {.name = "unknown value type 0x46 skipped, the next binding read",
       .hex = "30 2D 02 01 00 04 06 70 75 62 6C 69 63 A2 20 02 01 01 02 01 00 02 01 00 30 15"
              "30 09 06 03 2B 06 01 46 02 01 02 30 08 06 03 2B 06 02 02 01 07",
       .errorIndex = 2,
       .bindings = {Bare("1.3.6.1", 70), Int("1.3.6.2", 2, 7)}},
      {.name = "list length covering the first of two bindings",
       .hex = "30 2A 02 01 00 04 06 70 75 62 6C 69 63 A2 1D 02 01 01 02 01 00 02 01 00 30 07"
              "30 07 06 03 2B 06 01 05 00 30 07 06 03 2B 06 02 05 00",
       .bindings = {Bare("1.3.6.1", 5)},
       .endsWithTheList = false},
      {.name = "IpAddress, Opaque and an object identifier value",
       .hex = "30 41 02 01 00 04 06 70 75 62 6C 69 63 A2 34 02 01 01 02 01 00 02 01 00 30 29"
              "30 0B 06 03 2B 06 01 40 04 C0 A8 01 01 30 09 06 03 2B 06 02 44 02 01 02"
              "30 0F 06 03 2B 06 03 06 08 2B 06 01 04 01 84 A2 70",
       .errorIndex = 3,
       .bindings = {Octets("1.3.6.1", 64, "C0 A8 01 01"), Octets("1.3.6.2", 68, "01 02"),
                    Oid("1.3.6.3", "1.3.6.1.4.1.70000")}},
      {.name = "octet value of 256 bytes",
       .hex = Answer({{{1, 3, 6, 1}, WireValue{0x04, Bytes(256, 0xAB)}}}),
       .bindings = {Octets("1.3.6.1", 4, ToHex(Bytes(256, 0xAB)))}},
      {.name = "octet values of 257 and 3000 bytes grow their holders",
       .hex = Answer({{{1, 3, 6, 1}, WireValue{0x04, Bytes(257, 0xAB)}},
                      {{1, 3, 6, 2}, WireValue{0x44, Bytes(3000, 0xCD)}}}),
       .errorIndex = 2,
       .bindings = {Octets("1.3.6.1", 4, ToHex(Bytes(257, 0xAB))),
                    Octets("1.3.6.2", 68, ToHex(Bytes(3000, 0xCD)))}},
      {.name = "long length forms that need not be long",
       .hex = "30 81 2C 02 01 00 04 06 70 75 62 6C 69 63 A2 1F 02 01 01 02 01 00 02 01 00 30 14"
              "30 12 06 81 08 2B 06 01 02 01 01 01 00 04 82 00 03 61 62 63",
       .bindings = {Octets(kSysDescr, 4, "61 62 63")}},
      // Forms a sender should not write but whose value is plain, read as that value on
      // purpose: refusing them would lose an agent's answer and protect nothing.
      {.name = "subidentifiers led by 0x80 (X.690 8.19.2) read as their values",
       .hex = AnswerAround("30 0A 06 06 80 2B 06 80 80 01 05 00"),
       .bindings = {Bare("1.3.6.1", 5)}},
      {.name = "INTEGER in more bytes than its value needs (X.690 8.3.2)",
       .hex = AnswerAround("30 07 06 01 2B 02 02 00 05 30 07 06 01 2C 02 02 FF FF"),
       .errorIndex = 2,
       .bindings = {Int("1.3", 2, 5), Int("1.4", 2, -1)}},
      {.name = "BOOLEAN of two bytes read as the integer it is held as",
       .hex = AnswerAround("30 07 06 01 2B 01 02 01 00"),
       .bindings = {Int("1.3", 1, 256)}},
      {.name = "NULL with content (X.690 8.8.2) stepped over like any value without a holder",
       .hex = AnswerAround("30 07 06 01 2B 05 02 AB CD 30 06 06 01 2C 02 01 07"),
       .errorIndex = 2,
       .bindings = {Bare("1.3", 5), Int("1.4", 2, 7)}},
      {.name = "name of no subidentifiers read as the empty name",
       .hex = AnswerAround("30 04 06 00 05 00"),
       .bindings = {Bare("", 5)}},
      {.name = "IpAddress of three and of five octets read as they came",
       .hex = AnswerAround("30 08 06 01 2B 40 03 0A 00 01 30 0A 06 01 2C 40 05 0A 00 00 01 02"),
       .errorIndex = 2,
       .bindings = {Octets("1.3", 64, "0A 00 01"), Octets("1.4", 64, "0A 00 00 01 02")}},
      {.name = "bytes behind the list ignored",
       .hex = "30 29 02 01 00 04 06 70 75 62 6C 69 63 A2 1C 02 01 01 02 01 00 02 01 00 30 11"
              "30 0F 06 08 2B 06 01 02 01 01 01 00 04 03 61 62 63 00 00 FF",
       .bindings = {Octets(kSysDescr, 4, "61 62 63")},
       .endsWithTheList = false},
      {.name = "another community is read and not kept",
       .hex = "30 1B 02 01 00 04 09 70 75 62 6C 69 63 31 32 33 A2 0B 02 01 01 02 01 00 02 01 00"
              "30 00",
       .errorIndex = 0},
      {.name = "an empty community is read and not kept",
       .hex = "30 12 02 01 00 04 00 A2 0B 02 01 01 02 01 00 02 01 00 30 00",
       .errorIndex = 0},
      {.name = "bindings of every request type",
       .hex = Answer({{{1, 3, 1}, WireValue::Integer(1, 0x01)},
                      {{1, 3, 2}, WireValue::Integer(-2)},
                      {{1, 3, 4}, WireValue::Octets("hi")},
                      {{1, 3, 5}, WireValue::Null()},
                      {{1, 3, 6}, WireValue::ObjectId({1, 3, 6, 1})},
                      {{1, 3, 64}, WireValue::IpAddress(10, 0, 0, 1)},
                      {{1, 3, 65}, WireValue::Integer(65, 0x41)},
                      {{1, 3, 66}, WireValue::Integer(66, 0x42)},
                      {{1, 3, 67}, WireValue::Integer(67, 0x43)},
                      {{1, 3, 68}, WireValue{0x44, Bytes{0, 1}}}}),
       .requestTypes = {1, 2, 4, 5, 6, 64, 65, 66, 67, 68},
       .errorIndex = 10,
       .bindings = {Int("1.3.1", 1, 1), Int("1.3.2", 2, -2), Octets("1.3.4", 4, "68 69"),
                    Bare("1.3.5", 5), Oid("1.3.6", "1.3.6.1"), Octets("1.3.64", 64, "0A 00 00 01"),
                    Int("1.3.65", 65, 65), Int("1.3.66", 66, 66), Int("1.3.67", 67, 67),
                    Octets("1.3.68", 68, "00 01")}},
  };
  return cases;
}

void ExpectAccepted(const AcceptedCase& c, SessionFields& session) {
  ASSERT_EQ(Decode(session, Hex(c.hex)), 0);
  // The session's community is only ever the one it was made with.
  EXPECT_EQ(ToHex(session.community.bytes.get(), session.community.length), ToHex(Hex(kPublic)));
  EXPECT_EQ(session.version, c.version);
  EXPECT_EQ(session.responsePduType, c.pduType);
  EXPECT_EQ(session.responseRequestId, c.requestId);
  EXPECT_EQ(session.errorStatus, c.errorStatus);
  EXPECT_EQ(session.errorIndex, c.errorIndex);
  for (size_t i = 0; i < session.bindings.size(); ++i) {
    SCOPED_TRACE("binding " + std::to_string(i));
    if (i < c.bindings.size()) {
      ExpectBinding(*session.bindings[i], c.bindings[i]);
    } else {
      EXPECT_FALSE(session.bindings[i]->responseDecoded);
      EXPECT_EQ(session.bindings[i]->responseType, 0);
      EXPECT_EQ(session.bindings[i]->responseName->length, 0);
    }
  }
}

// A new session for each row keeps holders grown by an earlier message, and its values, out of the
// next check.
TEST(DecodeResponse, AcceptsAndWrites) {
  for (const AcceptedCase& c : AcceptedCases()) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t(c.requestTypes);
    ExpectAccepted(c, t.session);
  }
}

TEST(DecodeResponse, RefusesEveryStrictPrefixOfAnAcceptedMessage) {
  for (const AcceptedCase& c : AcceptedCases()) {
    if (!c.endsWithTheList) continue;
    SCOPED_TRACE(c.name);
    const Bytes whole = Hex(c.hex);
    for (size_t length = 0; length < whole.size(); ++length) {
      SessionUnderTest t(c.requestTypes);
      ASSERT_EQ(RefusalOf(t.session, Bytes(whole.begin(), whole.begin() + length)),
                Refusal::kTruncated)
          << "prefix of " << length << " bytes";
    }
  }
}

struct RefusedCase {
  std::string name;
  DecodeRefusal rule;  // the one the message breaks first
  std::string hex;
  // The same four bindings as for accepted messages, so a row that keeps them is refused for its
  // bytes and not for lack of a place to store the value.
  std::vector<int32_t> requestTypes = {5, 5, 5, 5};
};

const std::vector<RefusedCase>& RefusedCases() {
  static const std::vector<RefusedCase> cases = {
      {"empty datagram", Refusal::kTruncated, ""},
      {"message identifier 0x31", Refusal::kWrongIdentifier,
       "31 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"message in the high-tag-number form", Refusal::kWrongIdentifier,
       "3F 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"length form 0x80", Refusal::kLengthForm,
       "30 80 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00 00 00"},
      {"length form 0x83", Refusal::kLengthForm,
       "30 83 00 00 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"length form 0xFF", Refusal::kLengthForm,
       "30 FF 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"version of no bytes", Refusal::kIntegerLength,
       "30 17 02 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"version of six bytes", Refusal::kIntegerLength,
       "30 1D 02 06 00 00 00 00 00 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00"
       "30 00"},
      {"version of five bytes led by FF", Refusal::kIntegerPast32Bits,
       "30 1C 02 05 FF FF FF FF FF 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"version identifier 0x04", Refusal::kWrongIdentifier,
       "30 18 04 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"community identifier 0x05", Refusal::kWrongIdentifier,
       "30 18 02 01 00 05 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"community past the datagram", Refusal::kTruncated,
       "30 18 02 01 00 04 40 70 75 62 6C 69 63 A2 0B 02 01 01"},
      {"community identifier 0x24", Refusal::kWrongIdentifier,
       "30 18 02 01 00 24 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"PDU in the high-tag-number form", Refusal::kHighTagNumber,
       "30 19 02 01 00 04 06 70 75 62 6C 69 63 BF 02 0B 02 01 01 02 01 00 02 01 00 30 00"},
      {"request-id of five bytes led by 01", Refusal::kIntegerPast32Bits,
       "30 1C 02 01 00 04 06 70 75 62 6C 69 63 A2 0F 02 05 01 00 00 00 01 02 01 00 02 01 00 30 00"},
      {"request-id of six bytes", Refusal::kIntegerLength,
       "30 1D 02 01 00 04 06 70 75 62 6C 69 63 A2 10 02 06 00 00 00 00 00 01 02 01 00 02 01 00"
       "30 00"},
      {"negative error-status of four bytes", Refusal::kNegativeErrorStatus,
       "30 1B 02 01 00 04 06 70 75 62 6C 69 63 A2 0E 02 01 01 02 04 FF FF FF FF 02 01 00 30 00"},
      {"error-status 2^31 of five bytes", Refusal::kNegativeErrorStatus,
       "30 1C 02 01 00 04 06 70 75 62 6C 69 63 A2 0F 02 01 01 02 05 00 80 00 00 00 02 01 00 30 00"},
      {"error-status identifier 0x41", Refusal::kWrongIdentifier,
       "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 41 01 00 02 01 00 30 00"},
      {"error-index identifier 0x04", Refusal::kWrongIdentifier,
       "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 04 01 00 30 00"},
      {"variable-bindings identifier 0x31", Refusal::kWrongIdentifier,
       "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 31 00"},
      {"list length past the datagram", Refusal::kTruncated,
       "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 01 02 01 00 02 01 00 30 05"},
      {"binding identifier 0x31", Refusal::kWrongIdentifier,
       "30 20 02 01 00 04 06 70 75 62 6C 69 63 A2 13 02 01 01 02 01 00 02 01 00 30 08"
       "31 06 06 02 2B 06 05 00"},
      {"name identifier 0x04", Refusal::kWrongIdentifier,
       "30 20 02 01 00 04 06 70 75 62 6C 69 63 A2 13 02 01 01 02 01 00 02 01 00 30 08"
       "30 06 04 02 2B 06 05 00"},
      {"value identifier 0x1F", Refusal::kHighTagNumber,
       "30 20 02 01 00 04 06 70 75 62 6C 69 63 A2 13 02 01 01 02 01 00 02 01 00 30 08"
       "30 06 06 02 2B 06 1F 00"},
      {"value length form 0x83", Refusal::kLengthForm,
       "30 23 02 01 00 04 06 70 75 62 6C 69 63 A2 16 02 01 01 02 01 00 02 01 00 30 0B"
       "30 09 06 02 2B 06 04 83 00 00 00"},
      {"INTEGER 4294967295 of five bytes led by 00", Refusal::kIntegerPast32Bits,
       "30 24 02 01 00 04 06 70 75 62 6C 69 63 A2 17 02 01 01 02 01 00 02 01 00 30 0C"
       "30 0A 06 01 2B 02 05 00 FF FF FF FF"},
      {"INTEGER of five bytes led by FF before a positive byte", Refusal::kIntegerPast32Bits,
       "30 24 02 01 00 04 06 70 75 62 6C 69 63 A2 17 02 01 01 02 01 00 02 01 00 30 0C"
       "30 0A 06 01 2B 02 05 FF 7F FF FF FF"},
      {"Counter of five bytes led by FF", Refusal::kIntegerPast32Bits,
       "30 24 02 01 00 04 06 70 75 62 6C 69 63 A2 17 02 01 01 02 01 00 02 01 00 30 0C"
       "30 0A 06 01 2B 41 05 FF FF FF FF FF"},
      {"Counter of five bytes led by 01", Refusal::kIntegerPast32Bits,
       "30 24 02 01 00 04 06 70 75 62 6C 69 63 A2 17 02 01 01 02 01 00 02 01 00 30 0C"
       "30 0A 06 01 2B 41 05 01 FF FF FF FF"},
      {"Counter of six bytes", Refusal::kIntegerLength,
       "30 25 02 01 00 04 06 70 75 62 6C 69 63 A2 18 02 01 01 02 01 00 02 01 00 30 0D"
       "30 0B 06 01 2B 41 06 00 00 FF FF FF FF"},
      {"Counter of no bytes", Refusal::kIntegerLength,
       "30 1F 02 01 00 04 06 70 75 62 6C 69 63 A2 12 02 01 01 02 01 00 02 01 00 30 07"
       "30 05 06 01 2B 41 00"},
      {"subidentifier of 2^32", Refusal::kSubidentifierPast32Bits,
       "30 24 02 01 00 04 06 70 75 62 6C 69 63 A2 17 02 01 01 02 01 00 02 01 00 30 0C"
       "30 0A 06 06 2B 90 80 80 80 00 05 00"},
      {"subidentifier of seventy bits", Refusal::kSubidentifierPast32Bits,
       "30 29 02 01 00 04 06 70 75 62 6C 69 63 A2 1C 02 01 01 02 01 00 02 01 00 30 11"
       "30 0F 06 0B 2B FF FF FF FF FF FF FF FF FF 7F 05 00"},
      {"first subidentifier past 2.4294967295", Refusal::kSubidentifierPast32Bits,
       "30 23 02 01 00 04 06 70 75 62 6C 69 63 A2 16 02 01 01 02 01 00 02 01 00 30 0B"
       "30 09 06 05 90 80 80 80 50 05 00"},
      {"a cut-off last subidentifier in a name", Refusal::kSubidentifierCutOff,
       "30 21 02 01 00 04 06 70 75 62 6C 69 63 A2 14 02 01 01 02 01 00 02 01 00 30 09"
       "30 07 06 03 2B 06 81 05 00"},
      {"a name of one cut-off subidentifier", Refusal::kSubidentifierCutOff,
       "30 1F 02 01 00 04 06 70 75 62 6C 69 63 A2 12 02 01 01 02 01 00 02 01 00 30 07"
       "30 05 06 01 81 05 00"},
      {"a cut-off last subidentifier in an object identifier value", Refusal::kSubidentifierCutOff,
       "30 23 02 01 00 04 06 70 75 62 6C 69 63 A2 16 02 01 01 02 01 00 02 01 00 30 0B"
       "30 09 06 02 2B 06 06 03 2B 06 FF"},
      {"name of 129 components", Refusal::kTooManyComponents,
       Answer({{ManyComponents(129), WireValue::Null()}})},
      {"name whose text is 512 characters", Refusal::kOidTextTooLong,
       Answer({{OidOfText(512), WireValue::Null()}})},
      {"name of 50 components, 48 of ten digits", Refusal::kOidTextTooLong,
       Answer({{[] {
                  std::vector<uint32_t> name(50, 4294967295u);
                  name[0] = 1;
                  name[1] = 3;
                  return name;
                }(), WireValue::Null()}})},
      {"object identifier value of 129 components", Refusal::kTooManyComponents,
       Answer({{{1, 3}, WireValue::ObjectId(std::vector<uint32_t>(129, 1))}})},
      {"octet value past the datagram", Refusal::kTruncated,
       "30 23 02 01 00 04 06 70 75 62 6C 69 63 A2 16 02 01 01 02 01 00 02 01 00 30 0B"
       "30 09 06 02 2B 06 04 05 61 62 63"},
      {"skipped content past the datagram", Refusal::kTruncated,
       "30 22 02 01 00 04 06 70 75 62 6C 69 63 A2 15 02 01 01 02 01 00 02 01 00 30 0A"
       "30 08 06 02 2B 06 46 05 01 02"},
      {"more bindings than the list", Refusal::kMoreBindingsThanList,
       Answer({{{1, 3, 1}, WireValue::Null()}, {{1, 3, 2}, WireValue::Null()}}), {5}},
      {"octet value for a binding without octets", Refusal::kNoHolder,
       Answer({{{1, 3, 1}, WireValue::Octets("a")}}), {kTypeInteger}},
      {"IpAddress for a binding without octets", Refusal::kNoHolder,
       Answer({{{1, 3, 1}, WireValue::IpAddress(1, 2, 3, 4)}}), {kTypeObjectIdentifier}},
      {"object identifier value for a binding without one", Refusal::kNoHolder,
       Answer({{{1, 3, 1}, WireValue::ObjectId({1, 3})}}), {kTypeOctetString}},
      {"bindings for an empty list", Refusal::kMoreBindingsThanList,
       Answer({{{1, 3, 1}, WireValue::Null()}}), {}},
  };
  return cases;
}

TEST(DecodeResponse, RefusesForTheRuleBroken) {
  for (const RefusedCase& c : RefusedCases()) {
    SCOPED_TRACE(c.name);
    SessionUnderTest t(c.requestTypes);
    EXPECT_EQ(RefusalOf(t.session, Hex(c.hex)), c.rule);
    EXPECT_LE(t.session.community.length, t.session.community.storageBytes);
  }
}

TEST(DecodeResponse, RefusesANullPointerAndANegativeCount) {
  SessionUnderTest t;
  Refusal refusal = Refusal::kNone;
  EXPECT_EQ(BerDecoder().DecodeResponse(t.session, nullptr, 10, &refusal), 5);
  EXPECT_EQ(refusal, Refusal::kNoMessage);
  const Bytes worked = Hex(AcceptedCases()[0].hex);
  refusal = Refusal::kNone;
  EXPECT_EQ(BerDecoder().DecodeResponse(t.session, worked.data(), -1, &refusal), 5);
  EXPECT_EQ(refusal, Refusal::kNoMessage);
}

// A refusal keeps every write made before it: the header, the received error-index, the
// bindings already decoded, and the failing binding's name and type.
TEST(DecodeResponse, ARefusalInTheSecondBindingKeepsWhatWasRead) {
  SessionUnderTest t({5, 5, 5});
  t.session.errorIndex = 99;
  test::WireMessage message;
  message.community = "abc";
  message.requestId = 77;
  message.errorStatus = 3;
  message.errorIndex = 7;
  message.bindings = {{{1, 3, 6, 1}, WireValue::Integer(42)},
                      {{1, 3, 6, 2}, WireValue::ObjectId(std::vector<uint32_t>(129, 1))}};
  ASSERT_EQ(RefusalOf(t.session, test::Encode(message)), Refusal::kTooManyComponents);
  EXPECT_EQ(ToHex(t.session.community.bytes.get(), t.session.community.length), ToHex(Hex(kPublic)));
  EXPECT_EQ(t.session.responsePduType, 2);
  EXPECT_EQ(t.session.responseRequestId, 77);
  EXPECT_EQ(t.session.errorStatus, 3);
  EXPECT_EQ(t.session.errorIndex, 7);
  ExpectBinding(*t.session.bindings[0], Int("1.3.6.1", 2, 42));
  EXPECT_EQ(NameText(*t.session.bindings[1]), "1.3.6.2");
  EXPECT_EQ(t.session.bindings[1]->responseType, 6);
  EXPECT_EQ(t.session.bindings[1]->responseOid->length, 0);
  EXPECT_FALSE(t.session.bindings[2]->responseDecoded);
}

TEST(DecodeResponse, ARefusalBeforeTheErrorIndexKeepsTheOldOne) {
  SessionUnderTest t;
  t.session.errorIndex = 99;
  ASSERT_EQ(RefusalOf(t.session,
                     Hex("30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 05 02 01 03 04 01 00"
                         "30 00")),
            Refusal::kWrongIdentifier);
  EXPECT_EQ(t.session.responseRequestId, 5);
  EXPECT_EQ(t.session.errorStatus, 3);
  EXPECT_EQ(t.session.errorIndex, 99);
}

TEST(DecodeResponse, ARefusedNameLeavesTheEarlierOne) {
  SessionUnderTest t;
  ASSERT_EQ(Decode(t.session, Hex(Answer({{{1, 3, 6, 1}, WireValue::Null()}}))), 0);
  ASSERT_EQ(RefusalOf(t.session, Hex(Answer({{ManyComponents(129), WireValue::Null()}}))),
            Refusal::kTooManyComponents);
  EXPECT_EQ(NameText(*t.session.bindings[0]), "1.3.6.1");
  ASSERT_EQ(Decode(t.session, Hex(Answer({{{1, 3, 6, 2}, WireValue::ObjectId({1, 3, 7})}}))), 0);
  ASSERT_EQ(
      RefusalOf(t.session, Hex(Answer({{{1, 3, 6, 2}, WireValue::ObjectId(ManyComponents(129))}}))),
      Refusal::kTooManyComponents);
  EXPECT_EQ(NameText(*t.session.bindings[0], true), "1.3.7");
  // A name past 30 components grows the array once; a shorter one after it fits.
  ASSERT_EQ(Decode(t.session, Hex(Answer({{ManyComponents(100), WireValue::Null()}}))), 0);
  EXPECT_EQ(t.session.bindings[0]->responseName->capacity, 100);
  ASSERT_EQ(Decode(t.session, Hex(Answer({{ManyComponents(128), WireValue::Null()}}))), 0);
  EXPECT_EQ(t.session.bindings[0]->responseName->capacity, kMaxOidComponents);
  ASSERT_EQ(Decode(t.session, Hex(Answer({{{1, 3, 6, 3}, WireValue::Null()}}))), 0);
  EXPECT_EQ(NameText(*t.session.bindings[0]), "1.3.6.3");
}

TEST(DecodeResponse, BindingsTheAnswerDoesNotReachKeepAnEarlierDecode) {
  SessionUnderTest t({4, 4});
  ASSERT_EQ(Decode(t.session, Hex(Answer({{{1, 3, 1}, WireValue::Octets("x")},
                                          {{1, 3, 2}, WireValue::Octets("yz")}}))),
            0);
  ASSERT_EQ(Decode(t.session, Hex(Answer({{{1, 3, 9}, WireValue::Integer(5)}}))), 0);
  EXPECT_EQ(t.session.errorIndex, 1);
  ExpectBinding(*t.session.bindings[0], Int("1.3.9", 2, 5));
  ExpectBinding(*t.session.bindings[1], Octets("1.3.2", 4, "79 7A"));
}

// An answer that names what was asked carries the request's own content, which the
// decoder recognises; it must read exactly as the same name read any other way, and be
// refused where that name would be.
TEST(DecodeResponse, AnAnswerNamingWhatWasAskedReadsAsTheName) {
  struct Case {
    std::string requestText;
    std::vector<uint32_t> answered;
    int32_t result;
  };
  const std::vector<uint32_t> sysDescr = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  const Case cases[] = {
      {"1.3.6.1.2.1.1.1.0", sysDescr, 0},
      {"1.3.06.1.+2.1.1.1.0", sysDescr, 0},  // a text FormatOid would not write
      {test::OidText(ManyComponents(128)), ManyComponents(128), 0},
      {test::OidText(ManyComponents(129)), ManyComponents(129), 5},  // past the limit
      {test::OidText(OidOfText(511)), OidOfText(511), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestText);
    SessionFields session("public", 0, 1);
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "%s", c.requestText.c_str());
    record.type = kTypeNull;
    ASSERT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
    ASSERT_EQ(Decode(session, Hex(Answer({{{1, 3, 9}, WireValue::Integer(7)}}))), 0);
    ASSERT_EQ(Decode(session, Hex(Answer({{c.answered, WireValue::Integer(8)}}))), c.result);
    OidMess read{};
    ASSERT_EQ(session.GetValuesEx(&read, 1), 0);
    const std::string expected = c.result == 0 ? test::OidText(c.answered) : "1.3.9";
    EXPECT_EQ(std::string(read.oid), expected);
    EXPECT_EQ(NameText(*session.bindings[0]), expected);
    // A later answer naming something else reads as that name.
    ASSERT_EQ(Decode(session, Hex(Answer({{{1, 3, 6, 2}, WireValue::Integer(9)}}))), 0);
    ASSERT_EQ(session.GetValuesEx(&read, 1), 0);
    EXPECT_STREQ(read.oid, "1.3.6.2");
  }
}

// Appending moves the list's storage; what the last answer wrote moves along, the holders
// grown for a long name or value included.
TEST(DecodeResponse, WhatWasReceivedStaysWhenTheListGrows) {
  SessionUnderTest t({5, 4, 4});
  const std::vector<uint32_t> longName = ManyComponents(100);
  ASSERT_EQ(Decode(t.session, Hex(Answer({{{1, 3, 1}, WireValue::ObjectId({1, 3, 6, 7})},
                                          {longName, WireValue{0x04, Bytes(300, 0xAB)}},
                                          {{1, 3, 3}, WireValue::Octets("ok")}}))),
            0);
  std::vector<OidMess> more(200);
  for (size_t i = 0; i < more.size(); ++i) {
    std::snprintf(more[i].oid, sizeof(more[i].oid), "1.3.6.1.4.1.%zu", i);
    more[i].type = kTypeNull;
  }
  ASSERT_EQ(BerEncoder::AppendBindings(t.session, more.data(), static_cast<int32_t>(more.size())), 1);
  ASSERT_EQ(t.session.bindings.size(), 203u);
  ExpectBinding(*t.session.bindings[0], Oid("1.3.1", "1.3.6.7"));
  ExpectBinding(*t.session.bindings[1],
                Octets(test::OidText(longName), 4, ToHex(Bytes(300, 0xAB))));
  ExpectBinding(*t.session.bindings[2], Octets("1.3.3", 4, "6F 6B"));
  EXPECT_FALSE(t.session.bindings[3]->responseDecoded);
  // The moved request side still encodes, the new bindings behind it.
  t.session.bindingCount = static_cast<int32_t>(t.session.bindings.size());
  MessageBuffer requestBuffer;
  uint16_t length = 0;
  EXPECT_EQ(BerEncoder().EncodeRequest(t.session, requestBuffer, &length), 0);
  EXPECT_EQ(Decode(t.session, Bytes(requestBuffer.Data(), requestBuffer.Data() + length)),
            0);
  EXPECT_EQ(NameText(*t.session.bindings[202]), "1.3.6.1.4.1.199");
  EXPECT_EQ(NameText(*t.session.bindings[2]), "1.3.6.1.9");
}

// Whatever community an answer carries, the next request carries the session's own.
TEST(DecodeResponse, TheReceivedCommunityNeverGoesOutWithTheNextRequest) {
  for (const std::string& community : {std::string("pub"), std::string(), std::string(300, 'x')}) {
    SCOPED_TRACE(community.size());
    SessionUnderTest t({5});
    test::WireMessage answer;
    answer.community = community;
    ASSERT_EQ(Decode(t.session, test::Encode(answer)), 0);
    t.session.bindingCount = 0;
    uint8_t request[64];
    uint16_t length = 0;
    ASSERT_EQ(BerEncoder().EncodeRequest(t.session, request, sizeof(request), &length), 0);
    EXPECT_EQ(ToHex(request, length),
              "30 18 02 01 00 04 06 70 75 62 6C 69 63 A0 0B 02 01 01 02 01 00 02 01 00 30 00");
  }
}

// When read is false, requestId in the row is not used; the test then expects the output variable
// to be unchanged.
struct RequestIdCase {
  const char* name;
  const char* hex;
  bool read;
  int32_t requestId;
};

// The reader stops behind the request-id and does not hold the outer lengths against the data: the
// row starting 30 00 is read although its message and PDU claim no content. The community's length
// does count, because it has to be skipped to get any further.
const RequestIdCase kRequestIds[] = {
    {"FF is -1", "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 01 FF 02 01 00 02 01 00 30 00",
     true, -1},
    {"00 80 is 128",
     "30 19 02 01 00 04 06 70 75 62 6C 69 63 A2 0C 02 02 00 80 02 01 00 02 01 00 30 00", true,
     128},
    {"80 00 00 00 is -2^31",
     "30 1B 02 01 00 04 06 70 75 62 6C 69 63 A2 0E 02 04 80 00 00 00 02 01 00 02 01 00 30 00",
     true, INT32_MIN},
    {"7F FF FF FF", "30 1B 02 01 00 04 06 70 75 62 6C 69 63 A0 0E 02 04 7F FF FF FF", true,
     INT32_MAX},
    {"nothing needed behind the request-id", "30 00 02 01 00 04 00 A2 00 02 01 2A", true, 42},
    {"five bytes 00 00 00 00 01 are 1",
     "30 1C 02 01 00 04 06 70 75 62 6C 69 63 A2 0F 02 05 00 00 00 00 01", true, 1},
    {"five bytes FF 80 00 00 00 are -2^31",
     "30 1C 02 01 00 04 06 70 75 62 6C 69 63 A2 0F 02 05 FF 80 00 00 00", true, INT32_MIN},
    {"five bytes 00 80 00 00 00 do not fit", 
     "30 1C 02 01 00 04 06 70 75 62 6C 69 63 A2 0F 02 05 00 80 00 00 00", false, 0},
    {"request-id of six bytes",
     "30 1D 02 01 00 04 06 70 75 62 6C 69 63 A2 10 02 06 00 00 00 00 00 01", false, 0},
    {"cut inside the request-id", "30 18 02 01 00 04 06 70 75 62 6C 69 63 A2 0B 02 02 01", false,
     0},
    {"community past the datagram", "30 18 02 01 00 04 09 70 75 62 6C 69 63 A2 0B", false, 0},
    {"version identifier 0x04", "30 00 04 01 00 04 00 A2 00 02 01 2A", false, 0},
    {"empty datagram", "", false, 0},
};

// --- SNMPv2c ------------------------------------------------------------------------------

// One value element as the answer's only binding, read by each version's rules: what the
// record shows (type, value text, length) or the rule it broke.
struct V2cValueCase {
  const char* name;
  const char* element;
  Refusal v2cRule;
  int32_t type;
  const char* v2cValue;  // the record's value text in an SNMPv2c session
  int32_t v2cLength;
  Refusal v1Rule = Refusal::kNone;  // SNMPv1 reads 0x46 and 0x80..0x82 as values it skips
};

const V2cValueCase kV2cValues[] = {
    {"Counter64 0", "46 01 00", Refusal::kNone, 70, "0", 1},
    {"Counter64 in one byte", "46 01 7F", Refusal::kNone, 70, "127", 3},
    {"Counter64 2^32", "46 05 01 00 00 00 00", Refusal::kNone, 70, "4294967296", 10},
    {"Counter64 2^63 - 1 in eight bytes", "46 08 7F FF FF FF FF FF FF FF", Refusal::kNone, 70,
     "9223372036854775807", 19},
    {"Counter64 2^63 in nine bytes led by 00", "46 09 00 80 00 00 00 00 00 00 00",
     Refusal::kNone, 70, "9223372036854775808", 19},
    {"Counter64 2^64 - 1", "46 09 00 FF FF FF FF FF FF FF FF", Refusal::kNone, 70,
     "18446744073709551615", 20},
    // As a Counter's FF FF FF FF reads as 4294967295: the bits, sign-extended.
    {"Counter64 FF sign-extended", "46 01 FF", Refusal::kNone, 70, "18446744073709551615", 20},
    {"Counter64 of nine bytes not led by 00", "46 09 01 00 00 00 00 00 00 00 00",
     Refusal::kCounter64Past64Bits, 70, "", 0},
    {"Counter64 of ten bytes", "46 0A 00 00 FF FF FF FF FF FF FF FF", Refusal::kIntegerLength, 70,
     "", 0},
    {"Counter64 of no bytes", "46 00", Refusal::kIntegerLength, 70, "", 0},
    {"Counter64 cut short", "46 04 01 02", Refusal::kTruncated, 70, "", 0, Refusal::kTruncated},
    {"noSuchObject", "80 00", Refusal::kNone, 128, "", 0},
    {"noSuchInstance", "81 00", Refusal::kNone, 129, "", 0},
    {"endOfMibView", "82 00", Refusal::kNone, 130, "", 0},
    // Their content is passed over, as NULL's is (X.690 8.8.2): the value is the type.
    {"endOfMibView with content", "82 02 AB CD", Refusal::kNone, 130, "", 0},
};

TEST(DecodeSnmpV2c, Counter64AndExceptionValuesByEachVersionsRules) {
  for (const V2cValueCase& c : kV2cValues) {
    SCOPED_TRACE(c.name);
    for (const int32_t version : {ONDRIX_SNMP_V1, ONDRIX_SNMP_V2C}) {
      SCOPED_TRACE(version);
      SessionUnderTest t({5});
      t.session.sessionVersion = version;
      const bool v2c = version == ONDRIX_SNMP_V2C;
      const std::string answer =
          AnswerAround(ToHex(test::Element(0x30, Concat({Hex("06 02 2B 06"), Hex(c.element)}))));
      ASSERT_EQ(RefusalOf(t.session, Hex(answer)), v2c ? c.v2cRule : c.v1Rule);
      if ((v2c ? c.v2cRule : c.v1Rule) != Refusal::kNone) continue;
      OidMess record{};
      std::memcpy(record.value, "left", 5);
      record.length = 99;
      ASSERT_EQ(t.session.GetValueEx(0, &record), 0);
      EXPECT_STREQ(record.oid, "1.3.6");
      EXPECT_EQ(record.type, c.type);
      EXPECT_STREQ(record.value, v2c ? c.v2cValue : "left");
      EXPECT_EQ(record.length, v2c ? c.v2cLength : 99);
    }
  }
}

// N + M * (L - N), N capped at L, neither negative; capped at a datagram's size.
TEST(DecodeSnmpV2c, GetBulkAnswerLimit) {
  struct Case {
    int32_t nonRepeaters, maxRepetitions;
    size_t listSize, limit;
  };
  const Case cases[] = {
      {0, 10, 1, 10},        {0, 10, 3, 30},         {1, 10, 3, 21},   {3, 10, 3, 3},
      {9, 10, 3, 3},         {0, 0, 3, 0},           {2, 0, 3, 2},     {0, 10, 0, 0},
      {INT32_MAX, 5, 4, 4},  {0, INT32_MAX, 2, 65507}, {-1, -1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nonRepeaters) + " " + std::to_string(c.maxRepetitions) + " " +
                 std::to_string(c.listSize));
    EXPECT_EQ(GetBulkAnswerLimit(c.nonRepeaters, c.maxRepetitions, c.listSize), c.limit);
  }
}

// An answer of count bindings named 1.3.9.N, N from 1, each an INTEGER N.
Bytes AnswerOfMany(uint32_t count) {
  std::vector<test::WireBinding> bindings;
  for (uint32_t i = 1; i <= count; ++i) bindings.push_back({{1, 3, 9, i}, WireValue::Integer(i)});
  return test::GetResponse(std::move(bindings));
}

// Past the list the answer's bindings go into received bindings, read by index after the
// list's; the bound of the request decides how many, and one more is refused.
TEST(DecodeSnmpV2c, AGetBulkAnswerFillsBindingsPastTheList) {
  SessionUnderTest t({5, 5});
  t.session.sessionVersion = ONDRIX_SNMP_V2C;
  t.session.bulkAnswerLimit = 40;
  ASSERT_EQ(RefusalOf(t.session, AnswerOfMany(40)), Refusal::kNone);
  EXPECT_EQ(t.session.answerBindingCount, 40);
  EXPECT_EQ(t.session.errorIndex, 40);
  ASSERT_EQ(t.session.bindings.size(), 2u);
  ASSERT_EQ(t.session.bindings.ReadableCount(), 40u);
  std::vector<OidMess> records(40);
  ASSERT_EQ(t.session.GetValuesEx(records.data(), 40), 0);
  for (uint32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(std::string(records[i].oid), "1.3.9." + std::to_string(i + 1));
    EXPECT_EQ(records[i].length, static_cast<int32_t>(i + 1));
  }
  EXPECT_EQ(RefusalOf(t.session, AnswerOfMany(41)), Refusal::kMoreBindingsThanBulk);
  EXPECT_EQ(t.session.answerBindingCount, 40);  // a refusal leaves the count

  // A shorter answer: its bindings and the list's, no more.
  ASSERT_EQ(RefusalOf(t.session, AnswerOfMany(3)), Refusal::kNone);
  EXPECT_EQ(t.session.bindings.ReadableCount(), 3u);
  ASSERT_EQ(RefusalOf(t.session, AnswerOfMany(1)), Refusal::kNone);
  EXPECT_EQ(t.session.bindings.ReadableCount(), 2u);
  EXPECT_EQ(t.session.answerBindingCount, 1);

  // Without a GetBulk's bound the list decides, in an SNMPv2c session too.
  t.session.bulkAnswerLimit.reset();
  EXPECT_EQ(RefusalOf(t.session, AnswerOfMany(3)), Refusal::kMoreBindingsThanList);
}

TEST(ReadRequestId, ReadsTheSignedRequestIdOnly) {
  for (const RequestIdCase& c : kRequestIds) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = Hex(c.hex);
    // The same exactly sized copy that Decode makes, repeated here because ReadRequestId works on
    // bare bytes and needs no session.
    auto flush = std::make_unique<uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(flush.get(), bytes.data(), bytes.size());
    // A starting value that no row contains, so a failed read that still wrote its output would be
    // noticed.
    int32_t requestId = 12345;
    ASSERT_EQ(BerDecoder::ReadRequestId(flush.get(), bytes.size(), &requestId), c.read);
    EXPECT_EQ(requestId, c.read ? c.requestId : 12345);
  }
}

// For the same single byte FF, the decoder stores 255 and ReadRequestId gives -1. The two results
// can therefore differ for one message and must not be compared without allowing for the sign.
TEST(ReadRequestId, DiffersFromTheDecoderOnlyInTheSign) {
  // This row is a complete message, which DecodeResponse needs; several of the others end right
  // behind the request-id.
  const Bytes bytes = Hex(kRequestIds[0].hex);
  SessionUnderTest t;
  ASSERT_EQ(Decode(t.session, bytes), 0);
  EXPECT_EQ(t.session.responseRequestId, 255);
  int32_t requestId = 0;
  ASSERT_TRUE(BerDecoder::ReadRequestId(bytes.data(), bytes.size(), &requestId));
  EXPECT_EQ(requestId, -1);
}

// Real agents' answers; the expected fields were read with an independent dissector.
struct FixtureCase {
  const char* file;
  std::string communityHex;  // what the answer carries, which the session does not keep
  int32_t requestId;
  std::vector<ExpectedBinding> bindings;
};

// Lets the table give octet values as readable text, while the comparison is still made on bytes
// in hex form.
std::string TextHex(const std::string& text) {
  return ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(DecodeResponse, AcceptsRealAgentsAnswers) {
  const std::string kXerox = "1.3.6.1.4.1.253.8.";
  const FixtureCase cases[] = {
      {"responses/zeek__snmpv1_get__f00008.bin", kPublic, 41,
       {Octets(kXerox + "64.4.2.1.7.10.14130104", 4, TextHex("172.31.19.2")),
        Octets(kXerox + "64.4.2.1.7.10.14130102", 4, TextHex("255.255.255.0")),
        Int(kXerox + "64.4.2.1.5.10.14130400", 2, 1)}},
      {"responses/zeek__snmpv1_get__f00012.bin", kPublic, 43,
       {Int(kXerox + "64.4.2.1.5.10.14150900", 2, 1)}},
      {"responses/zeek__snmpv1_get__f00042.bin", kPublic, 58,
       {Int(kXerox + "51.8.2.1.2.1", 2, 4),
        Octets(kXerox + "51.8.2.1.3.1", 4, TextHex("FujiXeroxExodus")),
        Oid(kXerox + "51.8.2.1.4.1", kXerox + "51.8.2"), Int(kXerox + "51.8.2.1.5.1", 2, 300)}},
      {"responses/zeek__snmpv1_get__f00046.bin", kPublic, 60,
       {Octets(kXerox + "51.10.2.1.7.10.14130101", 4, TextHex("172.31.19.73")),
        Int(kXerox + "51.10.2.1.5.10.14130400", 2, 2),
        Octets(kXerox + "51.10.2.1.7.10.14130102", 4, TextHex("255.255.255.0")),
        Octets(kXerox + "51.10.2.1.7.10.14130104", 4, TextHex("172.31.19.2"))}},
      {"responses/zeek__snmpv1_get__f00056.bin", kPublic, 66, {Int("1.3.6.1.2.1.1.3.0", 67, 300)}},
      {"responses/zeek__snmpv1_get_short__f00002.bin", kPublic, 1567,
       {Int("1.3.6.1.2.1.25.3.2.1.5.1", 2, 5), Int("1.3.6.1.2.1.25.3.5.1.1.1", 2, 1),
        Octets("1.3.6.1.2.1.25.3.5.1.2.1", 4, "C0")}},
      {"responses/zeek__snmpv1_set__f00002.bin", "", 2064150121, {Bare("1.3.6.1.2.1.1.5.0", 5)}},
      {"responses/ndpi__snmp__f00002.bin", kPublic, 1266162286,
       {Octets("1.3.6.1.2.1.1.6.0", 4, TextHex("GlobomanticsHQ"))}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = test::ReadCaptureBytes(c.file);
    ASSERT_FALSE(bytes.empty());
    ASSERT_NE(ToHex(bytes).find(c.communityHex), std::string::npos);
    AcceptedCase expected{.name = c.file,
                          .hex = ToHex(bytes),
                          .requestId = c.requestId,
                          .errorIndex = static_cast<int32_t>(c.bindings.size()),
                          .bindings = c.bindings};
    SessionUnderTest t;
    ExpectAccepted(expected, t.session);
    for (size_t length = 0; length < bytes.size(); ++length) {
      SessionUnderTest cut;
      ASSERT_EQ(RefusalOf(cut.session, Bytes(bytes.begin(), bytes.begin() + length)),
                Refusal::kTruncated)
          << length;
    }
  }
}

// Every answer among the captures decodes whole, with the request-id and the number of
// bindings the dissector read in it.
TEST(DecodeResponse, EveryCapturedAnswerAsTheManifestDescribesIt) {
  // Filled in by ReadCaptures and printed when no capture comes back, so the failure can say what
  // went wrong with reading them.
  std::string why;
  const std::vector<test::Capture> captures = test::ReadCaptures(&why);
  ASSERT_FALSE(captures.empty()) << why;
  // Counts the answers that were really decoded, since the loop passes over captures of other
  // kinds.
  size_t answers = 0;
  for (const test::Capture& capture : captures) {
    if (capture.pduType != "GetResponse") continue;
    SCOPED_TRACE(capture.file);
    // Both values are optional, and the checks below read them directly; a capture described
    // without them has to fail here first.
    ASSERT_TRUE(capture.requestId.has_value() && capture.bindings.has_value());
    // The default session takes at most four bindings, so a captured answer with more would be
    // refused and would need a larger session.
    SessionUnderTest t;
    ASSERT_EQ(Decode(t.session, capture.bytes), 0);
    EXPECT_EQ(t.session.responsePduType, 2);
    EXPECT_EQ(t.session.responseRequestId, *capture.requestId);
    EXPECT_EQ(t.session.errorStatus, 0);
    EXPECT_EQ(t.session.errorIndex, *capture.bindings);
    ++answers;
  }
  // Without this check the test would pass without decoding anything if no capture were labelled
  // as a GetResponse.
  EXPECT_GT(answers, 0u) << "no GetResponse among the captures";
}

}  // namespace
}  // namespace ondrix
