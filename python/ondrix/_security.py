# SPDX-License-Identifier: MIT
"""An SNMPv3 session's security: the user, the level, the protocols by the names
net-snmp's tools give them, the context and the engine ID, checked here and handed to the
library (SetSecurity, SetContext, SetEngineId).

Passphrases and localized keys reach the library through a buffer of this module's own,
wiped as soon as SetSecurity returns; the library keeps only the keys it makes from them.
No text this module writes names a secret, nor the argument that held one: a protocol
and a passphrase given the wrong way round must not print the passphrase."""

from __future__ import annotations

import contextlib
import ctypes
import string
from typing import Any, Dict, Iterator, NamedTuple, Optional, Tuple, Union

from . import _abi
from ._errors import SECURITY, failure
from ._library import FUNCTIONS as _lib

# The protocols as net-snmp's -a and -x name them (AES192 and AES256 also without the
# hyphen), in any case.
AUTH_PROTOCOLS: Dict[str, int] = {
    "MD5": _abi.ONDRIX_AUTH_MD5, "SHA": _abi.ONDRIX_AUTH_SHA,
    "SHA-224": _abi.ONDRIX_AUTH_SHA224, "SHA-256": _abi.ONDRIX_AUTH_SHA256,
    "SHA-384": _abi.ONDRIX_AUTH_SHA384, "SHA-512": _abi.ONDRIX_AUTH_SHA512,
}
PRIV_PROTOCOLS: Dict[str, int] = {
    "DES": _abi.ONDRIX_PRIV_DES, "AES": _abi.ONDRIX_PRIV_AES,
    "AES-192": _abi.ONDRIX_PRIV_AES192, "AES192": _abi.ONDRIX_PRIV_AES192,
    "AES-256": _abi.ONDRIX_PRIV_AES256, "AES256": _abi.ONDRIX_PRIV_AES256,
    "AES192C": _abi.ONDRIX_PRIV_AES192C, "AES256C": _abi.ONDRIX_PRIV_AES256C,
}
# The levels as net-snmp's -l names them, in any case.
LEVELS: Dict[str, int] = {
    "noAuthNoPriv": _abi.ONDRIX_NO_AUTH_NO_PRIV, "authNoPriv": _abi.ONDRIX_AUTH_NO_PRIV,
    "authPriv": _abi.ONDRIX_AUTH_PRIV,
}
_LEVEL_NAMES = {code: name for name, code in LEVELS.items()}
_LEVELS_FOLDED = {name.casefold(): code for name, code in LEVELS.items()}

Secret = Union[str, bytes, bytearray]
ProtocolAndSecret = Tuple[str, Secret]
_HEX_DIGITS = frozenset(string.hexdigits)
_HEX_OUT = b"0123456789abcdef"


class V3Settings(NamedTuple):
    """What goes to the library besides the secrets: nothing here is secret."""

    user: bytes
    level: int
    auth: int  # with ONDRIX_LOCALIZED_KEYS added for keys
    priv: int
    context: bytes
    context_engine_id: bytes  # hexadecimal text, empty for the agent's own
    engine_id: bytes  # hexadecimal text, empty to discover it


def level_name(level: int) -> str:
    return _LEVEL_NAMES[level]


def _name_bytes(value: Any, what: str, empty: bool) -> bytes:
    if isinstance(value, str):
        data = value.encode("utf-8", "surrogateescape")
    elif isinstance(value, (bytes, bytearray)):
        data = bytes(value)
    else:
        raise TypeError(f"{what} is text or bytes, not {type(value).__name__}")
    if not data and not empty:
        raise ValueError(f"{what} is empty")
    if b"\0" in data:
        raise ValueError(f"{what} cannot hold a zero byte")
    return data


