# SPDX-License-Identifier: MIT
"""Sessions with one agent over SNMPv1, SNMPv2c or SNMPv3, IPv4 or IPv6 (Get, GetNext, GetBulk,
walks, tables and Sets, with net-snmp's waits and retries), discovery by broadcast, and
the host's addresses, on the library's exports. A session is used by one thread at a
time: every call holds its lock."""

from __future__ import annotations

import array
import ctypes
import datetime
import functools
import ipaddress
import math
import random
import re
import socket
import threading
import weakref
from collections import deque
from typing import (
    Any, Dict, Iterable, Iterator, List, Literal, NamedTuple, Optional, Sequence, Tuple,
    Union, overload,
)

from . import _abi, _names, _security
from ._errors import (
    ADDRESSES, LOAD, STORE, AgentError, DecodeError, Error, Timeout, ValueTooLong, failure,
)
from ._library import FUNCTIONS as _lib
from ._values import (
    INT32_MAX, INT32_MIN, UINT32_MAX, UINT64_MAX, Counter32, Counter64, ExceptionValue, Gauge32,
    ObjectIdentifier, Opaque, TimeTicks, Type, Value, Variable, answer_oid, answer_variable,
    type_of,
)

SNMP_PORT = 161
MIB2 = "1.3.6.1.2.1"
SYS_DESCR = ObjectIdentifier("1.3.6.1.2.1.1.1.0")
SYS_NAME = ObjectIdentifier("1.3.6.1.2.1.1.5.0")

# A Set's octets come back in the answer into a binding that holds 255 bytes.
SET_OCTETS_MAX = _abi.VALUE_FIELD_SIZE - 1
# Counter32, Gauge32 and TimeTicks: the record's 32 bits, which the library sends unsigned.
SET_UNSIGNED_MAX = UINT32_MAX
# The largest UDP/IPv4 payload: no octet value can be longer.
_LARGEST_DATAGRAM = 65507

_OID_TEXT_MAX = _abi.OID_FIELD_SIZE - 1
_RECORD_SIZE = _abi.RECORD_SIZE
_OID_FIELD_SIZE = _abi.OID_FIELD_SIZE
_VALUE_FIELD_SIZE = _abi.VALUE_FIELD_SIZE
_VALUE_OFFSET = _abi.VALUE_OFFSET
_LENGTH_OFFSET = _abi.LENGTH_OFFSET
_length_and_type = _abi.LENGTH_AND_TYPE.unpack_from
# The array type code of a handle's machine word.
_HANDLE_WORD = next(code for code in "QLI" if array.array(code).itemsize
                    == ctypes.sizeof(_abi.Handle))
_OID_VALUE_TEXT_MAX = _abi.VALUE_FIELD_SIZE - 1
_IPX_ADDRESS = re.compile(r"[0-9A-Fa-f]{8}:[0-9A-Fa-f]{12}")
_TRANSPORTS = {"udp": _abi.ONDRIX_TRANSPORT_UDP, "ipx": _abi.ONDRIX_TRANSPORT_IPX}
# The versions a session takes, as net-snmp's -v and as numbers.
_VERSIONS: Dict[Union[str, int], int] = {
    "1": _abi.ONDRIX_SNMP_V1, 1: _abi.ONDRIX_SNMP_V1,
    "2c": _abi.ONDRIX_SNMP_V2C, "2": _abi.ONDRIX_SNMP_V2C, 2: _abi.ONDRIX_SNMP_V2C,
    "3": _abi.ONDRIX_SNMP_V3, 3: _abi.ONDRIX_SNMP_V3,
}
_VERSION_NAMES = {_abi.ONDRIX_SNMP_V1: "1", _abi.ONDRIX_SNMP_V2C: "2c", _abi.ONDRIX_SNMP_V3: "3"}
# A GetBulk's fields by default, as snmpbulkget and snmpbulkwalk send them.
NON_REPEATERS = _abi.ONDRIX_DEFAULT_NON_REPEATERS
MAX_REPETITIONS = _abi.ONDRIX_DEFAULT_MAX_REPETITIONS
_INTEGER_TYPES = frozenset((Type.BOOLEAN, Type.INTEGER, Type.COUNTER32, Type.GAUGE32,
                            Type.TIME_TICKS))
_UNSIGNED_CLASSES = {Type.COUNTER32: Counter32, Type.GAUGE32: Gauge32,
                     Type.TIME_TICKS: TimeTicks}
_OCTET_TYPES = frozenset((Type.OCTET_STRING, Type.IP_ADDRESS, Type.OPAQUE))

OidLike = Union[str, Iterable[int]]
SetValue = Any  # checked at run time: see _set_request
Binding = Union[Tuple[OidLike, SetValue], Tuple[OidLike, SetValue, int]]

_scratch = threading.local()


def _octet_buffer() -> Any:
    """This thread's buffer for reading octet values whole; readers hold the GIL between
    filling and copying it, and a thread runs one call at a time."""
    buffer = getattr(_scratch, "buffer", None)
    if buffer is None:
        buffer = _scratch.buffer = ctypes.create_string_buffer(_LARGEST_DATAGRAM)
    return buffer


class _Request(NamedTuple):
    """One binding as it goes into a record."""

    oid: ObjectIdentifier
    text: bytes  # the record's oid field
    type: int
    length: int
    value: bytes  # the record's value field, for octets and identifiers

    def fill(self, record: Any) -> None:
        record.oid = self.text
        record.type = self.type
        record.length = self.length
        if self.value:
            ctypes.memmove(ctypes.addressof(record) + _abi.VALUE_OFFSET, self.value,
                           len(self.value))


def _identifier(value: OidLike, what: str = "object identifier") -> ObjectIdentifier:
    """An identifier that can go out in a request: two parts at least, the first 0, 1 or
    2, the second below 40 under 0 and 1."""
    if not isinstance(value, (str, tuple, list, ObjectIdentifier)):
        raise TypeError(f"an {what} is text or a tuple of ints, not {type(value).__name__}")
    oid = ObjectIdentifier(value)
    if len(oid) < 2 or oid[0] > 2 or (oid[0] < 2 and oid[1] >= 40):
        raise ValueError(f"{str(oid) or '(empty)'} is not an {what} that can be sent")
    return oid


def _name_request(value: OidLike) -> _Request:
    return _text_request(value) if isinstance(value, str) else _new_name_request(value)


@functools.lru_cache(maxsize=4096)
def _text_request(text: str) -> _Request:
    """The request of a name given as text, made once: a poll asks for the same again and
    again."""
    return _new_name_request(text)


_names.on_change(_text_request.cache_clear)


