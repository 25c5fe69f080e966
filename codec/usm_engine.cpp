// SPDX-License-Identifier: MIT
// Discovery, timeliness and the reading of a request's answers. Nothing a datagram says
// is taken before it is known to answer the request (its msgID) and, where the request
// was authenticated, before its digest verifies; a Report of usmStatsUnknownEngineIDs to
// a discovery is the one unauthenticated message whose engine ID and clock are used, as
// RFC 3414 4 has it.
#include "codec/usm_engine.h"

#include <cstring>

#include "bindings/var_bind.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"

namespace ondrix {
namespace {

bool ReadHeader(BerReader& cursor, uint8_t required, uint16_t* outLength) {
  return BerDecoder::ReadHeader(cursor, required, outLength) == DecodeRefusal::kNone;
}

bool SkipElement(BerReader& cursor, uint8_t required) {
  uint16_t length = 0;
  return ReadHeader(cursor, required, &length) && cursor.Skip(length);
}

// The kind of a Report PDU, from the name of its first binding; kMalformed when the PDU
// does not get that far.
UsmResult ReadReportKind(ByteView pdu) {
  BerReader cursor(pdu.data, pdu.size);
  BerReader content(nullptr, 0);
  BerReader list(nullptr, 0);
  BerReader binding(nullptr, 0);
  uint16_t length = 0;
  if (!ReadHeader(cursor, kReport, &length) || !cursor.ReadChild(length, &content) ||
      !SkipElement(content, kTypeInteger) || !SkipElement(content, kTypeInteger) ||
      !SkipElement(content, kTypeInteger) || !ReadHeader(content, kSequence, &length) ||
      !content.ReadChild(length, &list) || !ReadHeader(list, kSequence, &length) ||
      !list.ReadChild(length, &binding) || !ReadHeader(binding, kTypeObjectIdentifier, &length)) {
    return UsmResult::kMalformed;
  }
  OidArray name;
  if (BerDecoder::ReadOid(binding, &name, length, SIZE_MAX) != DecodeRefusal::kNone) {
    return UsmResult::kMalformed;
  }
  return ReportKind(name.components, name.length);
}

// The clock a message gives, learned now.
void SetClock(EngineClock* clock, bool known, const UsmSecurityParameters& security,
              int64_t nowSeconds) {
  *clock = EngineClock{known, security.engineBoots, security.engineTime, security.engineTime,
                       nowSeconds};
}

// The empty GetRequest of a discovery (RFC 3414 4): no bindings.
bool WriteDiscoveryPdu(int32_t requestId, uint8_t* buffer, size_t capacity, size_t* outSize) {
  constexpr size_t kEmptyListBytes = 2;
  const size_t content = BerEncoder::IntegerSize(requestId) + 2 * BerEncoder::IntegerSize(0) +
                         kEmptyListBytes;
  BerWriter cursor(buffer, capacity);
  const bool ok = BerEncoder::WriteTag(cursor, kGetRequest) == kCodecOk &&
                  BerEncoder::WriteLength(cursor, static_cast<uint16_t>(content)) == kCodecOk &&
                  BerEncoder::WriteInteger(cursor, requestId, kTypeInteger) == kCodecOk &&
                  BerEncoder::WriteInteger(cursor, 0, kTypeInteger) == kCodecOk &&
                  BerEncoder::WriteInteger(cursor, 0, kTypeInteger) == kCodecOk &&
                  BerEncoder::WriteTag(cursor, kSequence) == kCodecOk &&
                  BerEncoder::WriteLength(cursor, 0) == kCodecOk && !cursor.Failed();
  if (ok) *outSize = cursor.Length();
  return ok;
}

}  // namespace

UsmResult WriteDiscoveryMessage(int32_t msgId, int32_t requestId, int32_t maxSize,
                                uint8_t* buffer, size_t capacity, size_t* outLength) {
  uint8_t pdu[32];
  size_t pduSize = 0;
  if (!WriteDiscoveryPdu(requestId, pdu, sizeof(pdu), &pduSize)) return UsmResult::kMalformed;
  // RFC 3414 4: noAuthNoPriv, no engine ID and no user; the Report gives both back.
  V3Outgoing message;
  message.header = V3Header{msgId, maxSize, kMsgFlagReportable};
  message.scoped.pdu = ByteView{pdu, pduSize};
  return EncodeV3Message(message, nullptr, buffer, capacity, outLength);
}

bool ReadDiscoveryReport(const uint8_t* bytes, size_t count, int32_t msgId,
                         ByteView* outEngineId) {
  V3Message message;
  ScopedPdu scoped;
  if (DecodeV3Message(bytes, count, &message) != UsmResult::kOk ||
      message.header.msgId != msgId ||
      (message.header.flags & (kMsgFlagAuth | kMsgFlagPriv)) != 0 ||
      OpenScopedPdu(nullptr, message, nullptr, 0, &scoped) != UsmResult::kOk ||
      ReadReportKind(scoped.pdu) != UsmResult::kUnknownEngineId) {
    return false;
  }
  const ByteView engineId = message.security.engineId;
  if (!ValidEngineIdSize(engineId.size)) return false;
  *outEngineId = engineId;
  return true;
}

bool UsmEngine::SetId(ByteView engineId) {
  if (!ValidEngineIdSize(engineId.size) || engineId.data == nullptr) {
    return false;
  }
  std::memcpy(id, engineId.data, engineId.size);
  idBytes = engineId.size;
  clock = EngineClock{};
  return true;
}

void UsmEngine::Forget() { *this = UsmEngine{}; }

UsmEngine& UsmEngineTable::For(std::string_view agent) {
  ++useClock_;
  Entry* oldest = nullptr;
  for (Entry& entry : entries_) {
    if (entry.agent == agent) {
      entry.lastUse = useClock_;
      return entry.engine;
    }
    if (oldest == nullptr || entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  if (entries_.size() < kMaxEngines) {
    entries_.emplace_back();
    oldest = &entries_.back();
  }
  oldest->agent.assign(agent.data(), agent.size());
  oldest->lastUse = useClock_;
  oldest->engine.Forget();
  return oldest->engine;
}

V3Request::V3Request(UsmUser& user, UsmEngine& engine, V3Context context, ByteView pdu,
                     int32_t maxSize)
    : user_(user), engine_(engine), context_(context), pdu_(pdu), maxSize_(maxSize) {}

ByteView V3Request::ContextEngineId() const {
  return context_.contextEngineId.size > 0 ? context_.contextEngineId : engine_.Id();
}

UsmResult V3Request::Write(int32_t msgId, int32_t requestId, int64_t nowSeconds,
                           uint8_t* buffer, size_t capacity, size_t* outLength) {
  if (messagesWritten_ >= kMaxMessages) return UsmResult::kUnknownEngineId;
  if (!user_.Configured()) return UsmResult::kUnsupportedSecurityLevel;
  discovering_ = !engine_.Known();
  UsmResult written = UsmResult::kOk;
  uint8_t flags = kMsgFlagReportable;
  if (discovering_) {
    written = WriteDiscoveryMessage(msgId, requestId, maxSize_, buffer, capacity, outLength);
  } else {
    V3Outgoing message;
    flags = static_cast<uint8_t>(user_.LevelFlags() | kMsgFlagReportable);
    message.header = V3Header{msgId, maxSize_, flags};
    message.engineId = engine_.Id();
    message.engineBoots = engine_.clock.boots;
    message.engineTime = EngineTimeNow(engine_.clock, nowSeconds);
    message.userName = user_.Name();
    message.scoped = ScopedPdu{ContextEngineId(), context_.contextName, pdu_};
    if ((flags & kMsgFlagPriv) != 0) message.salt = user_.NextSalt();
    UsmUserKeys* keys = user_.KeysFor(engine_.Id(), &written);
    if (written != UsmResult::kOk) return written;
    written = EncodeV3Message(message, keys, buffer, capacity, outLength);
  }
  if (written != UsmResult::kOk) return written;
  sentMsgId_ = msgId;
  sentFlags_ = flags;
  ++messagesWritten_;
  return UsmResult::kOk;
}

V3Step V3Request::Read(const uint8_t* bytes, size_t count, int64_t nowSeconds,
                       uint8_t* plaintext, size_t plaintextCapacity, ScopedPdu* outScoped,
                       UsmResult* outResult) {
  *outResult = UsmResult::kOk;
  V3Message message;
  if (messagesWritten_ == 0 || DecodeV3Message(bytes, count, &message) != UsmResult::kOk ||
      message.header.msgId != sentMsgId_) {
    return V3Step::kStray;
  }
  const uint8_t flags = message.header.flags;
  const bool authenticated = (flags & kMsgFlagAuth) != 0;
  // An authenticated message can only be the engine's the request went to, for a request
  // that was authenticated itself, and only with a digest that verifies.
  UsmUserKeys* keys = nullptr;
  if (authenticated) {
    if (discovering_ || (sentFlags_ & kMsgFlagAuth) == 0 ||
        !SameBytes(message.security.engineId, engine_.Id()) ||
        !SameBytes(message.security.userName, user_.Name())) {
      return V3Step::kStray;
    }
    UsmResult made = UsmResult::kOk;
    keys = user_.KeysFor(engine_.Id(), &made);
    if (keys == nullptr) {
      *outResult = made == UsmResult::kOk ? UsmResult::kCryptoFailed : made;
      return V3Step::kFailed;
    }
    if (VerifyV3Message(*keys, bytes, count, message) != UsmResult::kOk) return V3Step::kStray;
  }
  if ((flags & kMsgFlagPriv) != 0 && (sentFlags_ & kMsgFlagPriv) == 0) return V3Step::kStray;
  ScopedPdu scoped;
  const UsmResult opened = OpenScopedPdu(keys, message, plaintext, plaintextCapacity, &scoped);
  if (opened != UsmResult::kOk) {
    // What does not verify is no one's word; what does, and does not open, is the agent's.
    if (!authenticated) return V3Step::kStray;
    *outResult = opened;
    return V3Step::kFailed;
  }
  uint8_t pduTag = 0;
  BerReader pdu(scoped.pdu.data, scoped.pdu.size);
  if (!pdu.PeekByte(&pduTag)) return V3Step::kStray;
  if (pduTag == kReport) return ReadReport(message, scoped, authenticated, nowSeconds, outResult);
  if (pduTag != kGetResponse || discovering_) return V3Step::kStray;
  return ReadResponse(message, scoped, nowSeconds, outScoped);
}

V3Step V3Request::ReadReport(const V3Message& message, const ScopedPdu& scoped,
                             bool authenticated, int64_t nowSeconds, UsmResult* outResult) {
  const UsmResult kind = ReadReportKind(scoped.pdu);
  if (kind == UsmResult::kMalformed) return V3Step::kStray;
  const ByteView claimed = message.security.engineId;
  if (kind == UsmResult::kUnknownEngineId) {
    // A discovery's answer; or, to a request that carried an engine ID, an agent whose
    // engine changed its ID, discovered again once. A told engine is never replaced.
    const bool mayDiscover =
        discovering_ || (!engine_.told && !rediscovered_ && !SameBytes(claimed, engine_.Id()));
    if (mayDiscover && engine_.SetId(claimed)) {
      rediscovered_ = rediscovered_ || !discovering_;
      resynchronised_ = false;
      // The clock it reports is what the next request carries; only an authenticated
      // message makes it known.
      SetClock(&engine_.clock, false, message.security, nowSeconds);
      return V3Step::kSendAgain;
    }
    *outResult = UsmResult::kUnknownEngineId;
    return V3Step::kFailed;
  }
  // Every other Report speaks for the engine the request went to.
  if (discovering_ || !SameBytes(claimed, engine_.Id())) return V3Step::kStray;
  if (kind == UsmResult::kNotInTimeWindow) {
    // RFC 3414 3.2 step 7b sends this Report authenticated, with the engine's clock: only
    // then is the clock taken, whatever it was, and the request sent again, once.
    if (!authenticated) return V3Step::kStray;
    if (resynchronised_) {
      *outResult = UsmResult::kNotInTimeWindow;
      return V3Step::kFailed;
    }
    resynchronised_ = true;
    SetClock(&engine_.clock, true, message.security, nowSeconds);
    return V3Step::kSendAgain;
  }
  *outResult = kind;
  return V3Step::kFailed;
}

V3Step V3Request::ReadResponse(const V3Message& message, const ScopedPdu& scoped,
                               int64_t nowSeconds, ScopedPdu* outScoped) {
  // RFC 3412 7.2 step 12: the answer's engine, user, level and context are the request's.
  V3Outgoing sent;
  sent.header.flags = sentFlags_;
  sent.engineId = engine_.Id();
  sent.userName = user_.Name();
  if (CheckAnswerSecurity(message, sent) != UsmResult::kOk ||
      !SameBytes(scoped.contextEngineId, ContextEngineId()) ||
      !SameBytes(scoped.contextName, context_.contextName)) {
    return V3Step::kStray;
  }
  // RFC 3414 3.2 step 7b: an authenticated answer outside the time window, a replay, is
  // dropped; one inside it moves the clock on.
  if ((sentFlags_ & kMsgFlagAuth) != 0 &&
      AcceptEngineClock(&engine_.clock, message.security.engineBoots,
                        message.security.engineTime, nowSeconds) != UsmResult::kOk) {
    return V3Step::kStray;
  }
  *outScoped = scoped;
  return V3Step::kAnswer;
}

}  // namespace ondrix
