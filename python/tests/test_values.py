# SPDX-License-Identifier: MIT
"""The value types on their own: identifiers, the unsigned types, Opaque."""

from __future__ import annotations

import copy
import dataclasses
import datetime
import ipaddress
import pickle
from typing import Any

import pytest

import ondrix
from ondrix import (
    Counter32, Gauge32, ObjectIdentifier, Opaque, TimeTicks, Type, Variable,
)
from ondrix._values import answer_variable


@pytest.mark.parametrize("given, parts", [
    ("1.3.6.1.2.1.1.1.0", (1, 3, 6, 1, 2, 1, 1, 1, 0)),
    (".1.3.6.1", (1, 3, 6, 1)),
    ("0.0", (0, 0)),
    ("1.3.4294967295", (1, 3, 4294967295)),
    ((1, 3, 6), (1, 3, 6)),
    ([2, 999], (2, 999)),
    ((), ()),
])
def test_identifier_reads_text_and_ints(given: Any, parts: tuple) -> None:
    oid = ObjectIdentifier(given)
    assert oid == parts and isinstance(oid, tuple)
    assert str(oid) == ".".join(map(str, parts))
    assert eval(repr(oid), {"ObjectIdentifier": ObjectIdentifier}) == oid


@pytest.mark.parametrize("given, error", [
    ("", ValueError),
    ("1.3.4294967296", ValueError),
    ((1, -1), ValueError),
    ((1, 2 ** 32), ValueError),
    (("1", 3), TypeError),
    ((1, True), TypeError),
    ((1, 3.0), TypeError),
    (b"1.3.6", TypeError),
])
def test_identifier_refuses(given: Any, error: type) -> None:
    with pytest.raises(error):
        ObjectIdentifier(given)


def test_identifier_text_of_digits_only() -> None:
    # int() alone would take these: signs, blanks, underscores and other scripts' digits.
    for text in ("1.+3", "1. 3", "1.3_0", "1.٣"):
        with pytest.raises(ValueError):
            ObjectIdentifier(text)


def test_identifier_prefix_and_order() -> None:
    oid = ObjectIdentifier("1.3.6.1.2.1.2.2.1.10.1")
    assert oid.startswith(ObjectIdentifier("1.3.6.1.2.1.2"))
    assert oid.startswith((1, 3, 6))
    assert not oid.startswith((1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1, 0))
    assert not ObjectIdentifier("1.3.6.1.2.1.20").startswith((1, 3, 6, 1, 2, 1, 2))
    # Tuple order is the order of a walk: 1.3.6.1.2.1.2 comes before 1.3.6.1.2.1.10.
    assert ObjectIdentifier("1.3.6.1.2.1.2") < ObjectIdentifier("1.3.6.1.2.1.10")
    assert {ObjectIdentifier("1.3"): 1}[(1, 3)] == 1


@pytest.mark.parametrize("kind", [Counter32, Gauge32, TimeTicks])
def test_unsigned_types_hold_32_bits(kind: type) -> None:
    assert kind(0) == 0 and kind(4294967295) == 4294967295
    assert isinstance(kind(5), int) and repr(kind(5)) == f"{kind.__name__}(5)"
    assert str(kind(5)) == "5" and f"{kind(7)}" == "7"
    assert pickle.loads(pickle.dumps(kind(9))) == kind(9)
    for wrong, error in ((-1, ValueError), (2 ** 32, ValueError), (1.0, TypeError),
                         (True, TypeError), ("5", TypeError)):
        with pytest.raises(error):
            kind(wrong)


def test_counter64_holds_64_bits() -> None:
    top = 2 ** 64 - 1
    assert ondrix.Counter64(top) == top and isinstance(ondrix.Counter64(0), int)
    assert repr(ondrix.Counter64(5)) == "Counter64(5)"
    for wrong, error in ((-1, ValueError), (2 ** 64, ValueError), (1.0, TypeError),
                         (True, TypeError)):
        with pytest.raises(error):
            ondrix.Counter64(wrong)
    # Its line is the command's, from its decimal text.
    variable = ondrix.Variable(ondrix.ObjectIdentifier("1.3.6.1.2.1.31.1.1.1.6.1"),
                               ondrix.Type.COUNTER64, ondrix.Counter64(top))
    assert str(variable) == f"IF-MIB::ifHCInOctets.1 = Counter64: {top}"


