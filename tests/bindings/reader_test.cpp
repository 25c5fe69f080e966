// SPDX-License-Identifier: MIT
// Reading received values back: GetValue, GetValueEx and GetValuesEx over bindings that
// the decoder filled from an agent's answer, and the texts ToOidMess writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/session_fields.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "hex.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

using test::AnswerBinding;
using test::Bytes;
using test::Hex;
using test::ToHex;
using test::Element;

const std::vector<uint32_t> kSysUpTime = {1, 3, 6, 1, 2, 1, 1, 3, 0};
constexpr char kSysUpTimeText[] = "1.3.6.1.2.1.1.3.0";
constexpr char kUntouched = 'Z';
constexpr int32_t kUntouchedLength = 0x5A5A;
constexpr uint8_t kCanary = 0xEE;

// A record as a host might pass it: every field holds something the reader must either
// overwrite or leave alone.
OidMess Prefilled() {
  OidMess record;
  std::memset(record.oid, 'Q', sizeof(record.oid));
  record.oid[sizeof(record.oid) - 1] = '\0';
  std::memset(record.value, kUntouched, sizeof(record.value));
  record.length = kUntouchedLength;
  record.type = 0x5A;
  return record;
}

// The value field as a reader should leave it: prefix at the start, zero bytes from the
// end of prefix up to zeroTo, and the untouched filling behind.
std::string Image(const std::string& prefix, size_t zeroTo) {
  std::string image(sizeof(OidMess::value), kUntouched);
  image.replace(0, prefix.size(), prefix);
  for (size_t i = prefix.size(); i < zeroTo; ++i) image[i] = '\0';
  return image;
}

std::string ValueOf(const OidMess& record) {
  return std::string(record.value, sizeof(record.value));
}

std::string PrintableHex(const std::string& bytes) {
  return ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every byte value once: the zero at 219, a non-zero byte at the end.
const std::string kAllBytes = [] {
  std::string bytes(256, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}();

class Readers : public ::testing::Test {
 protected:

  // Replaces the list with one binding per request type.
  void LoadBindings(const std::vector<int32_t>& requestTypes) {
    session.bindings.Clear();
    for (size_t i = 0; i < requestTypes.size(); ++i) {
      OidMess record{};
      std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.2.1.1.%zu.0", i + 1);
      record.type = requestTypes[i];
      if (requestTypes[i] == kTypeOctetString || requestTypes[i] == kTypeOpaque) {
        record.length = 0;
      } else if (requestTypes[i] == kTypeIpAddress) {
        record.length = 4;
      } else if (requestTypes[i] == kTypeObjectIdentifier) {
        std::memcpy(record.value, "1.3", 4);
      }
      ASSERT_EQ(BerEncoder::AppendBindings(session, &record, 1), 1);
    }
  }

  int32_t Decode(const Bytes& answer) {
    return BerDecoder().DecodeResponse(session, answer.data(), static_cast<int32_t>(answer.size()));
  }

  // One binding of the given request type that has received one value under sysUpTime.
  void Receive(int32_t requestType, const Bytes& valueElement) {
    LoadBindings({requestType});
    ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, valueElement)})), 0);
  }

  SessionFields session{"public", 0, 1};
};

// --- GetValueEx, type by type -----------------------------------------------------------

struct RecordCase {
  const char* name;
  int32_t requestType;
  Bytes valueElement;
  int32_t type;
  int32_t length;
  std::string value;  // the whole 256-byte field after the read
};