def _engine_id_text(value: Any, what: str) -> bytes:
    """An engine ID as the library takes it: bytes as they are, or hexadecimal text
    ("0x" before it or not), as net-snmp's -e and -E."""
    if value is None:
        return b""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).hex().encode("ascii")
    if not isinstance(value, str):
        raise TypeError(f"{what} is bytes or hexadecimal text, not {type(value).__name__}")
    digits = value[2:] if value[:2] in ("0x", "0X") else value
    if not digits or len(digits) % 2 or not set(digits) <= _HEX_DIGITS:
        raise ValueError(f"{what} {value!r} is not an even number of hexadecimal digits")
    return digits.encode("ascii")


def _protocol(value: Any, what: str, table: Dict[str, int],
              localized: bool) -> Tuple[int, Optional[Secret]]:
    """(protocol, secret): the protocol's code and the secret, checked but not copied."""
    if value is None:
        return 0, None
    kind = "localized key" if localized else "passphrase"
    if not isinstance(value, tuple) or len(value) != 2:
        raise TypeError(f"{what} is a pair (protocol, {kind})")
    name, secret = value
    # The name is not shown: given the wrong way round, it would be the secret. Nor is a
    # text longer than every name (as every passphrase is) copied by upper().
    code = (table.get(name.upper())
            if isinstance(name, str) and len(name) <= max(map(len, table)) else None)
    if code is None:
        raise ValueError(f"{what}'s protocol is not one of {', '.join(table)} (the first of "
                         f"the pair (protocol, {kind}))")
    if not isinstance(secret, (str, bytes, bytearray)):
        raise TypeError(f"{what}'s {kind} is text or bytes, not {type(secret).__name__}")
    if localized:
        if isinstance(secret, str):
            # Read in place: a slice would be a copy of the key that nothing wipes.
            start = 2 if secret.startswith(("0x", "0X")) else 0
            digits = len(secret) - start
            if not digits or digits % 2 or not all(
                    secret[index] in _HEX_DIGITS for index in range(start, len(secret))):
                raise ValueError(f"{what}'s localized key is not bytes nor an even number of "
                                 "hexadecimal digits")
        elif not secret:
            raise ValueError(f"{what}'s localized key is empty")
    elif ("\0" in secret) if isinstance(secret, str) else (b"\0" in secret):
        raise ValueError(f"{what}'s passphrase cannot hold a zero byte")
    return code, secret


def settings(user: Any, security_level: Any, auth: Any, priv: Any, context: Any,
             context_engine_id: Any, engine_id: Any,
             localized_keys: Any) -> Tuple[V3Settings, Optional[Secret], Optional[Secret]]:
    """The checked settings of an SNMPv3 session and its two secrets (as given, for
    hand() alone). ValueError or TypeError for what cannot be sent; the level is
    authPriv with priv, authNoPriv with auth alone, noAuthNoPriv without either, unless
    given."""
    if user is None:
        raise ValueError("an SNMPv3 session needs a user")
    user_bytes = _name_bytes(user, "a user name", empty=False)
    if not isinstance(localized_keys, bool):
        raise TypeError(f"localized_keys is a bool, not {type(localized_keys).__name__}")
    auth_code, auth_secret = _protocol(auth, "auth", AUTH_PROTOCOLS, localized_keys)
    priv_code, priv_secret = _protocol(priv, "priv", PRIV_PROTOCOLS, localized_keys)
    if priv_secret is not None and auth_secret is None:
        raise ValueError("privacy needs authentication: give auth with priv")
    if security_level is None:
        level = (_abi.ONDRIX_AUTH_PRIV if priv_secret is not None else
                 _abi.ONDRIX_AUTH_NO_PRIV if auth_secret is not None else
                 _abi.ONDRIX_NO_AUTH_NO_PRIV)
    else:
        if not isinstance(security_level, str) or \
                security_level.casefold() not in _LEVELS_FOLDED:
            raise ValueError(f"security_level {security_level!r}: {', '.join(LEVELS)}")
        level = _LEVELS_FOLDED[security_level.casefold()]
        if level != _abi.ONDRIX_NO_AUTH_NO_PRIV and auth_secret is None:
            raise ValueError(f"security level {level_name(level)} needs auth")
        if level == _abi.ONDRIX_AUTH_PRIV and priv_secret is None:
            raise ValueError("security level authPriv needs priv")
    # What the level does not use is not handed over.
    if level == _abi.ONDRIX_NO_AUTH_NO_PRIV:
        auth_code, auth_secret = _abi.ONDRIX_AUTH_NONE, None
    if level != _abi.ONDRIX_AUTH_PRIV:
        priv_code, priv_secret = _abi.ONDRIX_PRIV_NONE, None
    if localized_keys and auth_secret is not None:
        auth_code |= _abi.ONDRIX_LOCALIZED_KEYS
    chosen = V3Settings(
        user_bytes, level, auth_code, priv_code,
        _name_bytes("" if context is None else context, "a context name", empty=True),
        _engine_id_text(context_engine_id, "context_engine_id"),
        _engine_id_text(engine_id, "engine_id"))
    return chosen, auth_secret, priv_secret


