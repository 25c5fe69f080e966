// SPDX-License-Identifier: MIT
// The SNMPv3 message (RFC 3412 6) with the User-based Security Model's processing of it
// (RFC 3414 3, 6 to 8; RFC 3826 3; RFC 7860 4), as functions that need no session: the
// security parameters read and written, a whole message written around a PDU given as
// encoded bytes (encrypted and authenticated as its flags ask), a received one read,
// its digest checked and its scoped PDU opened, the timeliness checks of a manager, and
// the kind of a Report. Every read goes through BerReader and every write through
// BerWriter; what is read comes back as views into the caller's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/ber_reader.h"
#include "codec/ber_writer.h"
#include "codec/usm_keys.h"
#include "codec/usm_result.h"

namespace ondrix {

inline constexpr int32_t kSnmpVersion3 = 3;
inline constexpr int32_t kUsmSecurityModel = 3;
// msgFlags (RFC 3412 6.4).
inline constexpr uint8_t kMsgFlagAuth = 0x01;
inline constexpr uint8_t kMsgFlagPriv = 0x02;
inline constexpr uint8_t kMsgFlagReportable = 0x04;
// RFC 3412 6: msgMaxSize INTEGER (484..2147483647).
inline constexpr int32_t kMinMsgMaxSize = 484;
// SnmpEngineID is SIZE(5..32), empty in a discovery request; the user name and the context
// name are SnmpAdminString SIZE(0..32) (RFC 3411 5, RFC 3414 2.4).
inline constexpr size_t kMaxEngineIdBytes = 32;
inline constexpr size_t kMaxUserNameBytes = 32;
inline constexpr size_t kMaxContextNameBytes = 32;
// msgPrivacyParameters of DES and AES: the 8-byte salt.
inline constexpr size_t kPrivParametersBytes = 8;
// snmpEngineBoots and snmpEngineTime are 0..2147483647; boots at the top ends the engine's
// timeliness until it is reconfigured (RFC 3414 2.2.2).
inline constexpr int32_t kMaxEngineClock = 2147483647;
inline constexpr int32_t kTimeWindowSeconds = 150;

// Bytes that belong to someone else: a datagram, a key's user name, a decrypted PDU.
struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

bool SameBytes(ByteView a, ByteView b);

// UsmSecurityParameters (RFC 3414 2.4). In a message being written, an authParameters with
// no data is written as that many zeros, the placeholder the digest replaces.
struct UsmSecurityParameters {
  ByteView engineId;
  int32_t engineBoots = 0;
  int32_t engineTime = 0;
  ByteView userName;
  ByteView authParameters;
  ByteView privParameters;
};

// The size of the SEQUENCE WriteUsmSecurityParameters writes; false when a field is out of
// range (a negative clock, an engine ID or user name past 32 bytes) or it would pass a
// two-byte length.
bool UsmSecurityParametersSize(const UsmSecurityParameters& parameters, size_t* outSize);
// Writes the SEQUENCE; *outAuthParameters points at authParameters' content in the
// writer's buffer (for the digest to go in), or is null when it is empty.
UsmResult WriteUsmSecurityParameters(BerWriter& cursor, const UsmSecurityParameters& parameters,
                                     uint8_t** outAuthParameters);
// Reads the SEQUENCE from content, which must hold it and nothing else: the
// msgSecurityParameters OCTET STRING's content.
UsmResult ReadUsmSecurityParameters(BerReader content, UsmSecurityParameters* out);

// msgGlobalData, but for msgSecurityModel: always USM here.
struct V3Header {
  int32_t msgId = 0;
  int32_t maxSize = 0;
  uint8_t flags = 0;
};

// A scopedPDU (RFC 3412 6.8); pdu is the whole PDU element, identifier and length too.
struct ScopedPdu {
  ByteView contextEngineId;
  ByteView contextName;
  ByteView pdu;
};

// What a message to send carries. salt is the privacy protocol's local integer, which the
// caller steps for every encrypted message: AES sends all 64 bits (RFC 3826 3.1.2.1), DES
// the low 32 after the boots (RFC 3414 8.1.1.1).
struct V3Outgoing {
  V3Header header;
  ByteView engineId;
  int32_t engineBoots = 0;
  int32_t engineTime = 0;
  ByteView userName;
  ScopedPdu scoped;
  uint64_t salt = 0;
};

// Writes the message into buffer: the scopedPDU in clear or, with kMsgFlagPriv, encrypted
// in place; with kMsgFlagAuth the HMAC of the whole message, written with authParameters
// zero-filled at the protocol's length, is put in their place. keys may be null for
// noAuthNoPriv. Refuses with kInvalidFlags privacy without authentication,
// kUnsupportedSecurityLevel a level the keys lack, kMalformed a field out of its range,
// kNoRoom a message longer than a datagram or than capacity. *outLength only on success.
UsmResult EncodeV3Message(const V3Outgoing& message, UsmUserKeys* keys, uint8_t* buffer,
                          size_t capacity, size_t* outLength);

// A received message, as views into its bytes. data is the scopedPDU element in clear, or
// the encryptedPDU's content when msgFlags asks privacy.
struct V3Message {
  V3Header header;
  UsmSecurityParameters security;
  ByteView data;
};

// Reads a whole message, which must fill count exactly. Refuses with kNotVersion3 a
// version other than 3, kUnknownSecurityModel a model other than USM, kInvalidFlags
// privacy without authentication, kMalformed anything that is not the message or a field
// outside its range (an engine ID or user name past 32 bytes, a negative msgID or
// clock, msgMaxSize below 484, msgFlags not one byte).
UsmResult DecodeV3Message(const uint8_t* bytes, size_t count, V3Message* out);

// Checks the digest of a message read from bytes by DecodeV3Message: the HMAC of the
// message with authParameters zero-filled, compared in constant time. kWrongDigest for
// authParameters of another length or another digest; kUnsupportedSecurityLevel when the
// message or the keys have no authentication.
UsmResult VerifyV3Message(UsmUserKeys& keys, const uint8_t* bytes, size_t count,
                          const V3Message& message);

// The scopedPDU of a message: read in place when it is in clear, or decrypted into buffer
// (capacity bytes) and read there; trailing bytes after the decrypted scopedPDU are the
// sender's padding. kDecryptionError for privacy parameters that are not 8 bytes, a
// ciphertext DES cannot take, or plaintext that is not a scopedPDU;
// kUnsupportedSecurityLevel for an encrypted one and keys with no privacy; kNoRoom.
UsmResult OpenScopedPdu(UsmUserKeys* keys, const V3Message& message, uint8_t* buffer,
                        size_t capacity, ScopedPdu* out);

// An answer belongs to its request only from the same engine, for the same user, at the
// same security level (RFC 3412 7.2 step 12, RFC 3414 3.2): kUnknownEngineId,
// kUnknownUserName or kUnsupportedSecurityLevel otherwise.
UsmResult CheckAnswerSecurity(const V3Message& answer, const V3Outgoing& request);

// A manager's notion of an authoritative engine's clock (RFC 3414 2.3).
struct EngineClock {
  bool known = false;
  int32_t boots = 0;
  int32_t time = 0;
  int32_t latestReceivedTime = 0;
  int64_t learnedAtSeconds = 0;  // the caller's clock when time was learned
};

// The engine's time now, as a request carries it: the time learned plus the seconds since,
// at most kMaxEngineClock.
int32_t EngineTimeNow(const EngineClock& clock, int64_t nowSeconds);

// RFC 3414 3.2 step 7b for an authenticated message from the authoritative engine: a later
// boots, or a later time in the same boots, updates the clock; then the message is outside
// the time window (kNotInTimeWindow) when boots is at its top, earlier than the clock's,
// or the same with a time more than 150 s behind. A clock not yet known takes the
// message's values.
UsmResult AcceptEngineClock(EngineClock* clock, int32_t messageBoots, int32_t messageTime,
                            int64_t nowSeconds);

// The kind of a Report from the name of its first binding: a usmStats counter
// (1.3.6.1.6.3.15.1.1.N.0, N 1 to 6) is its UsmResult, snmpUnknownSecurityModels and
// snmpInvalidMsgs (1.3.6.1.6.3.11.2.1.1.0 and .2.0) theirs, any other kOtherReport.
UsmResult ReportKind(const uint32_t* components, size_t componentCount);

// The PDU of a community message as the request encoder writes it: the element after the
// version and the community, identifier and length too, which must end the message. False
// when the bytes are not such a message.
bool CommunityMessagePdu(const uint8_t* bytes, size_t count, ByteView* outPdu);

// Writes an SNMPv2c message of no community around pdu, so that the decoder reads an
// SNMPv3 answer's PDU as it reads every answer; kNoRoom past capacity.
UsmResult WriteCommunityMessage(ByteView pdu, uint8_t* buffer, size_t capacity,
                                size_t* outLength);

}  // namespace ondrix