def _new_name_request(value: OidLike) -> _Request:
    oid = _identifier(value)
    text = str(oid).encode("ascii")
    if len(text) > _OID_TEXT_MAX:
        raise ValueError(f"the object identifier {oid} is longer than {_OID_TEXT_MAX} characters")
    return _Request(oid, text, _abi.ONDRIX_NULL, 0, b"")


def _octets(value: Any, kind: Type) -> bytes:
    if isinstance(value, str):
        data = value.encode("utf-8")
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        raise TypeError(f"a {kind.name} value is bytes or text, not {type(value).__name__}")
    if len(data) > SET_OCTETS_MAX:
        raise ValueTooLong(f"a Set value of {len(data)} bytes; at most {SET_OCTETS_MAX} fit")
    return data


def _integer(value: Any, kind: Type, low: int, high: int) -> int:
    if kind == Type.TIME_TICKS and isinstance(value, datetime.timedelta):
        value = TimeTicks.from_timedelta(value)
    if not isinstance(value, int) or (isinstance(value, bool) and kind != Type.BOOLEAN):
        raise TypeError(f"a {kind.name} value is an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"a {kind.name} Set value of {value} is outside {low} to {high}")
    return int(value)


# The type of each kind of Python value, subclasses before the classes they extend.
_INFERRED_TYPES: Tuple[Tuple[Tuple[type, ...], Type], ...] = (
    ((Counter64,), Type.COUNTER64), ((Counter32,), Type.COUNTER32), ((Gauge32,), Type.GAUGE32),
    ((TimeTicks, datetime.timedelta), Type.TIME_TICKS), ((int,), Type.INTEGER),
    ((Opaque,), Type.OPAQUE), ((bytes, bytearray, memoryview, str), Type.OCTET_STRING),
    ((ipaddress.IPv4Address,), Type.IP_ADDRESS), ((ObjectIdentifier,), Type.OBJECT_IDENTIFIER),
)


def _inferred_type(value: Any) -> Type:
    """The type of a Set value given without one."""
    if value is None:
        return Type.NULL
    if isinstance(value, bool):
        raise TypeError("a bool is ambiguous in a Set: give the type (Type.INTEGER or "
                        "Type.BOOLEAN)")
    for classes, kind in _INFERRED_TYPES:
        if isinstance(value, classes):
            return kind
    raise TypeError(f"a Set value of {type(value).__name__} needs a type, e.g. "
                    "(oid, value, Type.INTEGER)")


def _signed32(value: int) -> int:
    """The record's signed 32-bit length that holds an unsigned value's 32 bits."""
    return value - 0x100000000 if value > INT32_MAX else value


def _mib_typed_request(name: _Request, value: Any) -> Union[_Request, Type, None]:
    """A Set value given without a type, of a plain int, str or bytes, takes the type the
    MIB gives the object, as the command's type letter "=" does: for an octet type, the
    text or bytes as they are; otherwise the record the command builds from the text of
    the int or str (labels of enumerations, dotted addresses, names of identifiers, the
    unsigned types to 4294967295). None where the MIB gives no type, or for a value whose
    class names its type."""
    if isinstance(value, bool) or type(value) not in (int, str, bytes, bytearray, memoryview):
        return None
    syntax = _names.syntax_type(name.oid)
    if syntax == 0:
        return None
    kind = type_of(syntax)
    if kind == Type.COUNTER64:
        return Type.COUNTER64  # an int, sent as its decimal text
    shown = kind.name if isinstance(kind, Type) else f"type 0x{syntax:02X}"
    if isinstance(value, int) and kind not in _INTEGER_TYPES:
        raise TypeError(f"{name.oid.name or name.oid} takes a {shown} value, not an int")
    if kind in (Type.OCTET_STRING, Type.OPAQUE) and not isinstance(value, int):
        return Type(kind)  # text and bytes alike, as they are
    if not isinstance(value, (int, str)):
        raise TypeError(f"{name.oid.name or name.oid} takes a {shown} value, not bytes")
    record = _names.set_record(str(name.oid), "=", str(value))
    if record.type in (Type.OCTET_STRING, Type.OPAQUE, Type.IP_ADDRESS):
        data = ctypes.string_at(ctypes.addressof(record) + _abi.VALUE_OFFSET, record.length)
    elif record.type == Type.OBJECT_IDENTIFIER:
        data = record.value
    else:
        data = b""
    return name._replace(type=record.type, length=record.length, value=data)


def _set_request(binding: Any) -> _Request:
    """(oid, value) or (oid, value, type) as one record."""
    if not isinstance(binding, tuple) or len(binding) not in (2, 3):
        raise TypeError("each binding of a Set is (oid, value) or (oid, value, type)")
    name = _name_request(binding[0])
    value = binding[1]
    if len(binding) == 3:
        if isinstance(binding[2], bool) or not isinstance(binding[2], int):
            raise TypeError("a binding's type is a Type member")
        try:
            kind = Type(binding[2])
        except ValueError:
            raise ValueError(f"{binding[2]} is not a type a Set can send") from None
    else:
        typed = _mib_typed_request(name, value)
        if isinstance(typed, _Request):
            return typed
        kind = typed if typed is not None else _inferred_type(value)
    if isinstance(value, ExceptionValue) or kind in (
            Type.NO_SUCH_OBJECT, Type.NO_SUCH_INSTANCE, Type.END_OF_MIB_VIEW):
        raise TypeError("an exception value cannot be set")
    length, data = 0, b""
    if kind == Type.NULL:
        if value is not None:
            raise TypeError("a NULL value is None")
    elif kind == Type.INTEGER:
        length = _integer(value, kind, INT32_MIN, INT32_MAX)
    elif kind == Type.BOOLEAN:
        length = _integer(value, kind, 0, 1)
    elif kind in _UNSIGNED_CLASSES:
        length = _signed32(_integer(value, kind, 0, SET_UNSIGNED_MAX))
    elif kind == Type.COUNTER64:  # its decimal text, as the library takes it
        data = str(_integer(value, kind, 0, UINT64_MAX)).encode("ascii")
        length = len(data)
    elif kind in (Type.OCTET_STRING, Type.OPAQUE):
        data = _octets(value, kind)
        length = len(data)
    elif kind == Type.IP_ADDRESS:
        if not isinstance(value, (str, bytes, ipaddress.IPv4Address)):
            raise TypeError(f"an IP_ADDRESS value is an IPv4Address, text or 4 bytes, not "
                            f"{type(value).__name__}")
        try:
            data = ipaddress.IPv4Address(value).packed
        except ipaddress.AddressValueError as error:
            raise ValueError(f"not an IPv4 address: {error}") from None
        length = len(data)
    else:  # OBJECT IDENTIFIER: its dotted text, zero-terminated within the field
        data = str(_identifier(value, "object identifier value")).encode("ascii")
        if len(data) > _OID_VALUE_TEXT_MAX:
            raise ValueError(f"an object identifier value longer than {_OID_VALUE_TEXT_MAX} "
                             "characters")
        length = len(data)
    return name._replace(type=int(kind), length=length, value=data)


def _oid_requests(oids: Sequence[OidLike]) -> Tuple[_Request, ...]:
    if len(oids) == 1:
        return (_name_request(oids[0]),)
    if not oids:
        raise ValueError("no object identifier given")
    return tuple(_name_request(oid) for oid in oids)


def _ipv4_text(host: str) -> str:
    """The dotted address of an IPv4 address or a host name (resolved to IPv4)."""
    try:
        return str(ipaddress.IPv4Address(host))
    except ipaddress.AddressValueError:
        pass
    if not host or any(c.isspace() or not c.isprintable() for c in host):
        raise ValueError(f"{host!r} is not an IPv4 address or a host name")
    try:
        found = socket.getaddrinfo(host, None, socket.AF_INET, socket.SOCK_DGRAM)
    except (socket.gaierror, UnicodeError) as error:
        raise ValueError(f"the host name {host!r} cannot be resolved to IPv4: {error}") from None
    return str(found[0][4][0])


def _port(value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"a port is an int, not {type(value).__name__}")
    if not 1 <= value <= 65535:
        raise ValueError(f"port {value} is outside 1 to 65535")
    return value


def _split_agent(text: str, port: int) -> Tuple[str, int, bool]:
    """HOST, HOST:PORT, an IPv6 address alone or in brackets ("[::1]", "[::1]:1161"):
    the host, the port and whether it is IPv6. A port in the text wins over the argument,
    which must agree with it or be the default."""
    written = ""
    ipv6 = False
    if text.startswith("["):
        close = text.find("]")
        rest = text[close + 1:] if close > 0 else ""
        if close <= 1 or (rest and not rest.startswith(":")):
            raise ValueError(f"{text!r}: an IPv6 agent is [ADDRESS] or [ADDRESS]:PORT")
        host, written, ipv6 = text[1:close], rest[1:], True
        if rest == ":":
            raise ValueError(f"{text!r}: the port after ':' is not a number")
    elif text.count(":") > 1:
        host, ipv6 = text, True
    else:
        host, colon, written = text.rpartition(":")
        if not colon:
            host, written = text, ""
    if ipv6:
        try:
            ipaddress.IPv6Address(host)
        except ipaddress.AddressValueError as error:
            raise ValueError(f"{text!r}: not an IPv6 address: {error}") from None
    if not written and not (text.endswith(":") and not ipv6):
        return host, port, ipv6
    if not written.isascii() or not written.isdigit():
        raise ValueError(f"{text!r}: the port after ':' is not a number")
    parsed = _port(int(written))
    if port not in (SNMP_PORT, parsed):
        raise ValueError(f"{text!r} names port {parsed}, and port={port} another")
    return host, parsed, ipv6


def _split_port(text: str, port: int) -> Tuple[str, int]:
    """HOST or HOST:PORT of IPv4, for broadcasts."""
    host, port, ipv6 = _split_agent(text, port)
    if ipv6:
        raise ValueError(f"{text!r}: broadcasts go over IPv4 only")
    return host, port


def _address_text(address: str, port: int, ipv6: bool = False) -> str:
    """The library's agent text: the address alone for port 161, with ":PORT" otherwise,
    an IPv6 address in brackets."""
    shown = f"[{address}]" if ipv6 else address
    return shown if port == SNMP_PORT else f"{shown}:{port}"


def _version(value: Any) -> int:
    if isinstance(value, bool) or value not in _VERSIONS:
        raise ValueError(f"version {value!r}: '1' (SNMPv1), '2c' (SNMPv2c) or 3 (SNMPv3)")
    return _VERSIONS[value]


def _walk_repetitions(max_repetitions: Any) -> int:
    """A bulk walk's objects a request: 1 at least, so that it moves on."""
    _bulk_fields(NON_REPEATERS, max_repetitions)
    if max_repetitions < 1:
        raise ValueError("a bulk walk needs max_repetitions of 1 or more")
    return int(max_repetitions)


def _bulk_fields(non_repeaters: Any, max_repetitions: Any) -> Tuple[int, int]:
    for name, value in (("non_repeaters", non_repeaters), ("max_repetitions", max_repetitions)):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{name} is an int, not {type(value).__name__}")
        if not 0 <= value <= INT32_MAX:
            raise ValueError(f"{name} {value}: 0 to {INT32_MAX}")
    return non_repeaters, max_repetitions


def _community(value: Any) -> bytes:
    if isinstance(value, str):
        data = value.encode("utf-8")
    elif isinstance(value, (bytes, bytearray)):
        data = bytes(value)
    else:
        raise TypeError(f"a community is text or bytes, not {type(value).__name__}")
    if b"\0" in data:
        raise ValueError("a community cannot hold a zero byte")
    return data


def _wait(timeout: Any) -> Tuple[int, int]:
    """Seconds and microseconds of a timeout in seconds."""
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"a timeout is a number of seconds, not {type(timeout).__name__}")
    if not math.isfinite(timeout) or timeout <= 0 or timeout > INT32_MAX:
        raise ValueError(f"a timeout of {timeout} s; it must be above 0")
    microseconds = round(timeout * 1_000_000)
    return microseconds // 1_000_000, microseconds % 1_000_000