const RecordCase kRecordCases[] = {
    {"integer -1", kTypeNull, Hex("02 01 FF"), 2, -1, Image("", 1)},
    {"integer 2^31 - 1", kTypeInteger, Hex("02 04 7F FF FF FF"), 2, INT32_MAX, Image("", 1)},
    {"integer -2^31", kTypeNull, Hex("02 04 80 00 00 00"), 2, INT32_MIN, Image("", 1)},
    {"counter", kTypeCounter, Hex("41 02 01 00"), 65, 256, Image("", 1)},
    {"counter from 2^31 in five bytes", kTypeNull, Hex("41 05 00 80 00 00 00"), 65, INT32_MIN,
     Image("", 1)},
    {"boolean written like an integer", kTypeNull, Hex("01 01 01"), 1, 1, Image("", 1)},
    {"gauge written like an integer", kTypeNull, Hex("42 02 01 00"), 66, 256, Image("", 1)},
    {"timeticks written like an integer", kTypeTimeTicks, Hex("43 04 00 01 E2 40"), 67, 123456,
     Image("", 1)},
    {"integer into an ip address binding", kTypeIpAddress, Hex("02 01 05"), 2, 5, Image("", 1)},
    {"octet string", kTypeOctetString, Hex("04 03 61 62 63"), 4, 3, Image("abc", 4)},
    {"octet string of 0 bytes", kTypeOctetString, Hex("04 00"), 4, 0, Image("", 1)},
    {"octet string with zero bytes inside", kTypeNull, Hex("04 04 00 61 00 62"), 4, 4,
     Image(std::string("\0a\0b", 4), 5)},
    {"octet string of 256 bytes has no terminator", kTypeOctetString,
     Element(0x04, BytesOf(kAllBytes)), 4, 256, kAllBytes},
    {"opaque written like an octet string", kTypeOpaque, Hex("44 03 AA 00 BB"), 68, 3,
     Image(std::string("\xAA\x00\xBB", 3), 4)},
    {"opaque into a null binding", kTypeNull, Hex("44 01 7F"), 68, 1, Image("\x7F", 2)},
    {"null leaves value and length", kTypeNull, Hex("05 00"), 5, kUntouchedLength, Image("", 0)},
    {"object identifier", kTypeObjectIdentifier, Hex("06 05 2B 06 01 04 01"), 6, 11,
     Image("1.3.6.1.4.1", 12)},
    {"object identifier into a null binding", kTypeNull, Hex("06 03 2B 06 01"), 6, 7,
     Image("1.3.6.1", 8)},
    // Components of 2^31 and more are written unsigned, never with a minus sign.
    {"object identifier components past 2^31", kTypeObjectIdentifier,
     Hex("06 0B 2B 88 80 80 80 00 8F FF FF FF 7F"), 6, 25, Image("1.3.2147483648.4294967295", 26)},
    {"object identifier of first arc 2", kTypeObjectIdentifier, Hex("06 02 78 05"), 6, 6,
     Image("2.40.5", 7)},
    {"ip address", kTypeIpAddress, Hex("40 04 C0 A8 00 01"), 64, 11, Image("192.168.0.1", 255)},
    {"ip address into a null binding", kTypeNull, Hex("40 04 FF FF FF FF"), 64, 15,
     Image("255.255.255.255", 255)},
    {"ip address of zeros", kTypeIpAddress, Hex("40 04 00 00 00 00"), 64, 7,
     Image("0.0.0.0", 255)},
    {"ip address without octets", kTypeIpAddress, Hex("40 00"), 64, 0, Image("", 255)},
    {"type outside the table leaves value and length", kTypeNull, Hex("46 02 01 02"), 70,
     kUntouchedLength, Image("", 0)},
};

TEST_F(Readers, GetValueExWritesEveryType) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    Receive(c.requestType, c.valueElement);
    OidMess record = Prefilled();
    EXPECT_EQ(session.GetValueEx(0, &record), 0);
    EXPECT_STREQ(record.oid, kSysUpTimeText);
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.length, c.length);
    EXPECT_EQ(PrintableHex(ValueOf(record)), PrintableHex(c.value));

    // Reading changes nothing: the same call gives the same record.
    OidMess again = Prefilled();
    session.GetValueEx(0, &again);
    EXPECT_EQ(std::memcmp(&record, &again, sizeof(record)), 0);
  }
}

TEST_F(Readers, NameComponentsPast2To31AreWrittenUnsigned) {
  LoadBindings({kTypeNull});
  const std::vector<uint32_t> name = {1, 3, 6, 1, 4, 1, 2147483648u, 4294967295u, 0};
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(name, Hex("02 01 00"))})), 0);
  OidMess record = Prefilled();
  session.GetValueEx(0, &record);
  EXPECT_STREQ(record.oid, "1.3.6.1.4.1.2147483648.4294967295.0");
}