@contextlib.contextmanager
def _secret_buffer(secret: Optional[Secret], localized: bool) -> Iterator[Any]:
    """The secret as the library takes it, zero-terminated, in a buffer wiped on leaving:
    a passphrase's UTF-8 bytes, a key's hexadecimal digits."""
    if secret is None:
        yield None
        return
    encoded: Optional[bytes] = None
    if isinstance(secret, str):
        if not localized:
            try:
                # A temporary copy Python makes and frees unwiped; see python/README.md.
                encoded = secret.encode("utf-8")
            except UnicodeEncodeError:
                encoded = None
            if encoded is None:  # raised here, so that no exception holds the text
                raise ValueError("a passphrase of text that is not UTF-8 (a lone surrogate)")
            size = len(encoded)
        else:
            size = len(secret)
    else:
        size = len(secret) * 2 if localized else len(secret)
    buffer = ctypes.create_string_buffer(size + 1)
    octets = (ctypes.c_ubyte * (size + 1)).from_buffer(buffer)
    try:
        if encoded is not None:
            ctypes.memmove(buffer, encoded, size)
            del encoded
        elif isinstance(secret, str):  # a key's hexadecimal text, character by character
            for index, character in enumerate(secret):
                octets[index] = ord(character)
        elif localized:
            for index, byte in enumerate(secret):
                octets[2 * index] = _HEX_OUT[byte >> 4]
                octets[2 * index + 1] = _HEX_OUT[byte & 15]
        elif isinstance(secret, bytearray):
            ctypes.memmove(buffer, (ctypes.c_char * size).from_buffer(secret), size)
        else:
            ctypes.memmove(buffer, secret, size)
        yield buffer
    finally:
        ctypes.memset(buffer, 0, ctypes.sizeof(buffer))


def hand(handle: int, chosen: V3Settings, auth_secret: Optional[Secret],
         priv_secret: Optional[Secret]) -> None:
    """Gives the session its user, context and engine ID; a SecurityError (a ValueError
    for what the library does not take) when it refuses one."""
    localized = bool(chosen.auth & _abi.ONDRIX_LOCALIZED_KEYS)
    with _secret_buffer(auth_secret, localized) as auth_text, \
            _secret_buffer(priv_secret, localized) as priv_text:
        result = _lib.SetSecurity(chosen.user, chosen.level, chosen.auth, auth_text,
                                  chosen.priv, priv_text, handle)
    del auth_secret, priv_secret  # not in the frame a traceback keeps
    if result != _abi.ONDRIX_OK:
        raise failure(SECURITY, result,
                      f"user {chosen.user.decode('utf-8', 'backslashreplace')}")
    result = _lib.SetContext(chosen.context, chosen.context_engine_id, handle)
    if result != _abi.ONDRIX_OK:
        raise failure(SECURITY, result, "context or context_engine_id")
    result = _lib.SetEngineId(chosen.engine_id, handle)
    if result != _abi.ONDRIX_OK:
        raise failure(SECURITY, result, "engine_id")
