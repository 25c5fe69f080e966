// SPDX-License-Identifier: MIT
// A user's keys as an agent holds them: made from the passphrases by the key functions
// alone, with no UsmUser, so that the tests of the manager's side check it against keys
// made apart.
#pragma once

#include <string>

#include "codec/usm_keys.h"
#include "codec/usm_message.h"

namespace ondrix::test {

// A user's keys from passphrases, localized to engineId as an agent's user is.
inline UsmResult MakeKeys(AuthProtocol auth, PrivProtocol priv, const std::string& authPassphrase,
                          const std::string& privPassphrase, ByteView engineId,
                          UsmUserKeys* out) {
  SecretKey authKey;
  SecretKey privKey;
  if (auth != AuthProtocol::kNone) {
    SecretKey master;
    UsmResult result = PasswordToKey(auth, authPassphrase, &master);
    if (result == UsmResult::kOk) {
      result = LocalizeKey(auth, master, engineId.data, engineId.size, &authKey);
    }
    if (result != UsmResult::kOk) return result;
  }
  if (priv != PrivProtocol::kNone) {
    SecretKey master;
    UsmResult result = PasswordToKey(auth, privPassphrase, &master);
    if (result == UsmResult::kOk) {
      result = LocalizePrivacyKey(auth, priv, master, engineId.data, engineId.size, &privKey);
    }
    if (result != UsmResult::kOk) return result;
  }
  return out->Set(auth, auth == AuthProtocol::kNone ? nullptr : &authKey, priv,
                  priv == PrivProtocol::kNone ? nullptr : &privKey);
}

}  // namespace ondrix::test
