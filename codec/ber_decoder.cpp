// SPDX-License-Identifier: MIT
// The response decoder. Every byte is read through a BerReader bounded by the datagram;
// element lengths bound their own content, and the lengths of the message, the PDU and
// each binding are read but, as agents rely on, not enforced.
#include "codec/ber_decoder.h"

#include <cstring>

#include "bindings/session_fields.h"
#include "codec/ber_tags.h"

namespace ondrix {
namespace {

constexpr uint64_t kMaxSubidentifier = 0xFFFFFFFFULL;
// The first subidentifier carries 40 * X + Y with X = 2 and Y up to 2^32 - 1.
constexpr uint64_t kMaxFirstSubidentifier = kMaxSubidentifier + 80;

// Walks the subidentifiers of an object identifier's content, calling store(component)
// for each component in order. False when a subidentifier overflows its limit, when the
// content ends inside a subidentifier (its last byte has bit 7 set), or when store
// refuses. Empty content is the identifier of no components.
template <typename Store>
bool WalkOid(BerReader content, Store&& store) {
  uint8_t byte = 0;
  if (!content.PeekByte(&byte)) return true;
  // X.690 8.19.4: the first subidentifier is 40 * X + Y, with X 0 or 1 below 80 and
  // otherwise 2, Y taking the rest.
  uint64_t head = 0;
  for (;;) {
    if (!content.ReadByte(&byte)) return false;
    if (head > (kMaxFirstSubidentifier >> 7)) return false;  // checked before the shift
    head = (head << 7) | (byte & 0x7F);
    if (head > kMaxFirstSubidentifier) return false;
    if ((byte & 0x80) == 0) break;
  }
  const uint32_t arc0 = head < 40 ? 0 : (head < 80 ? 1 : 2);
  if (!store(arc0) || !store(static_cast<uint32_t>(head - 40ULL * arc0))) return false;
  uint32_t accumulator = 0;
  bool unfinished = false;
  while (content.ReadByte(&byte)) {
    if (accumulator > (kMaxSubidentifier >> 7)) return false;  // checked before the shift
    accumulator = (accumulator << 7) | (byte & 0x7F);
    unfinished = (byte & 0x80) != 0;
    if (unfinished) continue;
    if (!store(accumulator)) return false;
    accumulator = 0;
  }
  // Leaving the unfinished one out would report a shorter name the agent never sent.
  return !unfinished;
}

// An integer of four content bytes, or five whose first only extends the others.
constexpr uint16_t kMaxIntegerLength = 5;

// The long forms of the length octets, after their first byte: a count of one or two
// bytes.
int32_t ReadLongLength(BerReader& cursor, uint8_t first, uint16_t* outLength) {
  uint8_t high = 0;
  uint8_t low = 0;
  if (first == kLengthOneByte) {
    if (!cursor.ReadByte(&low)) return kCodecRefused;
    *outLength = low;
    return kCodecOk;
  }
  if (first == kLengthTwoBytes) {
    if (!cursor.ReadByte(&high) || !cursor.ReadByte(&low)) return kCodecRefused;
    *outLength = static_cast<uint16_t>((high << 8) | low);
    return kCodecOk;
  }
  return kCodecRefused;  // the indefinite form 0x80 and counts of three bytes or more
}

// The length octets, the short form read inline.
inline int32_t ReadLengthOctets(BerReader& cursor, uint16_t* outLength) {
  uint8_t first = 0;
  if (!cursor.ReadByte(&first)) return kCodecRefused;
  if (first < 0x80) {
    *outLength = first;
    return kCodecOk;
  }
  return ReadLongLength(cursor, first, outLength);
}

// Reads identifier and length of the next element and requires the identifier. A
// required identifier is never of the high-tag form, so comparing refuses that too.
inline int32_t ReadHeader(BerReader& cursor, uint8_t required, uint16_t* outLength) {
  uint8_t tag = 0;
  if (!cursor.ReadByte(&tag) || tag != required) return kCodecRefused;
  return ReadLengthOctets(cursor, outLength);
}

int32_t ReadUnsignedElement(BerReader& cursor, int32_t* out) {
  uint16_t length = 0;
  if (ReadHeader(cursor, kTypeInteger, &length) != kCodecOk) return kCodecRefused;
  return BerDecoder::ReadUnsigned(cursor, out, length);
}

// Counter, Gauge and TimeTicks from 2^31 on arrive as five bytes with a leading 00
// (X.690 8.3); the other four bytes are the 32 bits of the value. In fewer bytes they,
// like INTEGER and BOOLEAN, are sign-extended, so that the four bytes the encoder writes
// for such a value read back as the same 32 bits.
// The value is read by a copy of the cursor, which steps on only once it was read whole.
int32_t ReadIntegerValue(BerReader& cursor, uint8_t tag, uint16_t length, int32_t* out) {
  BerReader ahead = cursor;
  const int32_t result = length == kMaxIntegerLength && IsUnsignedType(tag)
                             ? BerDecoder::ReadUnsigned(ahead, out, length)
                             : BerDecoder::ReadSigned(ahead, out, length);
  if (result == kCodecOk) cursor = ahead;
  return result;
}

// A five-byte integer fits 32 bits when its first byte only extends the next one: 00 for
// a zero-extended read, and for a sign-extended one 00 before a byte below 0x80 or FF
// before one from 0x80 on. -2147483648 written as 02 05 FF 80 00 00 00, for one.
bool FiveBytesFit(uint8_t lead, uint8_t next, bool signExtend) {
  if (lead == 0x00) return !signExtend || next < 0x80;
  return signExtend && lead == 0xFF && next >= 0x80;
}

int32_t ReadBigEndian(BerReader& cursor, uint16_t length, bool signExtend, int32_t* out) {
  if (length == 0 || length > kMaxIntegerLength) return kCodecRefused;
  BerReader content(nullptr, 0);
  if (!cursor.ReadChild(length, &content)) return kCodecRefused;
  const uint8_t* bytes = content.Data();  // length bytes, bounded by ReadChild
  if (length == kMaxIntegerLength && !FiveBytesFit(bytes[0], bytes[1], signExtend)) {
    return kCodecRefused;
  }
  // Shifted in whole: of five bytes, the first only extends the others and is shifted
  // out again. Unsigned, so shifting out the top bits is defined.
  uint32_t bits = signExtend && (bytes[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0;
  for (uint16_t i = 0; i < length; ++i) bits = (bits << 8) | bytes[i];
  *out = static_cast<int32_t>(bits);
  return kCodecOk;
}

// Compared eight bytes at a time: the names compared are a few dozen bytes long, too few
// for the library's memcmp to pay off.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
  for (; count >= sizeof(uint64_t); count -= sizeof(uint64_t)) {
    uint64_t wordA = 0;
    uint64_t wordB = 0;
    std::memcpy(&wordA, a, sizeof(wordA));
    std::memcpy(&wordB, b, sizeof(wordB));
    if (wordA != wordB) return false;
    a += sizeof(uint64_t);
    b += sizeof(uint64_t);
  }
  for (; count > 0; --count) {
    if (*a++ != *b++) return false;
  }
  return true;
}

// An answer naming what was asked, as every Get answer does, carries the very content the
// request was encoded with: its components are then the name's, copied without walking
// them. False, with the cursor where it was, for any other content, and for a name the
// walk would refuse or whose text is not kept (and so not known to fit).
bool ReadRequestName(BerReader& cursor, const VarBind& binding, uint16_t length) {
  const OidArray* name = binding.name;
  OidArray* received = binding.responseName;
  if (name == nullptr || received == nullptr || name->encodedContent == nullptr ||
      name->text == nullptr || name->encodedContentBytes != length ||
      name->length > kMaxOidComponents) {
    return false;
  }
  BerReader after = cursor;
  BerReader content(nullptr, 0);
  if (!after.ReadChild(length, &content) ||
      !SameBytes(content.Data(), name->encodedContent, length)) {
    return false;
  }
  received->EnsureCapacity(name->length);
  std::memcpy(received->components, name->components, name->length * sizeof(uint32_t));
  received->length = name->length;
  cursor = after;
  return true;
}

}  // namespace

// Read by a copy of the cursor, which steps on only past an identifier it accepts.
int32_t BerDecoder::ReadTag(BerReader& cursor, uint8_t* outTag) {
  BerReader ahead = cursor;
  uint8_t tag = 0;
  if (!ahead.ReadByte(&tag) || (tag & kHighTagNumberBits) == kHighTagNumberBits) {
    return kCodecRefused;
  }
  cursor = ahead;
  *outTag = tag;
  return kCodecOk;
}

int32_t BerDecoder::ReadLength(BerReader& cursor, uint16_t* outLength) {
  return ReadLengthOctets(cursor, outLength);
}

int32_t BerDecoder::ReadUnsigned(BerReader& cursor, int32_t* outValue, uint16_t length) {
  return ReadBigEndian(cursor, length, false, outValue);
}

int32_t BerDecoder::ReadSigned(BerReader& cursor, int32_t* outValue, uint16_t length) {
  return ReadBigEndian(cursor, length, true, outValue);
}

int32_t BerDecoder::ReadOctets(BerReader& cursor, OctetBuffer* octets, uint16_t length) {
  if (octets == nullptr) return kCodecRefused;
  BerReader content(nullptr, 0);
  if (!cursor.ReadChild(length, &content)) return kCodecRefused;
  octets->EnsureStorage(length);
  if (length > 0) std::memcpy(octets->bytes, content.Data(), length);
  octets->length = length;
  return kCodecOk;
}

int32_t BerDecoder::ReadOid(BerReader& cursor, OidArray* oid, uint16_t length,
                            size_t maxTextLength) {
  if (oid == nullptr) return kCodecRefused;
  BerReader content(nullptr, 0);
  if (!cursor.ReadChild(length, &content)) return kCodecRefused;
  // A refusal must leave the array as it was, so the identifier is walked into scratch
  // room and stored only once it is known to be whole and to fit; its dotted text is
  // measured too, so that no reader ever has to cut it.
  uint32_t scratch[kMaxOidComponents];
  uint32_t count = 0;
  if (!WalkOid(content, [&](uint32_t component) {
        if (count == kMaxOidComponents) return false;
        scratch[count++] = component;
        return true;
      })) {
    return kCodecRefused;
  }
  // Ten digits and a dot a component at most: only a long identifier needs counting.
  constexpr size_t kMaxComponentText = 11;
  if (count * kMaxComponentText > maxTextLength + 1) {
    size_t textLength = count > 0 ? count - 1 : 0;
    for (uint32_t i = 0; i < count; ++i) textLength += DecimalDigits(scratch[i]);
    if (textLength > maxTextLength) return kCodecRefused;
  }
  oid->EnsureCapacity(static_cast<uint16_t>(count));
  std::memcpy(oid->components, scratch, count * sizeof(uint32_t));
  oid->length = static_cast<uint16_t>(count);
  return kCodecOk;
}

bool BerDecoder::ReadRequestId(const uint8_t* bytes, size_t count, int32_t* outRequestId) {
  if (bytes == nullptr) return false;
  BerReader cursor(bytes, count);
  uint16_t length = 0;
  uint8_t pduTag = 0;
  return ReadHeader(cursor, kSequence, &length) == kCodecOk &&
         ReadHeader(cursor, kTypeInteger, &length) == kCodecOk && cursor.Skip(length) &&
         ReadHeader(cursor, kTypeOctetString, &length) == kCodecOk && cursor.Skip(length) &&
         ReadTag(cursor, &pduTag) == kCodecOk && ReadLength(cursor, &length) == kCodecOk &&
         ReadHeader(cursor, kTypeInteger, &length) == kCodecOk &&
         ReadSigned(cursor, outRequestId, length) == kCodecOk;
}

int32_t BerDecoder::DecodeResponse(SessionFields& session, const uint8_t* bytes, int32_t count) {
  if (bytes == nullptr || count < 0) return kCodecRefused;
  BerReader cursor(bytes, static_cast<size_t>(count));
  uint16_t length = 0;
  uint8_t tag = 0;

  // The community is read, so that a malformed one refuses the message, but never kept:
  // the session's community is what Init was given. An agent answers with the community
  // it was asked with, so keeping it would gain nothing, while what any responder to a
  // broadcast writes would become the community of the host's next request.
  if (ReadHeader(cursor, kSequence, &length) != kCodecOk ||
      ReadUnsignedElement(cursor, &session.version) != kCodecOk ||
      ReadHeader(cursor, kTypeOctetString, &length) != kCodecOk || !cursor.Skip(length)) {
    return kCodecRefused;
  }
  if (ReadTag(cursor, &tag) != kCodecOk) return kCodecRefused;
  session.responsePduType = tag & 0x1F;
  int32_t errorStatus = 0;
  if (ReadLength(cursor, &length) != kCodecOk ||
      ReadUnsignedElement(cursor, &session.responseRequestId) != kCodecOk ||
      ReadUnsignedElement(cursor, &errorStatus) != kCodecOk) {
    return kCodecRefused;
  }
  // RFC 1157 knows error-status 0 to 5; a negative one would come back from Load as one
  // of the library's own failures.
  if (errorStatus < 0) return kCodecRefused;
  session.errorStatus = errorStatus;
  if (ReadUnsignedElement(cursor, &session.errorIndex) != kCodecOk ||
      ReadHeader(cursor, kSequence, &length) != kCodecOk) {
    return kCodecRefused;
  }

  const size_t listEnd = cursor.Offset() + length;
  size_t position = 0;
  while (cursor.Offset() < listEnd) {
    if (position >= session.bindings.size()) return kCodecRefused;
    VarBind& binding = *session.bindings[position];
    if (ReadHeader(cursor, kSequence, &length) != kCodecOk ||
        ReadHeader(cursor, kTypeObjectIdentifier, &length) != kCodecOk) {
      return kCodecRefused;
    }
    if (ReadRequestName(cursor, binding, length)) {
      binding.responseNameIsName = true;
    } else if (ReadOid(cursor, binding.responseName, length, kOidTextSize - 1) == kCodecOk) {
      binding.responseNameIsName = false;
    } else {
      return kCodecRefused;
    }
    binding.responseDecoded = true;
    if (ReadTag(cursor, &tag) != kCodecOk) return kCodecRefused;
    binding.responseType = tag;
    if (ReadLengthOctets(cursor, &length) != kCodecOk) return kCodecRefused;

    int32_t result = kCodecOk;
    if (IsIntegerType(tag)) {
      result = ReadIntegerValue(cursor, tag, length, &binding.responseInteger);
    } else if (IsOctetType(tag)) {
      result = ReadOctets(cursor, binding.responseOctets, length);
    } else if (tag == kTypeObjectIdentifier) {
      result = ReadOid(cursor, binding.responseOid, length, kValueSize - 1);
    } else if (!cursor.Skip(length)) {
      // NULL and every type without a holder: the content is stepped over, never read
      // as the next binding.
      result = kCodecRefused;
    }
    if (result != kCodecOk) return kCodecRefused;
    ++position;
  }
  session.errorIndex = static_cast<int32_t>(position);
  return kCodecOk;
}

}  // namespace ondrix