class Session:
    """A conversation with one SNMP agent.

    agent is an IPv4 address or a host name (resolved to IPv4 once, here), with an
    optional ":PORT", or an IPv6 address ("::1", "[::1]", "[2001:db8::1]:1161"); with
    transport="ipx" an IPX address "nnnnnnnn:hhhhhhhhhhhh". version is "1" (SNMPv1, the
    default), "2c" (SNMPv2c: GetBulk, Counter64 values, the exception values in
    answers) or 3 (SNMPv3 with USM, SNMPv2c's PDUs and values); 1, 2 and "3" are taken
    too.
    SNMPv3 takes user, and auth=(protocol, passphrase) and priv=(protocol, passphrase)
    as net-snmp's -a/-A and -x/-X name them (MD5, SHA, SHA-224, SHA-256, SHA-384,
    SHA-512; DES, AES, AES-192, AES-256 or AES192, AES256, and the Reeder extension's
    AES192C, AES256C); security_level (noAuthNoPriv, authNoPriv, authPriv) follows from
    them unless given. localized_keys=True takes localized keys (bytes or hexadecimal
    text, as net-snmp's -3k and -3K) in place of both passphrases. context and
    context_engine_id are -n and -E, engine_id -e (bytes or hexadecimal text; without
    it the agent's is discovered). The session keeps no passphrase or key: the library
    has them, as keys, until close().
    timeout (seconds) and retries are net-snmp's -t and -r: a request unanswered within
    timeout is sent again, unchanged, up to retries more times, so that a late answer to
    an earlier try still counts.

    A session is one thread's at a time: each call holds the session's lock, so calls
    from other threads wait their turn. Sessions on different threads run in parallel.
    """

    def __init__(self, agent: str, community: Union[str, bytes] = "public",
                 timeout: float = 1.0, retries: int = 5, port: int = SNMP_PORT,
                 transport: str = "udp", version: Union[str, int] = "1", *,
                 user: Optional[Union[str, bytes]] = None,
                 security_level: Optional[str] = None,
                 auth: Optional[_security.ProtocolAndSecret] = None,
                 priv: Optional[_security.ProtocolAndSecret] = None,
                 context: Optional[Union[str, bytes]] = None,
                 context_engine_id: Optional[Union[str, bytes]] = None,
                 engine_id: Optional[Union[str, bytes]] = None,
                 localized_keys: bool = False) -> None:
        if not isinstance(agent, str):
            raise TypeError(f"an agent is text, not {type(agent).__name__}")
        if not isinstance(transport, str) or transport not in _TRANSPORTS:
            raise ValueError(f"transport {transport!r}: 'udp' or 'ipx'")
        if isinstance(retries, bool) or not isinstance(retries, int):
            raise TypeError(f"retries is an int, not {type(retries).__name__}")
        if retries < 0:
            raise ValueError(f"retries {retries}: 0 or more")
        port = _port(port)
        snmp_version = _version(version)
        security = (user, security_level, auth, priv, context, context_engine_id, engine_id)
        v3: Optional[Tuple[_security.V3Settings, Optional[_security.Secret],
                           Optional[_security.Secret]]] = None
        if snmp_version == _abi.ONDRIX_SNMP_V3:
            v3 = _security.settings(*security, localized_keys)
        elif any(setting is not None for setting in security) or localized_keys is not False:
            raise ValueError("user, security_level, auth, priv, context, context_engine_id, "
                             "engine_id and localized_keys are SNMPv3's: give version=3")
        del security, auth, priv  # the secrets stay in v3 alone until handed over
        seconds, microseconds = _wait(timeout)
        community_bytes = _community(community)
        if transport == "ipx":
            if _IPX_ADDRESS.fullmatch(agent) is None or port != SNMP_PORT:
                raise ValueError(f"{agent!r} is not an IPX address nnnnnnnn:hhhhhhhhhhhh")
            library_text = agent
        else:
            host, port, ipv6 = _split_agent(agent, port)
            library_text = _address_text(host if ipv6 else _ipv4_text(host), port, ipv6)
        self.agent = agent
        self.address = library_text
        self.timeout = float(timeout)
        self.retries = retries
        self._lock = threading.Lock()
        handle = _lib.Init(community_bytes, _abi.ONDRIX_GET, _TRANSPORTS[transport],
                           random.randint(1, INT32_MAX), None)
        if not handle:
            raise MemoryError("the library could not make a session")
        self._handle: Optional[int] = handle
        self._close = weakref.finalize(self, _lib.Quit, handle)
        _lib.SetAddress(library_text.encode("ascii"), handle)
        _lib.SetWaitTime(seconds, microseconds, handle)
        # A session that does not opt in sends SNMPv1's requests, byte for byte.
        self.version = _VERSION_NAMES[snmp_version]
        if snmp_version != _abi.ONDRIX_SNMP_V1:
            _lib.SetVersion(snmp_version, handle)
        # An SNMPv3 session's user and level, which are no secret; None for the others.
        self.user: Optional[Union[str, bytes]] = None
        self.security_level: Optional[str] = None
        if v3 is not None:
            level = v3[0].level
            try:
                _security.hand(handle, *v3)
            except BaseException:
                self._handle = None
                self._close()
                raise
            finally:
                del v3
            self.user = user
            self.security_level = _security.level_name(level)
        self._bulk = (NON_REPEATERS, MAX_REPETITIONS)
        self._operation = _abi.ONDRIX_GET
        # The operation and bindings the library holds, so that a request like the last
        # one is sent without loading its records again.
        self._loaded: Optional[Tuple[int, Tuple[_Request, ...]]] = None
        self._answers: Any = (_abi.OidMess * 1)()
        self._request: Any = (_abi.OidMess * 1)()

    def __repr__(self) -> str:
        state = "closed" if self._handle is None else "open"
        return f"<ondrix.Session {self.address} {state}>"

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Ends the session; later calls raise ValueError. Closing again does nothing."""
        with self._lock:
            self._handle = None
            self._close()

    def get(self, *oids: OidLike) -> List[Variable]:
        """The values of objects, in one GetRequest."""
        requests = _oid_requests(oids)
        with self._lock:
            return self._exchange(_abi.ONDRIX_GET, requests)

    def next(self, *oids: OidLike) -> List[Variable]:
        """The objects that follow each one, in one GetNextRequest."""
        requests = _oid_requests(oids)
        with self._lock:
            return self._exchange(_abi.ONDRIX_GET_NEXT, requests)

    def set(self, *bindings: Binding) -> List[Variable]:
        """Sets objects in one SetRequest; each binding is (oid, value) or (oid, value,
        type). Returns the agent's answer."""
        if not bindings:
            raise ValueError("no binding given")
        requests = tuple(_set_request(binding) for binding in bindings)
        with self._lock:
            return self._exchange(_abi.ONDRIX_SET, requests)

    def bulk_get(self, *oids: OidLike, non_repeaters: int = NON_REPEATERS,
                 max_repetitions: int = MAX_REPETITIONS) -> List[Variable]:
        """One SNMPv2c GetBulkRequest, as snmpbulkget: the object that follows each of the
        first non_repeaters oids, then up to max_repetitions objects after each other one,
        every binding of the answer in its order (exception values among them)."""
        requests = _oid_requests(oids)
        fields = _bulk_fields(non_repeaters, max_repetitions)
        with self._lock:
            return self._exchange(_abi.ONDRIX_GET_BULK, requests, fields)

    def walk(self, oid: OidLike = MIB2) -> Iterator[Variable]:
        """Every object of the subtree, by GetNext (also in SNMPv2c, as snmpwalk): an
        iterator that sends one request per step as it is read. It ends where the
        answers leave the subtree, at the agent's noSuchName or at an exception value; a
        subtree without objects gives the object itself, when the agent has it."""
        return _Walk(self, _identifier(oid)).objects()

    @staticmethod
    def load_many(sessions: Iterable["Session"],
                  *oids: OidLike) -> List[Union[List[Variable], Error]]:
        """The same as poll(sessions, *oids)."""
        return poll(sessions, *oids)

    def bulk_walk(self, oid: OidLike = MIB2,
                  max_repetitions: int = MAX_REPETITIONS) -> Iterator[Variable]:
        """Every object of the subtree by SNMPv2c GetBulk, max_repetitions objects a
        request, as snmpbulkwalk: an iterator that asks again as it is read. It ends as
        walk() does (an exception value ends it and is not given)."""
        _walk_repetitions(max_repetitions)
        return _BulkWalk(self, _identifier(oid), max_repetitions).objects()

    def table(self, oid: OidLike) -> Dict[ObjectIdentifier, Row]:
        """A table's rows, keyed by index: for each, its columns' values by column
        number, which the column's name reads as well (row["ifDescr"] is row[2]). oid is
        the table (ifTable), whose entry is oid.1."""
        entry = ObjectIdentifier(_identifier(oid) + (1,))
        rows: Dict[ObjectIdentifier, Row] = {}
        # As snmptable: by GetBulk in SNMPv2c and SNMPv3.
        steps = (_BulkWalk(self, entry, MAX_REPETITIONS, fallback=False) if self.version != "1"
                 else _Walk(self, entry, fallback=False))
        for variable in steps.objects():
            if len(variable.oid) <= len(entry) + 1:
                continue  # the entry's column itself, not a cell
            index = ObjectIdentifier(variable.oid[len(entry) + 1:])
            rows.setdefault(index, Row(entry))[variable.oid[len(entry)]] = variable
        return rows

    # The exchange itself; the callers hold the lock.

    def _live_handle(self) -> int:
        if self._handle is None:
            raise ValueError("the session is closed")
        return self._handle

    def _load(self, handle: int, operation: int, requests: Tuple[_Request, ...]) -> None:
        if (operation, requests) == self._loaded:
            return
        self._loaded = None
        _lib.OidMessClear(handle)
        if len(requests) == 1:
            # A walk loads one new name a step: into the one record kept for that. Its
            # name's text ends at the terminator ctypes writes; a value's bytes need the
            # rest of the record cleared behind them (an identifier's text ends there).
            records = self._request
            if requests[0].value:
                ctypes.memset(records, 0, ctypes.sizeof(records))
        else:
            records = (_abi.OidMess * len(requests))()
        for record, request in zip(records, requests):
            request.fill(record)
        if _lib.SetOidMess(records, len(requests), handle) != 1:
            _lib.OidMessClear(handle)
            raise ValueError("the library refused the bindings")
        if operation != self._operation:
            _lib.SetOperation(operation, handle)
            self._operation = operation
        self._loaded = (operation, requests)

    def _send(self, operation: int, requests: Tuple[_Request, ...], retries: int) -> int:
        handle = self._live_handle()
        self._load(handle, operation, requests)
        result = _lib.Load(handle)
        for _ in range(retries):
            if result != _abi.ONDRIX_NO_ANSWER:
                break
            result = _lib.QuickLoad(handle)
        return result

    def _exchange(self, operation: int, requests: Tuple[_Request, ...],
                  bulk: Optional[Tuple[int, int]] = None,
                  within: Optional[ObjectIdentifier] = None) -> List[Variable]:
        """The answer's bindings, as _outcome reads them; a GetBulk with its fields."""
        if operation == _abi.ONDRIX_GET_BULK:
            if self.version == "1":
                raise ValueError("GetBulk is SNMPv2c's and SNMPv3's: make the session with "
                                 "version='2c' or 3")
            if bulk is not None and bulk != self._bulk:
                _lib.SetBulk(bulk[0], bulk[1], self._live_handle())
                self._bulk = bulk
        return self._outcome(operation, requests, self._send(operation, requests, self.retries),
                             within)

    def _outcome(self, operation: int, requests: Tuple[_Request, ...], result: int,
                 within: Optional[ObjectIdentifier] = None) -> List[Variable]:
        """The variables of the answer a Load with this result left, or the failure; with
        within (a walk's root), those up to the first that leaves that subtree or is an
        exception value, which ends the list: a walk has no use for the rest."""
        handle = self._live_handle()
        if result > 0:
            status = _lib.GetError_Sts(handle)
            if result == _abi.ONDRIX_UNREADABLE_IPX_ADDRESS and status != result:
                raise failure(LOAD, result, self.agent)
            raise self._agent_error(handle, requests, status)
        if result == _abi.ONDRIX_NO_ANSWER:
            raise Timeout(f"no answer from {self.agent} after {self.retries + 1} tries of "
                          f"{self.timeout:g} s")
        # A value too long for its record is read whole below, from the library's copy.
        if result not in (_abi.ONDRIX_OK, _abi.ONDRIX_VALUE_TOO_LONG):
            raise failure(LOAD, result, f"answer from {self.agent}")
        carried = _lib.GetValueCount(handle)
        # A GetBulk's answer carries as many bindings as the agent gave; every other one
        # binding for each asked.
        if carried != len(requests) and operation != _abi.ONDRIX_GET_BULK:
            raise DecodeError(f"answer from {self.agent}: {carried} bindings for "
                              f"{len(requests)} asked")
        if len(self._answers) < carried:
            self._answers = (_abi.OidMess * carried)()
        answers = self._answers
        _lib.GetValuesEx(answers, len(answers), handle)
        # The records' bytes in one copy, read with bytes' own methods: a ctypes record
        # and three fields a binding cost more than the copy.
        raw = memoryview(answers)[:carried].tobytes()
        asked = len(requests)
        if within is None:
            return [self._variable(handle, index, raw, requests[index] if index < asked else None)
                    for index in range(carried)]
        depth = len(within)
        variables = []
        for index in range(carried):
            variable = self._variable(handle, index, raw,
                                      requests[index] if index < asked else None)
            variables.append(variable)
            if isinstance(variable.value, ExceptionValue) or variable.oid[:depth] != within:
                break
        return variables

    @staticmethod
    def _agent_error(handle: int, requests: Tuple[_Request, ...],
                     status: int) -> AgentError:
        """The error-status with the binding the agent's error-index names, when it names
        one of those asked."""
        index = _lib.GetErrorIndex(handle)
        if 1 <= index <= len(requests):
            return AgentError(status, requests[index - 1].oid, index)
        return AgentError(status, requests[0].oid if len(requests) == 1 else None)

    def _variable(self, handle: int, index: int, raw: bytes,
                  request: Optional[_Request]) -> Variable:
        """Binding index of the answer from raw, the bytes of the records GetValuesEx
        wrote, read as ctypes reads their fields (a text up to its terminator)."""
        base = index * _RECORD_SIZE
        end = raw.find(b"\0", base, base + _OID_FIELD_SIZE)  # _field_text, inline: hot
        text = raw[base:end] if end >= 0 else raw[base:base + _OID_FIELD_SIZE]
        if not text:  # the library takes an empty name (06 00), which names nothing
            raise DecodeError(f"answer from {self.agent}: a binding without a name")
        oid = request.oid if request is not None and text == request.text else answer_oid(text)
        length, code = _length_and_type(raw, base + _LENGTH_OFFSET)
        start = base + _VALUE_OFFSET
        kind = _TYPES.get(code, code)
        value: Value = None
        if code == _INTEGER:
            value = length
        elif code in _UNSIGNED_OF_CODE:  # 32 bits, always in range: made without the check
            value = _new_int(_UNSIGNED_OF_CODE[code], length & 0xFFFFFFFF)
        elif code == _BOOLEAN:
            value = bool(length)
        elif code in _BYTES_TYPES and 0 < length <= _VALUE_FIELD_SIZE:
            # The record holds the whole value: no call to read it again. (A value it
            # cannot hold comes as length 0, read whole below, as an empty one is.)
            data = raw[start:start + length]
            value = Opaque(data) if code == _OPAQUE else data
        elif kind in _OCTET_TYPES:
            value = _octet_value(Type(kind), self._octets(handle, index, oid), oid)
        elif kind == Type.OBJECT_IDENTIFIER:
            # A record shows an identifier's text up to 255 characters and an empty one
            # for a longer text: the library's copy tells that from an empty identifier.
            dotted = (_field_text(raw, start, _VALUE_FIELD_SIZE)
                      or self._octets(handle, index, oid))
            value = ObjectIdentifier(dotted.decode("ascii")) if dotted else ObjectIdentifier(())
        elif kind == Type.COUNTER64:  # the record holds its decimal text
            digits = raw[start:start + max(0, min(length, _VALUE_FIELD_SIZE))]
            value = Counter64(int(digits)) if digits.isdigit() else None
        elif code in _EXCEPTIONS:
            value = _EXCEPTIONS[code]
        return answer_variable(oid, kind, value)

    def _octets(self, handle: int, index: int, oid: ObjectIdentifier) -> bytes:
        """The value's bytes (an identifier's dotted text), whole, from the library."""
        buffer = _octet_buffer()
        size = ctypes.c_int32(len(buffer))
        if _lib.GetValue(index, buffer, ctypes.byref(size), handle) != 0:
            raise ValueTooLong(f"answer from {self.agent}: the value of {oid} cannot be read whole")
        return ctypes.string_at(buffer, size.value)