TEST_F(Readers, GetNextAnswerGivesTheNameTheAgentReturned) {
  OidMess request{};
  std::memcpy(request.oid, "1.3.6.1.2.1.1.1", 16);
  request.type = kTypeNull;
  ASSERT_EQ(BerEncoder::AppendBindings(session, &request, 1), 1);
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, Hex("04 02 6F 6B"))})),
            0);
  OidMess record = Prefilled();
  session.GetValueEx(0, &record);
  EXPECT_STREQ(record.oid, "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(record.length, 2);
}

TEST_F(Readers, NamesUpToTheOidFieldAreWrittenWhole) {
  for (const size_t count : {size_t{30}, size_t{46}}) {
    SCOPED_TRACE(count);
    // Ten-digit components: 329 and 505 characters, the last just below the 511 the
    // field holds.
    std::vector<uint32_t> name(count, 4294967295u);
    name[0] = 2;
    LoadBindings({kTypeNull});
    ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(name, Hex("05 00"))})), 0);
    OidMess record = Prefilled();
    session.GetValueEx(0, &record);
    EXPECT_EQ(std::string(record.oid), test::OidText(name));
    EXPECT_EQ(std::strlen(record.oid), 11 * count - 1 - 9);
  }
}

// --- Texts and values longer than the value field ----------------------------------------

struct LongTextCase {
  const char* name;
  uint8_t tag;
  std::vector<uint32_t> parts;  // components, or octets for an IpAddress
  bool whole;                   // written whole into the record; else empty, length 0
};

std::vector<uint32_t> OidOfLength(uint32_t lastComponent) {
  // "1.3.6" and 22 components of ten digits: 247 characters before the last component.
  std::vector<uint32_t> components = {1, 3, 6};
  components.insert(components.end(), 22, 4294967295u);
  components.push_back(lastComponent);
  return components;
}

std::vector<uint32_t> TenDigitComponents(size_t count) {
  std::vector<uint32_t> components(count, 4294967295u);
  components[0] = 1;
  components[1] = 3;
  return components;
}

std::vector<uint32_t> Octets(size_t count, uint32_t start) {
  std::vector<uint32_t> octets;
  for (size_t i = 0; i < count; ++i) octets.push_back((start + 37 * i) % 256);
  return octets;
}

// A text is written whole or not at all: one longer than the value field's 255
// characters is written empty, length 0.
const LongTextCase kLongTexts[] = {
    {"object identifier of 255 characters", 0x06, OidOfLength(1234567), true},
    {"object identifier of 256 characters", 0x06, OidOfLength(12345678), false},
    {"object identifier of 32 components, 333 characters", 0x06, TenDigitComponents(32), false},
    {"object identifier of 128 components, 1389 characters", 0x06, TenDigitComponents(128),
     false},
    {"ip address of 64 octets of 255 characters", 0x40, std::vector<uint32_t>(64, 255), true},
    {"ip address of 65 octets", 0x40, std::vector<uint32_t>(65, 255), false},
    {"ip address of 200 octets", 0x40, Octets(200, 3), false},
    {"ip address of 256 octets", 0x40, Octets(256, 250), false},
};

TEST_F(Readers, TextsLongerThanTheValueFieldAreNeverCut) {
  for (const LongTextCase& c : kLongTexts) {
    SCOPED_TRACE(c.name);
    Bytes content;
    if (c.tag == 0x06) {
      content = test::OidContent(c.parts);
    } else {
      for (uint32_t octet : c.parts) content.push_back(static_cast<uint8_t>(octet));
    }
    LoadBindings({kTypeNull, kTypeNull});
    ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, Element(c.tag, content)),
                                         AnswerBinding(kSysUpTime, Hex("02 01 07"))})),
              0);
    const std::string full = test::OidText(c.parts);
    OidMess record = Prefilled();
    session.GetValueEx(0, &record);
    EXPECT_STREQ(record.oid, kSysUpTimeText);
    EXPECT_EQ(record.type, c.tag);
    if (c.whole) {
      ASSERT_LE(full.size(), 255u);
      EXPECT_EQ(record.length, static_cast<int32_t>(full.size()));
      EXPECT_EQ(std::string(record.value), full);
    } else {
      ASSERT_GT(full.size(), 255u);
      EXPECT_EQ(record.length, 0);
      EXPECT_EQ(record.value[0], '\0');
    }
    // The binding after it is read as ever.
    session.GetValueEx(1, &record);
    EXPECT_EQ(record.length, 7);
  }
}

