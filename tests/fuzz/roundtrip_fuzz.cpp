// SPDX-License-Identifier: MIT
// Round trip: arbitrary bytes become host records, AppendBindings (SetOidMess) loads them,
// EncodeRequest writes the request, and the agent's answer is that request as a
// GetResponse. The request must equal what an independent writer makes of the same records
// (and be refused exactly when that writer's message breaks a rule or does not fit); the
// answer must decode whenever its identifiers have at most 128 components (any that a
// record holds then fits its field), and the readers must give back what was sent. An
// SNMPv2c session's records take Counter64 and the exception values too.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/message_buffer.h"
#include "fuzz_support.h"
#include "ber_builder.h"
#include "snmp_message.h"

namespace ondrix::fuzz {
namespace {

using test::Bytes;
using test::Oid;
using test::WireBinding;
using test::WireMessage;
using test::WireValue;

// Hands out the input's bytes; zeros once they run out.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Mostly valid identifiers, now and then first arcs outside X.690's ranges; their dotted
// text fits maxText characters, as a record's field holds it.
std::vector<uint32_t> MakeOid(ByteSource& source, size_t maxComponents, size_t maxText) {
  std::vector<uint32_t> components;
  const uint8_t shape = source.Byte();
  const size_t count = 2 + source.Byte() % (maxComponents - 1);
  const uint32_t first = shape >= 250 ? shape - 247 : shape % 3;  // 3 to 8 are refused
  uint32_t second = source.Byte();
  if (first < 2 && shape < 240) second %= 40;  // 240 to 249 may give 40 or more
  if (first == 2 && (shape & 1) != 0) second = source.Word();
  components.push_back(first);
  components.push_back(second);
  while (components.size() < count) {
    const uint8_t size = source.Byte();
    components.push_back(size < 128 ? size : source.Word() >> (size % 32));
  }
  while (components.size() > 2 && test::OidText(components).size() > maxText) components.pop_back();
  return components;
}

bool ArcsValid(const std::vector<uint32_t>& oid) {
  return oid[0] <= 2 && (oid[0] == 2 || oid[1] <= 39);
}

// One binding as the host loads it and as the writer writes it; an object identifier
// value also by its components.
struct Sent {
  OidMess record{};
  WireBinding binding;
  Oid valueOid;
};

// An SNMPv2c session sends Counter64 and the exception values as well.
constexpr int32_t kSnmpV2cTypes[] = {1,  2,  4,  5,  6,   64,  65,  66,
                                     67, 68, 70, 128, 129, 130};

// A Counter64's number, from eight bytes of the source.
uint64_t Counter64Of(ByteSource& source) {
  const uint64_t high = source.Word();
  return high << 32 | source.Word();
}

Sent MakeBinding(ByteSource& source, bool v2c) {
  Sent sent;
  const uint8_t pick = source.Byte();
  const int32_t type = v2c ? kSnmpV2cTypes[pick % std::size(kSnmpV2cTypes)]
                           : kEveryRequestType[pick % kRequestTypeCount];
  const auto tag = static_cast<uint8_t>(type);
  sent.record.type = type;
  sent.binding.name = MakeOid(source, 200, sizeof(sent.record.oid) - 1);
  const std::string name = test::OidText(sent.binding.name);
  std::memcpy(sent.record.oid, name.c_str(), name.size() + 1);
  Bytes octets;
  switch (type) {
    case kTypeOctetString:
    case kTypeOpaque: {
      const size_t high = source.Byte();
      const size_t count = (high << 1 | source.Byte() % 2) % 257;  // 0 to 256
      for (size_t i = 0; i < count; ++i) octets.push_back(source.Byte());
      if (count > 0) std::memcpy(sent.record.value, octets.data(), count);
      sent.record.length = static_cast<int32_t>(count);
      sent.binding.value = WireValue{tag, octets};
      break;
    }
    case kTypeIpAddress:
      for (int i = 0; i < 4; ++i) octets.push_back(source.Byte());
      std::memcpy(sent.record.value, octets.data(), 4);
      sent.record.length = 4;
      sent.binding.value = WireValue{tag, octets};
      break;
    case kTypeObjectIdentifier: {
      sent.valueOid = MakeOid(source, 140, sizeof(sent.record.value) - 1);
      const std::string text = test::OidText(sent.valueOid);
      std::memcpy(sent.record.value, text.c_str(), text.size() + 1);
      sent.binding.value = WireValue::ObjectId(sent.valueOid);
      break;
    }
    case kTypeNull:
      sent.binding.value = WireValue::Null();
      break;
    case kTypeCounter64: {
      const std::string text = std::to_string(Counter64Of(source));
      std::memcpy(sent.record.value, text.c_str(), text.size() + 1);
      sent.binding.value = WireValue::Counter64(std::stoull(text));
      break;
    }
    case kTypeNoSuchObject:
    case kTypeNoSuchInstance:
    case kTypeEndOfMibView:
      sent.binding.value = WireValue::Exception(tag);
      break;
    default:
      sent.record.length = static_cast<int32_t>(source.Word());
      // Counter, Gauge and TimeTicks go out as the unsigned values their 32 bits hold.
      sent.binding.value =
          IsUnsignedType(type)
              ? WireValue::Unsigned(static_cast<uint32_t>(sent.record.length), tag)
              : WireValue::Integer(sent.record.length, tag);
      break;
  }
  return sent;
}

std::string DottedQuad(const Bytes& octets) {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
         std::to_string(octets[2]) + "." + std::to_string(octets[3]);
}

constexpr char kPattern = '\x5A';

// What the readers give for one binding must be what was sent.
void CheckReadBack(const SessionFields& session, size_t index, const Sent& sent) {
  const int32_t i = static_cast<int32_t>(index);
  OidMess record;
  std::memset(&record, kPattern, sizeof(record));
  FUZZ_CHECK(session.GetValueEx(i, &record) == 0);
  FUZZ_CHECK(std::strcmp(record.oid, sent.record.oid) == 0);
  FUZZ_CHECK(record.type == sent.record.type);
  uint8_t value[256];
  int32_t size = sizeof(value);
  const int32_t got = session.GetValue(i, value, &size);
  const Bytes& octets = sent.binding.value.content;
  switch (record.type) {
    case kTypeOctetString:
    case kTypeOpaque:
      FUZZ_CHECK(record.length == static_cast<int32_t>(octets.size()));
      FUZZ_CHECK(octets.empty() || std::memcmp(record.value, octets.data(), octets.size()) == 0);
      FUZZ_CHECK(got == 0 && size == record.length);
      FUZZ_CHECK(octets.empty() || std::memcmp(value, octets.data(), octets.size()) == 0);
      break;
    case kTypeIpAddress:
      FUZZ_CHECK(std::string(record.value) == DottedQuad(octets));
      FUZZ_CHECK(record.length == static_cast<int32_t>(std::strlen(record.value)));
      FUZZ_CHECK(got == 0 && size == 4 && std::memcmp(value, octets.data(), 4) == 0);
      break;
    case kTypeObjectIdentifier:
      FUZZ_CHECK(std::strcmp(record.value, sent.record.value) == 0);
      FUZZ_CHECK(record.length == static_cast<int32_t>(std::strlen(record.value)));
      // GetValue gives the same text, without a terminator.
      FUZZ_CHECK(got == 0 && size == record.length &&
                 std::memcmp(value, record.value, static_cast<size_t>(size)) == 0);
      break;
    case kTypeNull:
      FUZZ_CHECK(record.value[0] == kPattern && record.value[255] == kPattern);  // untouched
      FUZZ_CHECK(got == -1);
      break;
    case kTypeCounter64: {
      FUZZ_CHECK(std::strcmp(record.value, sent.record.value) == 0);
      FUZZ_CHECK(record.length == static_cast<int32_t>(std::strlen(record.value)));
      uint64_t number = 0;
      std::memcpy(&number, value, sizeof(number));
      FUZZ_CHECK(got == 0 && size == 8 && std::to_string(number) == sent.record.value);
      break;
    }
    case kTypeNoSuchObject:
    case kTypeNoSuchInstance:
    case kTypeEndOfMibView:
      FUZZ_CHECK(record.value[0] == '\0' && record.length == 0 && got == -1);
      break;
    default:
      FUZZ_CHECK(record.length == sent.record.length && record.value[0] == '\0');
      FUZZ_CHECK(got == sent.record.length);
      break;
  }
}

}  // namespace
}  // namespace ondrix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondrix;
  using namespace ondrix::fuzz;
  ByteSource source(data, size);
  const int32_t operations[] = {0, 1, 3};
  // The operation's byte also says the version: from 0x80 on, SNMPv2c.
  const uint8_t first = source.Byte();
  const int32_t operation = operations[first % 3];
  const bool v2c = first >= 0x80;
  const int32_t requestId = static_cast<int32_t>(source.Word());
  std::string community(source.Byte() % 17, 'c');
  for (char& c : community) c = static_cast<char>(source.Byte() | 1);  // no zero in the text
  const size_t count = 1 + source.Byte() % 8;

  std::vector<Sent> sent;
  std::vector<OidMess> records;
  bool encodable = true;
  bool decodable = true;
  WireMessage expected;
  expected.community = community;
  expected.pduTag = static_cast<uint8_t>(0xA0 | operation);
  expected.requestId = requestId;
  expected.version = v2c ? 1 : 0;
  for (size_t i = 0; i < count; ++i) {
    sent.push_back(MakeBinding(source, v2c));
    records.push_back(sent.back().record);
    expected.bindings.push_back(sent.back().binding);
    encodable = encodable && ArcsValid(sent.back().binding.name);
    decodable = decodable && sent.back().binding.name.size() <= kMaxOidComponents;
    if (sent.back().record.type == kTypeObjectIdentifier) {
      encodable = encodable && ArcsValid(sent.back().valueOid);
      decodable = decodable && sent.back().valueOid.size() <= kMaxOidComponents;
    }
  }

  auto session = NewSession(community.c_str(), operation, requestId);
  // As a session's exchanges set them for a request.
  session->sessionVersion = v2c ? ONDRIX_SNMP_V2C : ONDRIX_SNMP_V1;
  session->version = session->sessionVersion;
  FUZZ_CHECK(BerEncoder::AppendBindings(*session, records.data(), static_cast<int32_t>(count)) ==
             1);
  session->bindingCount = static_cast<int32_t>(count);

  MessageBuffer requestBuffer;
  uint16_t length = 0;
  const int32_t encoded = BerEncoder().EncodeRequest(*session, requestBuffer, &length);
  const Bytes request = encodable ? test::Encode(expected) : Bytes();
  encodable = encodable && request.size() <= kMaxDatagramSize;
  FUZZ_CHECK(encoded == (encodable ? 0 : 5));
  if (!encodable) return 0;
  FUZZ_CHECK(length == request.size());
  FUZZ_CHECK(std::memcmp(requestBuffer.Data(), request.data(), length) == 0);

  // The agent answers with the request itself as a GetResponse, as it does a Set.
  expected.pduTag = 0xA2;
  const Bytes answer = test::Encode(expected);
  MessageBuffer responseBuffer;
  responseBuffer.Reserve(answer.size());
  std::memcpy(responseBuffer.Data(), answer.data(), answer.size());
  const int32_t decoded = BerDecoder().DecodeResponse(*session, responseBuffer.Data(),
                                                      static_cast<int32_t>(answer.size()));
  FUZZ_CHECK(decoded == (decodable ? 0 : 5));
  if (!decodable) return 0;
  FUZZ_CHECK(session->responsePduType == 2);
  // The header integers are read unsigned: the request-id's bytes, zero-extended.
  uint32_t unsignedRequestId = 0;
  for (uint8_t byte : test::IntegerContent(requestId)) unsignedRequestId = unsignedRequestId << 8 | byte;
  FUZZ_CHECK(session->responseRequestId == static_cast<int32_t>(unsignedRequestId));
  int32_t answeredRequestId = 0;
  FUZZ_CHECK(BerDecoder::ReadRequestId(answer.data(), answer.size(), &answeredRequestId));
  FUZZ_CHECK(answeredRequestId == requestId);
  FUZZ_CHECK(session->errorStatus == 0);
  FUZZ_CHECK(session->errorIndex == static_cast<int32_t>(count));
  FUZZ_CHECK(session->community.length == community.size());
  FUZZ_CHECK(std::memcmp(session->community.bytes.get(), community.data(), community.size()) == 0);

  for (size_t i = 0; i < count; ++i) CheckReadBack(*session, i, sent[i]);
  std::vector<OidMess> one(count);
  std::vector<OidMess> all(count);
  std::memset(one.data(), kPattern, sizeof(OidMess) * count);
  std::memset(all.data(), kPattern, sizeof(OidMess) * count);
  for (size_t i = 0; i < count; ++i) session->GetValueEx(static_cast<int32_t>(i), &one[i]);
  FUZZ_CHECK(session->GetValuesEx(all.data(), static_cast<int32_t>(count)) == 0);
  FUZZ_CHECK(std::memcmp(one.data(), all.data(), sizeof(OidMess) * count) == 0);
  return 0;
}
