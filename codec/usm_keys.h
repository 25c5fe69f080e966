// SPDX-License-Identifier: MIT
// The keys of the User-based Security Model: the protocols and what each needs, key
// material that wipes itself, password to key (RFC 3414 A.2, RFC 7860 for SHA-2),
// localization, the privacy key of each privacy protocol with both AES-192/256 key
// extensions, localized keys given as text, and a user's keys made ready once for every
// message (the keyed HMAC and cipher).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/crypto.h"
#include "codec/usm_result.h"

namespace ondrix {

enum class AuthProtocol : uint8_t { kNone, kMd5, kSha1, kSha224, kSha256, kSha384, kSha512 };

// AES-192 and AES-256 come with two key extensions: kAes192 and kAes256 extend a short
// localized key as draft-blumenthal-aes-usm-04 does (what net-snmp calls AES-192 and
// AES-256), kAes192Reeder and kAes256Reeder as draft-reeder-snmpv3-usm-3desede-00 does
// (what many devices use, and gosnmp calls AES192C and AES256C).
enum class PrivProtocol : uint8_t {
  kNone,
  kDes,
  kAes128,
  kAes192,
  kAes256,
  kAes192Reeder,
  kAes256Reeder,
};

enum class KeyExtension : uint8_t { kNone, kBlumenthal, kReeder };

// RFC 3414 11.2: a passphrase of at least 8 characters.
inline constexpr size_t kMinPassphraseBytes = 8;
// The longest key: a SHA-512 localized key.
inline constexpr size_t kMaxKeyBytes = kMaxDigestBytes;
// The bytes of the 1 MiB expansion of RFC 3414 A.2.
inline constexpr size_t kPassphraseExpansionBytes = 1048576;

// What an authentication protocol is: its hash, whose length is also its key's, and how
// many bytes of the HMAC a message carries (RFC 3414 6 and 7: 12; RFC 7860 4.2.1: 16, 24,
// 32 and 48).
struct AuthProtocolTraits {
  HashAlgorithm hash;
  size_t macBytes;
};

constexpr AuthProtocolTraits TraitsOf(AuthProtocol protocol) {
  switch (protocol) {
    case AuthProtocol::kMd5: return {HashAlgorithm::kMd5, 12};
    case AuthProtocol::kSha1: return {HashAlgorithm::kSha1, 12};
    case AuthProtocol::kSha224: return {HashAlgorithm::kSha224, 16};
    case AuthProtocol::kSha256: return {HashAlgorithm::kSha256, 24};
    case AuthProtocol::kSha384: return {HashAlgorithm::kSha384, 32};
    case AuthProtocol::kSha512: return {HashAlgorithm::kSha512, 48};
    case AuthProtocol::kNone: break;
  }
  return {HashAlgorithm::kMd5, 0};
}

constexpr size_t AuthKeyBytes(AuthProtocol protocol) {
  return protocol == AuthProtocol::kNone ? 0 : DigestBytes(TraitsOf(protocol).hash);
}

// What a privacy protocol is: its cipher, the bytes of its key (for DES the DES key and
// the 8 bytes of the pre-IV, RFC 3414 8.1.1.1) and how a short localized key is extended.
struct PrivProtocolTraits {
  CipherAlgorithm cipher;
  size_t keyBytes;
  KeyExtension extension;
};

constexpr PrivProtocolTraits TraitsOf(PrivProtocol protocol) {
  switch (protocol) {
    case PrivProtocol::kDes: return {CipherAlgorithm::kDesCbc, 16, KeyExtension::kNone};
    case PrivProtocol::kAes128: return {CipherAlgorithm::kAes128Cfb, 16, KeyExtension::kNone};
    case PrivProtocol::kAes192: return {CipherAlgorithm::kAes192Cfb, 24, KeyExtension::kBlumenthal};
    case PrivProtocol::kAes256: return {CipherAlgorithm::kAes256Cfb, 32, KeyExtension::kBlumenthal};
    case PrivProtocol::kAes192Reeder:
      return {CipherAlgorithm::kAes192Cfb, 24, KeyExtension::kReeder};
    case PrivProtocol::kAes256Reeder:
      return {CipherAlgorithm::kAes256Cfb, 32, KeyExtension::kReeder};
    case PrivProtocol::kNone: break;
  }
  return {CipherAlgorithm::kAes128Cfb, 0, KeyExtension::kNone};
}

constexpr size_t PrivKeyBytes(PrivProtocol protocol) { return TraitsOf(protocol).keyBytes; }

// Key material of up to kMaxKeyBytes, overwritten whenever it is replaced and when it
// ends. It is neither copied nor printed: a key moves only into another SecretKey or into
// the crypto seam.
class SecretKey {
 public:
  SecretKey() = default;
  ~SecretKey() { Wipe(); }
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;

