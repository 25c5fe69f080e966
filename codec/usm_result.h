// SPDX-License-Identifier: MIT
// Why the SNMPv3 codec refused something: one reason a kind, so that each Report an agent
// sends and each local refusal can come back to the host as a result of its own.
#pragma once

#include <cstdint>

namespace ondrix {

enum class UsmResult : uint8_t {
  kOk,
  // The kinds of report of RFC 3414 (usmStats, 1.3.6.1.6.3.15.1.1.1 to .6, in that order),
  // also what this side finds in an answer.
  kUnsupportedSecurityLevel,
  kNotInTimeWindow,
  kUnknownUserName,
  kUnknownEngineId,
  kWrongDigest,
  kDecryptionError,
  // The message processing's own (RFC 3412, snmpUnknownSecurityModels and snmpInvalidMsgs):
  // a security model other than USM, and msgFlags asking privacy without authentication.
  kUnknownSecurityModel,
  kInvalidFlags,
  // A Report of another kind: snmpUnknownPDUHandlers, snmpUnavailableContexts,
  // snmpUnknownContexts, or a counter nothing here knows.
  kOtherReport,
  // Not a message of this shape: BER that does not parse, a field out of its range, a
  // length that runs past its element.
  kMalformed,
  // msgVersion is not 3.
  kNotVersion3,
  // Local refusals: a passphrase under 8 characters, a key of the wrong length or that is
  // not hexadecimal, no room in the caller's buffer (or a message past a datagram), a
  // protocol the platform's library lacks, and any other failure of that library.
  kPassphraseTooShort,
  kBadKey,
  kNoRoom,
  kCryptoUnavailable,
  kCryptoFailed,
};

// The reason's name, for tests and diagnostics; never anything of a key.
const char* UsmResultName(UsmResult result);

}  // namespace ondrix
