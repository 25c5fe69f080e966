// SPDX-License-Identifier: MIT
// The cryptographic seam on OpenSSL 3's libcrypto, through EVP. Every algorithm is
// fetched once, when a key is set, so that a message costs no lookup and no key schedule.
//
// OpenSSL 3 keeps DES in its legacy provider, which the default library context does not
// load. A DES cipher therefore creates a library context of its own and loads the legacy
// provider into that context alone: the process's default context, which the host
// program may use for OpenSSL itself, stays exactly as it was, and no state outlives the
// cipher. Everything else is fetched from the default context, which this code never
// changes.
#include "codec/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <climits>

namespace ondrix {
namespace {

const char* DigestName(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::kMd5: return "MD5";
    case HashAlgorithm::kSha1: return "SHA1";
    case HashAlgorithm::kSha224: return "SHA2-224";
    case HashAlgorithm::kSha256: return "SHA2-256";
    case HashAlgorithm::kSha384: return "SHA2-384";
    case HashAlgorithm::kSha512: return "SHA2-512";
  }
  return "";
}

// "AES-128-CFB" is OpenSSL's 128-bit feedback; the 1- and 8-bit ones are named CFB1 and
// CFB8.
const char* CipherName(CipherAlgorithm algorithm) {
  switch (algorithm) {
    case CipherAlgorithm::kDesCbc: return "DES-CBC";
    case CipherAlgorithm::kAes128Cfb: return "AES-128-CFB";
    case CipherAlgorithm::kAes192Cfb: return "AES-192-CFB";
    case CipherAlgorithm::kAes256Cfb: return "AES-256-CFB";
  }
  return "";
}

// EVP takes int lengths; USM's messages are far shorter.
bool FitsInt(size_t byteCount) { return byteCount <= static_cast<size_t>(INT_MAX); }

}  // namespace

struct Digest::Backend {
  ~Backend() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(digest);
  }
  EVP_MD* digest = nullptr;
  EVP_MD_CTX* context = nullptr;
  HashAlgorithm algorithm = HashAlgorithm::kMd5;
};

Digest::Digest() = default;
Digest::~Digest() = default;

CryptoStatus Digest::Start(HashAlgorithm algorithm) {
  if (backend_ == nullptr || backend_->algorithm != algorithm) {
    auto fresh = std::make_unique<Backend>();
    fresh->algorithm = algorithm;
    fresh->digest = EVP_MD_fetch(nullptr, DigestName(algorithm), nullptr);
    if (fresh->digest == nullptr) return CryptoStatus::kUnavailable;
    fresh->context = EVP_MD_CTX_new();
    if (fresh->context == nullptr) return CryptoStatus::kFailed;
    backend_ = std::move(fresh);
  }
  return EVP_DigestInit_ex2(backend_->context, backend_->digest, nullptr) == 1
             ? CryptoStatus::kOk
             : CryptoStatus::kFailed;
}

bool Digest::Update(const uint8_t* bytes, size_t byteCount) {
  return backend_ != nullptr && EVP_DigestUpdate(backend_->context, bytes, byteCount) == 1;
}

bool Digest::Finish(uint8_t* outDigest) {
  unsigned int written = 0;
  return backend_ != nullptr && EVP_DigestFinal_ex(backend_->context, outDigest, &written) == 1 &&
         written == DigestBytes(backend_->algorithm);
}

struct Hmac::Backend {
  // EVP_MAC_CTX_free clears the key state it holds.
  ~Backend() {
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
  }
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* context = nullptr;
};

Hmac::Hmac() = default;
Hmac::~Hmac() = default;

void Hmac::Clear() {
  backend_.reset();
  keyed_ = false;
}

CryptoStatus Hmac::SetKey(HashAlgorithm algorithm, const uint8_t* key, size_t keyBytes) {
  Clear();
  auto fresh = std::make_unique<Backend>();
  fresh->mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
  if (fresh->mac == nullptr) return CryptoStatus::kUnavailable;
  fresh->context = EVP_MAC_CTX_new(fresh->mac);
  if (fresh->context == nullptr) return CryptoStatus::kFailed;
  // Fetching the digest first tells a missing algorithm from a failure.
  EVP_MD* digest = EVP_MD_fetch(nullptr, DigestName(algorithm), nullptr);
  if (digest == nullptr) return CryptoStatus::kUnavailable;
  EVP_MD_free(digest);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(
                             OSSL_MAC_PARAM_DIGEST, const_cast<char*>(DigestName(algorithm)), 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(fresh->context, key, keyBytes, params) != 1) return CryptoStatus::kFailed;
  backend_ = std::move(fresh);
  algorithm_ = algorithm;
  keyed_ = true;
  return CryptoStatus::kOk;
}

