// SPDX-License-Identifier: MIT
// A session's SNMPv3 user. Its cache is keyed by every input of a localized key: the
// user, the passphrases and the protocols are the user's own and never change while it
// holds a key (Configure wipes them all first), and each entry is one engine ID.
#include "codec/usm_user.h"

#include <cstring>

namespace ondrix {

struct UsmUser::CachedKeys {
  uint8_t engineId[kMaxEngineIdBytes] = {};
  size_t engineIdBytes = 0;
  uint64_t lastUse = 0;
  UsmUserKeys keys;

  bool Holds(ByteView id) const { return SameBytes(id, ByteView{engineId, engineIdBytes}); }
};

UsmUser::UsmUser() = default;

UsmUser::~UsmUser() { Clear(); }

void UsmUser::Clear() {
  configured_ = false;
  level_ = SecurityLevel::kNoAuthNoPriv;
  auth_ = AuthProtocol::kNone;
  priv_ = PrivProtocol::kNone;
  localizedKeys_ = false;
  WipeBytes(name_, sizeof(name_));
  nameBytes_ = 0;
  authMaster_.Wipe();
  privMaster_.Wipe();
  // Each entry's keys wipe themselves as it ends.
  for (auto& entry : cache_) entry.reset();
  useClock_ = 0;
  expansions_ = 0;
  localizations_ = 0;
}

uint8_t UsmUser::LevelFlags() const {
  switch (level_) {
    case SecurityLevel::kAuthPriv: return kMsgFlagAuth | kMsgFlagPriv;
    case SecurityLevel::kAuthNoPriv: return kMsgFlagAuth;
    case SecurityLevel::kNoAuthNoPriv: break;
  }
  return 0;
}

UsmResult UsmUser::Configure(const UsmUserSettings& settings) {
  Clear();
  const bool auth = settings.level != SecurityLevel::kNoAuthNoPriv;
  const bool priv = settings.level == SecurityLevel::kAuthPriv;
  if (settings.level != SecurityLevel::kNoAuthNoPriv &&
      settings.level != SecurityLevel::kAuthNoPriv && !priv) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  if ((auth && settings.auth == AuthProtocol::kNone) ||
      (priv && settings.priv == PrivProtocol::kNone)) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  if (settings.name.size() > kMaxUserNameBytes) return UsmResult::kBadKey;
  level_ = settings.level;
  auth_ = auth ? settings.auth : AuthProtocol::kNone;
  priv_ = priv ? settings.priv : PrivProtocol::kNone;
  localizedKeys_ = settings.localizedKeys;
  const UsmResult taken = TakeSecrets(settings);
  if (taken != UsmResult::kOk) {
    Clear();
    return taken;
  }
  if (!settings.name.empty()) std::memcpy(name_, settings.name.data(), settings.name.size());
  nameBytes_ = settings.name.size();
  configured_ = true;
  return UsmResult::kOk;
}

UsmResult UsmUser::TakeSecrets(const UsmUserSettings& settings) {
  if (auth_ == AuthProtocol::kNone) return UsmResult::kOk;
  const bool priv = priv_ != PrivProtocol::kNone;
  UsmResult result = UsmResult::kOk;
  if (localizedKeys_) {
    result = KeyFromHex(settings.authSecret, &authMaster_);
    if (result == UsmResult::kOk) result = CheckAuthKey(auth_, authMaster_);
    if (result == UsmResult::kOk && priv) result = KeyFromHex(settings.privSecret, &privMaster_);
    if (result == UsmResult::kOk && priv) result = FitPrivacyKey(auth_, priv_, &privMaster_);
  } else {
    result = PasswordToKey(auth_, settings.authSecret, &authMaster_);
    if (result == UsmResult::kOk) ++expansions_;
    if (result == UsmResult::kOk && priv && settings.privSecret == settings.authSecret) {
      // RFC 3826 1.2: the privacy key is made with the authentication protocol's hash, so
      // the same passphrase gives the same Ku.
      if (!privMaster_.Assign(authMaster_.Bytes(), authMaster_.Size())) result = UsmResult::kBadKey;
    } else if (result == UsmResult::kOk && priv) {
      result = PasswordToKey(auth_, settings.privSecret, &privMaster_);
      if (result == UsmResult::kOk) ++expansions_;
    }
  }
  if (result != UsmResult::kOk) return result;
  // Keyed once here, on an engine ID of no bytes, so that a protocol the platform lacks is
  // refused now and not at the first message.
  UsmUserKeys probe;
  return Localize(ByteView{}, &probe);
}

UsmResult UsmUser::Localize(ByteView engineId, UsmUserKeys* keys) {
  if (localizedKeys_) {
    return keys->Set(auth_, &authMaster_, priv_,
                     priv_ == PrivProtocol::kNone ? nullptr : &privMaster_);
  }
  SecretKey authKey;
  SecretKey privKey;
  UsmResult result = LocalizeKey(auth_, authMaster_, engineId.data, engineId.size, &authKey);
  if (result == UsmResult::kOk && priv_ != PrivProtocol::kNone) {
    result = LocalizePrivacyKey(auth_, priv_, privMaster_, engineId.data, engineId.size, &privKey);
  }
  if (result == UsmResult::kOk) {
    result = keys->Set(auth_, &authKey, priv_, priv_ == PrivProtocol::kNone ? nullptr : &privKey);
  }
  return result;
}

UsmUserKeys* UsmUser::KeysFor(ByteView engineId, UsmResult* outResult) {
  *outResult = UsmResult::kOk;
  if (!configured_ || auth_ == AuthProtocol::kNone) return nullptr;
  if (engineId.size > kMaxEngineIdBytes || (engineId.size > 0 && engineId.data == nullptr)) {
    *outResult = UsmResult::kMalformed;
    return nullptr;
  }
  ++useClock_;
  std::unique_ptr<CachedKeys>* free = nullptr;
  std::unique_ptr<CachedKeys>* oldest = nullptr;
  for (auto& entry : cache_) {
    if (entry == nullptr) {
      if (free == nullptr) free = &entry;
    } else if (entry->Holds(engineId)) {
      entry->lastUse = useClock_;
      return &entry->keys;
    } else if (oldest == nullptr || entry->lastUse < (*oldest)->lastUse) {
      oldest = &entry;
    }
  }
  std::unique_ptr<CachedKeys>* slot = free != nullptr ? free : oldest;
  // The free slot, or the least recently used, whose keys wipe themselves as it goes.
  *slot = std::make_unique<CachedKeys>();
  CachedKeys& entry = **slot;
  const UsmResult made = Localize(engineId, &entry.keys);
  ++localizations_;
  if (made != UsmResult::kOk) {
    slot->reset();
    *outResult = made;
    return nullptr;
  }
  if (engineId.size > 0) std::memcpy(entry.engineId, engineId.data, engineId.size);
  entry.engineIdBytes = engineId.size;
  entry.lastUse = useClock_;
  return &entry.keys;
}

uint64_t UsmUser::NextSalt() {
  if (!saltStarted_) {
    uint8_t start[sizeof(salt_)] = {};
    // A salt need not be secret, only not repeat; a failed random source leaves a start
    // of 0, which still steps.
    if (RandomBytes(start, sizeof(start))) std::memcpy(&salt_, start, sizeof(salt_));
    saltStarted_ = true;
  }
  return salt_++;
}

}  // namespace ondrix
