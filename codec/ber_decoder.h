// SPDX-License-Identifier: MIT
// The response decoder: a strict reader of the one SNMPv1 message shape that writes the
// header into a session's fields and the n-th received binding into the n-th VarBind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/ber_reader.h"

namespace ondrix {

struct SessionFields;
struct OctetBuffer;
struct OidArray;

class BerDecoder {
 public:
  // Decodes count received bytes into the session's fields. Returns 0 when the whole
  // message was read, 5 when it was refused; a refused message keeps what was written
  // before the refusal.
  int32_t DecodeResponse(SessionFields& session, const uint8_t* bytes, int32_t count);

  // The request-id of a message, read as the signed INTEGER the sender wrote, without
  // touching any session. False when the message does not get that far.
  static bool ReadRequestId(const uint8_t* bytes, size_t count, int32_t* outRequestId);

  // The primitive readers; each returns 0, or 5 when it refuses.
  [[nodiscard]] static int32_t ReadTag(BerReader& cursor, uint8_t* outTag);
  [[nodiscard]] static int32_t ReadLength(BerReader& cursor, uint16_t* outLength);
  // Integers of 1 to 4 content bytes, zero- or sign-extended to 32 bits, or of 5 bytes
  // whose value still fits those 32 bits read the same way: led by 00 for ReadUnsigned,
  // by 00 or FF repeating the sign of the next byte for ReadSigned.
  [[nodiscard]] static int32_t ReadUnsigned(BerReader& cursor, int32_t* outValue,
                                           uint16_t length);
  [[nodiscard]] static int32_t ReadSigned(BerReader& cursor, int32_t* outValue,
                                         uint16_t length);
  // Copies length bytes into octets, growing its storage for a long value; refuses an
  // absent holder.
  [[nodiscard]] static int32_t ReadOctets(BerReader& cursor, OctetBuffer* octets,
                                         uint16_t length);
  // Reads an object identifier of length content bytes into oid, growing the array for
  // a long one. Refuses an absent array, more than kMaxOidComponents components, a
  // dotted text longer than maxTextLength characters, a subidentifier past 32 bits and
  // a last subidentifier cut off. A refusal leaves the array as it was.
  [[nodiscard]] static int32_t ReadOid(BerReader& cursor, OidArray* oid, uint16_t length,
                                      size_t maxTextLength);
};

}  // namespace ondrix
