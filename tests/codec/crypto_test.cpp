// SPDX-License-Identifier: MIT
// The crypto seam against the standards' own known answers, the same on every backend:
// digests of "abc" (RFC 1321, FIPS 180-2), HMAC test case 2 of RFC 2202 and RFC 4231,
// AES-CFB128 of SP 800-38A F.3.13/15/17, DES-CBC of FIPS 81; a key set once serving many
// messages, in place and in pieces; and the named refusal where the platform lacks an
// algorithm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/crypto.h"
#include "crypto_platform.h"
#include "hex.h"

namespace ondrix {
namespace {

using test::Hex;
using test::ToHex;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct HashCase {
  const char* name;
  HashAlgorithm hash;
  const char* digestOfAbc;
  const char* hmacOfJefe;
};

const HashCase kHashCases[] = {
    {"MD5", HashAlgorithm::kMd5, "900150983cd24fb0d6963f7d28e17f72",
     "750c783e6ab0b503eaa86e310a5db738"},
    {"SHA-1", HashAlgorithm::kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d",
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"SHA-224", HashAlgorithm::kSha224, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
     "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
    {"SHA-256", HashAlgorithm::kSha256,
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"SHA-384", HashAlgorithm::kSha384,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
     "8086072ba1e7cc2358baeca134c825a7",
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
     "8e2240ca5e69e2c78b3239ecfab21649"},
    {"SHA-512", HashAlgorithm::kSha512,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
     "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
};

TEST(CryptoTest, DigestsGiveTheStandardsAnswers) {
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.name);
    Digest digest;
    const Bytes abc = Text("abc");
    if (test::PlatformLacks(c.hash)) {
      std::printf("note: %s is not in this platform's CNG; Start gives kUnavailable\n", c.name);
      EXPECT_EQ(digest.Start(c.hash), CryptoStatus::kUnavailable);
      continue;
    }
    Bytes out(DigestBytes(c.hash));
    ASSERT_EQ(digest.Start(c.hash), CryptoStatus::kOk);
    ASSERT_TRUE(digest.Update(abc.data(), abc.size()));
    ASSERT_TRUE(digest.Finish(out.data()));
    EXPECT_EQ(ToHex(out), ToHex(Hex(c.digestOfAbc)));
    // Started again, in pieces: the same digest, nothing left of the first run.
    ASSERT_EQ(digest.Start(c.hash), CryptoStatus::kOk);
    for (uint8_t byte : abc) ASSERT_TRUE(digest.Update(&byte, 1));
    ASSERT_TRUE(digest.Finish(out.data()));
    EXPECT_EQ(ToHex(out), ToHex(Hex(c.digestOfAbc)));
  }
}

TEST(CryptoTest, HmacGivesTheStandardsAnswersForEveryMessageOnOneKey) {
  const Bytes key = Text("Jefe");
  const Bytes data = Text("what do ya want for nothing?");
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.name);
    Hmac hmac;
    if (test::PlatformLacks(c.hash)) {
      EXPECT_EQ(hmac.SetKey(c.hash, key.data(), key.size()), CryptoStatus::kUnavailable);
      EXPECT_FALSE(hmac.IsKeyed());
      EXPECT_FALSE(hmac.Start());
      continue;
    }
    ASSERT_EQ(hmac.SetKey(c.hash, key.data(), key.size()), CryptoStatus::kOk);
    Bytes out(DigestBytes(c.hash));
    // Three messages on the one key: the second cut in two, the third after another
    // message, so that no state carries over from one to the next.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(hmac.Start());
      if (round == 1) {
        ASSERT_TRUE(hmac.Update(data.data(), 10));
        ASSERT_TRUE(hmac.Update(data.data() + 10, data.size() - 10));
      } else {
        ASSERT_TRUE(hmac.Update(data.data(), data.size()));
      }
      ASSERT_TRUE(hmac.Finish(out.data()));
      EXPECT_EQ(ToHex(out), ToHex(Hex(c.hmacOfJefe)));
      if (round == 1) {
        ASSERT_TRUE(hmac.Start());
        ASSERT_TRUE(hmac.Update(key.data(), key.size()));
        ASSERT_TRUE(hmac.Finish(out.data()));
        EXPECT_NE(ToHex(out), ToHex(Hex(c.hmacOfJefe)));
      }
    }
    hmac.Clear();
    EXPECT_FALSE(hmac.IsKeyed());
    EXPECT_FALSE(hmac.Start());
  }
}

