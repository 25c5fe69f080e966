# SPDX-License-Identifier: MIT
"""SNMP values as Python types: the integer types (Counter64 of SNMPv2c among them),
octets, addresses, object identifiers, the SNMPv2 exception values, and the Variable that
carries one binding of an answer."""

from __future__ import annotations

import dataclasses
import datetime
import enum
import functools
import ipaddress
from typing import Callable, Iterable, Optional, Tuple, Union

from . import _abi, _names

UINT32_MAX = 0xFFFFFFFF
UINT64_MAX = 0xFFFFFFFFFFFFFFFF
INT32_MIN = -0x80000000
INT32_MAX = 0x7FFFFFFF


class Type(enum.IntEnum):
    """The type of a value: its BER identifier octet."""

    BOOLEAN = _abi.ONDRIX_BOOLEAN
    INTEGER = _abi.ONDRIX_INTEGER
    OCTET_STRING = _abi.ONDRIX_OCTET_STRING
    NULL = _abi.ONDRIX_NULL
    OBJECT_IDENTIFIER = _abi.ONDRIX_OBJECT_IDENTIFIER
    IP_ADDRESS = _abi.ONDRIX_IP_ADDRESS
    COUNTER32 = _abi.ONDRIX_COUNTER
    GAUGE32 = _abi.ONDRIX_GAUGE
    TIME_TICKS = _abi.ONDRIX_TIME_TICKS
    OPAQUE = _abi.ONDRIX_OPAQUE
    # SNMPv2c's (RFC 3416): Counter64, and the exception values, which some agents send
    # in SNMPv1 answers too.
    COUNTER64 = _abi.ONDRIX_COUNTER64
    NO_SUCH_OBJECT = _abi.ONDRIX_NO_SUCH_OBJECT
    NO_SUCH_INSTANCE = _abi.ONDRIX_NO_SUCH_INSTANCE
    END_OF_MIB_VIEW = _abi.ONDRIX_END_OF_MIB_VIEW


def type_of(code: int) -> int:
    """The Type member for a type code the package knows, else the code itself."""
    try:
        return Type(code)
    except ValueError:
        return code


class _Unsigned32(int):
    """An unsigned 32-bit integer of an SNMP application type."""

    _MAX = UINT32_MAX

    def __new__(cls, value: int = 0) -> "_Unsigned32":
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{cls.__name__} takes an int, not {type(value).__name__}")
        if not 0 <= value <= cls._MAX:
            raise ValueError(f"{cls.__name__} {value} is outside 0 to {cls._MAX}")
        return super().__new__(cls, value)

    def __repr__(self) -> str:
        return f"{type(self).__name__}({int(self)})"

    def __str__(self) -> str:
        return str(int(self))


class Counter32(_Unsigned32):
    """A Counter (Counter32): an unsigned 32-bit count that wraps."""


class Counter64(_Unsigned32):
    """A Counter64 (SNMPv2c only): an unsigned 64-bit count that wraps, such as
    ifHCInOctets."""

    _MAX = UINT64_MAX


class Gauge32(_Unsigned32):
    """A Gauge (Gauge32, also Unsigned32): an unsigned 32-bit level."""


class TimeTicks(_Unsigned32):
    """TimeTicks: hundredths of a second, unsigned 32-bit."""

    @property
    def timedelta(self) -> datetime.timedelta:
        return datetime.timedelta(milliseconds=10 * int(self))

    @classmethod
    def from_timedelta(cls, span: datetime.timedelta) -> "TimeTicks":
        """The ticks of a span, in whole hundredths of a second (rounded down)."""
        return cls(int(span / datetime.timedelta(milliseconds=10)))


class Opaque(bytes):
    """An Opaque value: bytes that carry an encoding of their own."""

    def __repr__(self) -> str:
        return f"Opaque({bytes(self)!r})"


class ExceptionValue(enum.Enum):
    """The SNMPv2 exception values an agent answers in place of a value: in SNMPv2c,
    for an object it does not have (NoSuchObject, NoSuchInstance) or past its last one
    (EndOfMibView, which ends a walk); some agents put them into SNMPv1 answers too.
    Values, not errors: each is a singleton, compared with "is"."""

    NO_SUCH_OBJECT = Type.NO_SUCH_OBJECT.value
    NO_SUCH_INSTANCE = Type.NO_SUCH_INSTANCE.value
    END_OF_MIB_VIEW = Type.END_OF_MIB_VIEW.value

    def __str__(self) -> str:
        return _EXCEPTION_TEXTS[self]


_EXCEPTION_TEXTS = {
    ExceptionValue.NO_SUCH_OBJECT: "No Such Object available on this agent at this OID",
    ExceptionValue.NO_SUCH_INSTANCE: "No Such Instance currently exists at this OID",
    ExceptionValue.END_OF_MIB_VIEW: "No more variables left in this MIB View",
}

NO_SUCH_OBJECT = ExceptionValue.NO_SUCH_OBJECT
NO_SUCH_INSTANCE = ExceptionValue.NO_SUCH_INSTANCE
END_OF_MIB_VIEW = ExceptionValue.END_OF_MIB_VIEW
# The same singletons under the names of their SNMPv2 types.
NoSuchObject = ExceptionValue.NO_SUCH_OBJECT
NoSuchInstance = ExceptionValue.NO_SUCH_INSTANCE
EndOfMibView = ExceptionValue.END_OF_MIB_VIEW