def _field_text(raw: bytes, start: int, size: int) -> bytes:
    """A record's text field of size bytes from start, up to its terminator."""
    end = raw.find(b"\0", start, start + size)
    return raw[start:end if end >= 0 else start + size]


# Looked up by an answer's type code rather than made each time: the Type of each code,
# the exception values and the unsigned classes.
_TYPES: Dict[int, int] = {member.value: member for member in Type}
_EXCEPTIONS = {member.value: member for member in ExceptionValue}
_UNSIGNED_OF_CODE = {int(kind): made for kind, made in _UNSIGNED_CLASSES.items()}
_INTEGER = int(Type.INTEGER)
_BOOLEAN = int(Type.BOOLEAN)
_OPAQUE = int(Type.OPAQUE)
_new_int = int.__new__
# The octet types whose bytes the record holds as they are (IpAddress holds its text).
_BYTES_TYPES = frozenset((Type.OCTET_STRING, Type.OPAQUE))


def poll(sessions: Iterable[Session], *oids: OidLike) -> List[Union[List[Variable], Error]]:
    """A Get of the same objects from many agents at once, on this thread: every
    session's GetRequest goes out together and the answers are taken as they come (the
    library's LoadMany), so the call takes about one timeout however many agents there
    are. Returns for each session, in order, its variables, or the ondrix.Error its get
    would raise (a Timeout for one that did not answer). A session's retries ask the
    agents still unanswered again together, each with a new request. Sessions are held,
    each by its lock, for the whole call; a session given twice is a ValueError."""
    requests = _oid_requests(oids)
    chosen = list(sessions)
    for session in chosen:
        if not isinstance(session, Session):
            raise TypeError(f"poll takes sessions, not {type(session).__name__}")
    if len({id(session) for session in chosen}) != len(chosen):
        raise ValueError("a session is given twice")
    outcomes: List[Union[List[Variable], Error]] = []
    # In one order whatever the caller's, so that two polls never wait on each other; the
    # locks taken and given back directly, a context a session costing more than a poll's
    # share of LoadMany.
    held: List[threading.Lock] = []
    try:
        for session in sorted(chosen, key=id):
            session._lock.acquire()
            held.append(session._lock)
        handles = [session._live_handle() for session in chosen]
        loaded = (_abi.ONDRIX_GET, requests)
        for session, handle in zip(chosen, handles):
            if session._loaded != loaded:
                session._load(handle, _abi.ONDRIX_GET, requests)
        results = [_abi.ONDRIX_NO_ANSWER] * len(chosen)
        asking = list(range(len(chosen)))
        attempt = 0
        while asking:
            # The handles as the library's array, filled from their machine words at once.
            words = array.array(_HANDLE_WORD, [handles[k] for k in asking])
            batch = (_abi.Handle * len(asking)).from_buffer(words)
            answered = (ctypes.c_int32 * len(asking))()
            if _lib.LoadMany(batch, len(asking), answered) < 0:
                raise MemoryError("the library could not run the batch")
            if len(asking) == len(results):
                results = list(answered)
            else:
                for k, result in zip(asking, answered):
                    results[k] = result
            attempt += 1
            asking = ([k for k in asking if results[k] == _abi.ONDRIX_NO_ANSWER
                       and attempt <= chosen[k].retries]
                      if _abi.ONDRIX_NO_ANSWER in results else [])
        # An answer of every binding asked is read through one buffer of the poll's own;
        # anything else as the session's get reads it.
        asked = len(requests)
        records = (_abi.OidMess * asked)()
        view = memoryview(records)
        carried_by, values_of = _lib.GetValueCount, _lib.GetValuesEx
        first = requests[0]
        for session, handle, result in zip(chosen, handles, results):
            if result == _abi.ONDRIX_OK and carried_by(handle) == asked:
                values_of(records, asked, handle)
                raw = view.tobytes()
                outcomes.append([session._variable(handle, 0, raw, first)] if asked == 1 else
                                [session._variable(handle, index, raw, requests[index])
                                 for index in range(asked)])
                continue
            try:
                outcomes.append(session._outcome(_abi.ONDRIX_GET, requests, result))
            except Error as error:
                outcomes.append(error)
    finally:
        for lock in held:
            lock.release()
    return outcomes


