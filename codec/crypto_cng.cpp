// SPDX-License-Identifier: MIT
// The cryptographic seam on Windows' CNG (bcrypt.dll), a system DLL since Vista, so the
// DLL still needs nothing but the system's own. Hashes and HMAC are CNG's. AES runs as
// CNG's block cipher in ECB mode, with the 128-bit cipher feedback of RFC 3826 built
// over it here (SP 800-38A 6.3): CNG's own CFB is 8-bit feedback under Wine, and the
// property that would select 128 bits is not implemented there. DES-CBC is CNG's where
// the system has it; Wine's CNG has no DES, and SetKey then reports kUnavailable, as
// every hash does for SHA-224, which CNG lacks.
#include "codec/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace ondrix {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

const wchar_t* HashAlgorithmId(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::kMd5: return BCRYPT_MD5_ALGORITHM;
    case HashAlgorithm::kSha1: return BCRYPT_SHA1_ALGORITHM;
    // CNG has no SHA-224, and it cannot be built from SHA-256 over CNG (its initial
    // values differ): HMAC-SHA-224 is unavailable on Windows.
    case HashAlgorithm::kSha224: return nullptr;
    case HashAlgorithm::kSha256: return BCRYPT_SHA256_ALGORITHM;
    case HashAlgorithm::kSha384: return BCRYPT_SHA384_ALGORITHM;
    case HashAlgorithm::kSha512: return BCRYPT_SHA512_ALGORITHM;
  }
  return nullptr;
}

ULONG Ulong(size_t byteCount) { return static_cast<ULONG>(byteCount); }

// An algorithm provider, closed with the object that opened it.
class Provider {
 public:
  Provider() = default;
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  ~Provider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  CryptoStatus Open(const wchar_t* id, ULONG flags) {
    return id != nullptr && Succeeded(BCryptOpenAlgorithmProvider(&handle_, id, nullptr, flags))
               ? CryptoStatus::kOk
               : CryptoStatus::kUnavailable;
  }
  // The size of the object buffer each hash or key of the provider takes.
  bool ObjectBytes(size_t* out) const {
    DWORD bytes = 0;
    ULONG written = 0;
    if (!Succeeded(BCryptGetProperty(handle_, BCRYPT_OBJECT_LENGTH,
                                     reinterpret_cast<PUCHAR>(&bytes), sizeof(bytes), &written,
                                     0))) {
      return false;
    }
    *out = bytes;
    return true;
  }
  BCRYPT_ALG_HANDLE Handle() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// A hash object in a buffer the caller owns, wiped when the hash ends: for HMAC it holds
// the key's inner and outer state.
class HashRun {
 public:
  bool Start(const Provider& provider, std::vector<uint8_t>& object, const uint8_t* key,
             size_t keyBytes) {
    End(object);
    return Succeeded(BCryptCreateHash(provider.Handle(), &hash_, object.data(),
                                      Ulong(object.size()), const_cast<PUCHAR>(key),
                                      Ulong(keyBytes), 0));
  }
  bool Update(const uint8_t* bytes, size_t byteCount) {
    return hash_ != nullptr &&
           Succeeded(BCryptHashData(hash_, const_cast<PUCHAR>(bytes), Ulong(byteCount), 0));
  }
  bool Finish(std::vector<uint8_t>& object, uint8_t* out, size_t outBytes) {
    const bool finished =
        hash_ != nullptr && Succeeded(BCryptFinishHash(hash_, out, Ulong(outBytes), 0));
    End(object);
    return finished;
  }
  void End(std::vector<uint8_t>& object) {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    hash_ = nullptr;
    WipeBytes(object.data(), object.size());
  }