// GetValue gives an object identifier value as its dotted text, however long, without a
// terminator; into a buffer too small for it, nothing.
TEST_F(Readers, GetValueGivesAnObjectIdentifierAsItsWholeText) {
  for (const std::vector<uint32_t>& components :
       {std::vector<uint32_t>{}, std::vector<uint32_t>{1, 3, 6, 1}, OidOfLength(1234567),
        TenDigitComponents(32), TenDigitComponents(128)}) {
    const std::string text = test::OidText(components);
    SCOPED_TRACE(text.size());
    LoadBindings({kTypeNull});
    ASSERT_EQ(Decode(test::GetResponse(
                  {AnswerBinding(kSysUpTime, Element(0x06, test::OidContent(components)))})),
              0);
    std::vector<uint8_t> buffer(text.size() + 8, kCanary);
    int32_t size = static_cast<int32_t>(text.size());
    EXPECT_EQ(session.GetValue(0, buffer.data(), &size), 0);
    EXPECT_EQ(size, static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), text);
    EXPECT_EQ(buffer[text.size()], kCanary);
    if (text.empty()) continue;
    int32_t tooSmall = static_cast<int32_t>(text.size() - 1);
    std::vector<uint8_t> untouched(text.size() + 8, kCanary);
    EXPECT_EQ(session.GetValue(0, untouched.data(), &tooSmall), -1);
    EXPECT_EQ(tooSmall, static_cast<int32_t>(text.size() - 1));
    EXPECT_EQ(untouched, std::vector<uint8_t>(text.size() + 8, kCanary));
  }
}

// Octet values longer than the value field: GetValue gives them whole into a buffer large
// enough; the records give name and type with an empty value, never a cut one.
TEST_F(Readers, OctetValuesLongerThanTheValueField) {
  for (const size_t size : {size_t{257}, size_t{1024}, size_t{60000}}) {
    for (const uint8_t tag : {uint8_t{0x04}, uint8_t{0x44}}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes of type " << int{tag});
      Bytes bytes(size);
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
      LoadBindings({kTypeNull, kTypeInteger});
      ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, Element(tag, bytes)),
                                      AnswerBinding(kSysUpTime, Hex("02 01 07"))})),
                0);
      std::vector<uint8_t> buffer(size + 8, kCanary);
      int32_t fits = static_cast<int32_t>(size);
      EXPECT_EQ(session.GetValue(0, buffer.data(), &fits), 0);
      EXPECT_EQ(fits, static_cast<int32_t>(size));
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), bytes);
      EXPECT_EQ(buffer[size], kCanary);
      int32_t tooSmall = static_cast<int32_t>(size - 1);
      EXPECT_EQ(session.GetValue(0, buffer.data(), &tooSmall), -1);
      EXPECT_EQ(tooSmall, static_cast<int32_t>(size - 1));

      OidMess one = Prefilled();
      EXPECT_EQ(session.GetValueEx(0, &one), 0);
      OidMess all[2] = {Prefilled(), Prefilled()};
      EXPECT_EQ(session.GetValuesEx(all, 2), 0);
      for (const OidMess* record : {&one, &all[0]}) {
        EXPECT_STREQ(record->oid, kSysUpTimeText);
        EXPECT_EQ(record->type, tag);
        EXPECT_EQ(record->length, 0);
        EXPECT_EQ(PrintableHex(ValueOf(*record)), PrintableHex(Image("", 1)));
      }
      // The other binding reads as usual.
      EXPECT_EQ(all[1].type, kTypeInteger);
      EXPECT_EQ(all[1].length, 7);
    }
  }
}

