// SPDX-License-Identifier: MIT
// The request encoder. Sizes come from the sizing twins, so the message is written once
// and every length written agrees with the content behind it.
#include "codec/ber_encoder.h"

#include <cstring>

#include "bindings/session_fields.h"
#include "codec/ber_tags.h"
#include "codec/message_buffer.h"

namespace ondrix {
namespace {

constexpr size_t kMaxLength = 0xFFFF;

int32_t Result(bool written) { return written ? kCodecOk : kCodecRefused; }

// The value an integer element of the tag carries: the 32 bits of an unsigned type are
// the unsigned number they hold, which from 2^31 on takes a fifth content byte.
int64_t ElementValue(int32_t value, uint8_t tag) {
  return IsUnsignedType(tag) ? int64_t{static_cast<uint32_t>(value)} : int64_t{value};
}

// The fewest two's-complement bytes that hold the value (X.690 8.3.2).
size_t IntegerContentSize(int64_t value) {
  size_t size = 1;
  while (size < 8 && (value < -(int64_t{1} << (8 * size - 1)) ||
                      value > (int64_t{1} << (8 * size - 1)) - 1)) {
    ++size;
  }
  return size;
}

size_t Base128Size(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// The writers gather each element's bytes in a local array and hand them to the writer
// at once: a byte stored through the writer may alias its position, so the compiler
// reloads and stores that position after every single byte.
constexpr size_t kMaxBase128Size = 5;  // a subidentifier below 2^35
constexpr size_t kOidChunkSize = 64;

size_t PutBase128(uint8_t* out, uint64_t value) {
  if (value < 0x80) {
    out[0] = static_cast<uint8_t>(value);
    return 1;
  }
  const size_t size = Base128Size(value);
  for (size_t group = size; group-- > 0;) {
    const uint8_t bits = static_cast<uint8_t>((value >> (7 * group)) & 0x7F);
    out[size - 1 - group] = group == 0 ? bits : static_cast<uint8_t>(bits | 0x80);
  }
  return size;
}

// The length octets of X.690 8.1.3 in short form or with one or two bytes; at most 3.
size_t PutLength(uint8_t* out, uint16_t length) {
  if (length < 0x80) {
    out[0] = static_cast<uint8_t>(length);
    return 1;
  }
  if (length <= 0xFF) {
    out[0] = kLengthOneByte;
    out[1] = static_cast<uint8_t>(length);
    return 2;
  }
  out[0] = kLengthTwoBytes;
  out[1] = static_cast<uint8_t>(length >> 8);
  out[2] = static_cast<uint8_t>(length & 0xFF);
  return 3;
}

// A whole integer element: two's complement, big-endian, in the fewest bytes; values of
// the unsigned application types from 2^31 on therefore go out as four bytes with the
// top bit set. At most 6 bytes.
size_t PutInteger(uint8_t* out, int32_t value, uint8_t tag) {
  const int64_t number = ElementValue(value, tag);
  const size_t size = IntegerContentSize(number);
  const uint64_t bits = static_cast<uint64_t>(number);
  out[0] = tag;
  out[1] = static_cast<uint8_t>(size);
  for (size_t i = 0; i < size; ++i) {
    out[2 + i] = static_cast<uint8_t>((bits >> (8 * (size - 1 - i))) & 0xFF);
  }
  return 2 + size;
}

// X.690 8.19.4: the first two arcs share one subidentifier, 40 * X + Y, where X is 0, 1
// or 2 and Y is below 40 unless X is 2.
bool FirstSubidentifier(const OidArray& oid, uint64_t* out) {
  if (oid.length < 2 || oid.components == nullptr) return false;
  const uint32_t first = oid.components[0];
  const uint32_t second = oid.components[1];
  if (first > 2 || (first < 2 && second > 39)) return false;
  *out = 40ULL * first + second;
  return true;
}

bool OidContentSize(const OidArray& oid, size_t* out) {
  uint64_t head = 0;
  if (!FirstSubidentifier(oid, &head)) return false;
  size_t size = Base128Size(head);
  for (uint16_t i = 2; i < oid.length; ++i) size += Base128Size(oid.components[i]);
  *out = size;
  return true;
}

// The subidentifiers of an identifier whose first arcs give head, in base 128, gathered
// in chunks.
bool WriteOidContent(BerWriter& cursor, const OidArray& oid, uint64_t head) {
  uint8_t chunk[kOidChunkSize];
  size_t used = PutBase128(chunk, head);
  bool ok = true;
  const uint32_t* components = oid.components;
  for (uint16_t i = 2; i < oid.length; ++i) {
    if (used > kOidChunkSize - kMaxBase128Size) {
      ok = cursor.WriteBytes(chunk, used) && ok;
      used = 0;
    }
    used += PutBase128(chunk + used, components[i]);
  }
  return cursor.WriteBytes(chunk, used) && ok;
}

// The value element of one binding, chosen by the low 8 bits of its request type on
// purpose: those 8 bits are the identifier octet that goes out, so the element is the one
// that octet announces (a type of 0x102 goes out as an INTEGER). Building the binding
// classifies the whole type, so a binding of type 0x102 sends requestInteger 0, and one
// of 0x104 or 0x106 has no holder to send from and is refused (as is one of 0x146 in an
// SNMPv2c session: no text was read for it).
ValueForm FormOf(int32_t requestType, TypeRules rules) {
  return FormOfType(requestType & 0xFF, rules);
}

// The content bytes of a Counter64: unsigned, in the fewest bytes, led by 00 from 2^63 on
// (X.690 8.3). At most 9.
size_t Counter64ContentSize(uint64_t value) {
  size_t size = 1;
  while (size < 8 && (value >> (8 * size - 1)) != 0) ++size;
  return size == 8 && (value >> 63) != 0 ? 9 : size;
}

// A whole Counter64 element, at most 11 bytes.
size_t PutCounter64(uint8_t* out, uint64_t value) {
  const size_t size = Counter64ContentSize(value);
  out[0] = kTypeCounter64;
  out[1] = static_cast<uint8_t>(size);
  for (size_t i = 0; i < size; ++i) {
    const size_t shift = 8 * (size - 1 - i);
    out[2 + i] = shift < 64 ? static_cast<uint8_t>((value >> shift) & 0xFF) : 0;
  }
  return 2 + size;
}

bool ValueSize(const VarBind& binding, TypeRules rules, size_t* out) {
  switch (FormOf(binding.requestType, rules)) {
    case ValueForm::kInteger:
      *out = BerEncoder::IntegerSize(binding.requestInteger,
                                     static_cast<uint8_t>(binding.requestType & 0xFF));
      return true;
    case ValueForm::kOctets:
      if (binding.requestOctets == nullptr) return false;
      *out = BerEncoder::OctetsSize(binding.requestOctets->length);
      return true;
    case ValueForm::kNull:
      *out = 2;
      return true;
    case ValueForm::kOid:
      return binding.requestOid != nullptr && BerEncoder::OidSize(*binding.requestOid, out);
    case ValueForm::kCounter64:
      if (!binding.requestCounter64Read) return false;
      *out = 2 + Counter64ContentSize(binding.requestCounter64);
      return true;
    case ValueForm::kException:
      *out = 2;
      return true;
    case ValueForm::kNone:
      *out = 0;
      return true;
  }
  return false;
}

int32_t WriteValue(BerWriter& cursor, const VarBind& binding, TypeRules rules) {
  const uint8_t tag = static_cast<uint8_t>(binding.requestType & 0xFF);
  switch (FormOf(binding.requestType, rules)) {
    case ValueForm::kInteger:
      return BerEncoder::WriteInteger(cursor, binding.requestInteger, tag);
    case ValueForm::kOctets:
      return BerEncoder::WriteOctets(cursor, binding.requestOctets->bytes,
                                     binding.requestOctets->length, tag);
    case ValueForm::kNull:
      return BerEncoder::WriteNull(cursor);
    case ValueForm::kOid:
      return BerEncoder::WriteOid(cursor, *binding.requestOid);
    case ValueForm::kCounter64: {
      uint8_t element[11];
      return Result(cursor.WriteBytes(element, PutCounter64(element, binding.requestCounter64)));
    }
    case ValueForm::kException: {
      // Its type and nothing more, as an agent sends it.
      const uint8_t element[2] = {tag, 0};
      return Result(cursor.WriteBytes(element, sizeof(element)));
    }
    case ValueForm::kNone:
      return kCodecOk;
  }
  return kCodecRefused;
}

// One binding element. A prepared name and a value of a few bytes are written in place,
// in room taken for the whole element at once.
int32_t WriteBinding(BerWriter& cursor, const VarBind& binding, TypeRules rules) {
  const OidArray& name = *binding.name;
  const ValueForm form = FormOf(binding.requestType, rules);
  const bool smallValue = form == ValueForm::kNull || form == ValueForm::kInteger;
  if (name.encodedContent == nullptr || !smallValue) {
    uint8_t header[4];
    header[0] = kSequence;
    const size_t headerBytes = 1 + PutLength(header + 1, binding.encodedLength);
    return Result(cursor.WriteBytes(header, headerBytes) &&
                  BerEncoder::WriteOid(cursor, name) == kCodecOk &&
                  WriteValue(cursor, binding, rules) == kCodecOk);
  }
  const size_t elementSize = 1 + BerEncoder::LengthSize(binding.encodedLength) +
                             binding.encodedLength;
  uint8_t* out = cursor.Reserve(elementSize);
  if (out == nullptr) return kCodecRefused;
  size_t at = 0;
  out[at++] = kSequence;
  at += PutLength(out + at, binding.encodedLength);
  out[at++] = kTypeObjectIdentifier;
  at += PutLength(out + at, name.encodedContentBytes);
  std::memcpy(out + at, name.encodedContent, name.encodedContentBytes);
  at += name.encodedContentBytes;
  if (form == ValueForm::kNull) {
    out[at++] = kTypeNull;
    out[at++] = 0;
  } else {
    at += PutInteger(out + at, binding.requestInteger,
                     static_cast<uint8_t>(binding.requestType & 0xFF));
  }
  return at == elementSize ? kCodecOk : kCodecRefused;
}

// A constructed element's size from its content size; false past the two-byte length.
bool ElementSize(size_t contentSize, size_t* out) {
  if (contentSize > kMaxLength) return false;
  *out = 1 + BerEncoder::LengthSize(contentSize) + contentSize;
  return true;
}

}  // namespace

size_t BerEncoder::LengthSize(size_t length) {
  if (length < 0x80) return 1;
  if (length <= 0xFF) return 2;
  return 3;
}

size_t BerEncoder::IntegerSize(int32_t value, uint8_t tag) {
  return 2 + IntegerContentSize(ElementValue(value, tag));
}

bool BerEncoder::OidSize(const OidArray& oid, size_t* outSize) {
  size_t content = oid.encodedContentBytes;
  if (oid.encodedContent == nullptr && (!OidContentSize(oid, &content) || content > kMaxLength)) {
    return false;
  }
  *outSize = 1 + LengthSize(content) + content;
  return true;
}

int32_t BerEncoder::WriteTag(BerWriter& cursor, uint8_t tag) {
  return Result(cursor.WriteByte(tag));
}

int32_t BerEncoder::WriteNull(BerWriter& cursor) {
  const uint8_t element[2] = {kTypeNull, 0};
  return Result(cursor.WriteBytes(element, sizeof(element)));
}

int32_t BerEncoder::WriteLength(BerWriter& cursor, uint16_t length) {
  uint8_t octets[3];
  return Result(cursor.WriteBytes(octets, PutLength(octets, length)));
}

int32_t BerEncoder::WriteOid(BerWriter& cursor, const OidArray& oid) {
  uint8_t header[4];
  header[0] = kTypeObjectIdentifier;
  if (oid.encodedContent != nullptr) {
    const size_t headerBytes = 1 + PutLength(header + 1, oid.encodedContentBytes);
    return Result(cursor.WriteBytes(header, headerBytes) &&
                  cursor.WriteBytes(oid.encodedContent, oid.encodedContentBytes));
  }
  uint64_t head = 0;
  size_t content = 0;
  if (!FirstSubidentifier(oid, &head) || !OidContentSize(oid, &content) ||
      content > kMaxLength) {
    return kCodecRefused;
  }
  const size_t headerBytes = 1 + PutLength(header + 1, static_cast<uint16_t>(content));
  return Result(cursor.WriteBytes(header, headerBytes) && WriteOidContent(cursor, oid, head));
}

size_t BerEncoder::PrepareOid(OidArray& oid, uint8_t* room, size_t roomSize) {
  oid.encodedContent = nullptr;
  oid.encodedContentBytes = 0;
  uint64_t head = 0;
  // An identifier the encoder refuses keeps no content and is refused at every request.
  if (!FirstSubidentifier(oid, &head)) return 0;
  // The room holds the longest content, five bytes a component, so the subidentifiers
  // are written straight into one reservation of it.
  const size_t longest = kMaxBase128Size * oid.length;
  BerWriter writer(room, roomSize);
  uint8_t* out = longest <= kMaxLength ? writer.Reserve(longest) : nullptr;
  if (out == nullptr) return 0;
  size_t used = PutBase128(out, head);
  for (uint16_t i = 2; i < oid.length; ++i) used += PutBase128(out + used, oid.components[i]);
  oid.encodedContent = out;
  oid.encodedContentBytes = static_cast<uint16_t>(used);
  return used;
}

int32_t BerEncoder::AppendBindings(SessionFields& session, const OidMess* records,
                                   int32_t count) {
  if (count <= 0) return 1;
  if (records == nullptr) return 0;
  return session.bindings.Append(records, static_cast<size_t>(count), &PrepareOid) ? 1 : 0;
}

int32_t BerEncoder::WriteOctets(BerWriter& cursor, const uint8_t* bytes, uint16_t length,
                                uint8_t tag) {
  uint8_t header[4];
  header[0] = tag;
  const size_t headerBytes = 1 + PutLength(header + 1, length);
  return Result(cursor.WriteBytes(header, headerBytes) && cursor.WriteBytes(bytes, length));
}

int32_t BerEncoder::WriteInteger(BerWriter& cursor, int32_t value, uint8_t tag) {
  // Tag, length, and at most five content bytes; room for the nine of any 64-bit number,
  // which g++ -O3 cannot prove PutInteger never writes.
  uint8_t element[11];
  return Result(cursor.WriteBytes(element, PutInteger(element, value, tag)));
}

int32_t BerEncoder::MeasureRequest(SessionFields& session, Measure* out) {
  if (session.bindingCount < 0 ||
      static_cast<size_t>(session.bindingCount) > session.bindings.size()) {
    return kCodecRefused;
  }
  // An identifier whose low five bits are all set announces the high-tag form, which
  // nothing here writes: such a PDU would go out as one byte of a tag never finished.
  if ((session.operation & kHighTagNumberBits) == kHighTagNumberBits) return kCodecRefused;
  const size_t count = static_cast<size_t>(session.bindingCount);
  const TypeRules rules = session.Rules();

  size_t listContent = 0;
  for (size_t i = 0; i < count; ++i) {
    VarBind& binding = *session.bindings[i];
    size_t nameSize = 0;
    size_t valueSize = 0;
    if (binding.name == nullptr || !OidSize(*binding.name, &nameSize) ||
        !ValueSize(binding, rules, &valueSize) || nameSize + valueSize > kMaxLength) {
      return kCodecRefused;
    }
    binding.encodedLength = static_cast<uint16_t>(nameSize + valueSize);
    size_t bindingSize = 0;
    if (!ElementSize(binding.encodedLength, &bindingSize)) return kCodecRefused;
    listContent += bindingSize;
  }
  size_t listSize = 0;
  if (!ElementSize(listContent, &listSize)) return kCodecRefused;
  const size_t pduContent = listSize + IntegerSize(session.requestId) +
                            IntegerSize(session.errorStatus) + IntegerSize(session.errorIndex);
  size_t pduSize = 0;
  size_t messageSize = 0;
  if (!ElementSize(pduContent, &pduSize)) return kCodecRefused;
  const size_t messageContent =
      IntegerSize(session.version) + OctetsSize(session.community.length) + pduSize;
  // A request must go out as one datagram.
  if (!ElementSize(messageContent, &messageSize) || messageSize > kMaxDatagramSize) {
    return kCodecRefused;
  }
  *out = Measure{listContent, pduContent, messageContent, messageSize};
  return kCodecOk;
}

int32_t BerEncoder::WriteRequest(SessionFields& session, const Measure& measure, uint8_t* buffer,
                                 size_t bufferSize, uint16_t* outLength,
                                 size_t* outRequestIdAt) {
  if (measure.messageSize > bufferSize) return kCodecRefused;
  const size_t count = static_cast<size_t>(session.bindingCount);
  // The writer's error is sticky, so one test at the end covers every step.
  BerWriter cursor(buffer, bufferSize);
  int32_t failed = 0;
  auto step = [&failed](int32_t result) { failed |= result; };
  const uint8_t pduTag = PduIdentifier(session.operation);
  const TypeRules rules = session.Rules();
  step(WriteTag(cursor, kSequence));
  step(WriteLength(cursor, static_cast<uint16_t>(measure.messageContent)));
  step(WriteInteger(cursor, session.version, kTypeInteger));
  step(WriteOctets(cursor, session.community.bytes.get(), session.community.length,
                   kTypeOctetString));
  step(WriteTag(cursor, pduTag));
  step(WriteLength(cursor, static_cast<uint16_t>(measure.pduContent)));
  const size_t requestIdAt = cursor.Length();
  step(WriteInteger(cursor, session.requestId, kTypeInteger));
  step(WriteInteger(cursor, session.errorStatus, kTypeInteger));
  step(WriteInteger(cursor, session.errorIndex, kTypeInteger));
  step(WriteTag(cursor, kSequence));
  step(WriteLength(cursor, static_cast<uint16_t>(measure.listContent)));
  for (size_t i = 0; i < count; ++i) step(WriteBinding(cursor, *session.bindings[i], rules));
  if (failed != 0 || cursor.Failed() || cursor.Length() != measure.messageSize) {
    return kCodecRefused;
  }
  *outLength = static_cast<uint16_t>(measure.messageSize);
  *outRequestIdAt = requestIdAt;
  return kCodecOk;
}

int32_t BerEncoder::EncodeRequest(SessionFields& session, uint8_t* buffer, size_t bufferSize,
                                  uint16_t* outLength) {
  Measure measure;
  size_t requestIdAt = 0;
  if (MeasureRequest(session, &measure) != kCodecOk) return kCodecRefused;
  return WriteRequest(session, measure, buffer, bufferSize, outLength, &requestIdAt);
}

int32_t BerEncoder::EncodeRequest(SessionFields& session, MessageBuffer& buffer,
                                  uint16_t* outLength) {
  EncodedRequest none;
  return EncodeRequest(session, buffer, &none, outLength);
}

namespace {

bool SameRequestButItsId(const SessionFields& session, const EncodedRequest& held) {
  return held.held && held.bindingsRevision == session.bindings.RequestRevision() &&
         held.sessionVersion == session.sessionVersion && held.version == session.version &&
         held.operation == session.operation && held.errorStatus == session.errorStatus &&
         held.errorIndex == session.errorIndex && held.bindingCount == session.bindingCount &&
         static_cast<size_t>(held.bindingCount) <= session.bindings.size();
}

}  // namespace

int32_t BerEncoder::EncodeRequest(SessionFields& session, MessageBuffer& buffer,
                                  EncodedRequest* held, uint16_t* outLength) {
  // The new request-id is written into exactly the old one's room: one of another length
  // moves every byte behind it and two lengths before it, so a write that does not fill
  // that room exactly is taken for nothing and the request is encoded whole, as it is
  // when anything else changed.
  if (SameRequestButItsId(session, *held) && held->length <= buffer.Capacity()) {
    BerWriter cursor(buffer.Data() + held->requestIdAt, held->requestIdBytes);
    if (WriteInteger(cursor, session.requestId, kTypeInteger) == kCodecOk &&
        cursor.Length() == held->requestIdBytes) {
      *outLength = held->length;
      return kCodecOk;
    }
  }
  held->held = false;
  Measure measure;
  if (MeasureRequest(session, &measure) != kCodecOk) return kCodecRefused;
  buffer.Reserve(measure.messageSize);
  size_t requestIdAt = 0;
  if (WriteRequest(session, measure, buffer.Data(), buffer.Capacity(), outLength,
                   &requestIdAt) != kCodecOk) {
    return kCodecRefused;
  }
  *held = EncodedRequest{true,
                         session.bindings.RequestRevision(),
                         session.sessionVersion,
                         session.version,
                         session.operation,
                         session.errorStatus,
                         session.errorIndex,
                         session.bindingCount,
                         *outLength,
                         static_cast<uint16_t>(requestIdAt),
                         static_cast<uint8_t>(IntegerSize(session.requestId))};
  return kCodecOk;
}

}  // namespace ondrix