 private:
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

struct Digest::Backend {
  ~Backend() { run.End(object); }
  Provider provider;
  std::vector<uint8_t> object;
  HashRun run;
  HashAlgorithm algorithm = HashAlgorithm::kMd5;
};

Digest::Digest() = default;
Digest::~Digest() = default;

CryptoStatus Digest::Start(HashAlgorithm algorithm) {
  if (backend_ == nullptr || backend_->algorithm != algorithm) {
    auto fresh = std::make_unique<Backend>();
    fresh->algorithm = algorithm;
    const CryptoStatus opened = fresh->provider.Open(HashAlgorithmId(algorithm), 0);
    if (opened != CryptoStatus::kOk) return opened;
    size_t objectBytes = 0;
    if (!fresh->provider.ObjectBytes(&objectBytes)) return CryptoStatus::kFailed;
    fresh->object.resize(objectBytes);
    backend_ = std::move(fresh);
  }
  return backend_->run.Start(backend_->provider, backend_->object, nullptr, 0)
             ? CryptoStatus::kOk
             : CryptoStatus::kFailed;
}

bool Digest::Update(const uint8_t* bytes, size_t byteCount) {
  return backend_ != nullptr && backend_->run.Update(bytes, byteCount);
}

bool Digest::Finish(uint8_t* outDigest) {
  return backend_ != nullptr &&
         backend_->run.Finish(backend_->object, outDigest, DigestBytes(backend_->algorithm));
}

// CNG takes the HMAC key when each hash is created, so the backend keeps a copy of it,
// wiped with the backend.
struct Hmac::Backend {
  ~Backend() {
    run.End(object);
    WipeBytes(key.data(), key.size());
  }
  Provider provider;
  std::vector<uint8_t> object;
  std::vector<uint8_t> key;
  HashRun run;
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
  const CryptoStatus opened =
      fresh->provider.Open(HashAlgorithmId(algorithm), BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (opened != CryptoStatus::kOk) return opened;
  size_t objectBytes = 0;
  if (!fresh->provider.ObjectBytes(&objectBytes)) return CryptoStatus::kFailed;
  fresh->object.resize(objectBytes);
  fresh->key.assign(key, key + keyBytes);
  backend_ = std::move(fresh);
  algorithm_ = algorithm;
  keyed_ = true;
  return CryptoStatus::kOk;
}

bool Hmac::Start() {
  return keyed_ && backend_->run.Start(backend_->provider, backend_->object, backend_->key.data(),
                                       backend_->key.size());
}

bool Hmac::Update(const uint8_t* bytes, size_t byteCount) {
  return keyed_ && backend_->run.Update(bytes, byteCount);
}

bool Hmac::Finish(uint8_t* outMac) {
  return keyed_ && backend_->run.Finish(backend_->object, outMac, DigestBytes(algorithm_));
}

struct Cipher::Backend {
  ~Backend() {
    if (key != nullptr) BCryptDestroyKey(key);
    WipeBytes(object.data(), object.size());
  }
  Provider provider;
  std::vector<uint8_t> object;  // the key schedule
  BCRYPT_KEY_HANDLE key = nullptr;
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
  const bool des = algorithm == CipherAlgorithm::kDesCbc;
  const CryptoStatus opened =
      fresh->provider.Open(des ? BCRYPT_DES_ALGORITHM : BCRYPT_AES_ALGORITHM, 0);
  if (opened != CryptoStatus::kOk) return opened;
  const wchar_t* mode = des ? BCRYPT_CHAIN_MODE_CBC : BCRYPT_CHAIN_MODE_ECB;
  size_t objectBytes = 0;
  if (!Succeeded(BCryptSetProperty(fresh->provider.Handle(), BCRYPT_CHAINING_MODE,
                                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                                   Ulong((wcslen(mode) + 1) * sizeof(wchar_t)), 0)) ||
      !fresh->provider.ObjectBytes(&objectBytes)) {
    return CryptoStatus::kFailed;
  }
  fresh->object.resize(objectBytes);
  if (!Succeeded(BCryptGenerateSymmetricKey(
          fresh->provider.Handle(), &fresh->key, fresh->object.data(), Ulong(fresh->object.size()),
          const_cast<PUCHAR>(key), Ulong(CipherKeyBytes(algorithm)), 0))) {
    return CryptoStatus::kFailed;
  }
  backend_ = std::move(fresh);
  algorithm_ = algorithm;
  keyed_ = true;
  return CryptoStatus::kOk;
}

namespace {

constexpr size_t kAesBlockBytes = 16;

// One AES block through CNG's ECB mode: the block cipher the feedback mode is built on.
bool EncryptBlock(BCRYPT_KEY_HANDLE key, const uint8_t* in, uint8_t* out) {
  ULONG written = 0;
  return Succeeded(BCryptEncrypt(key, const_cast<PUCHAR>(in), kAesBlockBytes, nullptr, nullptr, 0,
                                 out, kAesBlockBytes, &written, 0)) &&
         written == kAesBlockBytes;
}

// CFB with 128-bit segments (SP 800-38A 6.3): each block of output is the input XOR the
// encryption of the previous ciphertext block, the IV before the first; a last short
// block uses the keystream's first bytes. The ciphertext block is kept before the output
// is written, so that in equal to out works.
bool Cfb128(BCRYPT_KEY_HANDLE key, bool encrypt, const uint8_t* iv, const uint8_t* in,
            size_t byteCount, uint8_t* out) {
  uint8_t feedback[kAesBlockBytes];
  uint8_t keystream[kAesBlockBytes];
  std::memcpy(feedback, iv, kAesBlockBytes);
  bool ok = true;
  for (size_t at = 0; at < byteCount && ok; at += kAesBlockBytes) {
    ok = EncryptBlock(key, feedback, keystream);
    const size_t take = byteCount - at < kAesBlockBytes ? byteCount - at : kAesBlockBytes;
    for (size_t i = 0; i < take; ++i) {
      const uint8_t input = in[at + i];
      const uint8_t output = static_cast<uint8_t>(input ^ keystream[i]);
      feedback[i] = encrypt ? output : input;
      out[at + i] = output;
    }
  }
  WipeBytes(keystream, sizeof(keystream));
  return ok;
}

// CNG writes the chaining value back into the IV it is given, so it gets a copy.
bool DesCbc(BCRYPT_KEY_HANDLE key, bool encrypt, const uint8_t* iv, const uint8_t* in,
            size_t byteCount, uint8_t* out) {
  uint8_t chain[8];
  std::memcpy(chain, iv, sizeof(chain));
  ULONG written = 0;
  PUCHAR input = const_cast<PUCHAR>(in);
  const NTSTATUS status = encrypt
                              ? BCryptEncrypt(key, input, Ulong(byteCount), nullptr, chain,
                                              sizeof(chain), out, Ulong(byteCount), &written, 0)
                              : BCryptDecrypt(key, input, Ulong(byteCount), nullptr, chain,
                                              sizeof(chain), out, Ulong(byteCount), &written, 0);
  WipeBytes(chain, sizeof(chain));
  return Succeeded(status) && written == byteCount;
}

}  // namespace

bool Cipher::Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t byteCount,
                 uint8_t* out) {
  return algorithm_ == CipherAlgorithm::kDesCbc
             ? DesCbc(backend_->key, encrypt, iv, in, byteCount, out)
             : Cfb128(backend_->key, encrypt, iv, in, byteCount, out);
}

// CNG has no comparison of its own: the differences are gathered over every byte, through
// a volatile so that the compiler cannot stop at the first.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t byteCount) {
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < byteCount; ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

void WipeBytes(void* bytes, size_t byteCount) { SecureZeroMemory(bytes, byteCount); }

bool RandomBytes(uint8_t* out, size_t byteCount) {
  return Succeeded(
      BCryptGenRandom(nullptr, out, Ulong(byteCount), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace ondrix