// Initialising with no key restarts the MAC on the key already set.
bool Hmac::Start() { return keyed_ && EVP_MAC_init(backend_->context, nullptr, 0, nullptr) == 1; }

bool Hmac::Update(const uint8_t* bytes, size_t byteCount) {
  return keyed_ && EVP_MAC_update(backend_->context, bytes, byteCount) == 1;
}

bool Hmac::Finish(uint8_t* outMac) {
  size_t written = 0;
  return keyed_ && EVP_MAC_final(backend_->context, outMac, &written, kMaxDigestBytes) == 1 &&
         written == DigestBytes(algorithm_);
}

struct Cipher::Backend {
  // The providers clear their key schedules when a context is freed.
  ~Backend() {
    EVP_CIPHER_CTX_free(encryption);
    EVP_CIPHER_CTX_free(decryption);
    EVP_CIPHER_free(cipher);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(library);
  }
  OSSL_LIB_CTX* library = nullptr;  // DES only: the context the legacy provider is in
  OSSL_PROVIDER* legacy = nullptr;
  EVP_CIPHER* cipher = nullptr;
  // One context a direction, each keyed once.
  EVP_CIPHER_CTX* encryption = nullptr;
  EVP_CIPHER_CTX* decryption = nullptr;
};

Cipher::Cipher() = default;
Cipher::~Cipher() = default;

void Cipher::Clear() {
  backend_.reset();
  keyed_ = false;
}

CryptoStatus Cipher::SetKey(CipherAlgorithm algorithm, const uint8_t* key) {
  Clear();
  auto fresh = std::make_unique<Backend>();
  if (algorithm == CipherAlgorithm::kDesCbc) {
    fresh->library = OSSL_LIB_CTX_new();
    if (fresh->library == nullptr) return CryptoStatus::kFailed;
    fresh->legacy = OSSL_PROVIDER_load(fresh->library, "legacy");
    if (fresh->legacy == nullptr) return CryptoStatus::kUnavailable;
  }
  fresh->cipher = EVP_CIPHER_fetch(fresh->library, CipherName(algorithm), nullptr);
  if (fresh->cipher == nullptr) return CryptoStatus::kUnavailable;
  fresh->encryption = EVP_CIPHER_CTX_new();
  fresh->decryption = EVP_CIPHER_CTX_new();
  if (fresh->encryption == nullptr || fresh->decryption == nullptr ||
      EVP_CipherInit_ex2(fresh->encryption, fresh->cipher, key, nullptr, 1, nullptr) != 1 ||
      EVP_CipherInit_ex2(fresh->decryption, fresh->cipher, key, nullptr, 0, nullptr) != 1) {
    return CryptoStatus::kFailed;
  }
  // USM pads DES itself; CFB has no padding to turn off.
  EVP_CIPHER_CTX_set_padding(fresh->encryption, 0);
  EVP_CIPHER_CTX_set_padding(fresh->decryption, 0);
  backend_ = std::move(fresh);
  algorithm_ = algorithm;
  keyed_ = true;
  return CryptoStatus::kOk;
}

// A new IV on the context keyed before (no cipher, no key: both stay), then the bytes.
bool Cipher::Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t byteCount,
                 uint8_t* out) {
  if (!FitsInt(byteCount)) return false;
  EVP_CIPHER_CTX* context = encrypt ? backend_->encryption : backend_->decryption;
  int written = 0;
  int finished = 0;
  return EVP_CipherInit_ex2(context, nullptr, nullptr, iv, encrypt ? 1 : 0, nullptr) == 1 &&
         EVP_CipherUpdate(context, out, &written, in, static_cast<int>(byteCount)) == 1 &&
         EVP_CipherFinal_ex(context, out + written, &finished) == 1 &&
         static_cast<size_t>(written) + static_cast<size_t>(finished) == byteCount;
}

bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t byteCount) {
  return CRYPTO_memcmp(a, b, byteCount) == 0;
}

void WipeBytes(void* bytes, size_t byteCount) { OPENSSL_cleanse(bytes, byteCount); }

bool RandomBytes(uint8_t* out, size_t byteCount) {
  return FitsInt(byteCount) && RAND_bytes(out, static_cast<int>(byteCount)) == 1;
}

}  // namespace ondrix