def test_time_ticks_as_time_spans() -> None:
    assert TimeTicks(123456).timedelta == datetime.timedelta(seconds=1234, milliseconds=560)
    assert TimeTicks.from_timedelta(datetime.timedelta(seconds=1.5)) == 150
    assert TimeTicks.from_timedelta(datetime.timedelta(milliseconds=19)) == 1
    with pytest.raises(ValueError):
        TimeTicks.from_timedelta(datetime.timedelta(days=500))


def test_opaque_is_bytes() -> None:
    value = Opaque(b"\x9f\x78\x04")
    assert isinstance(value, bytes) and value == b"\x9f\x78\x04"
    assert repr(value) == "Opaque(b'\\x9fx\\x04')"


def test_exception_values_are_distinct_sentinels() -> None:
    values = {ondrix.NO_SUCH_OBJECT, ondrix.NO_SUCH_INSTANCE, ondrix.END_OF_MIB_VIEW}
    assert len(values) == 3 and None not in values
    assert [v.value for v in ondrix.ExceptionValue] == [0x80, 0x81, 0x82]
    # The same singletons under their SNMPv2 names.
    assert ondrix.NoSuchObject is ondrix.NO_SUCH_OBJECT
    assert ondrix.NoSuchInstance is ondrix.NO_SUCH_INSTANCE
    assert ondrix.EndOfMibView is ondrix.END_OF_MIB_VIEW


def test_a_variable_copies_and_pickles_as_it_was_read_and_stays_frozen() -> None:
    read = answer_variable(ObjectIdentifier("1.3.6.1.2.1.1.3.0"), Type.TIME_TICKS,
                           TimeTicks(42))
    made = Variable(ObjectIdentifier("1.3.6.1.2.1.1.3.0"), Type.TIME_TICKS, TimeTicks(42))
    assert read == made and hash(read) == hash(made) and repr(read) == repr(made)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        again = pickle.loads(pickle.dumps(read, protocol=protocol))
        assert again == read and type(again.value) is TimeTicks
    assert copy.deepcopy(read) == read
    assert dataclasses.replace(read, value=TimeTicks(1)).value == 1
    with pytest.raises(dataclasses.FrozenInstanceError):
        read.value = 5  # type: ignore[misc]


def test_exceptions_belong_to_error() -> None:
    assert issubclass(ondrix.Timeout, ondrix.Error) and issubclass(ondrix.Timeout, TimeoutError)
    assert issubclass(ondrix.ValueTooLong, ondrix.Error)
    assert issubclass(ondrix.ValueTooLong, ValueError)
    for kind in (ondrix.AgentError, ondrix.DecodeError):
        assert issubclass(kind, ondrix.Error)
    error = ondrix.AgentError(2, ObjectIdentifier("1.3.6.1.2.1.1.99.0"))
    assert (error.status, error.status_name) == (2, "noSuchName")
    assert str(error) == "agent error: noSuchName (2) at 1.3.6.1.2.1.1.99.0"
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.status, copy.status_name, copy.oid) == (2, "noSuchName", error.oid)
    read_only = ondrix.AgentError(4, ObjectIdentifier("1.3.6.1.2.1.1.1.0"), 2)
    indexed = pickle.loads(pickle.dumps(read_only))
    assert indexed.index == 2 and str(indexed) == \
        "agent error: readOnly (4) at 1.3.6.1.2.1.1.1.0 (binding 2)"
    # SNMPv2's values are named too; a number past them keeps its number.
    assert ondrix.AgentError(17).status_name == "notWritable"
    assert ondrix.AgentError(19).status_name == "error-status 19"
