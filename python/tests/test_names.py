# SPDX-License-Identifier: MIT
"""Names, lines and Set records from the ondrix command's own texts (libondrix_text.so),
and MIB modules loaded as the command's -m and -M load them. How the command reads and
writes each form is tested with the command (tests/tool); here, that the package reaches
the same code with the same MIB knowledge: the cases of reading, refusing and printing
names are the command's own (tests/names/resolution_cases.tsv)."""

from __future__ import annotations

import ipaddress
import pathlib
import re
from typing import Any, Iterator, List, Tuple

import pytest

import ondrix
from ondrix import Gauge32, ObjectIdentifier, TimeTicks, Type, Variable

from conftest import REPOSITORY

# npm's net-snmp package carries IF-MIB and its imports as text (scripts/lib/common.sh
# installs it for the build).
MIB_FOLDER = REPOSITORY / ".cache" / "node-agent" / "node_modules" / "net-snmp" / "lib" / "mibs"


@pytest.fixture
def built_in_modules() -> Iterator[None]:
    """Whatever a test loads, the next one starts from the built-in modules."""
    yield
    ondrix.load_mibs()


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


@pytest.mark.parametrize("text, numbers", _name_cases("reads"))
def test_names_read_as_numbers(text: str, numbers: str) -> None:
    assert str(ObjectIdentifier(text)) == numbers


@pytest.mark.parametrize("text, message", _name_cases("refuses"))
def test_names_that_do_not_read(text: str, message: str) -> None:
    with pytest.raises(ValueError) as refused:
        ObjectIdentifier(text)
    assert _alike(message) in _alike(str(refused.value))


# The cases are those of the standard name table alone; the package, as the command, also
# has net-snmp's own modules built in, which name these more closely.
_NAMED_BY_NET_SNMPS_MODULES = {"1.3.6.1.4.1.8072.3.2.10": "NET-SNMP-TC::linux"}


@pytest.mark.parametrize("numbers, name", _name_cases("prints") + _name_cases("prints-lossy"))
def test_numbers_print_as_names(numbers: str, name: str) -> None:
    assert ObjectIdentifier(numbers).name == _NAMED_BY_NET_SNMPS_MODULES.get(numbers, name)


@pytest.mark.parametrize("numbers, name", _name_cases("prints"))
def test_printed_names_read_back(numbers: str, name: str) -> None:
    assert str(ObjectIdentifier(name)) == numbers


def test_net_snmps_own_modules_are_built_in() -> None:
    # As in the command: snmpd's UCD-SNMP-MIB objects have names.
    assert str(ObjectIdentifier("UCD-SNMP-MIB::memTotalReal.0")) == "1.3.6.1.4.1.2021.4.5.0"
    assert ObjectIdentifier("1.3.6.1.4.1.2021.4.5.0").name == "UCD-SNMP-MIB::memTotalReal.0"


def variable(name: str, kind: int, value: Any) -> Variable:
    return Variable(ObjectIdentifier(name), kind, value)


