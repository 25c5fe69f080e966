// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a received SNMPv3 message and puts it through USM as a manager
// would, with the keys of five users (the seeds' users, see corpus/make_usm_seeds.py).
// Beyond the sanitizers' findings it checks that every view stays inside its bytes, that
// nothing is taken whose digest does not verify (each success is recomputed apart), that
// what opens writes again and reads back the same while a flipped bit of it is refused,
// that the clock rules never run a clock backwards, and that a request (usm_engine.h)
// takes as its answer, or lets resynchronise its engine, only what verifies, and lets an
// unauthenticated message change no more than a discovery may; a broadcast's discovery
// takes only an unauthenticated Report to its own msgID.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/ber_tags.h"
#include "codec/usm_engine.h"
#include "codec/usm_message.h"
#include "fuzz_support.h"

namespace ondrix::fuzz {
namespace {

// The seeds' engine and users: make_usm_seeds.py signs and encrypts with the same.
constexpr uint8_t kEngineId[] = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x59, 0xdc,
                                 0x48, 0x61, 0x45, 0xa2, 0x63, 0x22};
constexpr const char* kAuthPassphrase = "authpassphrase";
constexpr const char* kPrivPassphrase = "privpassphrase";

struct FuzzUser {
  AuthProtocol auth;
  PrivProtocol priv;
};
constexpr FuzzUser kUsers[] = {
    {AuthProtocol::kMd5, PrivProtocol::kDes},
    {AuthProtocol::kSha1, PrivProtocol::kAes128},
    {AuthProtocol::kSha256, PrivProtocol::kAes128},
    {AuthProtocol::kSha224, PrivProtocol::kAes192},
    {AuthProtocol::kSha512, PrivProtocol::kAes256Reeder},
};
constexpr size_t kUserCount = sizeof(kUsers) / sizeof(kUsers[0]);

// Each user's keys, and its localized authentication key kept apart for the independent
// check of a digest.
struct Users {
  Users() {
    for (size_t i = 0; i < kUserCount; ++i) {
      SecretKey master;
      SecretKey privKey;
      FUZZ_CHECK(PasswordToKey(kUsers[i].auth, kAuthPassphrase, &master) == UsmResult::kOk);
      FUZZ_CHECK(LocalizeKey(kUsers[i].auth, master, kEngineId, sizeof(kEngineId), &authKeys[i]) ==
                 UsmResult::kOk);
      FUZZ_CHECK(PasswordToKey(kUsers[i].auth, kPrivPassphrase, &master) == UsmResult::kOk);
      FUZZ_CHECK(LocalizePrivacyKey(kUsers[i].auth, kUsers[i].priv, master, kEngineId,
                                    sizeof(kEngineId), &privKey) == UsmResult::kOk);
      FUZZ_CHECK(keys[i].Set(kUsers[i].auth, &authKeys[i], kUsers[i].priv, &privKey) ==
                 UsmResult::kOk);
    }
  }
  UsmUserKeys keys[kUserCount];
  SecretKey authKeys[kUserCount];
  UsmUserKeys none;
};

Users& TheUsers() {
  static Users users;
  return users;
}

bool Inside(ByteView view, const uint8_t* data, size_t size) {
  if (view.size == 0) return true;
  return view.data >= data && view.data <= data + size &&
         view.size <= static_cast<size_t>(data + size - view.data);
}

void CheckDecoded(const V3Message& message, const uint8_t* data, size_t size) {
  FUZZ_CHECK(message.header.msgId >= 0 && message.header.maxSize >= kMinMsgMaxSize);
  FUZZ_CHECK((message.header.flags & kMsgFlagPriv) == 0 ||
             (message.header.flags & kMsgFlagAuth) != 0);
  const UsmSecurityParameters& security = message.security;
  FUZZ_CHECK(security.engineBoots >= 0 && security.engineTime >= 0);
  FUZZ_CHECK(security.engineId.size <= kMaxEngineIdBytes);
  FUZZ_CHECK(security.userName.size <= kMaxUserNameBytes);
  for (ByteView view : {security.engineId, security.userName, security.authParameters,
                        security.privParameters, message.data}) {
    FUZZ_CHECK(Inside(view, data, size));
  }
}

// The digest of bytes with authParameters zeroed, computed with a key of its own: a
// verification that passed must agree with it.
void CheckDigestApart(size_t user, const uint8_t* data, size_t size, const V3Message& message) {
  const ByteView received = message.security.authParameters;
  const AuthProtocol auth = kUsers[user].auth;
  FUZZ_CHECK(received.size == TraitsOf(auth).macBytes);
  std::vector<uint8_t> zeroed(data, data + size);
  std::memset(zeroed.data() + (received.data - data), 0, received.size);
  Hmac hmac;
  const SecretKey& key = TheUsers().authKeys[user];
  uint8_t mac[kMaxDigestBytes];
  FUZZ_CHECK(hmac.SetKey(TraitsOf(auth).hash, key.Bytes(), key.Size()) == CryptoStatus::kOk);
  FUZZ_CHECK(hmac.Start() && hmac.Update(zeroed.data(), zeroed.size()) && hmac.Finish(mac));
  FUZZ_CHECK(std::memcmp(mac, received.data, received.size) == 0);
}

void CheckScoped(const ScopedPdu& scoped, const uint8_t* within, size_t size) {
  FUZZ_CHECK(scoped.contextEngineId.size <= kMaxEngineIdBytes);
  FUZZ_CHECK(scoped.contextName.size <= kMaxContextNameBytes);
  FUZZ_CHECK(scoped.pdu.size >= 2 && (scoped.pdu.data[0] & 0xE0) == 0xA0);
  for (ByteView view : {scoped.contextEngineId, scoped.contextName, scoped.pdu}) {
    FUZZ_CHECK(Inside(view, within, size));
  }
}

// Reads bytes through every step; true only when all pass.
bool Receive(UsmUserKeys& keys, const uint8_t* data, size_t size, std::vector<uint8_t>& room,
             V3Message* outMessage, ScopedPdu* outScoped) {
  if (DecodeV3Message(data, size, outMessage) != UsmResult::kOk) return false;
  if ((outMessage->header.flags & kMsgFlagAuth) != 0 &&
      VerifyV3Message(keys, data, size, *outMessage) != UsmResult::kOk) {
    return false;
  }
  return OpenScopedPdu(&keys, *outMessage, room.data(), room.size(), outScoped) == UsmResult::kOk;
}

// What opened is written again with the same keys and read back the same; then one bit
// of the new message, chosen by seed, is flipped and the message must be refused.
void RoundTrip(UsmUserKeys& keys, const V3Message& message, const ScopedPdu& scoped,
               size_t receivedBytes, uint32_t seed) {
  V3Outgoing outgoing;
  outgoing.header = message.header;
  outgoing.engineId = message.security.engineId;
  outgoing.engineBoots = message.security.engineBoots;
  outgoing.engineTime = message.security.engineTime;
  outgoing.userName = message.security.userName;
  outgoing.scoped = scoped;
  outgoing.salt = seed * 0x9E3779B97F4A7C15ULL;
  // Written again the message is never longer than received but for DES's padding: the
  // encoder writes every length and integer in its shortest form and pads nothing else.
  std::vector<uint8_t> written(receivedBytes + 8);
  size_t length = 0;
  const UsmResult encoded =
      EncodeV3Message(outgoing, &keys, written.data(), written.size(), &length);
  FUZZ_CHECK(encoded == UsmResult::kOk);
  written.resize(length);
  std::vector<uint8_t> room(length);
  V3Message again;
  ScopedPdu reopened;
  FUZZ_CHECK(Receive(keys, written.data(), written.size(), room, &again, &reopened));
  FUZZ_CHECK(again.header.msgId == message.header.msgId &&
             again.header.flags == message.header.flags &&
             again.security.engineBoots == message.security.engineBoots &&
             again.security.engineTime == message.security.engineTime);
  FUZZ_CHECK(reopened.pdu.size == scoped.pdu.size &&
             std::memcmp(reopened.pdu.data, scoped.pdu.data, scoped.pdu.size) == 0);
  if ((message.header.flags & kMsgFlagAuth) == 0) return;
  std::vector<uint8_t> flipped = written;
  flipped[seed % flipped.size()] ^= static_cast<uint8_t>(1u << (seed / 7 % 8));
  FUZZ_CHECK(!Receive(keys, flipped.data(), flipped.size(), room, &again, &reopened));
}

// The clock rules on a clock and a message both taken from the input: a clock never runs
// backwards, and a message is in the window only as RFC 3414 3.2 step 7b allows.
void CheckClock(const uint8_t* data, size_t size) {
  if (size < 20) return;
  auto word = [data](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, data + at, sizeof(value));
    return static_cast<int32_t>(value & 0x7FFFFFFF);
  };
  EngineClock clock;
  clock.known = (data[0] & 1) != 0;
  clock.boots = word(0);
  clock.time = clock.latestReceivedTime = word(4);
  clock.learnedAtSeconds = word(8);
  const int64_t now = word(12);
  const int32_t boots = word(16) % 3 == 0 ? clock.boots : word(16);
  const int32_t time = size >= 24 ? word(size - 4) : clock.time;
  const EngineClock before = clock;
  const UsmResult result = AcceptEngineClock(&clock, boots, time, now);
  FUZZ_CHECK(result == UsmResult::kOk || result == UsmResult::kNotInTimeWindow);
  FUZZ_CHECK(clock.known);
  if (before.known) {
    FUZZ_CHECK(clock.boots >= before.boots);
    FUZZ_CHECK(clock.boots > before.boots || clock.latestReceivedTime >= before.latestReceivedTime);
  }
  if (result == UsmResult::kOk) {
    FUZZ_CHECK(clock.boots != kMaxEngineClock && boots == clock.boots);
    FUZZ_CHECK(static_cast<int64_t>(time) >= EngineTimeNow(clock, now) - kTimeWindowSeconds);
  }
  FUZZ_CHECK(EngineTimeNow(clock, now) >= 0);
}

