# SPDX-License-Identifier: MIT
"""The package's exceptions, and the one table that says what each of the library's
results (the header's ONDRIX_* names) means to a Python caller."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Dict, NamedTuple, Optional, Tuple, Type

from . import _abi

if TYPE_CHECKING:
    from ._values import ObjectIdentifier


class Error(Exception):
    """Every failure of an exchange with an agent, and of the library."""


class Timeout(Error, TimeoutError):
    """No answer from the agent after all tries (or a socket failure)."""


class AgentError(Error):
    """The agent answered with an error-status. status is its number, status_name its
    RFC 1157 or RFC 3416 name; index the binding it concerns, counted from 1, as the
    agent's error-index gives it (None when the agent names none), and oid that
    binding's object (also for a request of one object whatever the index)."""

    def __init__(self, status: int, oid: Optional[ObjectIdentifier] = None,
                 index: Optional[int] = None) -> None:
        self.status = status
        self.status_name = status_name(status)
        self.oid = oid
        self.index = index
        where = f" at {oid}" if oid is not None else ""
        if index is not None:
            where += f" (binding {index})"
        super().__init__(f"agent error: {self.status_name} ({status}){where}")

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.status, self.oid, self.index))


class DecodeError(Error):
    """An answer that cannot be used: malformed, of another type than was set, or not
    what was asked."""


class ValueTooLong(Error, ValueError):
    """A value longer than a binding can hold: a Set value over 255 bytes (raised before
    anything is sent), or an answer's value that cannot be read whole."""


class SecurityError(Error):
    """SNMPv3's User-based Security Model (RFC 3414) refused an exchange, or the library
    refused a session's security settings: the base of the exceptions below, one for
    each of the library's results. Its text never holds a passphrase or a key."""


class UnknownUserName(SecurityError):
    """The agent does not know the user (its usmStatsUnknownUserNames)."""


class UnknownEngineId(SecurityError):
    """The agent does not take the engine ID, after discovery or as the session gave it
    (usmStatsUnknownEngineIDs)."""


class AuthenticationFailure(SecurityError):
    """The agent found a wrong digest (usmStatsWrongDigests): another passphrase, key or
    authentication protocol than the user's."""


class UnsupportedSecurityLevel(SecurityError):
    """The agent does not take the user at the session's level
    (usmStatsUnsupportedSecLevels)."""


class DecryptionError(SecurityError):
    """The agent could not decrypt the request (usmStatsDecryptionErrors), or an
    authentic answer did not decrypt: another privacy passphrase, key or protocol."""


class NotInTimeWindow(SecurityError):
    """The agent kept reporting usmStatsNotInTimeWindows after the one resynchronisation."""


class SecurityReport(SecurityError):
    """Another Report of the agent: an unknown context, security model or PDU."""


class CryptoUnavailable(SecurityError):
    """The platform's cryptographic library lacks the protocol."""


class CryptoFailed(SecurityError):
    """The platform's cryptographic library failed."""


class PassphraseTooShort(SecurityError, ValueError):
    """A passphrase under 8 bytes, which RFC 3414 refuses; raised before anything is sent."""


class BadSecuritySetting(SecurityError, ValueError):
    """A user name, context, engine ID or localized key the library does not take;
    raised before anything is sent."""


# Which export a result comes from: the same number means different things.
LOAD = "Load"  # Load and QuickLoad
STATUS = "error-status"  # an agent's error-status, a positive result of Load
STORE = "GetBroadCastValue"
ADDRESSES = "GetMyIPAddress"
SECURITY = "SetSecurity"  # SetSecurity, SetContext and SetEngineId


class Outcome(NamedTuple):
    name: str  # as include/ondrix.h names it
    value: int
    family: str
    error: Optional[Type[Error]]  # None: not a failure
    text: str  # what it means; for an error-status its RFC 1157 or RFC 3416 name
    also: Tuple[str, ...] = ()  # other families that give it with the same meaning


