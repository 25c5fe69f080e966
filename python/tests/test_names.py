# SPDX-License-Identifier: MIT
"""Names from the ondrix command's name table, read and printed as net-snmp's tools do."""

from __future__ import annotations

import pytest

import ondrix._names
from ondrix import ObjectIdentifier, Type, Variable


def test_the_package_carries_the_name_table() -> None:
    # Copied in by the package build, or read from the repository beside a source tree.
    assert ondrix._names.available()


@pytest.mark.parametrize("text, numbers", [
    ("sysDescr.0", "1.3.6.1.2.1.1.1.0"),
    ("SNMPv2-MIB::sysDescr.0", "1.3.6.1.2.1.1.1.0"),
    ("IF-MIB::ifTable", "1.3.6.1.2.1.2.2"),
    ("ifDescr.3", "1.3.6.1.2.1.2.2.1.2.3"),
    (".1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0"),
    ("iso.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0"),
    ("system.sysDescr.0", "1.3.6.1.2.1.1.1.0"),
    ("RFC1213-MIB::ipForwarding.0", "1.3.6.1.2.1.4.1.0"),
    ("ipForwarding.0", "1.3.6.1.2.1.4.1.0"),  # in IP-MIB and RFC1213-MIB: one object
    ('SNMP-COMMUNITY-MIB::snmpCommunityName.\'public\'', "1.3.6.1.6.3.18.1.1.1.2.112.117.98.108.105.99"),
    ('snmpTargetAddrTDomain.\'a.b\'', "1.3.6.1.6.3.12.1.2.1.2.97.46.98"),
    ('ifDescr."ab"', "1.3.6.1.2.1.2.2.1.2.2.97.98"),
])
def test_names_read_as_numbers(text: str, numbers: str) -> None:
    assert str(ObjectIdentifier(text)) == numbers


@pytest.mark.parametrize("text, message", [
    ("noSuchObjectName.0", "unknown object name 'noSuchObjectName'"),
    ("IF-MIB::sysDescr.0", "unknown object name 'sysDescr' in module IF-MIB"),
    ("NO-SUCH-MIB::sysDescr.0", "unknown MIB module 'NO-SUCH-MIB'"),
    ("sysDescr.\"open", "a quote that is not closed"),
    ("sysDescr.0.", "a '.' at the end"),
    ("sysDescr..0", "an empty number between dots"),
    ("sysDescr.4294967296", "above 4294967295"),
    ("sysDescr.ifIndex", "'ifIndex' is not a name under 1.3.6.1.2.1.1.1"),
    ("\"text\".1", "a quoted text cannot begin a name"),
])
def test_names_that_do_not_read(text: str, message: str) -> None:
    with pytest.raises(ValueError, match=message.replace(".", r"\.").replace("(", r"\(")):
        ObjectIdentifier(text)


@pytest.mark.parametrize("numbers, name", [
    ("1.3.6.1.2.1.1.1.0", "SNMPv2-MIB::sysDescr.0"),
    ("1.3.6.1.2.1.1", "SNMPv2-MIB::system"),
    ("1.3.6.1.2.1.2.2.1.2.1", "IF-MIB::ifDescr.1"),
    ("1.3.6.1.4.1.32473.1", "SNMPv2-SMI::enterprises.32473.1"),
    ("1", "iso"),
    ("1.3.6.1.2.1.4.20.1.1.10.0.0.1", "IP-MIB::ipAdEntAddr.10.0.0.1"),
    ("1.3.6.1.6.3.18.1.1.1.2.112.117.98.108.105.99", "SNMP-COMMUNITY-MIB::snmpCommunityName.'public'"),
    # An implied string index: every number left, an unprintable byte as '.'.
    ("1.3.6.1.6.3.12.1.2.1.2.5.97", "SNMP-TARGET-MIB::snmpTargetAddrTDomain.'.a'"),
    # Numbers that do not decode by the row's index stay numbers.
    ("1.3.6.1.2.1.2.2.1.2.1.7", "IF-MIB::ifDescr.1.7"),
    ("1.3.6.1.2.1.4.20.1.1.10.0.300.1", "IP-MIB::ipAdEntAddr.10.0.300.1"),
])
def test_numbers_print_as_names(numbers: str, name: str) -> None:
    assert ObjectIdentifier(numbers).name == name


def test_a_variable_prints_its_name_and_label() -> None:
    status = Variable(ObjectIdentifier("IF-MIB::ifOperStatus.2"), Type.INTEGER, 2)
    assert str(status) == "IF-MIB::ifOperStatus.2 = INTEGER: down(2)"
    odd = Variable(ObjectIdentifier("IF-MIB::ifOperStatus.2"), Type.INTEGER, 99)
    assert str(odd) == "IF-MIB::ifOperStatus.2 = INTEGER: 99"
