// SPDX-License-Identifier: MIT
// The request encoder: one SNMPv1 message (RFC 1157) in BER (X.690) from a session's
// header fields and its bindings (SessionFields), measured first and then written into a
// bounded buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/ber_writer.h"
#include "ondrix.h"

namespace ondrix {

class MessageBuffer;
struct SessionFields;
struct OidArray;

// What the request a buffer holds was encoded from, kept beside it: a session's next
// request of the same header fields and bindings is the same bytes but for its
// request-id, whose element alone is then written again (the community, which only Init
// writes, is the same for every request of a session).
struct EncodedRequest {
  bool held = false;
  uint64_t bindingsRevision = 0;  // BindingList::RequestRevision
  int32_t sessionVersion = 0;     // the rules the values were written by
  int32_t version = 0;
  int32_t operation = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  int32_t bindingCount = 0;
  uint16_t length = 0;
  uint16_t requestIdAt = 0;    // where the request-id's element starts
  uint8_t requestIdBytes = 0;  // the whole element's
};

class BerEncoder {
 public:
  // Writes the request into buffer (bufferSize bytes) and its length into *outLength.
  // Returns 0, or 5 when an object identifier cannot be encoded, a binding lacks the
  // holder its type sends from, the operation would make a PDU identifier of the
  // high-tag form, the message is longer than a datagram, or it does not fit. *outLength
  // is written only on success.
  int32_t EncodeRequest(SessionFields& session, uint8_t* buffer, size_t bufferSize,
                        uint16_t* outLength);
  // The same into a message buffer, grown first to the size measured.
  int32_t EncodeRequest(SessionFields& session, MessageBuffer& buffer, uint16_t* outLength);
  // The same into a buffer that holds the request *held describes, or none (held->held
  // false): a request that differs from it only in a request-id of an element as long as
  // the old one's is written by writing that element over the old; any other is encoded
  // whole, and *held then describes it, or nothing when it was refused.
  int32_t EncodeRequest(SessionFields& session, MessageBuffer& buffer, EncodedRequest* held,
                        uint16_t* outLength);

  // Appends one binding per record to the list, each with what every request and readback
  // needs of its identifiers made once. Returns 1, or 0 when a record is refused (the
  // bindings of the records before it stay); a count of 0 or less gives 1, reading
  // nothing. SetOidMess is this.
  static int32_t AppendBindings(SessionFields& session, const OidMess* records,
                                int32_t count);

  // The primitive writers; each returns 0, or 5 when it cannot write.
  [[nodiscard]] static int32_t WriteTag(BerWriter& cursor, uint8_t tag);
  [[nodiscard]] static int32_t WriteNull(BerWriter& cursor);
  [[nodiscard]] static int32_t WriteLength(BerWriter& cursor, uint16_t length);
  [[nodiscard]] static int32_t WriteOid(BerWriter& cursor, const OidArray& oid);
  [[nodiscard]] static int32_t WriteOctets(BerWriter& cursor, const uint8_t* bytes,
                                          uint16_t length, uint8_t tag);
  [[nodiscard]] static int32_t WriteInteger(BerWriter& cursor, int32_t value, uint8_t tag);

  // Encodes a request identifier's content once into room, for every later request to
  // copy, and returns the bytes it took: none for an identifier the encoder refuses, or
  // when roomSize is less than five bytes a component (the longest content).
  static size_t PrepareOid(OidArray& oid, uint8_t* room, size_t roomSize);

  // Their sizing twins: the size of the whole element each writer writes.
  static size_t LengthSize(size_t length);
  // An integer element of the tag: the unsigned types take a fifth content byte from 2^31.
  static size_t IntegerSize(int32_t value, uint8_t tag = ONDRIX_INTEGER);
  // False when the identifier cannot be encoded (fewer than two components, or first
  // arcs outside X.690's 0..2 and 0..39).
  static bool OidSize(const OidArray& oid, size_t* outSize);
  static size_t OctetsSize(size_t length) { return 1 + LengthSize(length) + length; }

 private:
  // The sizes the first pass measures and the second writes.
  struct Measure {
    size_t listContent = 0;
    size_t pduContent = 0;
    size_t messageContent = 0;
    size_t messageSize = 0;
  };
  static int32_t MeasureRequest(SessionFields& session, Measure* out);
  // *outRequestIdAt: where the request-id's element starts.
  static int32_t WriteRequest(SessionFields& session, const Measure& measure, uint8_t* buffer,
                              size_t bufferSize, uint16_t* outLength, size_t* outRequestIdAt);
};

}  // namespace ondrix