def _octet_value(kind: Type, data: bytes, oid: ObjectIdentifier) -> Value:
    if kind == Type.IP_ADDRESS:
        if len(data) != 4:
            raise DecodeError(f"the IpAddress of {oid} has {len(data)} bytes, not 4")
        return ipaddress.IPv4Address(data)
    return Opaque(data) if kind == Type.OPAQUE else data


class Row(Dict[int, Variable]):
    """One row of a table: its columns' values by column number. A column's name, as
    the loaded MIB modules give it ("ifDescr" or "IF-MIB::ifDescr"), reads as its number
    in [], get() and in."""

    def __init__(self, entry: ObjectIdentifier) -> None:
        super().__init__()
        self.entry = entry

    def number(self, column: Union[int, str]) -> int:
        """The number of a column given by number or by name; KeyError for a name that
        is no column of this table."""
        if not isinstance(column, str):
            return column
        for number in self:
            oid = self.entry + (number,)
            if column in (_names.text_of(oid, "s"), _names.text_of(oid)):
                return number
        raise KeyError(column)

    def __getitem__(self, column: Union[int, str]) -> Variable:
        return super().__getitem__(self.number(column))

    def __contains__(self, column: object) -> bool:
        if isinstance(column, str):
            try:
                self.number(column)
            except KeyError:
                return False
            return True
        return super().__contains__(column)

    def get(self, column: Union[int, str], default: Any = None) -> Any:
        try:
            return self[column]
        except KeyError:
            return default