// The seeds' SHA/AES user as a session holds it, and the Get its request carries.
constexpr size_t kRequestUser = 1;
constexpr char kRequestUserName[] = "fz-sha-aes";
constexpr uint8_t kGetPdu[] = {0xa0, 0x1c, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78, 0x02, 0x01,
                               0x00, 0x02, 0x01, 0x00, 0x30, 0x0e, 0x30, 0x0c, 0x06, 0x08,
                               0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00};
constexpr int32_t kSeedBoots = 3;
constexpr int32_t kSeedTime = 4000;

UsmUser& TheRequestUser() {
  static UsmUser* user = [] {
    auto* made = new UsmUser;
    UsmUserSettings settings;
    settings.name = kRequestUserName;
    settings.level = SecurityLevel::kAuthPriv;
    settings.auth = kUsers[kRequestUser].auth;
    settings.authSecret = kAuthPassphrase;
    settings.priv = kUsers[kRequestUser].priv;
    settings.privSecret = kPrivPassphrase;
    FUZZ_CHECK(made->Configure(settings) == UsmResult::kOk);
    return made;
  }();
  return *user;
}

bool SameId(const UsmEngine& engine, ByteView id) {
  return engine.idBytes == id.size && std::memcmp(engine.id, id.data, id.size) == 0;
}

