// SPDX-License-Identifier: MIT
// USM's keys: the derivations run on the crypto seam's digests, and every intermediate
// key lives in a SecretKey or a buffer wiped before it goes out of scope.
#include "codec/usm_keys.h"

#include <cstring>

namespace ondrix {

const char* UsmResultName(UsmResult result) {
  switch (result) {
    case UsmResult::kOk: return "ok";
    case UsmResult::kUnsupportedSecurityLevel: return "unsupported security level";
    case UsmResult::kNotInTimeWindow: return "not in time window";
    case UsmResult::kUnknownUserName: return "unknown user name";
    case UsmResult::kUnknownEngineId: return "unknown engine ID";
    case UsmResult::kWrongDigest: return "wrong digest";
    case UsmResult::kDecryptionError: return "decryption error";
    case UsmResult::kUnknownSecurityModel: return "unknown security model";
    case UsmResult::kInvalidFlags: return "invalid msgFlags";
    case UsmResult::kOtherReport: return "other report";
    case UsmResult::kMalformed: return "malformed message";
    case UsmResult::kNotVersion3: return "not SNMPv3";
    case UsmResult::kPassphraseTooShort: return "passphrase shorter than 8 characters";
    case UsmResult::kBadKey: return "key of the wrong length or form";
    case UsmResult::kNoRoom: return "no room";
    case UsmResult::kCryptoUnavailable: return "algorithm unavailable";
    case UsmResult::kCryptoFailed: return "cryptographic library failure";
  }
  return "?";
}

namespace {

UsmResult FromCrypto(CryptoStatus status) {
  switch (status) {
    case CryptoStatus::kOk: return UsmResult::kOk;
    case CryptoStatus::kUnavailable: return UsmResult::kCryptoUnavailable;
    case CryptoStatus::kFailed: break;
  }
  return UsmResult::kCryptoFailed;
}

// The passphrase repeated to kPassphraseExpansionBytes, fed to the digest in runs of whole
// copies: a digest does not depend on where its input is cut, so the stream is the one
// RFC 3414 A.2 builds 64 bytes at a time.
constexpr size_t kRepeatRoomBytes = 4096;

UsmResult ExpandPassphrase(HashAlgorithm hash, const uint8_t* passphrase, size_t byteCount,
                           SecretKey* outKey) {
  outKey->Wipe();
  if (byteCount == 0) return UsmResult::kBadKey;
  uint8_t repeated[kRepeatRoomBytes];
  const uint8_t* run = passphrase;
  size_t runBytes = byteCount;
  if (byteCount < sizeof(repeated)) {
    const size_t copies = sizeof(repeated) / byteCount;
    for (size_t i = 0; i < copies; ++i)
      std::memcpy(repeated + i * byteCount, passphrase, byteCount);
    run = repeated;
    runBytes = copies * byteCount;
  }
  Digest digest;
  UsmResult result = FromCrypto(digest.Start(hash));
  for (size_t fed = 0; result == UsmResult::kOk && fed < kPassphraseExpansionBytes;) {
    const size_t take =
        kPassphraseExpansionBytes - fed < runBytes ? kPassphraseExpansionBytes - fed : runBytes;
    if (!digest.Update(run, take)) result = UsmResult::kCryptoFailed;
    fed += take;
  }
  uint8_t* out = outKey->Replace(DigestBytes(hash));
  if (result == UsmResult::kOk && !digest.Finish(out)) result = UsmResult::kCryptoFailed;
  WipeBytes(repeated, sizeof(repeated));
  if (result != UsmResult::kOk) outKey->Wipe();
  return result;
}

// H(key || engineID || key) into out, which holds DigestBytes(hash) bytes.
UsmResult Localize(HashAlgorithm hash, const uint8_t* key, size_t keyBytes, const uint8_t* engineId,
                   size_t engineIdBytes, uint8_t* out) {
  Digest digest;
  const UsmResult started = FromCrypto(digest.Start(hash));
  if (started != UsmResult::kOk) return started;
  return digest.Update(key, keyBytes) && digest.Update(engineId, engineIdBytes) &&
                 digest.Update(key, keyBytes) && digest.Finish(out)
             ? UsmResult::kOk
             : UsmResult::kCryptoFailed;
}

bool ValidEngineId(const uint8_t* engineId, size_t engineIdBytes) {
  return engineId != nullptr || engineIdBytes == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool SecretKey::Assign(const uint8_t* bytes, size_t byteCount) {
  uint8_t* room = Replace(byteCount);
  if (room == nullptr) return false;
  if (byteCount > 0) std::memmove(room, bytes, byteCount);
  return true;
}

uint8_t* SecretKey::Replace(size_t byteCount) {
  Wipe();
  if (byteCount > sizeof(bytes_)) return nullptr;
  size_ = byteCount;
  return bytes_;
}

void SecretKey::Truncate(size_t byteCount) {
  if (byteCount >= size_) return;
  WipeBytes(bytes_ + byteCount, size_ - byteCount);
  size_ = byteCount;
}

void SecretKey::Wipe() {
  WipeBytes(bytes_, sizeof(bytes_));
  size_ = 0;
}

UsmResult PasswordToKey(AuthProtocol protocol, std::string_view passphrase, SecretKey* outKey) {
  outKey->Wipe();
  if (protocol == AuthProtocol::kNone) return UsmResult::kBadKey;
  if (passphrase.size() < kMinPassphraseBytes) return UsmResult::kPassphraseTooShort;
  return ExpandPassphrase(TraitsOf(protocol).hash,
                          reinterpret_cast<const uint8_t*>(passphrase.data()), passphrase.size(),
                          outKey);
}

UsmResult LocalizeKey(AuthProtocol protocol, const SecretKey& masterKey, const uint8_t* engineId,
                      size_t engineIdBytes, SecretKey* outKey) {
  if (protocol == AuthProtocol::kNone || masterKey.Empty() ||
      !ValidEngineId(engineId, engineIdBytes)) {
    outKey->Wipe();
    return UsmResult::kBadKey;
  }
  const HashAlgorithm hash = TraitsOf(protocol).hash;
  uint8_t localized[kMaxDigestBytes];
  const UsmResult result =
      Localize(hash, masterKey.Bytes(), masterKey.Size(), engineId, engineIdBytes, localized);
  if (result == UsmResult::kOk) {
    outKey->Assign(localized, DigestBytes(hash));
  } else {
    outKey->Wipe();
  }
  WipeBytes(localized, sizeof(localized));
  return result;
}

UsmResult LocalizePrivacyKey(AuthProtocol authProtocol, PrivProtocol privProtocol,
                             const SecretKey& masterKey, const uint8_t* engineId,
                             size_t engineIdBytes, SecretKey* outKey) {
  outKey->Wipe();
  if (privProtocol == PrivProtocol::kNone) return UsmResult::kBadKey;
  if (authProtocol == AuthProtocol::kNone) return UsmResult::kUnsupportedSecurityLevel;
  if (masterKey.Empty() || !ValidEngineId(engineId, engineIdBytes)) return UsmResult::kBadKey;
  const HashAlgorithm hash = TraitsOf(authProtocol).hash;
  const size_t hashBytes = DigestBytes(hash);
  const PrivProtocolTraits traits = TraitsOf(privProtocol);

  // The key grows a digest at a time; one step is enough for every pair of USM's hashes
  // and ciphers (MD5 doubled is the 32 bytes of AES-256), and the room holds two.
  uint8_t key[2 * kMaxDigestBytes];
  size_t keyBytes = hashBytes;
  UsmResult result =
      Localize(hash, masterKey.Bytes(), masterKey.Size(), engineId, engineIdBytes, key);
  while (result == UsmResult::kOk && keyBytes < traits.keyBytes) {
    if (keyBytes + hashBytes > sizeof(key)) {
      result = UsmResult::kCryptoFailed;
    } else if (traits.extension == KeyExtension::kBlumenthal) {
      // draft-blumenthal-aes-usm-04 3.1.2.1: Kul' = Kul || H(Kul), repeated as needed.
      Digest digest;
      result = FromCrypto(digest.Start(hash));
      if (result == UsmResult::kOk &&
          !(digest.Update(key, keyBytes) && digest.Finish(key + keyBytes))) {
        result = UsmResult::kCryptoFailed;
      }
    } else if (traits.extension == KeyExtension::kReeder) {
      // draft-reeder-snmpv3-usm-3desede-00 2.1: the key so far taken as a passphrase,
      // expanded and localized again, is appended to it.
      SecretKey expanded;
      result = ExpandPassphrase(hash, key, keyBytes, &expanded);
      if (result == UsmResult::kOk) {
        result = Localize(hash, expanded.Bytes(), expanded.Size(), engineId, engineIdBytes,
                          key + keyBytes);
      }
    } else {
      result = UsmResult::kBadKey;  // a cipher longer than its hash, with no extension
    }
    keyBytes += hashBytes;
  }
  if (result == UsmResult::kOk) outKey->Assign(key, traits.keyBytes);
  WipeBytes(key, sizeof(key));
  return result;
}

UsmResult KeyFromHex(std::string_view text, SecretKey* outKey) {
  outKey->Wipe();
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxKeyBytes) {
    return UsmResult::kBadKey;
  }
  uint8_t* out = outKey->Replace(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      outKey->Wipe();
      return UsmResult::kBadKey;
    }
    out[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return UsmResult::kOk;
}

UsmResult CheckAuthKey(AuthProtocol protocol, const SecretKey& key) {
  return protocol != AuthProtocol::kNone && key.Size() == AuthKeyBytes(protocol)
             ? UsmResult::kOk
             : UsmResult::kBadKey;
}

UsmResult FitPrivacyKey(AuthProtocol authProtocol, PrivProtocol privProtocol, SecretKey* key) {
  const size_t wanted = PrivKeyBytes(privProtocol);
  const size_t hashBytes = AuthKeyBytes(authProtocol);
  if (privProtocol == PrivProtocol::kNone ||
      !(key->Size() == wanted || (key->Size() == hashBytes && hashBytes > wanted))) {
    return UsmResult::kBadKey;
  }
  key->Truncate(wanted);
  return UsmResult::kOk;
}

UsmResult UsmUserKeys::Set(AuthProtocol authProtocol, const SecretKey* authKey,
                           PrivProtocol privProtocol, const SecretKey* privKey) {
  Clear();
  if (privProtocol != PrivProtocol::kNone && authProtocol == AuthProtocol::kNone) {
    return UsmResult::kUnsupportedSecurityLevel;
  }
  if (authProtocol != AuthProtocol::kNone &&
      (authKey == nullptr || CheckAuthKey(authProtocol, *authKey) != UsmResult::kOk)) {
    return UsmResult::kBadKey;
  }
  if (privProtocol != PrivProtocol::kNone &&
      (privKey == nullptr || privKey->Size() != PrivKeyBytes(privProtocol))) {
    return UsmResult::kBadKey;
  }
  UsmResult result = UsmResult::kOk;
  if (authProtocol != AuthProtocol::kNone) {
    result =
        FromCrypto(hmac_.SetKey(TraitsOf(authProtocol).hash, authKey->Bytes(), authKey->Size()));
  }
  if (result == UsmResult::kOk && privProtocol != PrivProtocol::kNone) {
    result = FromCrypto(cipher_.SetKey(TraitsOf(privProtocol).cipher, privKey->Bytes()));
    // RFC 3414 8.1.1.1: the DES key is the first 8 bytes, the pre-IV the next 8.
    if (privProtocol == PrivProtocol::kDes)
      std::memcpy(preIv_, privKey->Bytes() + 8, sizeof(preIv_));
  }
  if (result != UsmResult::kOk) {
    Clear();
    return result;
  }
  auth_ = authProtocol;
  priv_ = privProtocol;
  return UsmResult::kOk;
}

void UsmUserKeys::Clear() {
  hmac_.Clear();
  cipher_.Clear();
  WipeBytes(preIv_, sizeof(preIv_));
  auth_ = AuthProtocol::kNone;
  priv_ = PrivProtocol::kNone;
}

}  // namespace ondrix