TEST_F(Readers, OidToTextNeverWritesPastItsBuffer) {
  LoadBindings({kTypeNull});
  VarBind& binding = *session.bindings[0];
  // The holder filled by hand: 30 components of ten digits, 329 characters.
  binding.responseOid->length = kReceivedOidCapacity;
  for (uint16_t i = 0; i < kReceivedOidCapacity; ++i) binding.responseOid->components[i] = 4294967295u;
  const std::string full = test::OidText(std::vector<uint32_t>(30, 4294967295u));

  for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{10}, size_t{11}, size_t{12},
                            size_t{256}, size_t{329}, size_t{330}, size_t{400}}) {
    SCOPED_TRACE(size);
    uint8_t buffer[512];
    std::memset(buffer, kCanary, sizeof(buffer));
    const size_t written = binding.OidToText(true, reinterpret_cast<char*>(buffer), size);
    const size_t expected = size == 0 ? 0 : std::min(full.size(), size - 1);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), written), full.substr(0, written));
    if (size > 0) {
      EXPECT_EQ(buffer[written], 0);
    }
    for (size_t i = size; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], kCanary) << "byte " << i;
  }
}

// --- GetValue -------------------------------------------------------------------------

struct ValueCase {
  const char* name;
  int32_t requestType;
  Bytes valueElement;
  int32_t sizeIn;
  int32_t result;
  int32_t sizeOut;
  std::string copied;  // hex of the bytes at the start of the buffer; the rest untouched
};

const ValueCase kValueCases[] = {
    {"octet string of 10 into 10", kTypeOctetString, Element(0x04, BytesOf("0123456789")), 10, 0, 10,
     "30 31 32 33 34 35 36 37 38 39"},
    {"octet string of 10 into 9", kTypeOctetString, Element(0x04, BytesOf("0123456789")), 9, -1, 9,
     ""},
    {"octet string of 10 into 11", kTypeNull, Element(0x04, BytesOf("0123456789")), 11, 0, 10,
     "30 31 32 33 34 35 36 37 38 39"},
    {"octet string with zero bytes", kTypeOctetString, Hex("04 03 00 01 00"), 3, 0, 3,
     "00 01 00"},
    {"octet string of 0 into 0", kTypeOctetString, Hex("04 00"), 0, 0, 0, ""},
    {"octet string of 0 into size -1", kTypeOctetString, Hex("04 00"), -1, -1, -1, ""},
    {"octet string of 256 into 256", kTypeOctetString, Element(0x04, BytesOf(kAllBytes)), 256, 0,
     256, PrintableHex(kAllBytes)},
    {"octet string of 256 into 255", kTypeOctetString, Element(0x04, BytesOf(kAllBytes)), 255, -1,
     255, ""},
    {"opaque gives its bytes", kTypeOpaque, Hex("44 03 AA 00 BB"), 10, 0, 3, "AA 00 BB"},
    {"ip address gives its four raw bytes", kTypeIpAddress, Hex("40 04 C0 A8 00 01"), 10, 0, 4,
     "C0 A8 00 01"},
    {"ip address into 3", kTypeIpAddress, Hex("40 04 C0 A8 00 01"), 3, -1, 3, ""},
    // The integer itself; the buffer and the size are not touched.
    {"integer -1", kTypeInteger, Hex("02 01 FF"), 10, -1, 10, ""},
    {"integer 42", kTypeNull, Hex("02 01 2A"), 10, 42, 10, ""},
    {"integer -2^31", kTypeNull, Hex("02 04 80 00 00 00"), 10, INT32_MIN, 10, ""},
    {"counter", kTypeCounter, Hex("41 01 07"), 10, 7, 10, ""},
    {"counter from 2^31 in five bytes", kTypeCounter, Hex("41 05 00 FF FF FF FE"), 10, -2, 10,
     ""},
    {"boolean", kTypeNull, Hex("01 01 01"), 10, 1, 10, ""},
    {"gauge", kTypeNull, Hex("42 02 01 00"), 10, 256, 10, ""},
    {"timeticks", kTypeNull, Hex("43 04 00 01 E2 40"), 10, 123456, 10, ""},
    // An object identifier as its dotted text; nothing is held as bytes for the others.
    {"object identifier", kTypeObjectIdentifier, Hex("06 03 2B 06 01"), 10, 0, 7,
     "31 2E 33 2E 36 2E 31"},
    {"object identifier into 6", kTypeObjectIdentifier, Hex("06 03 2B 06 01"), 6, -1, 6, ""},
    {"null", kTypeNull, Hex("05 00"), 10, -1, 10, ""},
    {"type outside the table", kTypeNull, Hex("46 02 01 02"), 10, -1, 10, ""},
};

