// SPDX-License-Identifier: MIT
// A session's SNMPv3 user: its name, security level and protocols, its master keys made
// once from the passphrases (or localized keys given as hexadecimal text), and the keys
// localized for each engine it has talked to, kept for the next message to that engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "codec/usm_keys.h"
#include "codec/usm_message.h"
#include "codec/usm_result.h"
#include "ondrix.h"

namespace ondrix {

// RFC 3411 5: SnmpSecurityLevel, with its numbers, which are the header's.
enum class SecurityLevel : uint8_t {
  kNoAuthNoPriv = ONDRIX_NO_AUTH_NO_PRIV,
  kAuthNoPriv = ONDRIX_AUTH_NO_PRIV,
  kAuthPriv = ONDRIX_AUTH_PRIV,
};

// What a host gives for its user. The protocols a level does not use are not read: a
// noAuthNoPriv user's authentication and privacy, an authNoPriv user's privacy. With
// localizedKeys the secrets are localized keys written in hexadecimal (KeyFromHex), used
// for every engine as net-snmp's -3k and -3K are; otherwise passphrases of at least
// kMinPassphraseBytes.
struct UsmUserSettings {
  std::string_view name;
  SecurityLevel level = SecurityLevel::kNoAuthNoPriv;
  AuthProtocol auth = AuthProtocol::kNone;
  std::string_view authSecret;
  PrivProtocol priv = PrivProtocol::kNone;
  std::string_view privSecret;
  bool localizedKeys = false;
};

// How many engines' localized keys a user keeps; past them the least recently used are
// wiped and made again when that engine comes back.
inline constexpr size_t kCachedEngineKeys = 8;

class UsmUser {
 public:
  UsmUser();
  ~UsmUser();
  UsmUser(const UsmUser&) = delete;
  UsmUser& operator=(const UsmUser&) = delete;

  // Wipes what the user held, then takes the settings: the name (at most
  // kMaxUserNameBytes), the level's protocols and their master keys. Password to key runs
  // here, once for each passphrase, and once for both when they are the same with the same
  // hash. Refuses kUnsupportedSecurityLevel for a level without the protocols it needs,
  // kPassphraseTooShort, kBadKey (a key of the wrong length or form, a name too long) and
  // kCryptoUnavailable for a protocol the platform's library lacks; a refused user holds
  // nothing, as after Clear.
  UsmResult Configure(const UsmUserSettings& settings);
  // Wipes every key, master and localized, and forgets the user.
  void Clear();

  bool Configured() const { return configured_; }
  ByteView Name() const { return ByteView{name_, nameBytes_}; }
  // msgFlags' authentication and privacy bits of the level.
  uint8_t LevelFlags() const;

  // The user's keys for the engine, localized the first time that engine is asked for and
  // kept; the keys of every engine are the same keys when they were given localized. Null
  // for a user not configured or a noAuthNoPriv one (*outResult kOk), or on a failure of
  // the platform's library (its result).
  UsmUserKeys* KeysFor(ByteView engineId, UsmResult* outResult);

  // The 64-bit local integer of the privacy protocols' salt: a random start once, then
  // one step a message (RFC 3826 3.1.2.1, RFC 3414 8.1.1.1).
  uint64_t NextSalt();

  // How many 1 MiB expansions and localizations this user has run: the cost that the
  // cache saves, for the tests that it is paid once.
  uint32_t Expansions() const { return expansions_; }
  uint32_t Localizations() const { return localizations_; }

 private:
  struct CachedKeys;

  UsmResult TakeSecrets(const UsmUserSettings& settings);
  UsmResult Localize(ByteView engineId, UsmUserKeys* keys);

  bool configured_ = false;
  SecurityLevel level_ = SecurityLevel::kNoAuthNoPriv;
  AuthProtocol auth_ = AuthProtocol::kNone;
  PrivProtocol priv_ = PrivProtocol::kNone;
  bool localizedKeys_ = false;
  uint8_t name_[kMaxUserNameBytes] = {};
  size_t nameBytes_ = 0;
  // Ku of each passphrase, or the localized keys given.
  SecretKey authMaster_;
  SecretKey privMaster_;
  std::unique_ptr<CachedKeys> cache_[kCachedEngineKeys];
  uint64_t useClock_ = 0;
  uint64_t salt_ = 0;
  bool saltStarted_ = false;
  uint32_t expansions_ = 0;
  uint32_t localizations_ = 0;
};

}  // namespace ondrix
