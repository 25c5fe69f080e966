# SPDX-License-Identifier: MIT
"""Names from the ondrix command's name table, read and printed as net-snmp's tools do."""

from __future__ import annotations

import re
from typing import Any, List, Tuple

import pytest

import ondrix._names
from ondrix import ObjectIdentifier, Type, Variable

from conftest import REPOSITORY


def test_the_package_carries_the_name_table() -> None:
    # Copied in by the package build, or read from the repository beside a source tree.
    assert ondrix._names.available()


def _name_cases(kind: str) -> List[Tuple[str, str]]:
    """The cases of tests/names/resolution_cases.tsv (its header says what each kind means),
    which the command's tests read too."""
    cases = []
    with open(REPOSITORY / "tests" / "names" / "resolution_cases.tsv", encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = [_unescaped(field) for field in line.split("\t")]
            if fields[0] == kind:
                cases.append((fields[1], fields[2]))
    assert cases, f"no case of kind {kind}"
    return cases


def _unescaped(text: str) -> str:
    """\\xHH as the byte, \\\\ as a backslash."""
    return re.sub(r"\\(\\|x[0-9A-Fa-f]{2})",
                  lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)), text)


def _alike(text: str) -> str:
    return text.replace("'", '"').lower()


# What the command reads and writes and the package does not yet: enumeration labels and
# addresses in an index; a quote among an index's bytes, which net-snmp writes as it is.
# Strict, so that each is taken off here once the package does it.
_LABELS = "labels and addresses in an index"
_QUOTES = "a quote among an index's bytes"
_NOT_YET = {
    'ipAddressIfIndex.ipv4."127.0.0.1"': _LABELS,
    '.iso.org.dod.internet.mgmt.mib-2.ip.ipAddressTable.ipAddressEntry.ipAddressIfIndex.ipv4.'
    '"127.0.0.1"': _LABELS,
    'SNMP-VIEW-BASED-ACM-MIB::vacmAccessContextMatch."grpcomm1"."".0.noAuthNoPriv': _LABELS,
    'IP-MIB::ipAddressIfIndex.ipv4."127.0.0.1"': _LABELS,
    'IP-MIB::ipAddressIfIndex.ipv6."fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01"': _LABELS,
    'IP-FORWARD-MIB::inetCidrRouteIfIndex.ipv4."0.0.0.0".0.2.0.0.ipv4."10.0.2.2"': _LABELS,
    "BRIDGE-MIB::dot1dTpFdbPort.'ab!,8''": _QUOTES,
    'SNMP-VIEW-BASED-ACM-MIB::vacmGroupName.1."a"b"': _QUOTES,
}


def _unless_not_yet(cases: List[Tuple[str, str]], name_at: int,
                    only: Tuple[str, ...] = (_LABELS, _QUOTES)) -> List[Any]:
    marked: List[Any] = []
    for case in cases:
        reason = _NOT_YET.get(case[name_at])
        if reason in only:
            marked.append(pytest.param(*case, marks=pytest.mark.xfail(strict=True,
                                                                      reason=reason)))
        else:
            marked.append(case)
    return marked


@pytest.mark.parametrize("text, numbers", _unless_not_yet(_name_cases("reads"), 0))
def test_names_read_as_numbers(text: str, numbers: str) -> None:
    assert str(ObjectIdentifier(text)) == numbers


@pytest.mark.parametrize("text, message", _name_cases("refuses"))
def test_names_that_do_not_read(text: str, message: str) -> None:
    with pytest.raises(ValueError) as refused:
        ObjectIdentifier(text)
    assert _alike(message) in _alike(str(refused.value))


@pytest.mark.parametrize("numbers, name", _unless_not_yet(
    _name_cases("prints") + _name_cases("prints-lossy"), 1, only=(_QUOTES,)))
def test_numbers_print_as_names(numbers: str, name: str) -> None:
    assert ObjectIdentifier(numbers).name == name


@pytest.mark.parametrize("numbers, name", _unless_not_yet(_name_cases("prints"), 1))
def test_printed_names_read_back(numbers: str, name: str) -> None:
    assert str(ObjectIdentifier(name)) == numbers


def test_a_variable_prints_its_name_and_label() -> None:
    status = Variable(ObjectIdentifier("IF-MIB::ifOperStatus.2"), Type.INTEGER, 2)
    assert str(status) == "IF-MIB::ifOperStatus.2 = INTEGER: down(2)"
    odd = Variable(ObjectIdentifier("IF-MIB::ifOperStatus.2"), Type.INTEGER, 99)
    assert str(odd) == "IF-MIB::ifOperStatus.2 = INTEGER: 99"
