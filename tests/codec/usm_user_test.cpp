// SPDX-License-Identifier: MIT
// A session's SNMPv3 user: what Configure refuses, keys that are those the key functions
// make apart, password to key once per passphrase and localization once per engine, the
// bounded cache, localized keys given as text, and nothing held after Clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "codec/usm_user.h"
#include "ber_builder.h"
#include "crypto_platform.h"
#include "hex.h"
#include "usm_agent_keys.h"

namespace ondrix {
namespace {

using test::Bytes;
using test::Hex;

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

const Bytes kEngine = Hex("80001f8880e9bd0c1d12667a5100000000");
const Bytes kOtherEngine = Hex("000000000000000000000002");

UsmUserSettings AuthPriv(AuthProtocol auth, PrivProtocol priv) {
  UsmUserSettings settings;
  settings.name = "ondrix";
  settings.level = SecurityLevel::kAuthPriv;
  settings.auth = auth;
  settings.authSecret = "authpassphrase";
  settings.priv = priv;
  settings.privSecret = "privpassphrase";
  return settings;
}

// What keys do, as bytes: the HMAC of a fixed message and the encryption of a fixed block
// run; two sets of keys are the same keys when these agree.
Bytes Fingerprint(UsmUserKeys& keys) {
  const Bytes message = Hex("000102030405060708090a0b0c0d0e0f");
  Bytes out(kMaxDigestBytes);
  EXPECT_TRUE(keys.Mac().Start() && keys.Mac().Update(message.data(), message.size()) &&
              keys.Mac().Finish(out.data()));
  out.resize(DigestBytes(keys.Mac().Algorithm()));
  if (keys.Priv() != PrivProtocol::kNone) {
    const Bytes iv(16, 0x5a);
    Bytes encrypted(message.size());
    EXPECT_TRUE(keys.PrivacyCipher().Encrypt(iv.data(), message.data(), message.size(),
                                             encrypted.data()));
    out.insert(out.end(), encrypted.begin(), encrypted.end());
    out.insert(out.end(), keys.DesPreIv(), keys.DesPreIv() + 8);
  }
  return out;
}

TEST(UsmUserTest, ConfigureRefusesWhatItCannotUseAndHoldsNothingAfter) {
  struct Case {
    const char* name;
    UsmUserSettings settings;
    UsmResult expected;
  };
  std::vector<Case> cases;
  auto withChange = [&](const char* name, UsmResult expected, auto change) {
    UsmUserSettings settings = AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128);
    change(settings);
    cases.push_back({name, settings, expected});
  };
  withChange("authPriv without privacy", UsmResult::kUnsupportedSecurityLevel,
             [](UsmUserSettings& s) { s.priv = PrivProtocol::kNone; });
  withChange("authNoPriv without authentication", UsmResult::kUnsupportedSecurityLevel,
             [](UsmUserSettings& s) {
               s.level = SecurityLevel::kAuthNoPriv;
               s.auth = AuthProtocol::kNone;
             });
  withChange("a level of no number RFC 3411 gives", UsmResult::kUnsupportedSecurityLevel,
             [](UsmUserSettings& s) { s.level = static_cast<SecurityLevel>(4); });
  withChange("an authentication passphrase of 7 characters", UsmResult::kPassphraseTooShort,
             [](UsmUserSettings& s) { s.authSecret = "1234567"; });
  withChange("a privacy passphrase of 7 characters", UsmResult::kPassphraseTooShort,
             [](UsmUserSettings& s) { s.privSecret = "1234567"; });
  withChange("a name of 33 bytes", UsmResult::kBadKey,
             [](UsmUserSettings& s) { s.name = "123456789012345678901234567890123"; });
  withChange("a localized key that is not hexadecimal", UsmResult::kBadKey,
             [](UsmUserSettings& s) {
               s.localizedKeys = true;
               s.authSecret = "0xnothex";
             });
  withChange("a localized SHA key of 16 bytes", UsmResult::kBadKey, [](UsmUserSettings& s) {
    s.localizedKeys = true;
    s.authSecret = "00112233445566778899aabbccddeeff";
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsmUser user;
    ASSERT_EQ(user.Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
              UsmResult::kOk);
    EXPECT_EQ(user.Configure(c.settings), c.expected);
    EXPECT_FALSE(user.Configured());
    EXPECT_EQ(user.Name().size, 0u);
    UsmResult result = UsmResult::kCryptoFailed;
    EXPECT_EQ(user.KeysFor(View(kEngine), &result), nullptr);
    EXPECT_EQ(result, UsmResult::kOk);
  }
}

TEST(UsmUserTest, KeysAreThoseTheKeyFunctionsMakeApart) {
  const std::pair<AuthProtocol, PrivProtocol> pairs[] = {
      {AuthProtocol::kMd5, PrivProtocol::kDes},
      {AuthProtocol::kSha1, PrivProtocol::kAes128},
      {AuthProtocol::kSha224, PrivProtocol::kAes192},
      {AuthProtocol::kSha256, PrivProtocol::kAes256},
      {AuthProtocol::kSha384, PrivProtocol::kAes192Reeder},
      {AuthProtocol::kSha512, PrivProtocol::kAes256Reeder},
      {AuthProtocol::kMd5, PrivProtocol::kAes256Reeder},
  };
  for (const auto& [auth, priv] : pairs) {
    SCOPED_TRACE(std::to_string(static_cast<int>(auth)) + "/" +
                 std::to_string(static_cast<int>(priv)));
    UsmUser user;
    const UsmResult configured = user.Configure(AuthPriv(auth, priv));
    if (test::PlatformLacks(auth, priv)) {
      EXPECT_EQ(configured, UsmResult::kCryptoUnavailable);
      continue;
    }
    ASSERT_EQ(configured, UsmResult::kOk);
    for (const Bytes& engine : {kEngine, kOtherEngine}) {
      UsmUserKeys apart;
      ASSERT_EQ(test::MakeKeys(auth, priv, "authpassphrase", "privpassphrase", View(engine),
                               &apart),
                UsmResult::kOk);
      UsmResult result = UsmResult::kCryptoFailed;
      UsmUserKeys* keys = user.KeysFor(View(engine), &result);
      ASSERT_NE(keys, nullptr);
      EXPECT_EQ(result, UsmResult::kOk);
      EXPECT_EQ(keys->Auth(), auth);
      EXPECT_EQ(keys->Priv(), priv);
      EXPECT_EQ(Fingerprint(*keys), Fingerprint(apart));
    }
  }
}

TEST(UsmUserTest, PasswordToKeyRunsOncePerPassphraseAndLocalizationOncePerEngine) {
  UsmUser user;
  ASSERT_EQ(user.Configure(AuthPriv(AuthProtocol::kSha256, PrivProtocol::kAes128)),
            UsmResult::kOk);
  EXPECT_EQ(user.Expansions(), 2u);
  EXPECT_EQ(user.Localizations(), 0u);
  UsmResult result = UsmResult::kOk;
  UsmUserKeys* first = user.KeysFor(View(kEngine), &result);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(user.KeysFor(View(kEngine), &result), first);
  ASSERT_NE(user.KeysFor(View(kOtherEngine), &result), nullptr);
  EXPECT_EQ(user.KeysFor(View(kEngine), &result), first);
  EXPECT_EQ(user.Expansions(), 2u);
  EXPECT_EQ(user.Localizations(), 2u);

  // One passphrase for both keys, with one hash: one expansion.
  UsmUserSettings same = AuthPriv(AuthProtocol::kSha256, PrivProtocol::kAes128);
  same.privSecret = same.authSecret;
  ASSERT_EQ(user.Configure(same), UsmResult::kOk);
  EXPECT_EQ(user.Expansions(), 1u);
  UsmUserKeys apart;
  ASSERT_EQ(test::MakeKeys(AuthProtocol::kSha256, PrivProtocol::kAes128, "authpassphrase",
                           "authpassphrase", View(kEngine), &apart),
            UsmResult::kOk);
  UsmUserKeys* keys = user.KeysFor(View(kEngine), &result);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(Fingerprint(*keys), Fingerprint(apart));
}

TEST(UsmUserTest, EveryInputOfAKeyIsPartOfWhatTheCacheServes) {
  // Each setting changed alone, then the same engine asked for: a new localization each
  // time, and keys that differ where the input is part of the key.
  UsmUser user;
  ASSERT_EQ(user.Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
            UsmResult::kOk);
  UsmResult result = UsmResult::kOk;
  const Bytes base = Fingerprint(*user.KeysFor(View(kEngine), &result));
  struct Change {
    const char* name;
    UsmUserSettings settings;
    bool keysDiffer;
  };
  UsmUserSettings otherUser = AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128);
  otherUser.name = "another";
  UsmUserSettings otherAuthPassphrase = AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128);
  otherAuthPassphrase.authSecret = "authpassphrasf";
  UsmUserSettings otherPrivPassphrase = AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128);
  otherPrivPassphrase.privSecret = "privpassphrasf";
  const Change changes[] = {
      // The name is no input of RFC 3414's keys, yet a new user is a new cache.
      {"the user", otherUser, false},
      {"the authentication passphrase", otherAuthPassphrase, true},
      {"the privacy passphrase", otherPrivPassphrase, true},
      {"the authentication protocol", AuthPriv(AuthProtocol::kMd5, PrivProtocol::kAes128), true},
      {"the privacy protocol", AuthPriv(AuthProtocol::kSha1, PrivProtocol::kDes), true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const UsmResult configured = user.Configure(change.settings);
    if (test::PlatformLacks(change.settings.auth, change.settings.priv)) {
      EXPECT_EQ(configured, UsmResult::kCryptoUnavailable);
      continue;
    }
    ASSERT_EQ(configured, UsmResult::kOk);
    UsmUserKeys* keys = user.KeysFor(View(kEngine), &result);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(user.Localizations(), 1u);
    EXPECT_EQ(Fingerprint(*keys) != base, change.keysDiffer);
  }
  ASSERT_EQ(user.Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
            UsmResult::kOk);
  EXPECT_NE(Fingerprint(*user.KeysFor(View(kOtherEngine), &result)), base);
  EXPECT_EQ(Fingerprint(*user.KeysFor(View(kEngine), &result)), base);
}