@pytest.mark.parametrize("given, line", [
    # A DisplayString as text without quotes, a PhysAddress by its display hint, an
    # identifier value by name, labels and units of the MIB, as the command prints them.
    (variable("sysDescr.0", Type.OCTET_STRING, b"Linux box"),
     "SNMPv2-MIB::sysDescr.0 = STRING: Linux box"),
    (variable("ifPhysAddress.2", Type.OCTET_STRING, b"\x00\x1a\x2b\x3c\x4d\x5e"),
     "IF-MIB::ifPhysAddress.2 = STRING: 0:1a:2b:3c:4d:5e"),
    (variable("sysObjectID.0", Type.OBJECT_IDENTIFIER,
              ObjectIdentifier("1.3.6.1.4.1.8072.3.2.10")),
     "SNMPv2-MIB::sysObjectID.0 = OID: NET-SNMP-TC::linux"),
    (variable("ifOperStatus.2", Type.INTEGER, 2), "IF-MIB::ifOperStatus.2 = INTEGER: down(2)"),
    (variable("ifSpeed.2", Type.GAUGE32, Gauge32(4294967295)),
     "IF-MIB::ifSpeed.2 = Gauge32: 4294967295"),
    (variable("memTotalReal.0", Type.INTEGER, 1024),
     "UCD-SNMP-MIB::memTotalReal.0 = INTEGER: 1024 kB"),
    (variable("ipAdEntAddr.10.0.0.1", Type.IP_ADDRESS, ipaddress.IPv4Address("10.0.0.1")),
     "IP-MIB::ipAdEntAddr.10.0.0.1 = IpAddress: 10.0.0.1"),
    (variable("sysUpTime.0", Type.TIME_TICKS, TimeTicks(8640000 * 2 + 1)),
     "SNMPv2-MIB::sysUpTime.0 = Timeticks: (17280001) 2 days, 0:00:00.01"),
    # Of an object no module names: by its type alone, a Hex-STRING with net-snmp's space.
    (variable("1.3.6.1.4.1.99.1.0", Type.OCTET_STRING, b"\x00\x1a\xff"),
     "SNMPv2-SMI::enterprises.99.1.0 = Hex-STRING: 00 1A FF "),
    (variable("1.3.6.1.4.1.99.1.0", Type.INTEGER, -5),
     "SNMPv2-SMI::enterprises.99.1.0 = INTEGER: -5"),
])
def test_a_variable_prints_the_commands_line(given: Variable, line: str) -> None:
    assert str(given) == line


def test_the_commands_output_letters() -> None:
    descr = variable("sysDescr.0", Type.OCTET_STRING, b"Linux")
    assert descr.text("n") == ".1.3.6.1.2.1.1.1.0 = STRING: Linux"
    assert descr.text("qs") == "sysDescr.0 Linux"
    assert descr.text("v") == "STRING: Linux"
    with pytest.raises(ValueError):
        descr.text("%")


def test_a_long_line_is_whole() -> None:
    data = bytes(range(256)) * 40
    shown = str(variable("1.3.6.1.4.1.99.1.0", Type.OCTET_STRING, data))
    assert shown.startswith("SNMPv2-SMI::enterprises.99.1.0 = Hex-STRING: 00 01 02 ")
    assert shown.count(" ") > len(data)


def test_modules_from_a_folder_as_m_and_capital_m(built_in_modules: None) -> None:
    if not (MIB_FOLDER / "IF-MIB.mib").exists():
        pytest.skip(f"no MIB module files in {MIB_FOLDER} (install_node_agent)")
    # No module at all: identifiers print as numbers under their roots, names do not read.
    assert ondrix.load_mibs("") == []
    assert ObjectIdentifier("1.3.6.1.2.1.2.2.1.2.1").name == "iso.3.6.1.2.1.2.2.1.2.1"
    with pytest.raises(ValueError):
        ObjectIdentifier("ifDescr.1")
    # IF-MIB from the folder alone, without the built-in modules.
    assert ondrix.load_mibs(["IF-MIB"], [str(MIB_FOLDER)]) == []
    assert ObjectIdentifier("ifDescr.1").name == "IF-MIB::ifDescr.1"
    assert str(variable("ifType.1", Type.INTEGER, 6)) == \
        "IF-MIB::ifType.1 = INTEGER: ethernetCsmacd(6)"
    warnings = ondrix.load_mibs("+NO-SUCH-MIB")
    assert warnings and "NO-SUCH-MIB" in warnings[0]
    assert ObjectIdentifier("sysDescr.0") == ObjectIdentifier("1.3.6.1.2.1.1.1.0")


def test_names_read_before_a_load_are_read_again(built_in_modules: None) -> None:
    assert ObjectIdentifier("memTotalReal.0").name == "UCD-SNMP-MIB::memTotalReal.0"
    ondrix.load_mibs("")
    with pytest.raises(ValueError):
        ObjectIdentifier("memTotalReal.0")


def test_load_mibs_takes_text() -> None:
    with pytest.raises(TypeError):
        ondrix.load_mibs([pathlib.Path("/")])  # type: ignore[list-item]