struct CipherCase {
  const char* name;
  CipherAlgorithm cipher;
  const char* key;
  const char* iv;
  const char* plaintext;
  const char* ciphertext;
};

constexpr const char* kSp80038aPlaintext =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kSp80038aIv = "000102030405060708090a0b0c0d0e0f";

const CipherCase kCipherCases[] = {
    {"AES-128-CFB128 (SP 800-38A F.3.13)", CipherAlgorithm::kAes128Cfb,
     "2b7e151628aed2a6abf7158809cf4f3c", kSp80038aIv, kSp80038aPlaintext,
     "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"AES-192-CFB128 (SP 800-38A F.3.15)", CipherAlgorithm::kAes192Cfb,
     "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kSp80038aIv, kSp80038aPlaintext,
     "cdc80d6fddf18cab34c25909c99a4174 67ce7f7f81173621961a2b70171d3d7a"
     "2e1e8a1dd59b88b1c8e60fed1efac4c9 c05f9f9ca9834fa042ae8fba584b09ff"},
    {"AES-256-CFB128 (SP 800-38A F.3.17)", CipherAlgorithm::kAes256Cfb,
     "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kSp80038aIv,
     kSp80038aPlaintext,
     "dc7e84bfda79164b7ecd8486985d3860 39ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f9 75a385741ab9cef82031623d55b1e471"},
    {"DES-CBC (FIPS 81)", CipherAlgorithm::kDesCbc, "0123456789abcdef", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",  // "Now is the time for all "
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
};

TEST(CryptoTest, CiphersGiveTheStandardsAnswersForEveryMessageOnOneKey) {
  for (const CipherCase& c : kCipherCases) {
    SCOPED_TRACE(c.name);
    const Bytes key = Hex(c.key);
    const Bytes iv = Hex(c.iv);
    const Bytes plaintext = Hex(c.plaintext);
    const Bytes ciphertext = Hex(c.ciphertext);
    ASSERT_EQ(key.size(), CipherKeyBytes(c.cipher));
    ASSERT_EQ(iv.size(), CipherBlockBytes(c.cipher));
    Cipher cipher;
    if (test::PlatformLacks(c.cipher)) {
      std::printf(
          "note: %s is not in this platform's CNG (Wine's has no DES); SetKey gives "
          "kUnavailable\n",
          c.name);
      EXPECT_EQ(cipher.SetKey(c.cipher, key.data()), CryptoStatus::kUnavailable);
      EXPECT_FALSE(cipher.IsKeyed());
      Bytes out(plaintext.size());
      EXPECT_FALSE(cipher.Encrypt(iv.data(), plaintext.data(), plaintext.size(), out.data()));
      continue;
    }
    ASSERT_EQ(cipher.SetKey(c.cipher, key.data()), CryptoStatus::kOk);
    // A message under another IV between two known ones: each message starts afresh.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      Bytes out(plaintext.size());
      ASSERT_TRUE(cipher.Encrypt(iv.data(), plaintext.data(), plaintext.size(), out.data()));
      EXPECT_EQ(ToHex(out), ToHex(ciphertext));
      ASSERT_TRUE(cipher.Decrypt(iv.data(), ciphertext.data(), ciphertext.size(), out.data()));
      EXPECT_EQ(ToHex(out), ToHex(plaintext));
      // In place, both ways.
      Bytes inPlace = plaintext;
      ASSERT_TRUE(cipher.Encrypt(iv.data(), inPlace.data(), inPlace.size(), inPlace.data()));
      EXPECT_EQ(ToHex(inPlace), ToHex(ciphertext));
      ASSERT_TRUE(cipher.Decrypt(iv.data(), inPlace.data(), inPlace.size(), inPlace.data()));
      EXPECT_EQ(ToHex(inPlace), ToHex(plaintext));
      Bytes otherIv = iv;
      otherIv[0] ^= 0x80;
      ASSERT_TRUE(cipher.Encrypt(otherIv.data(), plaintext.data(), plaintext.size(), out.data()));
      EXPECT_NE(ToHex(out), ToHex(ciphertext));
    }
  }
}