TEST(UsmUserTest, TheCacheKeepsItsEnginesAndMakesAnEvictedOneAgain) {
  UsmUser user;
  ASSERT_EQ(user.Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
            UsmResult::kOk);
  UsmResult result = UsmResult::kOk;
  std::vector<Bytes> engines;
  for (size_t i = 0; i <= kCachedEngineKeys; ++i) {
    engines.push_back(Hex("8000000001"));
    engines.back().push_back(static_cast<uint8_t>(i));
  }
  // The first engine is asked for again before the last comes, so the second is the least
  // recently used and goes.
  for (size_t i = 0; i < kCachedEngineKeys; ++i) {
    ASSERT_NE(user.KeysFor(View(engines[i]), &result), nullptr);
  }
  ASSERT_NE(user.KeysFor(View(engines[0]), &result), nullptr);
  ASSERT_NE(user.KeysFor(View(engines[kCachedEngineKeys]), &result), nullptr);
  EXPECT_EQ(user.Localizations(), kCachedEngineKeys + 1);
  ASSERT_NE(user.KeysFor(View(engines[0]), &result), nullptr);
  EXPECT_EQ(user.Localizations(), kCachedEngineKeys + 1);
  UsmUserKeys* remade = user.KeysFor(View(engines[1]), &result);
  ASSERT_NE(remade, nullptr);
  EXPECT_EQ(user.Localizations(), kCachedEngineKeys + 2);
  UsmUserKeys apart;
  ASSERT_EQ(test::MakeKeys(AuthProtocol::kSha1, PrivProtocol::kAes128, "authpassphrase",
                           "privpassphrase", View(engines[1]), &apart),
            UsmResult::kOk);
  EXPECT_EQ(Fingerprint(*remade), Fingerprint(apart));
  // An engine ID past 32 bytes is no engine's.
  const Bytes tooLong(kMaxEngineIdBytes + 1, 0x80);
  EXPECT_EQ(user.KeysFor(View(tooLong), &result), nullptr);
  EXPECT_EQ(result, UsmResult::kMalformed);
}