class _Walk:
    """One walk, each exchange a GetNext under the session's lock: objects() gives every
    object, an exchange's batch at a time; step() the next one, or None once the walk has
    ended (AsyncSession's steps, one a call)."""

    def __init__(self, session: Session, root: ObjectIdentifier, fallback: bool = True) -> None:
        self._session = session
        self._root = root
        self._depth = len(root)
        self._current = _name_request(root)
        self._fallback = fallback
        self._found = False
        self._done = False
        self._text = b""
        self._pending: "deque[Variable]" = deque()
        # A failure found behind objects of the same answer, raised once they are given.
        self._failure: Optional[Error] = None

    def objects(self) -> Iterator[Variable]:
        while True:
            batch = self._batch()
            if not batch:
                return
            yield from batch

    def step(self) -> Optional[Variable]:
        if not self._pending:
            self._pending.extend(self._batch())
            if not self._pending:
                return None
        return self._pending.popleft()

    def _batch(self) -> List[Variable]:
        """The objects of the next exchange, in order; empty once the walk has ended."""
        if self._failure is not None:
            failure, self._failure = self._failure, None
            self._done = True
            raise failure
        if self._done:
            return []
        batch = self._next()
        if batch:
            self._found = True
            return batch
        self._done = True
        if not self._found and self._fallback:
            variable = self._root_object()
            return [] if variable is None else [variable]
        return []

    def _next(self) -> List[Variable]:
        session = self._session
        try:
            with session._lock:
                [variable] = session._exchange(_abi.ONDRIX_GET_NEXT, (self._current,))
                self._text = session._answers[0].oid  # the next step's name, as written
        except AgentError as error:
            # An SNMPv1 agent answers noSuchName past its last object.
            if error.status == _abi.ONDRIX_ERROR_STATUS_NO_SUCH_NAME:
                return []
            raise
        if isinstance(variable.value, ExceptionValue) or variable.oid[:self._depth] != self._root:
            return []
        if variable.oid <= self._current.oid:
            raise DecodeError(f"answer from {session.agent}: {variable.oid} does not follow "
                              f"{self._current.oid}")
        self._current = _Request(variable.oid, self._text, _abi.ONDRIX_NULL, 0, b"")
        return [variable]

    def _root_object(self) -> Optional[Variable]:
        """The walk's root itself, as snmpwalk gives it for a subtree without objects."""
        session = self._session
        try:
            with session._lock:
                [variable] = session._exchange(_abi.ONDRIX_GET, (_name_request(self._root),))
        except AgentError as error:
            if error.status == _abi.ONDRIX_ERROR_STATUS_NO_SUCH_NAME:
                return None
            raise
        return None if isinstance(variable.value, ExceptionValue) else variable


