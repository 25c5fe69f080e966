// SPDX-License-Identifier: MIT
// What the platform's cryptographic library is known to lack, so that the crypto and USM
// tests expect a named refusal there and the known answer everywhere else: CNG has no
// SHA-224, and Wine's CNG no DES (Windows' own has it). Linux's OpenSSL lacks nothing.
#pragma once

#include "codec/crypto.h"
#include "codec/usm_keys.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ondrix::test {

inline bool RunningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

inline bool PlatformLacks(HashAlgorithm hash) {
#ifdef _WIN32
  return hash == HashAlgorithm::kSha224;
#else
  (void)hash;
  return false;
#endif
}

inline bool PlatformLacks(CipherAlgorithm cipher) {
  return cipher == CipherAlgorithm::kDesCbc && RunningUnderWine();
}

inline bool PlatformLacks(AuthProtocol auth, PrivProtocol priv = PrivProtocol::kNone) {
  return (auth != AuthProtocol::kNone && PlatformLacks(TraitsOf(auth).hash)) ||
         (priv != PrivProtocol::kNone && PlatformLacks(TraitsOf(priv).cipher));
}

}  // namespace ondrix::test
