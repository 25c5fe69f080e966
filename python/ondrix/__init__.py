# SPDX-License-Identifier: MIT
"""Ondrix for Python: SNMPv1, SNMPv2c and SNMPv3 (USM) Get, GetNext, GetBulk, walks,
tables, Sets and discovery through libondrix, by ctypes, over IPv4 and IPv6.

    import ondrix
    with ondrix.Session("192.0.2.1", timeout=1.0, retries=2) as session:
        for variable in session.get("1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0"):
            print(variable.oid, variable.value)

Failures raise ondrix.Error: Timeout, AgentError, DecodeError, ValueTooLong, and for
SNMPv3 a SecurityError (AuthenticationFailure, UnknownUserName, ...). Bad arguments
raise ValueError or TypeError before anything is sent.
"""

from __future__ import annotations

import importlib.metadata
from typing import NamedTuple

from ._aio import AsyncSession
from ._errors import (
    AgentError, AuthenticationFailure, BadSecuritySetting, CryptoFailed, CryptoUnavailable,
    DecodeError, DecryptionError, Error, NotInTimeWindow, PassphraseTooShort, SecurityError,
    SecurityReport, Timeout, UnknownEngineId, UnknownUserName, UnsupportedSecurityLevel,
    ValueTooLong,
)
from ._library import PATH as LIBRARY_PATH
from ._names import load_mibs
from ._session import (
    Agent, Engine, Row, Session, addresses, discover, library_version, poll,
)
from ._values import (
    END_OF_MIB_VIEW, NO_SUCH_INSTANCE, NO_SUCH_OBJECT, Counter32, Counter64, EndOfMibView,
    ExceptionValue, Gauge32, NoSuchInstance, NoSuchObject, ObjectIdentifier, Opaque, TimeTicks,
    Type, Value, Variable,
)

__all__ = [
    "AgentError", "Agent", "AsyncSession", "AuthenticationFailure", "BadSecuritySetting",
    "Counter32", "Counter64", "CryptoFailed", "CryptoUnavailable", "DecodeError",
    "DecryptionError", "END_OF_MIB_VIEW", "EndOfMibView", "Engine", "Error", "ExceptionValue",
    "Gauge32", "LIBRARY_PATH", "NO_SUCH_INSTANCE", "NO_SUCH_OBJECT", "NoSuchInstance",
    "NoSuchObject", "NotInTimeWindow", "ObjectIdentifier", "Opaque", "PassphraseTooShort", "Row",
    "SecurityError", "SecurityReport", "Session", "TimeTicks", "Timeout", "Type",
    "UnknownEngineId", "UnknownUserName", "UnsupportedSecurityLevel", "Value", "ValueTooLong",
    "Variable", "Versions", "addresses", "discover", "load_mibs", "poll", "version",
]

try:
    __version__ = importlib.metadata.version("ondrix")
except importlib.metadata.PackageNotFoundError:  # run from the source tree
    __version__ = "unknown"


class Versions(NamedTuple):
    library: str
    package: str


def version() -> Versions:
    """The versions of the loaded library (Get_VersionInfo) and of this package."""
    return Versions(library_version(), __version__)