class _BulkWalk(_Walk):
    """One walk by GetBulk: each exchange brings up to repetitions objects."""

    def __init__(self, session: Session, root: ObjectIdentifier, repetitions: int,
                 fallback: bool = True) -> None:
        super().__init__(session, root, fallback)
        self._fields = (0, repetitions)
        self._last = root
        self._ended = False

    def _next(self) -> List[Variable]:
        if self._ended:
            return []
        session = self._session
        # The request names the last object given; its text is written only now.
        request = _Request(self._last, str(self._last).encode("ascii"), _abi.ONDRIX_NULL, 0, b"")
        with session._lock:
            answer = session._exchange(_abi.ONDRIX_GET_BULK, (request,), self._fields,
                                       self._root)
        # Every object but the last is within the subtree and no exception value
        # (_outcome ends the list at the first that is not).
        if answer and (isinstance(answer[-1].value, ExceptionValue)
                       or answer[-1].oid[:self._depth] != self._root):
            answer.pop()
            self._ended = True
        last = self._last
        for count, variable in enumerate(answer):
            if variable.oid <= last:
                failure = DecodeError(f"answer from {session.agent}: {variable.oid} does not "
                                      f"follow {last}")
                if not count:
                    raise failure
                self._failure = failure
                del answer[count:]
                break
            last = variable.oid
        self._last = last
        return answer


class Agent(NamedTuple):
    """One agent that answered a broadcast: its address and the values it gave."""

    address: str
    variables: Tuple[Variable, ...]


class Engine(NamedTuple):
    """One SNMPv3 engine whose Report answered a broadcast's discovery: its address and
    its engine ID (snmpEngineID.0)."""

    address: str
    engine_id: bytes


# What an SNMPv3 discovery stores for each engine: snmpEngineID.0, its engine ID.
SNMP_ENGINE_ID = ObjectIdentifier("1.3.6.1.6.3.10.2.1.1.0")


@overload
def discover(broadcast: str = ..., oids: Sequence[OidLike] = ..., wait: int = ...,
             local: Optional[str] = ..., community: Union[str, bytes] = ...,
             port: int = ..., *, version: Literal["1", 1] = ...) -> List[Agent]: ...


@overload
def discover(broadcast: str = ..., *, wait: int = ..., local: Optional[str] = ...,
             port: int = ..., version: Literal[3, "3"]) -> List[Engine]: ...