@functools.lru_cache(maxsize=4096)
def _parse_text(text: str) -> Tuple[int, ...]:
    numeric = text[1:] if text.startswith(".") else text
    parts = numeric.split(".")
    if all(part.isascii() and part.isdigit() for part in parts):
        return _checked(int(part) for part in parts)
    return _checked(_names.resolve(text))


_names.on_change(_parse_text.cache_clear)


def _checked(components: Iterable[int]) -> Tuple[int, ...]:
    parts = tuple(components)
    for part in parts:
        if isinstance(part, bool) or not isinstance(part, int):
            raise TypeError(f"an object identifier's parts are ints, not {type(part).__name__}")
        if not 0 <= part <= UINT32_MAX:
            raise ValueError(f"object identifier part {part} is outside 0 to {UINT32_MAX}")
    return parts


class ObjectIdentifier(Tuple[int, ...]):
    """An object identifier: a tuple of ints, whose str() is the dotted text. Made from
    dotted text ("1.3.6.1.2.1.1.1.0", with or without the leading dot), a name where the
    built-in name table has it ("sysDescr.0", "SNMPv2-MIB::sysDescr.0"), or ints."""

    __slots__ = ()

    def __new__(cls, value: Union[str, Iterable[int]] = ()) -> "ObjectIdentifier":
        if isinstance(value, ObjectIdentifier):
            return value
        if isinstance(value, str):
            if not value:
                raise ValueError("an empty object identifier text")
            return tuple.__new__(cls, _parse_text(value))
        if isinstance(value, (bytes, bytearray)):
            raise TypeError("an object identifier is made from text or ints, not bytes")
        return tuple.__new__(cls, _checked(value))

    def __str__(self) -> str:
        return ".".join(map(str, self))

    def __repr__(self) -> str:
        return f"ObjectIdentifier({str(self)!r})" if self else "ObjectIdentifier(())"

    @property
    def name(self) -> Optional[str]:
        """The name as the ondrix command prints it ("SNMPv2-MIB::sysDescr.0"), or None
        where no loaded MIB module names any part of it."""
        return _names.name_of(self)

    def startswith(self, prefix: Iterable[int]) -> bool:
        """Whether prefix (an identifier or a tuple of ints) is this one's beginning."""
        head = tuple(prefix)
        return self[: len(head)] == head


# What an answer's value can be.
Value = Union[int, bytes, ipaddress.IPv4Address, ObjectIdentifier, ExceptionValue, None]


@dataclasses.dataclass(frozen=True)
class Variable:
    """One binding of an agent's answer: the object's identifier, the value's type (a
    Type member, or the code of a type the library does not read, whose value is then
    None) and the value."""

    # Slots, not a dict: a poll or a walk keeps thousands, each one object fewer for
    # the allocator and the garbage collector.
    __slots__ = ("oid", "type", "value")

    oid: ObjectIdentifier
    type: int
    value: Value

    def __getstate__(self) -> Tuple[ObjectIdentifier, int, Value]:
        return self.oid, self.type, self.value

    def __setstate__(self, state: Tuple[ObjectIdentifier, int, Value]) -> None:
        for field, value in zip(self.__slots__, state):
            object.__setattr__(self, field, value)

    @property
    def name(self) -> Optional[str]:
        return self.oid.name

    def __str__(self) -> str:
        """The line the ondrix command prints for this binding, from the command's own
        formatting: "SNMPv2-MIB::sysDescr.0 = STRING: Linux box"."""
        return self.text()

    def text(self, letters: str = "") -> str:
        """The command's line under its -O letters: "n" numeric names, "s" short ones, "q"
        values alone after the name, "v" the value alone, "x" strings as hex, and the
        others the command takes. ValueError for a letter it does not take."""
        value = self.value
        integer, data = 0, b""
        if isinstance(value, bool):
            integer = int(value)
        elif isinstance(value, Counter64):  # the command reads it as its decimal text
            data = str(int(value)).encode("ascii")
        elif isinstance(value, int):
            integer = value
        elif isinstance(value, bytes):
            data = value
        elif isinstance(value, (ipaddress.IPv4Address, ObjectIdentifier)):
            data = str(value).encode("ascii")
        return _names.line(self.oid, self.type, integer, data, letters)


_new_object = object.__new__
# The slots' own setters, which the frozen dataclass's __setattr__ does not stand before.
_set_oid: Callable[[Variable, ObjectIdentifier], None] = vars(Variable)["oid"].__set__
_set_type: Callable[[Variable, int], None] = vars(Variable)["type"].__set__
_set_value: Callable[[Variable, Value], None] = vars(Variable)["value"].__set__


def answer_variable(oid: ObjectIdentifier, kind: int, value: Value) -> Variable:
    """Variable(oid, kind, value), made without the frozen dataclass's __init__ and its
    three object.__setattr__ calls: an answer makes one a binding, a walk thousands."""
    variable: Variable = _new_object(Variable)
    _set_oid(variable, oid)
    _set_type(variable, kind)
    _set_value(variable, value)
    return variable


@functools.lru_cache(maxsize=4096)
def answer_oid(text: bytes) -> ObjectIdentifier:
    """The identifier of a name as the library writes it (dotted numbers), made once: a
    poll or a walk run again reads the same names."""
    return ObjectIdentifier(text.decode("ascii"))