// The datagram as the answer to a request that carried its msgID, of an engine the
// request knows (its seeds' clock) or, with discovering, still has to discover.
void CheckRequest(const uint8_t* data, size_t size, const V3Message& message, bool discovering) {
  UsmEngine engine;
  if (!discovering) {
    FUZZ_CHECK(engine.SetId(ByteView{kEngineId, sizeof(kEngineId)}));
    engine.clock = EngineClock{true, kSeedBoots, kSeedTime, kSeedTime, 0};
  }
  const EngineClock before = engine.clock;
  V3Request request(TheRequestUser(), engine, V3Context{}, ByteView{kGetPdu, sizeof(kGetPdu)},
                    65507);
  std::vector<uint8_t> written(1024);
  size_t length = 0;
  FUZZ_CHECK(request.Write(message.header.msgId, 0x12345678, 0, written.data(), written.size(),
                           &length) == UsmResult::kOk);
  std::vector<uint8_t> plaintext(size);
  ScopedPdu scoped;
  UsmResult reason = UsmResult::kOk;
  const V3Step step =
      request.Read(data, size, 0, plaintext.data(), plaintext.size(), &scoped, &reason);
  const bool authenticated = (message.header.flags & kMsgFlagAuth) != 0;
  const bool engineKept =
      discovering ? !engine.Known() : SameId(engine, ByteView{kEngineId, sizeof(kEngineId)});
  switch (step) {
    case V3Step::kAnswer:
      FUZZ_CHECK(!discovering && engineKept);
      FUZZ_CHECK((message.header.flags & (kMsgFlagAuth | kMsgFlagPriv)) ==
                 (kMsgFlagAuth | kMsgFlagPriv));
      CheckDigestApart(kRequestUser, data, size, message);
      CheckScoped(scoped, plaintext.data(), plaintext.size());
      FUZZ_CHECK(scoped.pdu.data[0] == kGetResponse);
      FUZZ_CHECK(engine.clock.boots == before.boots &&
                 engine.clock.latestReceivedTime >= before.latestReceivedTime);
      break;
    case V3Step::kSendAgain:
      if (engineKept && !discovering) {
        // A resynchronisation: only from a digest that verifies.
        FUZZ_CHECK(authenticated);
        CheckDigestApart(kRequestUser, data, size, message);
      } else {
        // A discovery, or an engine that changed its ID: the ID the message claims.
        FUZZ_CHECK(SameId(engine, message.security.engineId));
        FUZZ_CHECK(!engine.clock.known);
      }
      break;
    case V3Step::kFailed:
      FUZZ_CHECK(engineKept);
      FUZZ_CHECK(reason != UsmResult::kOk && reason != UsmResult::kNoRoom);
      break;
    case V3Step::kStray:
      FUZZ_CHECK(engineKept);
      // Dropped, it moves the clock only forward and only when it verified: an engine
      // whose boots reached the top (RFC 3414 2.2.2) is out of every window from then on.
      if (engine.clock.known != before.known || engine.clock.boots != before.boots ||
          engine.clock.latestReceivedTime != before.latestReceivedTime) {
        FUZZ_CHECK(authenticated && engine.clock.boots >= before.boots);
        CheckDigestApart(kRequestUser, data, size, message);
      }
      break;
  }
}

}  // namespace
}  // namespace ondrix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondrix;
  using namespace ondrix::fuzz;
  if (size > INT_MAX) return 0;
  CheckClock(data, size);
  V3Message message;
  const UsmResult decoded = DecodeV3Message(data, size, &message);
  FUZZ_CHECK(decoded == UsmResult::kOk || decoded == UsmResult::kMalformed ||
             decoded == UsmResult::kNotVersion3 || decoded == UsmResult::kUnknownSecurityModel ||
             decoded == UsmResult::kInvalidFlags);
  if (decoded != UsmResult::kOk) return 0;
  CheckDecoded(message, data, size);
  CheckRequest(data, size, message, false);
  CheckRequest(data, size, message, true);
  // A broadcast's discovery takes only an unauthenticated Report in clear to its own msgID,
  // with an engine ID of a length SnmpEngineID allows, inside the datagram.
  ByteView engineId;
  if (ReadDiscoveryReport(data, size, message.header.msgId, &engineId)) {
    FUZZ_CHECK((message.header.flags & (kMsgFlagAuth | kMsgFlagPriv)) == 0);
    FUZZ_CHECK(engineId.size >= kMinEngineIdBytes && engineId.size <= kMaxEngineIdBytes);
    FUZZ_CHECK(engineId.data >= data && engineId.data + engineId.size <= data + size);
  }
  FUZZ_CHECK(!ReadDiscoveryReport(data, size, message.header.msgId ^ 1, &engineId));
  uint32_t seed = 2166136261u;  // FNV-1a of the input picks the round trip's salt and bit
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;

  std::vector<uint8_t> room(size);
  ScopedPdu scoped;
  if ((message.header.flags & kMsgFlagPriv) == 0 &&
      OpenScopedPdu(nullptr, message, nullptr, 0, &scoped) == UsmResult::kOk) {
    CheckScoped(scoped, data, size);
    if ((message.header.flags & kMsgFlagAuth) == 0)
      RoundTrip(TheUsers().none, message, scoped, size, seed);
  }
  for (size_t user = 0; user < kUserCount; ++user) {
    UsmUserKeys& keys = TheUsers().keys[user];
    if ((message.header.flags & kMsgFlagAuth) != 0) {
      const UsmResult verified = VerifyV3Message(keys, data, size, message);
      FUZZ_CHECK(verified == UsmResult::kOk || verified == UsmResult::kWrongDigest ||
                 verified == UsmResult::kMalformed);
      if (verified != UsmResult::kOk) continue;
      CheckDigestApart(user, data, size, message);
    }
    const UsmResult opened = OpenScopedPdu(&keys, message, room.data(), room.size(), &scoped);
    FUZZ_CHECK(opened == UsmResult::kOk || opened == UsmResult::kDecryptionError ||
               opened == UsmResult::kMalformed);
    if (opened != UsmResult::kOk) continue;
    const bool encrypted = (message.header.flags & kMsgFlagPriv) != 0;
    CheckScoped(scoped, encrypted ? room.data() : data, size);
    if ((message.header.flags & kMsgFlagAuth) != 0) RoundTrip(keys, message, scoped, size, seed);
  }
  return 0;
}
