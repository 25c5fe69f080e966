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
    RFC 1157 or RFC 3416 name, and oid the object it concerns when that is known (a
    request of one object, or the one object of several that draws the same error
    alone)."""

    def __init__(self, status: int, oid: Optional[ObjectIdentifier] = None) -> None:
        self.status = status
        self.status_name = status_name(status)
        self.oid = oid
        where = f" at {oid}" if oid is not None else ""
        super().__init__(f"agent error: {self.status_name} ({status}){where}")

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.status, self.oid))


class DecodeError(Error):
    """An answer that cannot be used: malformed, of another type than was set, or not
    what was asked."""


class ValueTooLong(Error, ValueError):
    """A value longer than a binding can hold: a Set value over 255 bytes (raised before
    anything is sent), or an answer's value that cannot be read whole."""


# Which export a result comes from: the same number means different things.
LOAD = "Load"  # Load and QuickLoad
STATUS = "error-status"  # an agent's error-status, a positive result of Load
STORE = "GetBroadCastValue"
ADDRESSES = "GetMyIPAddress"


class Outcome(NamedTuple):
    name: str  # as include/ondrix.h names it
    value: int
    family: str
    error: Optional[Type[Error]]  # None: not a failure
    text: str  # what it means; for an error-status its RFC 1157 or RFC 3416 name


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

_BY_FAMILY: Dict[Tuple[str, int], Outcome] = {(o.family, o.value): o for o in OUTCOMES}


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