OUTCOMES: Tuple[Outcome, ...] = (
    Outcome("ONDRIX_OK", _abi.ONDRIX_OK, LOAD, None, "success"),
    Outcome("ONDRIX_UNREADABLE_IPX_ADDRESS", _abi.ONDRIX_UNREADABLE_IPX_ADDRESS, LOAD, Error,
            "the IPX address cannot be read"),
    Outcome("ONDRIX_NO_ANSWER", _abi.ONDRIX_NO_ANSWER, LOAD, Timeout, "no answer"),
    Outcome("ONDRIX_NOT_ENCODED", _abi.ONDRIX_NOT_ENCODED, LOAD, Error,
            "the request cannot be encoded: too many or too long objects for one message"),
    Outcome("ONDRIX_NOT_DECODED", _abi.ONDRIX_NOT_DECODED, LOAD, DecodeError,
            "the answer was refused as malformed"),
    Outcome("ONDRIX_VALUE_TOO_LONG", _abi.ONDRIX_VALUE_TOO_LONG, LOAD, ValueTooLong,
            "an octet value longer than its binding can hold"),
    Outcome("ONDRIX_TYPE_MISMATCH", _abi.ONDRIX_TYPE_MISMATCH, LOAD, DecodeError,
            "the answer holds a value of another type than was set"),
    Outcome("ONDRIX_ERROR_STATUS_TOO_BIG", _abi.ONDRIX_ERROR_STATUS_TOO_BIG, STATUS,
            AgentError, "tooBig"),
    Outcome("ONDRIX_ERROR_STATUS_NO_SUCH_NAME", _abi.ONDRIX_ERROR_STATUS_NO_SUCH_NAME, STATUS,
            AgentError, "noSuchName"),
    Outcome("ONDRIX_ERROR_STATUS_BAD_VALUE", _abi.ONDRIX_ERROR_STATUS_BAD_VALUE, STATUS,
            AgentError, "badValue"),
    Outcome("ONDRIX_ERROR_STATUS_READ_ONLY", _abi.ONDRIX_ERROR_STATUS_READ_ONLY, STATUS,
            AgentError, "readOnly"),
    Outcome("ONDRIX_ERROR_STATUS_GEN_ERR", _abi.ONDRIX_ERROR_STATUS_GEN_ERR, STATUS,
            AgentError, "genErr"),
    Outcome("ONDRIX_STORE_WRITTEN", _abi.ONDRIX_STORE_WRITTEN, STORE, None, "written"),
    Outcome("ONDRIX_STORE_NO_ENTRY", _abi.ONDRIX_STORE_NO_ENTRY, STORE, Error,
            "no stored answer at that index"),
    Outcome("ONDRIX_STORE_TOO_MANY_VALUES", _abi.ONDRIX_STORE_TOO_MANY_VALUES, STORE, Error,
            "the stored answer has more values than the records given"),
    Outcome("ONDRIX_NO_HOST_NAME", _abi.ONDRIX_NO_HOST_NAME, ADDRESSES, Error,
            "the host name cannot be read"),
    Outcome("ONDRIX_NO_HOST_ENTRY", _abi.ONDRIX_NO_HOST_ENTRY, ADDRESSES, Error,
            "the host has no address entry"),
    Outcome("ONDRIX_NO_SLOTS", _abi.ONDRIX_NO_SLOTS, ADDRESSES, Error, "no room for an address"),
)

