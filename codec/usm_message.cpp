// SPDX-License-Identifier: MIT
// The SNMPv3 message and USM's processing of it. Messages are measured first and written
// once, as the request encoder does, with the encoder's primitive writers and sizing
// twins; they are read with the decoder's primitive readers, each element through a
// child view bounded by its length, and here every length is enforced: the digest covers
// the message exactly as it stands.
#include "codec/usm_message.h"

#include <cstdint>
#include <cstring>

#include "bindings/var_bind.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"
#include "codec/message_buffer.h"

namespace ondrix {
namespace {

// The longest content BerEncoder::WriteLength writes (two bytes of count).
constexpr size_t kMaxLength = UINT16_MAX;
// The longest authParameters (HMAC-SHA-512's 48 bytes) as the zeros a digest is computed
// over.
constexpr uint8_t kZeroAuthParameters[48] = {};
static_assert(sizeof(kZeroAuthParameters) == TraitsOf(AuthProtocol::kSha512).macBytes);

// A PDU's identifier: context-specific and constructed (RFC 3416 3: 0xA0 to 0xA8).
constexpr uint8_t kContextConstructedMask = 0xE0;
constexpr uint8_t kContextConstructed = 0xA0;

// The usmStats counters (RFC 3414 5) and the message processing's (RFC 3412 5), less their
// last two arcs (the counter and the instance 0).
constexpr uint32_t kUsmStats[] = {1, 3, 6, 1, 6, 3, 15, 1, 1};
constexpr uint32_t kMpdStats[] = {1, 3, 6, 1, 6, 3, 11, 2, 1};

bool ReadHeader(BerReader& cursor, uint8_t required, uint16_t* outLength) {
  return BerDecoder::ReadHeader(cursor, required, outLength) == DecodeRefusal::kNone;
}

// A whole element of the required identifier, as a view of its content.
bool ReadElement(BerReader& cursor, uint8_t required, BerReader* outContent) {
  uint16_t length = 0;
  return ReadHeader(cursor, required, &length) && cursor.ReadChild(length, outContent);
}

bool ReadOctetsView(BerReader& cursor, size_t maxBytes, ByteView* out) {
  BerReader content(nullptr, 0);
  if (!ReadElement(cursor, kTypeOctetString, &content) || content.Remaining() > maxBytes) {
    return false;
  }
  *out = ByteView{content.Data(), content.Remaining()};
  return true;
}

// An INTEGER of 0..2147483647, as every number of the v3 header and of USM is.
bool ReadNonNegative(BerReader& cursor, int32_t* out) {
  uint16_t length = 0;
  int32_t value = 0;
  if (!ReadHeader(cursor, kTypeInteger, &length) ||
      BerDecoder::ReadSigned(cursor, &value, length) != DecodeRefusal::kNone || value < 0) {
    return false;
  }
  *out = value;
  return true;
}

// A constructed element's size from its content size, as OctetsSize measures every
// element of a one-byte identifier; false past kMaxLength.
bool ElementSize(size_t contentSize, size_t* out) {
  if (contentSize > kMaxLength) return false;
  *out = BerEncoder::OctetsSize(contentSize);
  return true;
}

bool WriteHeader(BerWriter& cursor, uint8_t tag, size_t contentSize) {
  return BerEncoder::WriteTag(cursor, tag) == kCodecOk &&
         BerEncoder::WriteLength(cursor, static_cast<uint16_t>(contentSize)) == kCodecOk;
}

bool WriteOctets(BerWriter& cursor, ByteView bytes) {
  return BerEncoder::WriteOctets(cursor, bytes.data, static_cast<uint16_t>(bytes.size),
                                 kTypeOctetString) == kCodecOk;
}

bool WriteNumber(BerWriter& cursor, int32_t value) {
  return BerEncoder::WriteInteger(cursor, value, kTypeInteger) == kCodecOk;
}

void PutBigEndian32(uint32_t value, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The initialization vector of a privacy protocol from the message's clock and salt:
// DES XORs the salt into the pre-IV (RFC 3414 8.1.1.1), AES concatenates boots, time and
// salt (RFC 3826 3.1.2.1).
void PrivacyIv(const UsmUserKeys& keys, int32_t engineBoots, int32_t engineTime,
               const uint8_t* salt, uint8_t* outIv) {
  if (keys.Priv() == PrivProtocol::kDes) {
    for (size_t i = 0; i < kPrivParametersBytes; ++i) {
      outIv[i] = static_cast<uint8_t>(keys.DesPreIv()[i] ^ salt[i]);
    }
    return;
  }
  PutBigEndian32(static_cast<uint32_t>(engineBoots), outIv);
  PutBigEndian32(static_cast<uint32_t>(engineTime), outIv + 4);
  std::memcpy(outIv + 8, salt, kPrivParametersBytes);
}

// DES encrypts whole 8-byte blocks, so the scopedPDU is padded (RFC 3414 8.1.1.2); CFB
// encrypts it as it is.
size_t CiphertextSize(const UsmUserKeys& keys, size_t plaintextSize) {
  if (keys.Priv() != PrivProtocol::kDes) return plaintextSize;
  return (plaintextSize + 7) / 8 * 8;
}

bool ScopedPduSize(const ScopedPdu& scoped, size_t* outContent, size_t* outSize) {
  if (scoped.contextEngineId.size > kMaxEngineIdBytes ||
      scoped.contextName.size > kMaxContextNameBytes || scoped.pdu.size > kMaxLength ||
      (scoped.pdu.size > 0 && scoped.pdu.data == nullptr)) {
    return false;
  }
  *outContent = BerEncoder::OctetsSize(scoped.contextEngineId.size) +
                BerEncoder::OctetsSize(scoped.contextName.size) + scoped.pdu.size;
  return ElementSize(*outContent, outSize);
}

bool WriteScopedPdu(BerWriter& cursor, const ScopedPdu& scoped, size_t content) {
  return WriteHeader(cursor, kSequence, content) && WriteOctets(cursor, scoped.contextEngineId) &&
         WriteOctets(cursor, scoped.contextName) &&
         cursor.WriteBytes(scoped.pdu.data, scoped.pdu.size);
}

// Reads a scopedPDU from bytes; with padding allowed, bytes after it are ignored.
bool ReadScopedPdu(ByteView bytes, bool paddingAllowed, ScopedPdu* out) {
  BerReader cursor(bytes.data, bytes.size);
  BerReader content(nullptr, 0);
  if (!ReadElement(cursor, kSequence, &content) || (!paddingAllowed && cursor.Remaining() != 0)) {
    return false;
  }
  ScopedPdu scoped;
  if (!ReadOctetsView(content, kMaxEngineIdBytes, &scoped.contextEngineId) ||
      !ReadOctetsView(content, kMaxContextNameBytes, &scoped.contextName)) {
    return false;
  }
  // The PDU is the rest of the scopedPDU, and exactly one element.
  const uint8_t* pduStart = content.Data() + content.Offset();
  uint8_t tag = 0;
  uint16_t length = 0;
  if (BerDecoder::ReadTag(content, &tag) != DecodeRefusal::kNone ||
      (tag & kContextConstructedMask) != kContextConstructed ||
      BerDecoder::ReadLength(content, &length) != DecodeRefusal::kNone || !content.Skip(length) ||
      content.Remaining() != 0) {
    return false;
  }
  scoped.pdu =
      ByteView{pduStart, static_cast<size_t>(content.Data() + content.Offset() - pduStart)};
  *out = scoped;
  return true;
}

// The content of UsmSecurityParameters' SEQUENCE; false for a field out of its range.
bool SecurityParametersContent(const UsmSecurityParameters& parameters, size_t* out) {
  if (parameters.engineId.size > kMaxEngineIdBytes ||
      parameters.userName.size > kMaxUserNameBytes || parameters.engineBoots < 0 ||
      parameters.engineTime < 0 || parameters.authParameters.size > kMaxLength ||
      parameters.privParameters.size > kMaxLength) {
    return false;
  }
  *out = BerEncoder::OctetsSize(parameters.engineId.size) +
         BerEncoder::IntegerSize(parameters.engineBoots) +
         BerEncoder::IntegerSize(parameters.engineTime) +
         BerEncoder::OctetsSize(parameters.userName.size) +
         BerEncoder::OctetsSize(parameters.authParameters.size) +
         BerEncoder::OctetsSize(parameters.privParameters.size);
  return true;
}

// The sizes the first pass measures and the second writes.
struct V3Measure {
  UsmSecurityParameters security;
  size_t securitySize = 0;  // the SEQUENCE inside msgSecurityParameters
  size_t globalContent = 0;
  size_t scopedContent = 0;
  size_t scopedSize = 0;
  size_t ciphertextSize = 0;  // 0 in clear
  size_t dataSize = 0;        // msgData: the scopedPDU or the encryptedPDU OCTET STRING
  size_t messageContent = 0;
  size_t messageSize = 0;
};

UsmResult MeasureV3Message(const V3Outgoing& message, const UsmUserKeys* keys,
                           const uint8_t* privParameters, V3Measure* out) {
  const uint8_t flags = message.header.flags;
  const bool auth = (flags & kMsgFlagAuth) != 0;
  const bool priv = (flags & kMsgFlagPriv) != 0;
  if (priv && !auth) return UsmResult::kInvalidFlags;
  if ((auth && (keys == nullptr || keys->Auth() == AuthProtocol::kNone)) ||
      (priv && keys->Priv() == PrivProtocol::kNone)) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  if (message.header.msgId < 0 || message.header.maxSize < kMinMsgMaxSize) {
    return UsmResult::kMalformed;
  }
  V3Measure measure;
  measure.security.engineId = message.engineId;
  measure.security.engineBoots = message.engineBoots;
  measure.security.engineTime = message.engineTime;
  measure.security.userName = message.userName;
  measure.security.authParameters = ByteView{nullptr, auth ? keys->MacBytes() : 0};
  measure.security.privParameters = ByteView{privParameters, priv ? kPrivParametersBytes : 0};
  if (!UsmSecurityParametersSize(measure.security, &measure.securitySize) ||
      !ScopedPduSize(message.scoped, &measure.scopedContent, &measure.scopedSize)) {
    return UsmResult::kMalformed;
  }
  measure.dataSize = measure.scopedSize;
  if (priv) {
    measure.ciphertextSize = CiphertextSize(*keys, measure.scopedSize);
    if (measure.ciphertextSize > kMaxLength) return UsmResult::kNoRoom;
    measure.dataSize = BerEncoder::OctetsSize(measure.ciphertextSize);
  }
  measure.globalContent = BerEncoder::IntegerSize(message.header.msgId) +
                          BerEncoder::IntegerSize(message.header.maxSize) +
                          BerEncoder::OctetsSize(1) + BerEncoder::IntegerSize(kUsmSecurityModel);
  size_t globalSize = 0;
  if (!ElementSize(measure.globalContent, &globalSize) || measure.securitySize > kMaxLength) {
    return UsmResult::kNoRoom;
  }
  measure.messageContent = BerEncoder::IntegerSize(kSnmpVersion3) + globalSize +
                           BerEncoder::OctetsSize(measure.securitySize) + measure.dataSize;
  if (!ElementSize(measure.messageContent, &measure.messageSize) ||
      measure.messageSize > kMaxDatagramSize) {
    return UsmResult::kNoRoom;
  }
  *out = measure;
  return UsmResult::kOk;
}

}  // namespace

bool SameBytes(ByteView a, ByteView b) {
  return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

bool UsmSecurityParametersSize(const UsmSecurityParameters& parameters, size_t* outSize) {
  size_t content = 0;
  return SecurityParametersContent(parameters, &content) && ElementSize(content, outSize);
}

UsmResult WriteUsmSecurityParameters(BerWriter& cursor, const UsmSecurityParameters& parameters,
                                     uint8_t** outAuthParameters) {
  size_t contentSize = 0;
  if (!SecurityParametersContent(parameters, &contentSize) || contentSize > kMaxLength) {
    return UsmResult::kMalformed;
  }
  const ByteView auth = parameters.authParameters;
  bool ok =
      WriteHeader(cursor, kSequence, contentSize) && WriteOctets(cursor, parameters.engineId) &&
      WriteNumber(cursor, parameters.engineBoots) && WriteNumber(cursor, parameters.engineTime) &&
      WriteOctets(cursor, parameters.userName) && WriteHeader(cursor, kTypeOctetString, auth.size);
  uint8_t* authRoom = ok ? cursor.Reserve(auth.size) : nullptr;
  ok = ok && (authRoom != nullptr || auth.size == 0);
  if (ok && auth.size > 0) {
    if (auth.data != nullptr) {
      std::memcpy(authRoom, auth.data, auth.size);
    } else {
      std::memset(authRoom, 0, auth.size);
    }
  }
  ok = ok && WriteOctets(cursor, parameters.privParameters) && !cursor.Failed();
  if (!ok) return UsmResult::kNoRoom;
  if (outAuthParameters != nullptr) *outAuthParameters = auth.size > 0 ? authRoom : nullptr;
  return UsmResult::kOk;
}

UsmResult ReadUsmSecurityParameters(BerReader content, UsmSecurityParameters* out) {
  BerReader fields(nullptr, 0);
  UsmSecurityParameters parameters;
  if (!ReadElement(content, kSequence, &fields) || content.Remaining() != 0 ||
      !ReadOctetsView(fields, kMaxEngineIdBytes, &parameters.engineId) ||
      !ReadNonNegative(fields, &parameters.engineBoots) ||
      !ReadNonNegative(fields, &parameters.engineTime) ||
      !ReadOctetsView(fields, kMaxUserNameBytes, &parameters.userName) ||
      !ReadOctetsView(fields, kMaxLength, &parameters.authParameters) ||
      !ReadOctetsView(fields, kMaxLength, &parameters.privParameters) || fields.Remaining() != 0) {
    return UsmResult::kMalformed;
  }
  *out = parameters;
  return UsmResult::kOk;
}

UsmResult EncodeV3Message(const V3Outgoing& message, UsmUserKeys* keys, uint8_t* buffer,
                          size_t capacity, size_t* outLength) {
  // The salt goes out as privParameters: AES's 64 bits, or for DES the boots and the low
  // 32 bits of the local integer.
  uint8_t salt[kPrivParametersBytes];
  for (size_t i = 0; i < kPrivParametersBytes; ++i) {
    salt[i] = static_cast<uint8_t>(message.salt >> (56 - 8 * i));
  }
  if (keys != nullptr && keys->Priv() == PrivProtocol::kDes) {
    PutBigEndian32(static_cast<uint32_t>(message.engineBoots), salt);
  }
  V3Measure measure;
  const UsmResult measured = MeasureV3Message(message, keys, salt, &measure);
  if (measured != UsmResult::kOk) return measured;
  if (buffer == nullptr || measure.messageSize > capacity) return UsmResult::kNoRoom;

  BerWriter cursor(buffer, capacity);
  uint8_t* authParameters = nullptr;
  bool ok =
      WriteHeader(cursor, kSequence, measure.messageContent) &&
      WriteNumber(cursor, kSnmpVersion3) && WriteHeader(cursor, kSequence, measure.globalContent) &&
      WriteNumber(cursor, message.header.msgId) && WriteNumber(cursor, message.header.maxSize) &&
      WriteOctets(cursor, ByteView{&message.header.flags, 1}) &&
      WriteNumber(cursor, kUsmSecurityModel) &&
      WriteHeader(cursor, kTypeOctetString, measure.securitySize) &&
      WriteUsmSecurityParameters(cursor, measure.security, &authParameters) == UsmResult::kOk;
  if (measure.ciphertextSize == 0) {
    ok = ok && WriteScopedPdu(cursor, message.scoped, measure.scopedContent);
  } else {
    // The plaintext is written where the ciphertext goes and encrypted there. Any padding
    // value will do (RFC 3414 8.1.1.2); each pad byte holds the pad's length, as net-snmp
    // writes it, so that the same message comes out byte for byte.
    uint8_t* room = ok && WriteHeader(cursor, kTypeOctetString, measure.ciphertextSize)
                        ? cursor.Reserve(measure.ciphertextSize)
                        : nullptr;
    ok = room != nullptr;
    if (ok) {
      BerWriter plaintext(room, measure.ciphertextSize);
      ok = WriteScopedPdu(plaintext, message.scoped, measure.scopedContent) &&
           plaintext.Length() == measure.scopedSize;
      const size_t padBytes = measure.ciphertextSize - measure.scopedSize;
      if (ok) std::memset(room + measure.scopedSize, static_cast<int>(padBytes), padBytes);
      uint8_t iv[kMaxCipherBlockBytes];
      PrivacyIv(*keys, message.engineBoots, message.engineTime, salt, iv);
      ok = ok && keys->PrivacyCipher().Encrypt(iv, room, measure.ciphertextSize, room);
      WipeBytes(iv, sizeof(iv));  // DES's holds the pre-IV
      if (!ok) {
        WipeBytes(room, measure.ciphertextSize);  // no plaintext left behind
        return UsmResult::kCryptoFailed;
      }
    }
  }
  if (!ok || cursor.Failed() || cursor.Length() != measure.messageSize) return UsmResult::kNoRoom;
  if (authParameters != nullptr) {
    uint8_t mac[kMaxDigestBytes];
    Hmac& hmac = keys->Mac();
    if (!hmac.Start() || !hmac.Update(buffer, measure.messageSize) || !hmac.Finish(mac)) {
      return UsmResult::kCryptoFailed;
    }
    std::memcpy(authParameters, mac, keys->MacBytes());
  }
  *outLength = measure.messageSize;
  return UsmResult::kOk;
}

UsmResult DecodeV3Message(const uint8_t* bytes, size_t count, V3Message* out) {
  if (bytes == nullptr) return UsmResult::kMalformed;
  BerReader datagram(bytes, count);
  BerReader message(nullptr, 0);
  int32_t version = 0;
  if (!ReadElement(datagram, kSequence, &message) || datagram.Remaining() != 0 ||
      !ReadNonNegative(message, &version)) {
    return UsmResult::kMalformed;
  }
  if (version != kSnmpVersion3) return UsmResult::kNotVersion3;

  V3Message result;
  BerReader global(nullptr, 0);
  ByteView flags;
  int32_t securityModel = 0;
  if (!ReadElement(message, kSequence, &global) || !ReadNonNegative(global, &result.header.msgId) ||
      !ReadNonNegative(global, &result.header.maxSize) || result.header.maxSize < kMinMsgMaxSize ||
      !ReadOctetsView(global, 1, &flags) || flags.size != 1 ||
      !ReadNonNegative(global, &securityModel) || securityModel == 0 || global.Remaining() != 0) {
    return UsmResult::kMalformed;
  }
  if (securityModel != kUsmSecurityModel) return UsmResult::kUnknownSecurityModel;
  result.header.flags = flags.data[0];
  const bool priv = (result.header.flags & kMsgFlagPriv) != 0;
  if (priv && (result.header.flags & kMsgFlagAuth) == 0) return UsmResult::kInvalidFlags;

  BerReader security(nullptr, 0);
  if (!ReadElement(message, kTypeOctetString, &security) ||
      ReadUsmSecurityParameters(security, &result.security) != UsmResult::kOk) {
    return UsmResult::kMalformed;
  }
  // msgData: the encryptedPDU's content, or the whole scopedPDU element, which is read
  // when it is opened.
  if (priv) {
    BerReader encrypted(nullptr, 0);
    if (!ReadElement(message, kTypeOctetString, &encrypted)) return UsmResult::kMalformed;
    result.data = ByteView{encrypted.Data(), encrypted.Remaining()};
  } else {
    const uint8_t* start = message.Data() + message.Offset();
    BerReader scoped(nullptr, 0);
    if (!ReadElement(message, kSequence, &scoped)) return UsmResult::kMalformed;
    result.data = ByteView{start, static_cast<size_t>(message.Data() + message.Offset() - start)};
  }
  if (message.Remaining() != 0) return UsmResult::kMalformed;
  *out = result;
  return UsmResult::kOk;
}

UsmResult VerifyV3Message(UsmUserKeys& keys, const uint8_t* bytes, size_t count,
                          const V3Message& message) {
  if ((message.header.flags & kMsgFlagAuth) == 0 || keys.Auth() == AuthProtocol::kNone) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  const ByteView received = message.security.authParameters;
  // RFC 3414 6.3.2 step 2, RFC 7860 4.2.2: authParameters of another length is a wrong
  // digest, never compared.
  if (received.size != keys.MacBytes()) return UsmResult::kWrongDigest;
  if (bytes == nullptr || received.data < bytes || received.data > bytes + count ||
      received.size > static_cast<size_t>(bytes + count - received.data)) {
    return UsmResult::kMalformed;
  }
  const size_t before = static_cast<size_t>(received.data - bytes);
  const size_t after = count - before - received.size;
  uint8_t mac[kMaxDigestBytes];
  Hmac& hmac = keys.Mac();
  if (!hmac.Start() || !hmac.Update(bytes, before) ||
      !hmac.Update(kZeroAuthParameters, received.size) ||
      !hmac.Update(received.data + received.size, after) || !hmac.Finish(mac)) {
    return UsmResult::kCryptoFailed;
  }
  const bool same = ConstantTimeEqual(mac, received.data, received.size);
  WipeBytes(mac, sizeof(mac));
  return same ? UsmResult::kOk : UsmResult::kWrongDigest;
}

UsmResult OpenScopedPdu(UsmUserKeys* keys, const V3Message& message, uint8_t* buffer,
                        size_t capacity, ScopedPdu* out) {
  if ((message.header.flags & kMsgFlagPriv) == 0) {
    return ReadScopedPdu(message.data, false, out) ? UsmResult::kOk : UsmResult::kMalformed;
  }
  if (keys == nullptr || keys->Priv() == PrivProtocol::kNone) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  const ByteView salt = message.security.privParameters;
  const ByteView ciphertext = message.data;
  // RFC 3414 8.3.2 steps 1 and 2, RFC 3826 3.3.2 step 1.
  if (salt.size != kPrivParametersBytes || ciphertext.size == 0 ||
      CiphertextSize(*keys, ciphertext.size) != ciphertext.size) {
    return UsmResult::kDecryptionError;
  }
  if (buffer == nullptr || capacity < ciphertext.size) return UsmResult::kNoRoom;
  uint8_t iv[kMaxCipherBlockBytes];
  PrivacyIv(*keys, message.security.engineBoots, message.security.engineTime, salt.data, iv);
  const bool decrypted =
      keys->PrivacyCipher().Decrypt(iv, ciphertext.data, ciphertext.size, buffer);
  WipeBytes(iv, sizeof(iv));  // DES's holds the pre-IV
  if (!decrypted) return UsmResult::kCryptoFailed;
  return ReadScopedPdu(ByteView{buffer, ciphertext.size}, true, out) ? UsmResult::kOk
                                                                     : UsmResult::kDecryptionError;
}

UsmResult CheckAnswerSecurity(const V3Message& answer, const V3Outgoing& request) {
  if (!SameBytes(answer.security.engineId, request.engineId)) return UsmResult::kUnknownEngineId;
  if (!SameBytes(answer.security.userName, request.userName)) return UsmResult::kUnknownUserName;
  constexpr uint8_t kLevelFlags = kMsgFlagAuth | kMsgFlagPriv;
  if ((answer.header.flags & kLevelFlags) != (request.header.flags & kLevelFlags)) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  return UsmResult::kOk;
}

int32_t EngineTimeNow(const EngineClock& clock, int64_t nowSeconds) {
  int64_t elapsed = nowSeconds - clock.learnedAtSeconds;
  if (elapsed < 0) elapsed = 0;  // a clock that went back counts no time
  const int64_t now = static_cast<int64_t>(clock.time) + elapsed;
  return now > kMaxEngineClock ? kMaxEngineClock : static_cast<int32_t>(now);
}

UsmResult AcceptEngineClock(EngineClock* clock, int32_t messageBoots, int32_t messageTime,
                            int64_t nowSeconds) {
  if (messageBoots < 0 || messageTime < 0) return UsmResult::kMalformed;
  if (!clock->known || messageBoots > clock->boots ||
      (messageBoots == clock->boots && messageTime > clock->latestReceivedTime)) {
    clock->known = true;
    clock->boots = messageBoots;
    clock->time = messageTime;
    clock->latestReceivedTime = messageTime;
    clock->learnedAtSeconds = nowSeconds;
  }
  if (clock->boots == kMaxEngineClock || messageBoots < clock->boots ||
      (messageBoots == clock->boots &&
       static_cast<int64_t>(messageTime) <
           static_cast<int64_t>(EngineTimeNow(*clock, nowSeconds)) - kTimeWindowSeconds)) {
    return UsmResult::kNotInTimeWindow;
  }
  return UsmResult::kOk;
}

UsmResult ReportKind(const uint32_t* components, size_t componentCount) {
  constexpr size_t kPrefix = sizeof(kUsmStats) / sizeof(kUsmStats[0]);
  static_assert(sizeof(kMpdStats) == sizeof(kUsmStats));
  // The counter and its instance 0 follow the prefix.
  if (components == nullptr || componentCount != kPrefix + 2 || components[kPrefix + 1] != 0) {
    return UsmResult::kOtherReport;
  }
  const uint32_t counter = components[kPrefix];
  if (std::memcmp(components, kUsmStats, sizeof(kUsmStats)) == 0) {
    constexpr UsmResult kUsmKinds[] = {UsmResult::kUnsupportedSecurityLevel,
                                       UsmResult::kNotInTimeWindow,
                                       UsmResult::kUnknownUserName,
                                       UsmResult::kUnknownEngineId,
                                       UsmResult::kWrongDigest,
                                       UsmResult::kDecryptionError};
    if (counter >= 1 && counter <= sizeof(kUsmKinds) / sizeof(kUsmKinds[0])) {
      return kUsmKinds[counter - 1];
    }
  } else if (std::memcmp(components, kMpdStats, sizeof(kMpdStats)) == 0) {
    if (counter == 1) return UsmResult::kUnknownSecurityModel;
    if (counter == 2) return UsmResult::kInvalidFlags;
  }
  return UsmResult::kOtherReport;
}

bool CommunityMessagePdu(const uint8_t* bytes, size_t count, ByteView* outPdu) {
  BerReader datagram(bytes, count);
  BerReader message(nullptr, 0);
  uint16_t length = 0;
  uint8_t tag = 0;
  if (bytes == nullptr || !ReadElement(datagram, kSequence, &message) ||
      datagram.Remaining() != 0 || !ReadHeader(message, kTypeInteger, &length) ||
      !message.Skip(length) || !ReadHeader(message, kTypeOctetString, &length) ||
      !message.Skip(length)) {
    return false;
  }
  const uint8_t* start = message.Data() + message.Offset();
  if (BerDecoder::ReadTag(message, &tag) != DecodeRefusal::kNone ||
      (tag & kContextConstructedMask) != kContextConstructed ||
      BerDecoder::ReadLength(message, &length) != DecodeRefusal::kNone || !message.Skip(length) ||
      message.Remaining() != 0) {
    return false;
  }
  *outPdu = ByteView{start, static_cast<size_t>(message.Data() + message.Offset() - start)};
  return true;
}

UsmResult WriteCommunityMessage(ByteView pdu, uint8_t* buffer, size_t capacity,
                                size_t* outLength) {
  const size_t content =
      BerEncoder::IntegerSize(ONDRIX_SNMP_V2C) + BerEncoder::OctetsSize(0) + pdu.size;
  size_t size = 0;
  if (!ElementSize(content, &size) || size > capacity || buffer == nullptr) {
    return UsmResult::kNoRoom;
  }
  BerWriter cursor(buffer, capacity);
  const bool ok = WriteHeader(cursor, kSequence, content) &&
                  WriteNumber(cursor, ONDRIX_SNMP_V2C) && WriteOctets(cursor, ByteView{}) &&
                  cursor.WriteBytes(pdu.data, pdu.size) && !cursor.Failed();
  if (!ok) return UsmResult::kNoRoom;
  *outLength = cursor.Length();
  return UsmResult::kOk;
}

}  // namespace ondrix