TEST_F(Readers, GetValueCopiesOctetsAndReturnsIntegers) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.name);
    Receive(c.requestType, c.valueElement);
    uint8_t buffer[300];
    std::memset(buffer, kCanary, sizeof(buffer));
    int32_t size = c.sizeIn;
    EXPECT_EQ(session.GetValue(0, buffer, &size), c.result);
    EXPECT_EQ(size, c.sizeOut);
    const Bytes copied = Hex(c.copied);
    EXPECT_EQ(ToHex(buffer, copied.size()), ToHex(copied));
    for (size_t i = copied.size(); i < sizeof(buffer); ++i) {
      ASSERT_EQ(buffer[i], kCanary) << "byte " << i;  // no terminator, nothing more
    }
  }
}

// --- Bindings without a received value --------------------------------------------------

void ExpectEmptyRecord(const SessionFields& session, int32_t index) {
  OidMess record = Prefilled();
  EXPECT_EQ(session.GetValueEx(index, &record), 0);
  EXPECT_EQ(record.oid[0], '\0');
  EXPECT_EQ(record.value[0], '\0');
  EXPECT_EQ(record.length, 0);
  EXPECT_EQ(record.type, 0);

  uint8_t buffer[16];
  std::memset(buffer, kCanary, sizeof(buffer));
  int32_t size = sizeof(buffer);
  EXPECT_EQ(session.GetValue(index, buffer, &size), -1);
  EXPECT_EQ(size, static_cast<int32_t>(sizeof(buffer)));
  for (uint8_t byte : buffer) EXPECT_EQ(byte, kCanary);
}

TEST_F(Readers, UndecodedBindingReadsAsAnEmptyRecord) {
  for (const int32_t type : {1, 2, 4, 5, 6, 64, 65, 66, 67, 68, 7}) {
    SCOPED_TRACE(type);
    LoadBindings({type});
    ExpectEmptyRecord(session, 0);
  }
}

TEST_F(Readers, BindingsBeyondAShortAnswerStayEmpty) {
  LoadBindings({kTypeNull, kTypeOctetString});
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, Hex("43 01 09"))})), 0);
  OidMess record = Prefilled();
  session.GetValueEx(0, &record);
  EXPECT_EQ(record.length, 9);
  ExpectEmptyRecord(session, 1);
}

TEST_F(Readers, LaterShortAnswerLeavesEarlierValuesReadable) {
  LoadBindings({kTypeInteger, kTypeInteger});
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, Hex("02 01 01")),
                                  AnswerBinding(kSysUpTime, Hex("02 01 02"))})),
            0);
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, Hex("02 01 0A"))})), 0);
  int32_t size = 0;
  EXPECT_EQ(session.GetValue(0, nullptr, &size), 10);
  EXPECT_EQ(session.GetValue(1, nullptr, &size), 2);
}

struct AbsentHolderCase {
  const char* name;
  int32_t requestType;
  Bytes valueElement;
};

const AbsentHolderCase kAbsentHolders[] = {
    {"octet string into an integer binding", kTypeInteger, Hex("04 03 61 62 63")},
    {"ip address into an integer binding", kTypeInteger, Hex("40 04 0A 00 00 01")},
    {"opaque into a counter binding", kTypeCounter, Hex("44 01 00")},
    {"object identifier into an integer binding", kTypeInteger, Hex("06 03 2B 06 01")},
    {"object identifier into an octet string binding", kTypeOctetString, Hex("06 03 2B 06 01")},
    {"object identifier into an ip address binding", kTypeIpAddress, Hex("06 03 2B 06 01")},
    {"octet string into an object identifier binding", kTypeObjectIdentifier, Hex("04 01 61")},
};