def discover(broadcast: str = "255.255.255.255", oids: Optional[Sequence[OidLike]] = None,
             wait: int = 2, local: Optional[str] = None,
             community: Optional[Union[str, bytes]] = None, port: int = SNMP_PORT, *,
             version: Union[str, int] = "1") -> Union[List[Agent], List[Engine]]:
    """Broadcasts a GetRequest for oids (default sysName.0 and sysDescr.0, in the
    community "public") to the IPv4 broadcast address (with an optional ":PORT") and
    collects the answers for more than wait and at most wait + 1 seconds. local sends
    from that local address (see addresses()). Each agent is listed once, with its first
    answer, in the order the answers came. No agent's odd value costs the others their
    answers: an IpAddress of other than 4 bytes is given as its bytes, and an IpAddress
    or identifier whose stored text is empty as None.

    version=3 sends SNMPv3's discovery instead (no user, no oids, no community) and lists
    each engine whose Report answered it, as an Engine with its engine ID."""
    if isinstance(wait, bool) or not isinstance(wait, int):
        raise TypeError(f"wait is a whole number of seconds, not {type(wait).__name__}")
    if not 0 <= wait <= INT32_MAX:
        raise ValueError(f"wait {wait}: 0 or more seconds")
    if not isinstance(broadcast, str):
        raise TypeError(f"a broadcast address is text, not {type(broadcast).__name__}")
    snmp_version = _version(version)
    if snmp_version == _abi.ONDRIX_SNMP_V2C:
        raise ValueError("discover speaks SNMPv1 (version '1') or SNMPv3 (version 3)")
    engines = snmp_version == _abi.ONDRIX_SNMP_V3
    if engines and (oids is not None or community is not None):
        raise ValueError("SNMPv3's discovery takes no oids and no community: each engine's "
                         "Report names its engine ID")
    host, port = _split_port(broadcast, _port(port))
    try:
        target = _address_text(str(ipaddress.IPv4Address(host)), port)
        source = None if local is None else str(ipaddress.IPv4Address(local))
    except ipaddress.AddressValueError as error:
        raise ValueError(f"not an IPv4 address: {error}") from None
    requests = _oid_requests((SNMP_ENGINE_ID,) if engines else
                             (SYS_NAME, SYS_DESCR) if oids is None else oids)
    handle = _lib.Init(_community("public" if community is None else community),
                       _abi.ONDRIX_GET, _abi.ONDRIX_TRANSPORT_UDP,
                       random.randint(1, INT32_MAX), None)
    if not handle:
        raise MemoryError("the library could not make a session")
    try:
        if engines:
            _lib.SetVersion(snmp_version, handle)
        records = (_abi.OidMess * len(requests))()
        for record, request in zip(records, requests):
            request.fill(record)
        if _lib.SetOidMess(records, len(requests), handle) != 1:
            raise ValueError("the library refused the bindings")
        if source is None:
            sent = _lib.BroadCastLoad(target.encode("ascii"), wait, handle)
        else:
            sent = _lib.BroadCastLoadBind(target.encode("ascii"), source.encode("ascii"), wait,
                                          handle)
        if sent != 1:
            raise Error(f"cannot broadcast to {target}" + (f" from {source}" if source else ""))
        agents = _stored_answers(handle, requests)
    finally:
        _lib.Quit(handle)
    if not engines:
        return agents
    found: List[Engine] = []
    for agent in agents:
        # The library stores one value for each Report: the engine ID, an OCTET STRING.
        value = agent.variables[0].value if agent.variables else None
        if isinstance(value, bytes):
            found.append(Engine(agent.address, value))
    return found


def _stored_answers(handle: int, requests: Tuple[_Request, ...]) -> List[Agent]:
    agents: Dict[str, Agent] = {}
    capacity = len(requests)
    for index in range(_lib.GetBroadCastSize(handle)):
        while True:
            records = (_abi.BroadcastOidMess * capacity)()
            for record in records:
                record.type = _UNWRITTEN
            result = _lib.GetBroadCastValue(index, records, capacity, handle)
            if result != _abi.ONDRIX_STORE_TOO_MANY_VALUES or capacity >= _LARGEST_DATAGRAM:
                break
            capacity *= 4
        if result != _abi.ONDRIX_STORE_WRITTEN:
            raise failure(STORE, result, f"stored answer {index}")
        # An IPX address fills all 21 characters, without a terminator.
        address = ctypes.string_at(ctypes.addressof(records[0]), 21).split(b"\0", 1)[0]
        variables = tuple(_broadcast_variable(record) for record in records
                          if record.type != _UNWRITTEN and record.oid)
        agents.setdefault(address.decode("ascii"), Agent(address.decode("ascii"), variables))
    return list(agents.values())


# The type the records of values an answer did not carry keep: the library writes none.
_UNWRITTEN = -1


def _broadcast_variable(record: Any) -> Variable:
    oid = ObjectIdentifier(record.oid.decode("ascii"))
    kind = type_of(record.type)
    value: Value = None
    if kind in _INTEGER_TYPES:
        number = record.length
        value = (number if kind == Type.INTEGER else bool(number) if kind == Type.BOOLEAN
                 else _UNSIGNED_CLASSES[Type(kind)](number & 0xFFFFFFFF))
    elif kind == Type.OPAQUE:
        pass  # a stored answer hands on an Opaque value's length only, not its bytes
    elif kind == Type.OCTET_STRING:
        length = max(0, min(record.length, _abi.VALUE_FIELD_SIZE))
        value = ctypes.string_at(ctypes.addressof(record) + _abi.BROADCAST_VALUE_OFFSET, length)
    elif kind in (Type.IP_ADDRESS, Type.OBJECT_IDENTIFIER):
        # Each as its dotted text. One agent's odd value must not cost the other agents'
        # answers: an IpAddress of other than 4 bytes is given as its bytes, and an empty
        # text (an empty value, or one longer than the record shows) as None.
        text = record.value.decode("ascii")
        if text and kind == Type.OBJECT_IDENTIFIER:
            value = ObjectIdentifier(text)
        elif text:
            data = bytes(int(part) for part in text.split("."))
            value = ipaddress.IPv4Address(data) if len(data) == 4 else data
    elif record.type in _EXCEPTIONS:
        value = ExceptionValue(record.type)
    return Variable(oid, kind, value)


def addresses() -> List[ipaddress.IPv4Address]:
    """This host's IPv4 addresses (of interfaces that are up, loopback left out), as
    discover's local takes them."""
    stride = 16  # "255.255.255.255" and its terminator
    slots = 16
    while True:
        buffer = ctypes.create_string_buffer(stride * slots)
        count = _lib.GetMyIPAddress(buffer, stride, slots)
        if count < 0:
            raise failure(ADDRESSES, count, "the host's addresses")
        if count < slots or slots >= 4096:
            break
        slots *= 4
    slot_texts = (buffer.raw[i * stride:(i + 1) * stride].split(b"\0", 1)[0] for i in range(count))
    return [ipaddress.IPv4Address(text.decode("ascii")) for text in slot_texts]


def library_version() -> str:
    """The loaded library's version number, as text ("1.38")."""
    number = ctypes.c_double()
    _lib.Get_VersionInfo(ctypes.byref(number))
    return f"{number.value:g}"
