// SPDX-License-Identifier: MIT
// The ondrix command's SNMPv3 options and the session's user, as net-snmp's tools take them.
#include "snmpv3_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "argument_text.h"
#include "number_text.h"
#include "secret_wipe.h"

namespace ondrix::tool {
namespace {

struct NamedCode {
  const char* name;
  int32_t code;
};

// The names net-snmp's -a and -x take, in any case; the first of each code names it.
constexpr NamedCode kAuthProtocols[] = {
    {"MD5", ONDRIX_AUTH_MD5},        {"SHA", ONDRIX_AUTH_SHA},
    {"SHA-1", ONDRIX_AUTH_SHA},      {"SHA1", ONDRIX_AUTH_SHA},
    {"SHA-224", ONDRIX_AUTH_SHA224}, {"SHA224", ONDRIX_AUTH_SHA224},
    {"SHA-256", ONDRIX_AUTH_SHA256}, {"SHA256", ONDRIX_AUTH_SHA256},
    {"SHA-384", ONDRIX_AUTH_SHA384}, {"SHA384", ONDRIX_AUTH_SHA384},
    {"SHA-512", ONDRIX_AUTH_SHA512}, {"SHA512", ONDRIX_AUTH_SHA512},
};

constexpr NamedCode kPrivProtocols[] = {
    {"DES", ONDRIX_PRIV_DES},         {"AES", ONDRIX_PRIV_AES},
    {"AES-128", ONDRIX_PRIV_AES},     {"AES128", ONDRIX_PRIV_AES},
    {"AES-192", ONDRIX_PRIV_AES192},  {"AES192", ONDRIX_PRIV_AES192},
    {"AES-256", ONDRIX_PRIV_AES256},  {"AES256", ONDRIX_PRIV_AES256},
    {"AES192C", ONDRIX_PRIV_AES192C}, {"AES256C", ONDRIX_PRIV_AES256C},
};

// net-snmp's -l: the level's name, its short forms and its number.
constexpr NamedCode kLevels[] = {
    {"noAuthNoPriv", ONDRIX_NO_AUTH_NO_PRIV},
    {"1", ONDRIX_NO_AUTH_NO_PRIV},
    {"nanp", ONDRIX_NO_AUTH_NO_PRIV},
    {"noauth", ONDRIX_NO_AUTH_NO_PRIV},
    {"authNoPriv", ONDRIX_AUTH_NO_PRIV},
    {"2", ONDRIX_AUTH_NO_PRIV},
    {"anp", ONDRIX_AUTH_NO_PRIV},
    {"auth", ONDRIX_AUTH_NO_PRIV},
    {"authPriv", ONDRIX_AUTH_PRIV},
    {"3", ONDRIX_AUTH_PRIV},
    {"ap", ONDRIX_AUTH_PRIV},
    {"priv", ONDRIX_AUTH_PRIV},
};

// The shortest passphrase USM takes (RFC 3414 11.2).
constexpr size_t kMinPassphraseLength = 8;
// Engine IDs are 5 to 32 bytes (RFC 3411's SnmpEngineID); names and contexts up to 32.
constexpr size_t kMinEngineIdBytes = 5;
constexpr size_t kMaxEngineIdBytes = 32;
constexpr size_t kMaxNameBytes = 32;

bool SameLetters(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

template <size_t N>
bool FindCode(const NamedCode (&table)[N], const std::string& name, int32_t* code) {
  for (const NamedCode& entry : table) {
    if (SameLetters(name, entry.name)) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

template <size_t N>
const char* NameOf(const NamedCode (&table)[N], int32_t code) {
  for (const NamedCode& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return "?";
}

// Hexadecimal as net-snmp takes it for -e, -E, -3k and -3K: "0x" before it or not, an even number
// of digits. The bytes it stands for, or -1. Read in place: a key is copied nowhere.
int HexBytes(const std::string& text) {
  const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string_view digits = text;
  if (prefixed) digits.remove_prefix(2);
  if (digits.empty() || digits.size() % 2 != 0 || !AllHex(digits)) return -1;
  return static_cast<int>(digits.size() / 2);
}

bool ReadEngineId(const std::string& value, char letter, std::string* out, std::string* error) {
  const int bytes = HexBytes(value);
  if (bytes < 0) {
    *error = std::string("Bad engine ID value after -3") + letter + " flag.";
    return false;
  }
  if (static_cast<size_t>(bytes) < kMinEngineIdBytes ||
      static_cast<size_t>(bytes) > kMaxEngineIdBytes) {
    *error = std::string("Invalid engine ID value after -") + letter + " flag.";
    return false;
  }
  *out = value;
  return true;
}

bool ReadKey(const std::string& spelling, const std::string& value, GivenSecret* out,
             std::string* error) {
  // The message names the option only: a key is a secret even when it does not read.
  if (HexBytes(value) < 1) {
    *error = "Bad key value after " + spelling + " flag.";
    return false;
  }
  out->text = value;
  out->from = spelling;
  return true;
}

// Appends a byte of a secret; a buffer outgrown is wiped before it is let go.
void AppendSecretByte(char byte, std::string* text) {
  if (text->size() == text->capacity()) {
    std::string larger;
    larger.reserve(2 * text->capacity() + 1);
    larger = *text;
    WipeText(text);
    text->swap(larger);
  }
  text->push_back(byte);
}

// The first line of a file, without its line ending. Read unbuffered, a byte at a time, so
// that no buffer of the stream keeps a copy of the passphrase.
bool ReadFirstLine(GivenSecret* file, std::string* error) {
  std::FILE* in = std::fopen(file->text.c_str(), "rb");
  if (in == nullptr || std::setvbuf(in, nullptr, _IONBF, 0) != 0) {
    if (in != nullptr) std::fclose(in);
    *error = "cannot read " + QuotedArgument(file->text) + " given to " + file->from;
    return false;
  }
  std::string line;
  int byte = 0;
  while ((byte = std::fgetc(in)) != EOF && byte != '\n') {
    AppendSecretByte(static_cast<char>(byte), &line);
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    WipeText(&line);
    *error = "cannot read " + QuotedArgument(file->text) + " given to " + file->from;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  WipeText(&file->text);  // the file's name, which the line takes the place of
  file->text.swap(line);
  WipeText(&line);
  return true;
}

// The one secret of a kind, from the first of the command line, the file and the variable. kind is
// "authentication" or "privacy".
bool TakeSecret(const char* kind, const GivenSecret& passphrase, GivenSecret* file,
                const char* variable, std::string* secret, std::string* from, std::string* error) {
  if (!passphrase.from.empty() && !file->from.empty()) {
    *error = "give the " + std::string(kind) + " passphrase once: " + passphrase.from + " or " +
             file->from + ", not both";
    return false;
  }
  if (!file->from.empty()) {
    if (!ReadFirstLine(file, error)) return false;
    *secret = file->text;
    *from = file->from;
    return true;
  }
  if (!passphrase.from.empty()) {
    *secret = passphrase.text;
    *from = passphrase.from;
    return true;
  }
  if (const char* text = std::getenv(variable); text != nullptr) {
    *secret = text;
    *from = variable;
    return true;
  }
  return false;
}

bool CheckPassphrase(const char* kind, const std::string& secret, const std::string& from,
                     std::string* error) {
  if (secret.size() >= kMinPassphraseLength) return true;
  // As net-snmp says it, and without the passphrase.
  *error = std::string("Error generating a key (Ku) from the supplied ") + kind + " pass phrase (" +
           from + "): it is below the length requirements of the USM " +
           "(min=" + std::to_string(kMinPassphraseLength) + ")";
  return false;
}

}  // namespace

const std::vector<V3OptionSpelling>& V3OptionSpellings() {
  static const std::vector<V3OptionSpelling> kSpellings = {
      {"-u", nullptr, "USER", "SNMPv3 user (security name); -v 3 needs one"},
      {"-l", nullptr, "LEVEL",
       "noAuthNoPriv|authNoPriv|authPriv, as net-snmp's -l, also 1|2|3 (default noAuthNoPriv)"},
      {"-a", nullptr, "PROTOCOL",
       "MD5|SHA|SHA-224|SHA-256|SHA-384|SHA-512 authentication (default MD5)"},
      {"-A", nullptr, "PASSPHRASE",
       "authentication passphrase, at least 8 characters (or --auth-file, or the variable "
       "ONDRIX_AUTH_PASSPHRASE)"},
      {nullptr, "--auth-file", "FILE", "the authentication passphrase: the first line of FILE"},
      {"-x", nullptr, "PROTOCOL",
       "DES|AES|AES-192|AES-256|AES192C|AES256C privacy (default DES); the C ones extend the "
       "key as many devices do"},
      {"-X", nullptr, "PASSPHRASE",
       "privacy passphrase, at least 8 characters (or --priv-file, or the variable "
       "ONDRIX_PRIV_PASSPHRASE)"},
      {nullptr, "--priv-file", "FILE", "the privacy passphrase: the first line of FILE"},
      {"-3k", nullptr, "KEY", "localized authentication key in hex, instead of a passphrase"},
      {"-3K", nullptr, "KEY", "localized privacy key in hex (with -3k), instead of a passphrase"},
      {"-n", nullptr, "CONTEXT", "SNMPv3 context name (default: the default context)"},
      {"-e", nullptr, "ENGINEID", "the agent's engine ID in hex (default: discovered)"},
      {"-E", nullptr, "ENGINEID", "context engine ID in hex (default: the agent's)"},
  };
  return kSpellings;
}

bool ApplyV3Option(const std::string& spelling, const std::string& value, V3Options* options,
                   std::string* error) {
  options->given.push_back(spelling);
  if (spelling == "-u") {
    if (value.empty() || value.size() > kMaxNameBytes) {
      *error = "the user name given to -u must be 1 to " + std::to_string(kMaxNameBytes) + " bytes";
      return false;
    }
    options->user = value;
    options->userGiven = true;
    return true;
  }
  if (spelling == "-l") {
    if (FindCode(kLevels, value, &options->level)) return true;
    *error = "Invalid security level specified after -3l flag: " + QuotedArgument(value);
    return false;
  }
  if (spelling == "-a") {
    if (FindCode(kAuthProtocols, value, &options->auth)) return true;
    *error = "Invalid authentication protocol specified after -3a flag: " + QuotedArgument(value);
    return false;
  }
  if (spelling == "-x") {
    if (FindCode(kPrivProtocols, value, &options->priv)) return true;
    *error = "Invalid privacy protocol specified after -3x flag: " + QuotedArgument(value);
    return false;
  }
  // Assigned in place: a GivenSecret made for the purpose would leave a copy behind.
  const auto take = [&](GivenSecret* secret) {
    secret->text = value;
    secret->from = spelling;
  };
  if (spelling == "-A") take(&options->authPassphrase);
  if (spelling == "-X") take(&options->privPassphrase);
  if (spelling == "--auth-file") take(&options->authFile);
  if (spelling == "--priv-file") take(&options->privFile);
  if (spelling == "-3k") return ReadKey(spelling, value, &options->authKey, error);
  if (spelling == "-3K") return ReadKey(spelling, value, &options->privKey, error);
  if (spelling == "-n") {
    if (value.size() <= kMaxNameBytes) {
      options->contextName = value;
      return true;
    }
    *error =
        "the context name given to -n must be at most " + std::to_string(kMaxNameBytes) + " bytes";
    return false;
  }
  if (spelling == "-e") return ReadEngineId(value, 'e', &options->engineId, error);
  if (spelling == "-E") return ReadEngineId(value, 'E', &options->contextEngineId, error);
  return true;
}

bool FinishV3Options(int32_t snmpVersion, V3Options* options, std::string* error) {
  error->clear();
  if (snmpVersion != ONDRIX_SNMP_V3) {
    if (options->given.empty()) return true;
    *error = "option " + options->given.front() + " is SNMPv3's: give -v 3";
    return false;
  }
  if (!options->userGiven) {
    *error = "No securityName specified: give -u USER";
    return false;
  }
  const bool authenticates = options->level != ONDRIX_NO_AUTH_NO_PRIV;
  const bool encrypts = options->level == ONDRIX_AUTH_PRIV;
  if (!authenticates) return true;
  // Localized keys go to the library together: both are keys, or both are passphrases.
  const GivenSecret& authKey = options->authKey;
  const GivenSecret& privKey = options->privKey;
  if (!authKey.from.empty() || (encrypts && !privKey.from.empty())) {
    if (authKey.from.empty()) {
      *error = "-3K needs -3k: the library takes both keys localized, or neither";
      return false;
    }
    if (!options->authPassphrase.from.empty() || !options->authFile.from.empty()) {
      *error = "give -3k or an authentication passphrase, not both";
      return false;
    }
    if (encrypts && privKey.from.empty()) {
      *error =
          "authPriv with -3k needs -3K as well: the library takes both keys localized, "
          "or neither";
      return false;
    }
    if (encrypts && (!options->privPassphrase.from.empty() || !options->privFile.from.empty())) {
      *error = "give -3K or a privacy passphrase, not both";
      return false;
    }
    options->localizedKeys = true;
    options->authSecret = authKey.text;
    if (encrypts) options->privSecret = privKey.text;
    return true;
  }
  std::string from;
  if (!TakeSecret("authentication", options->authPassphrase, &options->authFile,
                  kAuthPassphraseVariable, &options->authSecret, &from, error)) {
    if (error->empty()) {
      *error =
          "security level authNoPriv and authPriv need an authentication passphrase: -A, "
          "--auth-file, the variable " +
          std::string(kAuthPassphraseVariable) + " or -3k";
    }
    return false;
  }
  if (!CheckPassphrase("authentication", options->authSecret, from, error)) return false;
  if (!encrypts) return true;
  if (!TakeSecret("privacy", options->privPassphrase, &options->privFile, kPrivPassphraseVariable,
                  &options->privSecret, &from, error)) {
    if (error->empty()) {
      *error =
          "security level authPriv needs a privacy passphrase: -X, --priv-file or the "
          "variable " +
          std::string(kPrivPassphraseVariable);
    }
    return false;
  }
  return CheckPassphrase("privacy", options->privSecret, from, error);
}

void WipeSecrets(V3Options* options) {
  for (GivenSecret* given : {&options->authPassphrase, &options->authFile, &options->authKey,
                             &options->privPassphrase, &options->privFile, &options->privKey}) {
    WipeText(&given->text);
  }
  WipeText(&options->authSecret);
  WipeText(&options->privSecret);
}

std::string V3SetupMessage(int32_t result, const V3Options& options) {
  const bool encrypts = options.level == ONDRIX_AUTH_PRIV;
  const std::string protocols =
      std::string(NameOf(kAuthProtocols, options.auth)) +
      (encrypts ? std::string(" and ") + NameOf(kPrivProtocols, options.priv) : "");
  switch (result) {
    case ONDRIX_V3_PASSPHRASE_TOO_SHORT:
      return "a passphrase is below the length requirements of the USM (min=" +
             std::to_string(kMinPassphraseLength) + ")";
    case ONDRIX_V3_CRYPTO_UNAVAILABLE:
      return "the platform's cryptographic library lacks " + protocols;
    case ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL:
      return "the security level lacks its protocols";
    default:
      if (options.localizedKeys) {
        return std::string(encrypts ? "the localized keys of -3k and -3K do not fit "
                                    : "the localized key of -3k does not fit ") +
               protocols;
      }
      return "the library refused the SNMPv3 settings (result " + std::to_string(result) + ")";
  }
}

const char* V3ResultMessage(int32_t result) {
  switch (result) {
    case ONDRIX_USM_UNKNOWN_USER_NAME:
      return "Unknown user name";
    case ONDRIX_USM_UNKNOWN_ENGINE_ID:
      return "Unknown engine ID";
    case ONDRIX_USM_WRONG_DIGEST:
      return "Authentication failure (incorrect password, community or key)";
    case ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL:
      return "Unsupported security level";
    case ONDRIX_USM_DECRYPTION_ERROR:
      return "Decryption error";
    case ONDRIX_USM_NOT_IN_TIME_WINDOW:
      return "Not in time window";
    case ONDRIX_V3_REPORT:
      return "Unknown Report message";
    case ONDRIX_V3_CRYPTO_UNAVAILABLE:
      return "the platform's cryptographic library lacks the protocol";
    case ONDRIX_V3_CRYPTO_FAILED:
      return "the platform's cryptographic library failed";
    default:
      return nullptr;
  }
}

}  // namespace ondrix::tool
