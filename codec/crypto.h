// SPDX-License-Identifier: MIT
// The one seam between the User-based Security Model and the platform's cryptographic
// library: digests and HMAC, the two ciphers USM uses, a constant-time comparison, a wipe
// and random bytes, in neutral types. OpenSSL's libcrypto implements it on Linux
// (crypto_openssl.cpp), the system's CNG on Windows (crypto_cng.cpp); nothing else in
// the library calls either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ondrix {

enum class HashAlgorithm : uint8_t { kMd5, kSha1, kSha224, kSha256, kSha384, kSha512 };

// The ciphers of USM's privacy protocols: DES in CBC mode (RFC 3414 8.1) and AES in the
// 128-bit cipher feedback mode (RFC 3826 3.1.3, with 192 and 256 bit keys alike).
enum class CipherAlgorithm : uint8_t { kDesCbc, kAes128Cfb, kAes192Cfb, kAes256Cfb };

inline constexpr size_t kMaxDigestBytes = 64;       // SHA-512
inline constexpr size_t kMaxCipherKeyBytes = 32;    // AES-256
inline constexpr size_t kMaxCipherBlockBytes = 16;  // AES; DES takes 8

constexpr size_t DigestBytes(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::kMd5: return 16;
    case HashAlgorithm::kSha1: return 20;
    case HashAlgorithm::kSha224: return 28;
    case HashAlgorithm::kSha256: return 32;
    case HashAlgorithm::kSha384: return 48;
    case HashAlgorithm::kSha512: return 64;
  }
  return 0;
}

constexpr size_t CipherKeyBytes(CipherAlgorithm algorithm) {
  switch (algorithm) {
    case CipherAlgorithm::kDesCbc: return 8;
    case CipherAlgorithm::kAes128Cfb: return 16;
    case CipherAlgorithm::kAes192Cfb: return 24;
    case CipherAlgorithm::kAes256Cfb: return 32;
  }
  return 0;
}

// The block, which is also the length of the initialization vector.
constexpr size_t CipherBlockBytes(CipherAlgorithm algorithm) {
  return algorithm == CipherAlgorithm::kDesCbc ? 8 : 16;
}

enum class CryptoStatus : uint8_t {
  kOk,
  // The platform's library lacks the algorithm: MD5 under a FIPS-only policy, or DES in
  // a CNG without it (Wine's).
  kUnavailable,
  // Any other failure of the library.
  kFailed,
};

// An incremental digest: Start, any number of Updates, Finish; then Start again.
class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  [[nodiscard]] CryptoStatus Start(HashAlgorithm algorithm);
  [[nodiscard]] bool Update(const uint8_t* bytes, size_t byteCount);
  // Writes DigestBytes(algorithm) bytes.
  [[nodiscard]] bool Finish(uint8_t* outDigest);

  struct Backend;

 private:
  std::unique_ptr<Backend> backend_;
};

// HMAC (RFC 2104) with a key set once; each message is Start, Updates and Finish, with no
// new key schedule. The backend keeps the key only inside the library's own state, which
// it clears when the key changes or the object ends.
class Hmac {
 public:
  Hmac();
  ~Hmac();
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;

  [[nodiscard]] CryptoStatus SetKey(HashAlgorithm algorithm, const uint8_t* key, size_t keyBytes);
  bool IsKeyed() const { return keyed_; }
  HashAlgorithm Algorithm() const { return algorithm_; }
  void Clear();

  [[nodiscard]] bool Start();
  [[nodiscard]] bool Update(const uint8_t* bytes, size_t byteCount);
  // Writes the whole DigestBytes(Algorithm()) bytes; USM keeps the first few.
  [[nodiscard]] bool Finish(uint8_t* outMac);

  struct Backend;

 private:
  std::unique_ptr<Backend> backend_;
  HashAlgorithm algorithm_ = HashAlgorithm::kMd5;
  bool keyed_ = false;
};

// A cipher with a key set once; each message gives its own initialization vector.
// Encrypt and Decrypt may work in place (out equal to in). For DES-CBC byteCount must be
// a multiple of 8; CFB takes any count.
class Cipher {
 public:
  Cipher();
  ~Cipher();
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  // key holds CipherKeyBytes(algorithm) bytes.
  [[nodiscard]] CryptoStatus SetKey(CipherAlgorithm algorithm, const uint8_t* key);
  bool IsKeyed() const { return keyed_; }
  CipherAlgorithm Algorithm() const { return algorithm_; }
  void Clear();

  // iv holds CipherBlockBytes(Algorithm()) bytes.
  [[nodiscard]] bool Encrypt(const uint8_t* iv, const uint8_t* in, size_t byteCount, uint8_t* out);
  [[nodiscard]] bool Decrypt(const uint8_t* iv, const uint8_t* in, size_t byteCount, uint8_t* out);

  struct Backend;

 private:
  // Whether the cipher is keyed and takes byteCount bytes.
  bool Takes(size_t byteCount) const;
  // The backend's run of one message, once Encrypt or Decrypt has found the call valid.
  bool Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t byteCount, uint8_t* out);

  std::unique_ptr<Backend> backend_;
  CipherAlgorithm algorithm_ = CipherAlgorithm::kAes128Cfb;
  bool keyed_ = false;
};

// Compares in a time that depends on byteCount only, so that a forged digest learns
// nothing from how long its refusal took.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t byteCount);

// Overwrites key material with zeros in a way the compiler may not drop as a dead store.
void WipeBytes(void* bytes, size_t byteCount);

// Bytes from the platform's cryptographic random source; false when it fails.
[[nodiscard]] bool RandomBytes(uint8_t* out, size_t byteCount);

}  // namespace ondrix
