// SPDX-License-Identifier: MIT
// The response decoder. Every byte is read through a BerReader bounded by the datagram;
// element lengths bound their own content, and the lengths of the message, the PDU and
// each binding are read but, as agents rely on, not enforced.
#include "codec/ber_decoder.h"

#include <cstring>

#include "bindings/dotted_text.h"
#include "bindings/session_fields.h"
#include "codec/ber_tags.h"

namespace ondrix {
namespace {

using Refusal = DecodeRefusal;

constexpr uint64_t kMaxSubidentifier = 0xFFFFFFFFULL;
// The first subidentifier carries 40 * X + Y with X = 2 and Y up to 2^32 - 1.
constexpr uint64_t kMaxFirstSubidentifier = kMaxSubidentifier + 80;

// Walks the subidentifiers of an object identifier's content into out, which has room
// for kMaxOidComponents, and their number into *outCount. Refuses a subidentifier past
// its limit, content that ends inside a subidentifier (its last byte has bit 7 set), and
// more components than out has room for. Empty content is the identifier of no
// components. The content is a view ReadChild bounded, read in place: its bytes are all
// there, so no byte needs a check of its own.
//
// A subidentifier led by 0x80, which X.690 8.19.2 forbids a sender, is read as its value:
// the leading zero bits change no component, so the name is the one the agent meant.
Refusal WalkOid(const BerReader& content, uint32_t* out, uint32_t* outCount) {
  const uint8_t* bytes = content.Data() + content.Offset();
  const size_t byteCount = content.Remaining();
  *outCount = 0;
  if (byteCount == 0) return Refusal::kNone;
  size_t at = 0;
  // X.690 8.19.4: the first subidentifier is 40 * X + Y, with X 0 or 1 below 80 and
  // otherwise 2, Y taking the rest.
  uint64_t head = 0;
  for (;;) {
    if (at == byteCount) return Refusal::kSubidentifierCutOff;
    const uint8_t byte = bytes[at++];
    // Checked before the shift.
    if (head > (kMaxFirstSubidentifier >> 7)) return Refusal::kSubidentifierPast32Bits;
    head = (head << 7) | (byte & 0x7F);
    if (head > kMaxFirstSubidentifier) return Refusal::kSubidentifierPast32Bits;
    if ((byte & 0x80) == 0) break;
  }
  const uint32_t arc0 = head < 40 ? 0 : (head < 80 ? 1 : 2);
  out[0] = arc0;
  out[1] = static_cast<uint32_t>(head - 40ULL * arc0);
  uint32_t count = 2;
  while (at < byteCount) {
    uint8_t byte = bytes[at++];
    // Most subidentifiers of real names are single bytes.
    uint32_t accumulator = byte & 0x7F;
    while ((byte & 0x80) != 0) {
      // Leaving the unfinished one out would report a shorter name the agent never sent.
      if (at == byteCount) return Refusal::kSubidentifierCutOff;
      // Checked before the shift.
      if (accumulator > (kMaxSubidentifier >> 7)) return Refusal::kSubidentifierPast32Bits;
      byte = bytes[at++];
      accumulator = (accumulator << 7) | (byte & 0x7F);
    }
    if (count == kMaxOidComponents) return Refusal::kTooManyComponents;
    out[count++] = accumulator;
  }
  *outCount = count;
  return Refusal::kNone;
}

// An integer of four content bytes, or five whose first only extends the others.
constexpr uint16_t kMaxIntegerLength = 5;
// A Counter64 of eight, or nine led by 00 (X.690 8.3: a value from 2^63 on).
constexpr uint16_t kMaxCounter64Length = 9;

// The long forms of the length octets, after their first byte: a count of one or two
// bytes.
Refusal ReadLongLength(BerReader& cursor, uint8_t first, uint16_t* outLength) {
  uint8_t high = 0;
  uint8_t low = 0;
  if (first == kLengthOneByte) {
    if (!cursor.ReadByte(&low)) return Refusal::kTruncated;
    *outLength = low;
    return Refusal::kNone;
  }
  if (first == kLengthTwoBytes) {
    if (!cursor.ReadByte(&high) || !cursor.ReadByte(&low)) return Refusal::kTruncated;
    *outLength = static_cast<uint16_t>((high << 8) | low);
    return Refusal::kNone;
  }
  return Refusal::kLengthForm;  // the indefinite form 0x80 and counts of three bytes or more
}

// The length octets, the short form read inline.
inline Refusal ReadLengthOctets(BerReader& cursor, uint16_t* outLength) {
  uint8_t first = 0;
  if (!cursor.ReadByte(&first)) return Refusal::kTruncated;
  if (first < 0x80) {
    *outLength = first;
    return Refusal::kNone;
  }
  return ReadLongLength(cursor, first, outLength);
}

// Reads identifier and length of the next element and requires the identifier. A
// required identifier is never of the high-tag form, so comparing refuses that too (as
// another identifier).
inline Refusal ReadHeader(BerReader& cursor, uint8_t required, uint16_t* outLength) {
  uint8_t tag = 0;
  if (!cursor.ReadByte(&tag)) return Refusal::kTruncated;
  if (tag != required) return Refusal::kWrongIdentifier;
  return ReadLengthOctets(cursor, outLength);
}

Refusal ReadUnsignedElement(BerReader& cursor, int32_t* out) {
  uint16_t length = 0;
  const Refusal refusal = ReadHeader(cursor, kTypeInteger, &length);
  if (refusal != Refusal::kNone) return refusal;
  return BerDecoder::ReadUnsigned(cursor, out, length);
}

// Counter, Gauge and TimeTicks from 2^31 on arrive as five bytes with a leading 00
// (X.690 8.3); the other four bytes are the 32 bits of the value. In fewer bytes they,
// like INTEGER and BOOLEAN, are sign-extended, so that the four bytes the encoder writes
// for such a value read back as the same 32 bits.
// The value is read by a copy of the cursor, which steps on only once it was read whole.
Refusal ReadIntegerValue(BerReader& cursor, uint8_t tag, uint16_t length, int32_t* out) {
  BerReader ahead = cursor;
  const Refusal refusal = length == kMaxIntegerLength && IsUnsignedType(tag)
                              ? BerDecoder::ReadUnsigned(ahead, out, length)
                              : BerDecoder::ReadSigned(ahead, out, length);
  if (refusal == Refusal::kNone) cursor = ahead;
  return refusal;
}

// A five-byte integer fits 32 bits when its first byte only extends the next one: 00 for
// a zero-extended read, and for a sign-extended one 00 before a byte below 0x80 or FF
// before one from 0x80 on. -2147483648 written as 02 05 FF 80 00 00 00, for one.
bool FiveBytesFit(uint8_t lead, uint8_t next, bool signExtend) {
  if (lead == 0x00) return !signExtend || next < 0x80;
  return signExtend && lead == 0xFF && next >= 0x80;
}

// Content in more bytes than its value needs (00 05, FF FF), which X.690 8.3.2 forbids a
// sender, is read as its value.
inline Refusal ReadBigEndian(BerReader& cursor, uint16_t length, bool signExtend, int32_t* out) {
  if (length == 0 || length > kMaxIntegerLength) return Refusal::kIntegerLength;
  BerReader content(nullptr, 0);
  if (!cursor.ReadChild(length, &content)) return Refusal::kTruncated;
  const uint8_t* bytes = content.Data();  // length bytes, bounded by ReadChild
  if (length == kMaxIntegerLength && !FiveBytesFit(bytes[0], bytes[1], signExtend)) {
    return Refusal::kIntegerPast32Bits;
  }
  // Shifted in whole: of five bytes, the first only extends the others and is shifted
  // out again. Unsigned, so shifting out the top bits is defined.
  uint32_t bits = signExtend && (bytes[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0;
  if (length == 4) {
    // The width of most counters and request-ids: all 32 bits at once, nothing extended.
    bits = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  } else {
    for (uint16_t i = 0; i < length; ++i) bits = (bits << 8) | bytes[i];
  }
  *out = static_cast<int32_t>(bits);
  return Refusal::kNone;
}

inline bool SameWord(const uint8_t* a, const uint8_t* b) {
  uint64_t wordA = 0;
  uint64_t wordB = 0;
  std::memcpy(&wordA, a, sizeof(wordA));
  std::memcpy(&wordB, b, sizeof(wordB));
  return wordA == wordB;
}

// Compared eight bytes at a time: the names compared are a few dozen bytes long, too few
// for the library's memcmp to pay off. From eight bytes on, the last word ends at the last
// byte, overlapping the one before it, rather than the rest going byte by byte.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
  constexpr size_t kWord = sizeof(uint64_t);
  if (count >= kWord) {
    for (size_t at = 0; at + kWord < count; at += kWord) {
      if (!SameWord(a + at, b + at)) return false;
    }
    return SameWord(a + count - kWord, b + count - kWord);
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
Refusal BerDecoder::ReadTag(BerReader& cursor, uint8_t* outTag) {
  BerReader ahead = cursor;
  uint8_t tag = 0;
  if (!ahead.ReadByte(&tag)) return Refusal::kTruncated;
  if ((tag & kHighTagNumberBits) == kHighTagNumberBits) return Refusal::kHighTagNumber;
  cursor = ahead;
  *outTag = tag;
  return Refusal::kNone;
}

Refusal BerDecoder::ReadLength(BerReader& cursor, uint16_t* outLength) {
  return ReadLengthOctets(cursor, outLength);
}

Refusal BerDecoder::ReadHeader(BerReader& cursor, uint8_t required, uint16_t* outLength) {
  return ondrix::ReadHeader(cursor, required, outLength);
}

Refusal BerDecoder::ReadUnsigned(BerReader& cursor, int32_t* outValue, uint16_t length) {
  return ReadBigEndian(cursor, length, false, outValue);
}

Refusal BerDecoder::ReadSigned(BerReader& cursor, int32_t* outValue, uint16_t length) {
  return ReadBigEndian(cursor, length, true, outValue);
}

// The value is read by a copy of the cursor, which steps on only once it was read whole.
Refusal BerDecoder::ReadCounter64(BerReader& cursor, uint64_t* outValue, uint16_t length) {
  if (length == 0 || length > kMaxCounter64Length) return Refusal::kIntegerLength;
  BerReader ahead = cursor;
  BerReader content(nullptr, 0);
  if (!ahead.ReadChild(length, &content)) return Refusal::kTruncated;
  const uint8_t* bytes = content.Data();  // length bytes, bounded by ReadChild
  if (length == kMaxCounter64Length && bytes[0] != 0x00) return Refusal::kCounter64Past64Bits;
  // Of nine bytes the leading 00 is shifted out again.
  uint64_t bits = (bytes[0] & 0x80) != 0 ? UINT64_MAX : 0;
  for (uint16_t i = 0; i < length; ++i) bits = (bits << 8) | bytes[i];
  *outValue = bits;
  cursor = ahead;
  return Refusal::kNone;
}

Refusal BerDecoder::ReadOctets(BerReader& cursor, OctetBuffer* octets, uint16_t length) {
  if (octets == nullptr) return Refusal::kNoHolder;
  BerReader content(nullptr, 0);
  if (!cursor.ReadChild(length, &content)) return Refusal::kTruncated;
  octets->EnsureStorage(length);
  if (length > 0) std::memcpy(octets->bytes, content.Data(), length);
  octets->length = length;
  return Refusal::kNone;
}

Refusal BerDecoder::ReadOid(BerReader& cursor, OidArray* oid, uint16_t length,
                            size_t maxTextLength) {
  if (oid == nullptr) return Refusal::kNoHolder;
  BerReader content(nullptr, 0);
  if (!cursor.ReadChild(length, &content)) return Refusal::kTruncated;
  // A refusal must leave the array as it was, so the identifier is walked into scratch
  // room and stored only once it is known to be whole and to fit; its dotted text is
  // measured too, so that no reader ever has to cut it.
  uint32_t scratch[kMaxOidComponents];
  uint32_t count = 0;
  const Refusal walked = WalkOid(content, scratch, &count);
  if (walked != Refusal::kNone) return walked;
  if (!DottedTextFits(scratch, count, maxTextLength)) return Refusal::kOidTextTooLong;
  oid->EnsureCapacity(static_cast<uint16_t>(count));
  std::memcpy(oid->components, scratch, count * sizeof(uint32_t));
  oid->length = static_cast<uint16_t>(count);
  return Refusal::kNone;
}

bool BerDecoder::ReadRequestId(const uint8_t* bytes, size_t count, int32_t* outRequestId) {
  if (bytes == nullptr) return false;
  BerReader cursor(bytes, count);
  uint16_t length = 0;
  uint8_t pduTag = 0;
  constexpr Refusal kRead = Refusal::kNone;
  return ReadHeader(cursor, kSequence, &length) == kRead &&
         ReadHeader(cursor, kTypeInteger, &length) == kRead && cursor.Skip(length) &&
         ReadHeader(cursor, kTypeOctetString, &length) == kRead && cursor.Skip(length) &&
         ReadTag(cursor, &pduTag) == kRead && ReadLength(cursor, &length) == kRead &&
         ReadHeader(cursor, kTypeInteger, &length) == kRead &&
         ReadSigned(cursor, outRequestId, length) == kRead;
}

namespace {

// One binding's value content, after its length, into the binding, read in the form its
// identifier (tag) has by the session's rules (binding.responseForm).
Refusal ReadValue(BerReader& cursor, uint8_t tag, uint16_t length, VarBind& binding) {
  switch (binding.responseForm) {
    case ValueForm::kInteger:
      return ReadIntegerValue(cursor, tag, length, &binding.responseInteger);
    case ValueForm::kOctets:
      return BerDecoder::ReadOctets(cursor, binding.responseOctets, length);
    case ValueForm::kOid:
      // A value's text of any length is read: a record shows one longer than its value
      // field empty, as it shows a long octet value, and GetValue gives it whole.
      return BerDecoder::ReadOid(cursor, binding.responseOid, length, kMaxOidTextLength);
    case ValueForm::kCounter64:
      return BerDecoder::ReadCounter64(cursor, &binding.responseCounter64, length);
    case ValueForm::kNull:
    case ValueForm::kException:
    case ValueForm::kNone:
      break;
  }
  // NULL, the exception values and every type without a holder: the content is stepped
  // over, never read as the next binding. It is not required to be empty: NULL's and an
  // exception's (both NULL, X.690 8.8.2) carry nothing an agent meant.
  return cursor.Skip(length) ? Refusal::kNone : Refusal::kTruncated;
}

// The whole message into the session's fields; see DecodeResponse.
Refusal DecodeMessage(SessionFields& session, const uint8_t* bytes, int32_t count) {
  if (bytes == nullptr || count < 0) return Refusal::kNoMessage;
  BerReader cursor(bytes, static_cast<size_t>(count));
  uint16_t length = 0;
  uint8_t tag = 0;
  // Each step's refusal, kept for the return; a step reads only once those before it
  // were accepted.
  Refusal refusal = Refusal::kNone;

  // The community is read, so that a malformed one refuses the message, but never kept:
  // the session's community is what Init was given. An agent answers with the community
  // it was asked with, so keeping it would gain nothing, while what any responder to a
  // broadcast writes would become the community of the host's next request.
  if ((refusal = ReadHeader(cursor, kSequence, &length)) != Refusal::kNone ||
      (refusal = ReadUnsignedElement(cursor, &session.version)) != Refusal::kNone ||
      (refusal = ReadHeader(cursor, kTypeOctetString, &length)) != Refusal::kNone) {
    return refusal;
  }
  if (!cursor.Skip(length)) return Refusal::kTruncated;
  // Any PDU identifier but one of the high-tag form is taken, its low five bits kept: the
  // decoder reads the message's shape, not its kind.
  if ((refusal = BerDecoder::ReadTag(cursor, &tag)) != Refusal::kNone) return refusal;
  session.responsePduType = tag & 0x1F;
  int32_t errorStatus = 0;
  if ((refusal = BerDecoder::ReadLength(cursor, &length)) != Refusal::kNone ||
      (refusal = ReadUnsignedElement(cursor, &session.responseRequestId)) != Refusal::kNone ||
      (refusal = ReadUnsignedElement(cursor, &errorStatus)) != Refusal::kNone) {
    return refusal;
  }
  // RFC 1157 knows error-status 0 to 5; a negative one would come back from Load as one
  // of the library's own failures.
  if (errorStatus < 0) return Refusal::kNegativeErrorStatus;
  session.errorStatus = errorStatus;
  if ((refusal = ReadUnsignedElement(cursor, &session.errorIndex)) != Refusal::kNone ||
      (refusal = ReadHeader(cursor, kSequence, &length)) != Refusal::kNone) {
    return refusal;
  }

  const size_t listEnd = cursor.Offset() + length;
  const TypeRules rules = session.Rules();
  const size_t bindingLimit = session.bulkAnswerLimit.value_or(session.bindings.size());
  size_t position = 0;
  while (cursor.Offset() < listEnd) {
    if (position >= bindingLimit) {
      return session.bulkAnswerLimit.has_value() ? Refusal::kMoreBindingsThanBulk
                                                 : Refusal::kMoreBindingsThanList;
    }
    VarBind& binding = *session.bindings.ForAnswer(position);
    if ((refusal = ReadHeader(cursor, kSequence, &length)) != Refusal::kNone ||
        (refusal = ReadHeader(cursor, kTypeObjectIdentifier, &length)) != Refusal::kNone) {
      return refusal;
    }
    if (ReadRequestName(cursor, binding, length)) {
      binding.responseNameIsName = true;
    } else if ((refusal = BerDecoder::ReadOid(cursor, binding.responseName, length,
                                              kOidTextSize - 1)) == Refusal::kNone) {
      // A name whose text a record cannot hold is refused: it could not be asked again.
      binding.responseNameIsName = false;
    } else {
      return refusal;
    }
    binding.responseDecoded = true;
    if ((refusal = BerDecoder::ReadTag(cursor, &tag)) != Refusal::kNone) return refusal;
    binding.responseType = tag;
    binding.responseForm = FormOfType(tag, rules);
    if ((refusal = ReadLengthOctets(cursor, &length)) != Refusal::kNone ||
        (refusal = ReadValue(cursor, tag, length, binding)) != Refusal::kNone) {
      return refusal;
    }
    ++position;
  }
  session.answerErrorIndex = session.errorIndex;
  session.errorIndex = static_cast<int32_t>(position);
  session.answerBindingCount = static_cast<int32_t>(position);
  session.bindings.SetAnswered(position);
  return Refusal::kNone;
}

}  // namespace

int32_t BerDecoder::DecodeResponse(SessionFields& session, const uint8_t* bytes, int32_t count,
                                   DecodeRefusal* outRefusal) {
  const Refusal refusal = DecodeMessage(session, bytes, count);
  if (outRefusal != nullptr) *outRefusal = refusal;
  return refusal == Refusal::kNone ? kCodecOk : kCodecRefused;
}

}  // namespace ondrix