# SNMPv2's error-status values (RFC 3416), 6 to 18, by the header's name and RFC 3416's.
_SNMPV2_STATUSES = (
    ("NO_ACCESS", "noAccess"), ("WRONG_TYPE", "wrongType"), ("WRONG_LENGTH", "wrongLength"),
    ("WRONG_ENCODING", "wrongEncoding"), ("WRONG_VALUE", "wrongValue"),
    ("NO_CREATION", "noCreation"), ("INCONSISTENT_VALUE", "inconsistentValue"),
    ("RESOURCE_UNAVAILABLE", "resourceUnavailable"), ("COMMIT_FAILED", "commitFailed"),
    ("UNDO_FAILED", "undoFailed"), ("AUTHORIZATION_ERROR", "authorizationError"),
    ("NOT_WRITABLE", "notWritable"), ("INCONSISTENT_NAME", "inconsistentName"),
)
OUTCOMES += tuple(
    Outcome(f"ONDRIX_ERROR_STATUS_{name}", int(getattr(_abi, f"ONDRIX_ERROR_STATUS_{name}")),
            STATUS, AgentError, text)
    for name, text in _SNMPV2_STATUSES)

# SNMPv3's results, in net-snmp's words where its tools have some: the header's name after
# ONDRIX_, the export that gives it and the others that give it too, the exception, the text.
_SNMPV3_RESULTS: Tuple[Tuple[str, str, Tuple[str, ...], Type[Error], str], ...] = (
    ("USM_UNKNOWN_USER_NAME", LOAD, (), UnknownUserName, "Unknown user name"),
    ("USM_UNKNOWN_ENGINE_ID", LOAD, (), UnknownEngineId, "Unknown engine ID"),
    ("USM_WRONG_DIGEST", LOAD, (), AuthenticationFailure,
     "Authentication failure (incorrect password, community or key)"),
    ("USM_UNSUPPORTED_SECURITY_LEVEL", LOAD, (SECURITY,), UnsupportedSecurityLevel,
     "Unsupported security level"),
    ("USM_DECRYPTION_ERROR", LOAD, (), DecryptionError, "Decryption error"),
    ("USM_NOT_IN_TIME_WINDOW", LOAD, (), NotInTimeWindow, "Not in time window"),
    ("V3_REPORT", LOAD, (), SecurityReport,
     "Unknown Report message (an unknown context, security model or PDU)"),
    ("V3_CRYPTO_UNAVAILABLE", LOAD, (SECURITY,), CryptoUnavailable,
     "Unsupported protocol: the platform's cryptographic library lacks it"),
    ("V3_CRYPTO_FAILED", LOAD, (SECURITY,), CryptoFailed,
     "The platform's cryptographic library failed"),
    ("V3_PASSPHRASE_TOO_SHORT", SECURITY, (), PassphraseTooShort,
     "Passphrase chosen is below the length requirements of the USM (min=8)"),
    ("V3_BAD_SETTING", SECURITY, (), BadSecuritySetting,
     "the library does not take it: user and context names of up to 32 bytes, engine IDs of "
     "up to 32 (an agent's of 5 at least), localized keys in hexadecimal of the protocol's "
     "length"),
)
OUTCOMES += tuple(
    Outcome(f"ONDRIX_{name}", int(getattr(_abi, f"ONDRIX_{name}")), family, error, text, also)
    for name, family, also, error, text in _SNMPV3_RESULTS)

_BY_FAMILY: Dict[Tuple[str, int], Outcome] = {
    (family, o.value): o for o in OUTCOMES for family in (o.family, *o.also)}


def outcome(family: str, value: int) -> Optional[Outcome]:
    return _BY_FAMILY.get((family, value))


def status_name(status: int) -> str:
    """The name of an error-status, RFC 1157's or SNMPv2's (RFC 3416); any other keeps its
    number."""
    known = outcome(STATUS, status)
    return known.text if known is not None else f"error-status {status}"


def failure(family: str, value: int, context: str = "") -> Error:
    """The exception for a failing result other than an error-status; context, when
    given, says what was being done."""
    known = outcome(family, value)
    if known is None or known.error is None:
        return Error(f"{context}: result {value} of {family}" if context
                     else f"result {value} of {family}")
    return known.error(f"{context}: {known.text}" if context else known.text)
