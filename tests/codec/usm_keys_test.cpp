// SPDX-License-Identifier: MIT
// USM's keys: RFC 3414 A.3's known answers; every Ku, Kul and privacy key of pysnmp's
// table (keys.tsv), both AES-192/256 key extensions among them; the refusals of short
// passphrases and of keys of the wrong length or form; and key material wiped wherever
// it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codec/usm_keys.h"
#include "crypto_platform.h"
#include "hex.h"
#include "usm_vectors.h"

namespace ondrix {
namespace {

using test::Hex;
using test::ToHex;
using Bytes = std::vector<uint8_t>;

std::string KeyHex(const SecretKey& key) { return ToHex(key.Bytes(), key.Size()); }

TEST(UsmKeysTest, Rfc3414A3PasswordToKeyAndLocalization) {
  const Bytes engineId = Hex("000000000000000000000002");
  struct Case {
    AuthProtocol protocol;
    const char* ku;
    const char* kul;
  };
  // RFC 3414 A.3.1 (MD5) and A.3.2 (SHA), passphrase "maplesyrup".
  const Case cases[] = {
      {AuthProtocol::kMd5, "9faf3283 884e9283 4ebc9847 d8edd963",
       "526f5eed 9fcce26f 8964c293 0787d82b"},
      {AuthProtocol::kSha1, "9fb5cc03 81497b37 93528939 ff788d5d 79145211",
       "6695febc 9288e362 82235fc7 151f1284 97b38f3f"},
  };
  for (const Case& c : cases) {
    SecretKey ku;
    SecretKey kul;
    ASSERT_EQ(PasswordToKey(c.protocol, "maplesyrup", &ku), UsmResult::kOk);
    EXPECT_EQ(KeyHex(ku), ToHex(Hex(c.ku)));
    ASSERT_EQ(LocalizeKey(c.protocol, ku, engineId.data(), engineId.size(), &kul), UsmResult::kOk);
    EXPECT_EQ(KeyHex(kul), ToHex(Hex(c.kul)));
  }
}

// Every row of pysnmp's table; the table must hold a privacy key for every pair of
// protocols, so that a file cut short cannot pass.
TEST(UsmKeysTest, EveryKeyOfPysnmpsTable) {
  const auto rows = test::ReadUsmVectors("keys.tsv");
  EXPECT_GE(rows.size(), 100u);
  std::set<std::pair<AuthProtocol, PrivProtocol>> pairsSeen;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    const std::string& kind = row[0];
    const auto auth = test::AuthNamed(row[1]);
    const auto priv = test::PrivNamed(row[2]);
    ASSERT_TRUE(auth && priv) << row[1] << " " << row[2];
    SCOPED_TRACE(kind + " " + row[1] + " " + row[2] + " " + row[3].substr(0, 16));
    const Bytes engineId = row[4] == "-" ? Bytes() : Hex(row[4]);
    SecretKey master;
    const UsmResult expanded = PasswordToKey(*auth, row[3], &master);
    if (test::PlatformLacks(*auth)) {
      EXPECT_EQ(expanded, UsmResult::kCryptoUnavailable);
      EXPECT_TRUE(master.Empty());
      continue;
    }
    ASSERT_EQ(expanded, UsmResult::kOk);
    SecretKey key;
    if (kind == "ku") {
      EXPECT_EQ(KeyHex(master), ToHex(Hex(row[5])));
    } else if (kind == "kul") {
      ASSERT_EQ(LocalizeKey(*auth, master, engineId.data(), engineId.size(), &key), UsmResult::kOk);
      EXPECT_EQ(KeyHex(key), ToHex(Hex(row[5])));
    } else {
      ASSERT_EQ(kind, "priv");
      const UsmResult localized =
          LocalizePrivacyKey(*auth, *priv, master, engineId.data(), engineId.size(), &key);
      pairsSeen.insert({*auth, *priv});
      // Deriving needs only hashes: DES's key derives where DES itself is missing.
      ASSERT_EQ(localized, UsmResult::kOk);
      EXPECT_EQ(key.Size(), PrivKeyBytes(*priv));
      EXPECT_EQ(KeyHex(key), ToHex(Hex(row[5])));
    }
  }
  const size_t lacking = test::PlatformLacks(AuthProtocol::kSha224) ? 6 : 0;
  EXPECT_EQ(pairsSeen.size() + lacking, 36u);
}

TEST(UsmKeysTest, PassphrasesUnderEightCharactersAreRefused) {
  struct Case {
    const char* passphrase;
    UsmResult expected;
  };
  const Case cases[] = {
      {"", UsmResult::kPassphraseTooShort},
      {"1234567", UsmResult::kPassphraseTooShort},
      {"12345678", UsmResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passphrase);
    SecretKey key;
    ASSERT_TRUE(key.Assign(Hex("00112233").data(), 4));
    EXPECT_EQ(PasswordToKey(AuthProtocol::kSha1, c.passphrase, &key), c.expected);
    EXPECT_EQ(key.Size(), c.expected == UsmResult::kOk ? 20u : 0u);
  }
  SecretKey key;
  EXPECT_EQ(PasswordToKey(AuthProtocol::kNone, "12345678", &key), UsmResult::kBadKey);
}

TEST(UsmKeysTest, PrivacyKeysNeedAnAuthenticationHashAndAMasterKey) {
  const Bytes engineId = Hex("000000000000000000000002");
  SecretKey master;
  ASSERT_EQ(PasswordToKey(AuthProtocol::kMd5, "maplesyrup", &master), UsmResult::kOk);
  SecretKey empty;
  SecretKey key;
  EXPECT_EQ(LocalizePrivacyKey(AuthProtocol::kNone, PrivProtocol::kAes128, master, engineId.data(),
                               engineId.size(), &key),
            UsmResult::kUnsupportedSecurityLevel);
  EXPECT_EQ(LocalizePrivacyKey(AuthProtocol::kMd5, PrivProtocol::kNone, master, engineId.data(),
                               engineId.size(), &key),
            UsmResult::kBadKey);
  EXPECT_EQ(LocalizePrivacyKey(AuthProtocol::kMd5, PrivProtocol::kAes128, empty, engineId.data(),
                               engineId.size(), &key),
            UsmResult::kBadKey);
  EXPECT_EQ(LocalizeKey(AuthProtocol::kMd5, master, nullptr, 3, &key), UsmResult::kBadKey);
  EXPECT_TRUE(key.Empty());
}

TEST(UsmKeysTest, KeysFromHexText) {
  struct Case {
    const char* text;
    const char* bytes;  // null: refused
  };
  const Case cases[] = {
      {"526f5eed9fcce26f8964c2930787d82b", "526f5eed9fcce26f8964c2930787d82b"},
      {"0x526F5EED9FCCE26F8964C2930787D82B", "526f5eed9fcce26f8964c2930787d82b"},
      {"0X00ff", "00ff"},
      {"", nullptr},
      {"0x", nullptr},
      {"abc", nullptr},    // an odd number of digits
      {"00 11", nullptr},  // a space
      {"0g", nullptr},     // not a hex digit
      {"x0011", nullptr},  // a prefix without its 0
      {"0x0x00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SecretKey key;
    const UsmResult result = KeyFromHex(c.text, &key);
    if (c.bytes == nullptr) {
      EXPECT_EQ(result, UsmResult::kBadKey);
      EXPECT_TRUE(key.Empty());
    } else {
      ASSERT_EQ(result, UsmResult::kOk);
      EXPECT_EQ(KeyHex(key), ToHex(Hex(c.bytes)));
    }
  }
  SecretKey key;
  EXPECT_EQ(KeyFromHex(std::string(2 * kMaxKeyBytes, 'a'), &key), UsmResult::kOk);
  EXPECT_EQ(KeyFromHex(std::string(2 * kMaxKeyBytes + 2, 'a'), &key), UsmResult::kBadKey);
}

TEST(UsmKeysTest, LocalizedKeysGivenDirectlyMustHaveTheProtocolsLength) {
  SecretKey key;
  ASSERT_TRUE(key.Assign(Bytes(20, 0xAB).data(), 20));
  EXPECT_EQ(CheckAuthKey(AuthProtocol::kSha1, key), UsmResult::kOk);
  EXPECT_EQ(CheckAuthKey(AuthProtocol::kMd5, key), UsmResult::kBadKey);
  EXPECT_EQ(CheckAuthKey(AuthProtocol::kNone, key), UsmResult::kBadKey);

  struct Case {
    AuthProtocol auth;
    PrivProtocol priv;
    size_t given;
    size_t kept;  // 0: refused
  };
  const Case cases[] = {
      {AuthProtocol::kSha1, PrivProtocol::kAes128, 16, 16},
      {AuthProtocol::kSha1, PrivProtocol::kAes128, 20, 16},  // a SHA-1 Kul, cut
      {AuthProtocol::kSha1, PrivProtocol::kDes, 20, 16},
      {AuthProtocol::kSha1, PrivProtocol::kAes128, 24, 0},
      {AuthProtocol::kSha1, PrivProtocol::kAes256, 20, 0},  // shorter than the cipher's
      {AuthProtocol::kSha1, PrivProtocol::kAes256, 32, 32},
      {AuthProtocol::kSha512, PrivProtocol::kAes192Reeder, 64, 24},
      {AuthProtocol::kMd5, PrivProtocol::kAes128, 15, 0},
      {AuthProtocol::kMd5, PrivProtocol::kNone, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Bytes bytes(c.given);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    SecretKey privKey;
    ASSERT_TRUE(privKey.Assign(bytes.data(), bytes.size()));
    const UsmResult result = FitPrivacyKey(c.auth, c.priv, &privKey);
    EXPECT_EQ(result, c.kept == 0 ? UsmResult::kBadKey : UsmResult::kOk);
    if (c.kept != 0) {
      EXPECT_EQ(KeyHex(privKey), ToHex(bytes.data(), c.kept));
    }
  }
}

TEST(UsmKeysTest, UserKeysRefuseWhatTheyCannotUseAndHoldNothingAfter) {
  SecretKey auth;
  SecretKey priv;
  ASSERT_TRUE(auth.Assign(Bytes(20, 0x11).data(), 20));
  ASSERT_TRUE(priv.Assign(Bytes(16, 0x22).data(), 16));
  SecretKey shortPriv;
  ASSERT_TRUE(shortPriv.Assign(Bytes(15, 0x22).data(), 15));
  struct Case {
    const char* name;
    AuthProtocol authProtocol;
    const SecretKey* authKey;
    PrivProtocol privProtocol;
    const SecretKey* privKey;
    UsmResult expected;
  };
  const Case cases[] = {
      {"privacy without authentication", AuthProtocol::kNone, nullptr, PrivProtocol::kAes128, &priv,
       UsmResult::kUnsupportedSecurityLevel},
      {"no authentication key", AuthProtocol::kSha1, nullptr, PrivProtocol::kNone, nullptr,
       UsmResult::kBadKey},
      {"an MD5 key of SHA-1's length", AuthProtocol::kMd5, &auth, PrivProtocol::kNone, nullptr,
       UsmResult::kBadKey},
      {"no privacy key", AuthProtocol::kSha1, &auth, PrivProtocol::kAes128, nullptr,
       UsmResult::kBadKey},
      {"a privacy key a byte short", AuthProtocol::kSha1, &auth, PrivProtocol::kAes128, &shortPriv,
       UsmResult::kBadKey},
      {"a SHA-1 Kul not yet cut", AuthProtocol::kSha1, &auth, PrivProtocol::kAes128, &auth,
       UsmResult::kBadKey},
      {"authPriv", AuthProtocol::kSha1, &auth, PrivProtocol::kAes128, &priv, UsmResult::kOk},
      {"noAuthNoPriv", AuthProtocol::kNone, nullptr, PrivProtocol::kNone, nullptr, UsmResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsmUserKeys keys;
    // A refusal also drops what an earlier Set made ready.
    ASSERT_EQ(keys.Set(AuthProtocol::kSha1, &auth, PrivProtocol::kAes128, &priv), UsmResult::kOk);
    EXPECT_EQ(keys.Set(c.authProtocol, c.authKey, c.privProtocol, c.privKey), c.expected);
    const bool kept = c.expected == UsmResult::kOk;
    EXPECT_EQ(keys.Auth(), kept ? c.authProtocol : AuthProtocol::kNone);
    EXPECT_EQ(keys.Priv(), kept ? c.privProtocol : PrivProtocol::kNone);
    EXPECT_EQ(keys.Mac().IsKeyed(), kept && c.authProtocol != AuthProtocol::kNone);
    EXPECT_EQ(keys.PrivacyCipher().IsKeyed(), kept && c.privProtocol != PrivProtocol::kNone);
  }
}

TEST(UsmKeysTest, TheDesPreIvIsWipedWhenTheKeysAreCleared) {
  if (test::PlatformLacks(CipherAlgorithm::kDesCbc)) GTEST_SKIP() << "no DES in this CNG";
  SecretKey auth;
  SecretKey priv;
  ASSERT_TRUE(auth.Assign(Bytes(16, 0x11).data(), 16));
  ASSERT_TRUE(priv.Assign(Hex("0001020304050607 08090a0b0c0d0e0f").data(), 16));
  UsmUserKeys keys;
  ASSERT_EQ(keys.Set(AuthProtocol::kMd5, &auth, PrivProtocol::kDes, &priv), UsmResult::kOk);
  EXPECT_EQ(ToHex(keys.DesPreIv(), 8), ToHex(Hex("08090a0b0c0d0e0f")));
  keys.Clear();
  EXPECT_EQ(ToHex(keys.DesPreIv(), 8), ToHex(Bytes(8, 0)));
}

// The key's own storage is read after each change and after its end, through the bytes
// that held it (the object lives in a buffer of this test's).
TEST(UsmKeysTest, SecretKeysWipeWhatTheyNoLongerHold) {
  const Bytes bytes = Hex("526f5eed9fcce26f8964c2930787d82b a1a2a3a4");
  SecretKey key;
  ASSERT_TRUE(key.Assign(bytes.data(), bytes.size()));
  key.Truncate(16);
  EXPECT_EQ(KeyHex(key), ToHex(bytes.data(), 16));
  EXPECT_EQ(ToHex(key.Bytes() + 16, 4), ToHex(Bytes(4, 0)));
  EXPECT_FALSE(key.Assign(Bytes(kMaxKeyBytes + 1, 1).data(), kMaxKeyBytes + 1));
  EXPECT_TRUE(key.Empty());
  EXPECT_EQ(ToHex(key.Bytes(), kMaxKeyBytes), ToHex(Bytes(kMaxKeyBytes, 0)));

  alignas(SecretKey) unsigned char storage[sizeof(SecretKey)];
  SecretKey* placed = new (storage) SecretKey();
  ASSERT_TRUE(placed->Assign(bytes.data(), bytes.size()));
  ASSERT_NE(std::memchr(storage, 0x52, sizeof(storage)), nullptr);
  placed->~SecretKey();
  EXPECT_EQ(ToHex(storage, sizeof(storage)), ToHex(Bytes(sizeof(storage), 0)));
}

}  // namespace
}  // namespace ondrix