TEST(UsmUserTest, LocalizedKeysGivenAsTextServeEveryEngine) {
  // RFC 3414 A.3.1: "maplesyrup" with MD5, localized to 000000000000000000000002.
  UsmUserSettings settings;
  settings.name = "md5user";
  settings.level = SecurityLevel::kAuthPriv;
  settings.auth = AuthProtocol::kMd5;
  settings.authSecret = "526f5eed9fcce26f8964c2930787d82b";
  settings.priv = PrivProtocol::kDes;
  settings.privSecret = "0x526f5eed9fcce26f8964c2930787d82b";
  settings.localizedKeys = true;
  UsmUser user;
  const UsmResult configured = user.Configure(settings);
  if (test::PlatformLacks(AuthProtocol::kMd5, PrivProtocol::kDes)) {
    EXPECT_EQ(configured, UsmResult::kCryptoUnavailable);
    return;
  }
  ASSERT_EQ(configured, UsmResult::kOk);
  EXPECT_EQ(user.Expansions(), 0u);
  UsmUserKeys apart;
  ASSERT_EQ(test::MakeKeys(AuthProtocol::kMd5, PrivProtocol::kDes, "maplesyrup", "maplesyrup",
                           View(kOtherEngine), &apart),
            UsmResult::kOk);
  UsmResult result = UsmResult::kOk;
  for (const Bytes& engine : {kOtherEngine, kEngine}) {
    UsmUserKeys* keys = user.KeysFor(View(engine), &result);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(Fingerprint(*keys), Fingerprint(apart));
  }
}