// CFB needs no padding: the ciphertext of a prefix is the prefix of the ciphertext, down to
// a last block of a single byte. DES-CBC takes whole blocks only.
TEST(CryptoTest, FeedbackModeTakesAnyLengthAndDesWholeBlocksOnly) {
  for (const CipherCase& c : kCipherCases) {
    SCOPED_TRACE(c.name);
    if (test::PlatformLacks(c.cipher)) continue;
    const Bytes key = Hex(c.key);
    const Bytes iv = Hex(c.iv);
    const Bytes plaintext = Hex(c.plaintext);
    const Bytes ciphertext = Hex(c.ciphertext);
    Cipher cipher;
    ASSERT_EQ(cipher.SetKey(c.cipher, key.data()), CryptoStatus::kOk);
    for (size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{37}}) {
      SCOPED_TRACE(length);
      if (length > plaintext.size()) continue;
      Bytes out(length);
      if (c.cipher == CipherAlgorithm::kDesCbc) {
        if (length % 8 != 0) {
          EXPECT_FALSE(cipher.Encrypt(iv.data(), plaintext.data(), length, out.data()));
          EXPECT_FALSE(cipher.Decrypt(iv.data(), ciphertext.data(), length, out.data()));
        }
        continue;
      }
      ASSERT_TRUE(cipher.Encrypt(iv.data(), plaintext.data(), length, out.data()));
      EXPECT_EQ(ToHex(out), ToHex(Bytes(ciphertext.begin(), ciphertext.begin() + length)));
      ASSERT_TRUE(cipher.Decrypt(iv.data(), ciphertext.data(), length, out.data()));
      EXPECT_EQ(ToHex(out), ToHex(Bytes(plaintext.begin(), plaintext.begin() + length)));
    }
  }
}

TEST(CryptoTest, AClearedOrUnkeyedCipherRefusesEveryMessage) {
  Cipher cipher;
  uint8_t block[16] = {};
  EXPECT_FALSE(cipher.Encrypt(block, block, sizeof(block), block));
  ASSERT_EQ(cipher.SetKey(CipherAlgorithm::kAes128Cfb, block), CryptoStatus::kOk);
  EXPECT_TRUE(cipher.IsKeyed());
  cipher.Clear();
  EXPECT_FALSE(cipher.IsKeyed());
  EXPECT_FALSE(cipher.Decrypt(block, block, sizeof(block), block));
}

TEST(CryptoTest, ConstantTimeEqualSeesADifferenceInAnyByte) {
  const Bytes digest = Hex(kHashCases[3].digestOfAbc);
  EXPECT_TRUE(ConstantTimeEqual(digest.data(), digest.data(), digest.size()));
  EXPECT_TRUE(ConstantTimeEqual(digest.data(), nullptr, 0));
  for (size_t i = 0; i < digest.size(); ++i) {
    Bytes other = digest;
    other[i] ^= 0x01;
    EXPECT_FALSE(ConstantTimeEqual(digest.data(), other.data(), other.size())) << i;
  }
}

TEST(CryptoTest, WipeAndRandomBytes) {
  Bytes key = Hex(kCipherCases[2].key);
  WipeBytes(key.data(), key.size());
  EXPECT_EQ(key, Bytes(key.size(), 0));
  // Two draws of 16 random bytes agree with a chance of 2^-128.
  uint8_t first[16] = {};
  uint8_t second[16] = {};
  ASSERT_TRUE(RandomBytes(first, sizeof(first)));
  ASSERT_TRUE(RandomBytes(second, sizeof(second)));
  EXPECT_NE(ToHex(first, sizeof(first)), ToHex(second, sizeof(second)));
}

}  // namespace
}  // namespace ondrix