  // Replaces the key with byteCount bytes; false (and an empty key) past kMaxKeyBytes.
  bool Assign(const uint8_t* bytes, size_t byteCount);
  // Wipes the key and gives room for byteCount bytes for the caller to fill, or null past
  // kMaxKeyBytes.
  uint8_t* Replace(size_t byteCount);
  // Keeps the first byteCount bytes and wipes the rest.
  void Truncate(size_t byteCount);
  void Wipe();

  const uint8_t* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  uint8_t bytes_[kMaxKeyBytes] = {};
  size_t size_ = 0;
};

// Ku of RFC 3414 A.2: the digest of the passphrase repeated to 1 MiB, with the
// authentication protocol's hash. Refuses a passphrase under kMinPassphraseBytes.
UsmResult PasswordToKey(AuthProtocol protocol, std::string_view passphrase, SecretKey* outKey);

// Kul = H(Ku || engineID || Ku) (RFC 3414 2.6, A.2).
UsmResult LocalizeKey(AuthProtocol protocol, const SecretKey& masterKey, const uint8_t* engineId,
                      size_t engineIdBytes, SecretKey* outKey);

// The privacy key of privProtocol from the privacy passphrase's Ku (made with the
// authentication protocol's hash, as RFC 3826 1.2 and RFC 7860 ask): localized with that
// hash, extended when it is shorter than the cipher's key, and cut to PrivKeyBytes. For
// the Reeder extension this runs the 1 MiB expansion once more, on the localized key.
UsmResult LocalizePrivacyKey(AuthProtocol authProtocol, PrivProtocol privProtocol,
                             const SecretKey& masterKey, const uint8_t* engineId,
                             size_t engineIdBytes, SecretKey* outKey);

// A key written as hexadecimal text, "0x" before it or not, as net-snmp's -3k and -3K
// take localized keys. Refuses anything else, with kBadKey.
UsmResult KeyFromHex(std::string_view text, SecretKey* outKey);

// A localized key given directly must be as long as the protocol's: for authentication
// the hash's length; for privacy PrivKeyBytes, or the authentication hash's length where
// that is longer, which is cut as a derived key is (a SHA-1 localized key for AES-128).
UsmResult CheckAuthKey(AuthProtocol protocol, const SecretKey& key);
UsmResult FitPrivacyKey(AuthProtocol authProtocol, PrivProtocol privProtocol, SecretKey* key);

// One user's localized keys, made ready once: the HMAC keyed with the authentication key,
// the cipher keyed with the privacy key, and for DES its pre-IV. Every message signs,
// checks, encrypts and decrypts with these, so no message derives or schedules a key.
// Nothing here is copied out; Clear, a new Set and the end of the object wipe it all.
class UsmUserKeys {
 public:
  UsmUserKeys() = default;
  ~UsmUserKeys() { Clear(); }
  UsmUserKeys(const UsmUserKeys&) = delete;
  UsmUserKeys& operator=(const UsmUserKeys&) = delete;

  // authKey for authProtocol (null with kNone); privKey for privProtocol, which needs
  // authentication (null with kNone). The keys must have the protocols' lengths
  // (CheckAuthKey, FitPrivacyKey). On a refusal the object holds no keys.
  UsmResult Set(AuthProtocol authProtocol, const SecretKey* authKey, PrivProtocol privProtocol,
                const SecretKey* privKey);
  void Clear();

  AuthProtocol Auth() const { return auth_; }
  PrivProtocol Priv() const { return priv_; }
  size_t MacBytes() const { return TraitsOf(auth_).macBytes; }

  Hmac& Mac() { return hmac_; }
  Cipher& PrivacyCipher() { return cipher_; }
  const uint8_t* DesPreIv() const { return preIv_; }

 private:
  AuthProtocol auth_ = AuthProtocol::kNone;
  PrivProtocol priv_ = PrivProtocol::kNone;
  Hmac hmac_;
  Cipher cipher_;
  uint8_t preIv_[8] = {};
};

}  // namespace ondrix