TEST(UsmUserTest, LevelsTakeOnlyTheirProtocolsAndClearForgetsTheUser) {
  UsmUserSettings settings = AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128);
  settings.level = SecurityLevel::kAuthNoPriv;
  settings.privSecret = "short";  // not read: an authNoPriv user has no privacy
  UsmUser user;
  ASSERT_EQ(user.Configure(settings), UsmResult::kOk);
  EXPECT_EQ(user.LevelFlags(), kMsgFlagAuth);
  EXPECT_EQ(user.Expansions(), 1u);
  UsmResult result = UsmResult::kOk;
  UsmUserKeys* keys = user.KeysFor(View(kEngine), &result);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->Priv(), PrivProtocol::kNone);

  settings.level = SecurityLevel::kNoAuthNoPriv;
  settings.authSecret = "short";
  ASSERT_EQ(user.Configure(settings), UsmResult::kOk);
  EXPECT_EQ(user.LevelFlags(), 0);
  EXPECT_EQ(user.Expansions(), 0u);
  EXPECT_EQ(user.KeysFor(View(kEngine), &result), nullptr);
  EXPECT_EQ(result, UsmResult::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(user.Name().data), user.Name().size),
            "ondrix");

  user.Clear();
  EXPECT_FALSE(user.Configured());
  EXPECT_EQ(user.Name().size, 0u);
  EXPECT_EQ(user.Localizations(), 0u);
}

TEST(UsmUserTest, ItsOwnStorageHoldsNoKeyAfterClearASecurityChangeOrItsEnd) {
  SecretKey authMaster;
  SecretKey privMaster;
  ASSERT_EQ(PasswordToKey(AuthProtocol::kSha1, "authpassphrase", &authMaster), UsmResult::kOk);
  ASSERT_EQ(PasswordToKey(AuthProtocol::kSha1, "privpassphrase", &privMaster), UsmResult::kOk);
  // The user lives in storage of the test's own, which stays readable after it ends.
  alignas(UsmUser) unsigned char storage[sizeof(UsmUser)];
  const auto holds = [&storage](const SecretKey& key) {
    return std::search(storage, storage + sizeof(storage), key.Bytes(),
                       key.Bytes() + key.Size()) != storage + sizeof(storage);
  };
  auto* user = new (storage) UsmUser;
  ASSERT_EQ(user->Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
            UsmResult::kOk);
  // The search finds the keys where they are.
  EXPECT_TRUE(holds(authMaster));
  EXPECT_TRUE(holds(privMaster));
  user->Clear();
  EXPECT_FALSE(holds(authMaster));
  EXPECT_FALSE(holds(privMaster));

  ASSERT_EQ(user->Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
            UsmResult::kOk);
  UsmUserSettings changed = AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128);
  changed.authSecret = "another passphrase";
  changed.privSecret = "another passphrase";
  ASSERT_EQ(user->Configure(changed), UsmResult::kOk);
  EXPECT_FALSE(holds(authMaster));
  EXPECT_FALSE(holds(privMaster));

  ASSERT_EQ(user->Configure(AuthPriv(AuthProtocol::kSha1, PrivProtocol::kAes128)),
            UsmResult::kOk);
  EXPECT_TRUE(holds(authMaster));
  user->~UsmUser();
  EXPECT_FALSE(holds(authMaster));
  EXPECT_FALSE(holds(privMaster));
}

}  // namespace
}  // namespace ondrix
