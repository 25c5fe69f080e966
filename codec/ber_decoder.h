// SPDX-License-Identifier: MIT
// The response decoder: a strict reader of the one community message shape of SNMPv1 and
// SNMPv2c that writes the header into a session's fields and the n-th received binding
// into the n-th VarBind, by the rules of the session's version.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/ber_reader.h"

namespace ondrix {

struct SessionFields;
struct OctetBuffer;
struct OidArray;

// The rule a refused message broke, as the decoder found it. It stays inside the codec:
// the exchanges take any refusal as the codec's kCodecRefused, and hosts see
// ONDRIX_NOT_DECODED or an answer left out. The decoder's tests name the rule each
// refused message must break.
enum class DecodeRefusal : uint8_t {
  kNone = 0,                 // not refused: the whole message was read
  kNoMessage,                // no bytes pointer, or a negative count
  kTruncated,                // the datagram ends inside an element or before one needed
  kWrongIdentifier,          // another identifier where the message's shape needs one
  kHighTagNumber,            // an identifier of the high-tag-number form (X.690 8.1.2.4)
  kLengthForm,               // the indefinite form 0x80, or a count of three bytes or more
  kIntegerLength,            // an integer of no content bytes, of more than five, or a
                             // Counter64 (SNMPv2c) of more than nine
  kIntegerPast32Bits,        // five content bytes whose first does not only extend the rest
  kNegativeErrorStatus,      // RFC 1157 knows error-status 0 to 5
  kSubidentifierPast32Bits,  // a component past 2^32 - 1, the first past 2.4294967295
  kSubidentifierCutOff,      // the content ends inside a subidentifier
  kTooManyComponents,        // more than kMaxOidComponents
  kOidTextTooLong,           // a name's dotted text longer than a record's oid field
  kNoHolder,                 // a value of a form the binding holds none of
  kMoreBindingsThanList,     // more bindings than the session's list
  kCounter64Past64Bits,      // a Counter64 of nine content bytes whose first is not 00
  kMoreBindingsThanBulk,     // more bindings than a GetBulk's fields allow (RFC 3416 4.2.3)
};

class BerDecoder {
 public:
  // Decodes count received bytes into the session's fields. Returns 0 when the whole
  // message was read, 5 when it was refused, and the rule it broke into *outRefusal when
  // that is given (kNone for a message read whole). A refused message keeps what was
  // written before the refusal.
  int32_t DecodeResponse(SessionFields& session, const uint8_t* bytes, int32_t count,
                         DecodeRefusal* outRefusal = nullptr);

  // The request-id of a message, read as the signed INTEGER the sender wrote, without
  // touching any session. False when the message does not get that far.
  static bool ReadRequestId(const uint8_t* bytes, size_t count, int32_t* outRequestId);

  // The primitive readers; each returns kNone, or the rule it refused for.
  [[nodiscard]] static DecodeRefusal ReadTag(BerReader& cursor, uint8_t* outTag);
  [[nodiscard]] static DecodeRefusal ReadLength(BerReader& cursor, uint16_t* outLength);
  // The identifier and length of the next element, whose identifier must be required.
  [[nodiscard]] static DecodeRefusal ReadHeader(BerReader& cursor, uint8_t required,
                                                uint16_t* outLength);
  // Integers of 1 to 4 content bytes, zero- or sign-extended to 32 bits, or of 5 bytes
  // whose value still fits those 32 bits read the same way: led by 00 for ReadUnsigned,
  // by 00 or FF repeating the sign of the next byte for ReadSigned.
  [[nodiscard]] static DecodeRefusal ReadUnsigned(BerReader& cursor, int32_t* outValue,
                                                 uint16_t length);
  [[nodiscard]] static DecodeRefusal ReadSigned(BerReader& cursor, int32_t* outValue,
                                               uint16_t length);
  // A Counter64 (SNMPv2c): 1 to 8 content bytes sign-extended to 64 bits, as the shorter
  // integers are to 32, or 9 led by 00.
  [[nodiscard]] static DecodeRefusal ReadCounter64(BerReader& cursor, uint64_t* outValue,
                                                  uint16_t length);
  // Copies length bytes into octets, growing its storage for a long value; refuses an
  // absent holder.
  [[nodiscard]] static DecodeRefusal ReadOctets(BerReader& cursor, OctetBuffer* octets,
                                               uint16_t length);
  // Reads an object identifier of length content bytes into oid, growing the array for
  // a long one. Refuses an absent array, more than kMaxOidComponents components, a
  // dotted text longer than maxTextLength characters, a subidentifier past 32 bits and
  // a last subidentifier cut off. A refusal leaves the array as it was.
  [[nodiscard]] static DecodeRefusal ReadOid(BerReader& cursor, OidArray* oid,
                                            uint16_t length, size_t maxTextLength);
};

}  // namespace ondrix
