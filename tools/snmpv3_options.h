// SPDX-License-Identifier: MIT
// The ondrix command's SNMPv3: net-snmp's -u, -l, -a, -A, -x, -X, -3k, -3K, -n, -e and -E,
// the passphrases also from files and the environment (tool_session.cpp hands them on),
// and net-snmp's words for each refusal of the User-based Security Model. Passphrases and
// keys are kept here and handed to the library only: no message, help or output of the
// command carries one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ondrix.h"

namespace ondrix::tool {

// Where a passphrase may come from besides -A and -X, so that it need not sit in a process list.
inline constexpr const char* kAuthPassphraseVariable = "ONDRIX_AUTH_PASSPHRASE";
inline constexpr const char* kPrivPassphraseVariable = "ONDRIX_PRIV_PASSPHRASE";

// One secret as given: its text, and the spelling that gave it (for messages, never the text).
struct GivenSecret {
  std::string text;
  std::string from;  // "-A", "--auth-file", ...; empty: not given
};

struct V3Options {
  std::vector<std::string> given;  // the spellings of the SNMPv3 options given
  std::string user;
  bool userGiven = false;
  int32_t level = ONDRIX_NO_AUTH_NO_PRIV;  // net-snmp's default without -l
  int32_t auth = ONDRIX_AUTH_MD5;          // and without -a and -x, Debian's net-snmp's
  int32_t priv = ONDRIX_PRIV_DES;
  GivenSecret authPassphrase;   // -A
  GivenSecret authFile;         // --auth-file: its name until read, then its first line
  GivenSecret authKey;          // -3k
  GivenSecret privPassphrase;   // -X
  GivenSecret privFile;         // --priv-file
  GivenSecret privKey;          // -3K
  std::string contextName;      // -n
  std::string contextEngineId;  // -E, hex
  std::string engineId;         // -e, hex
  // Set by FinishV3Options: what SetSecurity is given.
  std::string authSecret;
  std::string privSecret;
  bool localizedKeys = false;
};

// The SNMPv3 options as the options table shows them.
struct V3OptionSpelling {
  const char* shortName;  // or nullptr
  const char* longName;   // or nullptr
  const char* valueName;
  const char* help;
};
const std::vector<V3OptionSpelling>& V3OptionSpellings();

// Reads the value of the option spelt so into options; false with one line in *error.
bool ApplyV3Option(const std::string& spelling, const std::string& value, V3Options* options,
                   std::string* error);

// After every option: refuses SNMPv3 options without -v 3, reads the passphrase files and variables
// the level needs, and checks that the level has its secrets.
bool FinishV3Options(int32_t snmpVersion, V3Options* options, std::string* error);

// Wipes every passphrase and key the options hold (WipeText), once the library has them.
void WipeSecrets(V3Options* options);

// Words the library's refusal of the options' user (ToolSession's SNMPv3 setup).
std::string V3SetupMessage(int32_t result, const V3Options& options);

// net-snmp's words for an SNMPv3 result of Load, or nullptr for any other result.
const char* V3ResultMessage(int32_t result);

}  // namespace ondrix::tool
