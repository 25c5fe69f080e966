// SPDX-License-Identifier: MIT
// The SNMPv3 codec's reasons by name, and as the results a host sees.
#include "codec/usm_result.h"

#include "ondrix.h"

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

int32_t UsmResultCode(UsmResult result) {
  switch (result) {
    case UsmResult::kOk: return ONDRIX_OK;
    case UsmResult::kUnsupportedSecurityLevel: return ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL;
    case UsmResult::kNotInTimeWindow: return ONDRIX_USM_NOT_IN_TIME_WINDOW;
    case UsmResult::kUnknownUserName: return ONDRIX_USM_UNKNOWN_USER_NAME;
    case UsmResult::kUnknownEngineId: return ONDRIX_USM_UNKNOWN_ENGINE_ID;
    case UsmResult::kWrongDigest: return ONDRIX_USM_WRONG_DIGEST;
    case UsmResult::kDecryptionError: return ONDRIX_USM_DECRYPTION_ERROR;
    case UsmResult::kUnknownSecurityModel:
    case UsmResult::kInvalidFlags:
    case UsmResult::kOtherReport: return ONDRIX_V3_REPORT;
    case UsmResult::kMalformed:
    case UsmResult::kNotVersion3: return ONDRIX_NOT_DECODED;
    // A user's keys are checked when it is set; a request that cannot be made of them, or
    // does not fit a datagram, is one that cannot be encoded.
    case UsmResult::kPassphraseTooShort:
    case UsmResult::kBadKey:
    case UsmResult::kNoRoom: return ONDRIX_NOT_ENCODED;
    case UsmResult::kCryptoUnavailable: return ONDRIX_V3_CRYPTO_UNAVAILABLE;
    case UsmResult::kCryptoFailed: break;
  }
  return ONDRIX_V3_CRYPTO_FAILED;
}

}  // namespace ondrix