TEST_F(Readers, ValueWithoutItsHolderReadsAsAnEmptyRecord) {
  for (const AbsentHolderCase& c : kAbsentHolders) {
    SCOPED_TRACE(c.name);
    LoadBindings({c.requestType});
    // The decoder refuses the value half-way, after the name and the type.
    EXPECT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, c.valueElement)})), 5);
    ASSERT_EQ(session.bindings[0]->responseType, c.valueElement[0]);
    ExpectEmptyRecord(session, 0);
  }
}

// --- Indexes out of range ---------------------------------------------------------------

TEST_F(Readers, IndexOutOfRangeReadsNothingAndWritesNothing) {
  LoadBindings({kTypeOctetString, kTypeInteger});
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding(kSysUpTime, Hex("04 01 61")),
                                  AnswerBinding(kSysUpTime, Hex("02 01 07"))})),
            0);
  for (const int32_t index : {-1, 2, 3, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(index);
    uint8_t buffer[16];
    std::memset(buffer, kCanary, sizeof(buffer));
    int32_t size = sizeof(buffer);
    EXPECT_EQ(session.GetValue(index, buffer, &size), -1);
    EXPECT_EQ(size, static_cast<int32_t>(sizeof(buffer)));
    for (uint8_t byte : buffer) EXPECT_EQ(byte, kCanary);

    OidMess record = Prefilled();
    const OidMess before = record;
    EXPECT_EQ(session.GetValueEx(index, &record), 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);
  }
  session.bindings.Clear();
  int32_t size = 4;
  uint8_t buffer[4] = {};
  EXPECT_EQ(session.GetValue(0, buffer, &size), -1);
}

// --- GetValuesEx ------------------------------------------------------------------------

struct CountCase {
  int32_t count;
  int32_t result;
  bool written;
};

const CountCase kCounts[] = {
    {3, 0, true}, {4, 0, true}, {INT32_MAX, 0, true}, {2, -1, false},
    {0, -1, false}, {-1, -1, false}, {INT32_MIN, -1, false},
};

TEST_F(Readers, GetValuesExNeedsARecordForEveryBinding) {
  LoadBindings({kTypeInteger, kTypeOctetString, kTypeObjectIdentifier});
  ASSERT_EQ(Decode(test::GetResponse({AnswerBinding({1, 3, 6, 1, 2, 1, 1, 7, 0}, Hex("02 01 48")),
                                  AnswerBinding({1, 3, 6, 1, 2, 1, 1, 5, 0}, Hex("04 02 68 69")),
                                  AnswerBinding({1, 3, 6, 1, 2, 1, 1, 2, 0},
                                                Hex("06 05 2B 06 01 04 01"))})),
            0);
  OidMess expected[3];
  for (int32_t i = 0; i < 3; ++i) {
    expected[i] = Prefilled();
    session.GetValueEx(i, &expected[i]);
  }
  ASSERT_STREQ(expected[2].value, "1.3.6.1.4.1");

  const OidMess untouched = Prefilled();
  for (const CountCase& c : kCounts) {
    SCOPED_TRACE(c.count);
    OidMess records[5];
    for (OidMess& record : records) record = Prefilled();
    EXPECT_EQ(session.GetValuesEx(records, c.count), c.result);
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const OidMess& want = (c.written && i < 3) ? expected[i] : untouched;
      EXPECT_EQ(std::memcmp(&records[i], &want, sizeof(OidMess)), 0);
    }
  }
}

TEST_F(Readers, GetValuesExOnAnEmptyListWritesNothing) {
  const OidMess untouched = Prefilled();
  for (const int32_t count : {-1, 0, 1, 5, INT32_MIN}) {
    SCOPED_TRACE(count);
    OidMess records[2] = {Prefilled(), Prefilled()};
    EXPECT_EQ(session.GetValuesEx(records, count), 0);
    EXPECT_EQ(std::memcmp(&records[0], &untouched, sizeof(OidMess)), 0);
    EXPECT_EQ(std::memcmp(&records[1], &untouched, sizeof(OidMess)), 0);
    EXPECT_EQ(session.GetValuesEx(nullptr, count), 0);
  }
}

}  // namespace
}  // namespace ondrix
