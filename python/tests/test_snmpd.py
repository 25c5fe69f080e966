# SPDX-License-Identifier: MIT
"""The package against net-snmp's snmpd, an agent this project did not write."""

from __future__ import annotations

import os
import subprocess

import pytest

import ondrix

from conftest import REPOSITORY, SYS_DESCR


def test_get_next_and_walk(snmpd: str) -> None:
    with ondrix.Session(snmpd) as session:
        [descr, location] = session.get(SYS_DESCR, "1.3.6.1.2.1.1.6.0")
        [following] = session.next(SYS_DESCR)
        system = list(session.walk("1.3.6.1.2.1.1"))
    assert descr.type == ondrix.Type.OCTET_STRING and descr.value
    assert location.value == b"ondrix python tests"
    assert str(following.oid) == "1.3.6.1.2.1.1.2.0"
    assert following.type == ondrix.Type.OBJECT_IDENTIFIER
    assert system[0] == descr and len(system) >= 7
    assert all(v.oid.startswith((1, 3, 6, 1, 2, 1, 1)) for v in system)
    assert [v.oid for v in system] == sorted(v.oid for v in system)
    uptime = next(v for v in system if str(v.oid) == "1.3.6.1.2.1.1.3.0")
    assert isinstance(uptime.value, ondrix.TimeTicks)


def test_table_of_interfaces(snmpd: str) -> None:
    with ondrix.Session(snmpd) as session:
        rows = session.table("1.3.6.1.2.1.2.2")
    descriptions = {index: row[2].value for index, row in rows.items()}
    assert b"lo" in descriptions.values()
    for index, row in rows.items():
        assert row[1].value == index[0]  # ifIndex is the row's index


def test_set_and_read_back(snmpd: str) -> None:
    with ondrix.Session(snmpd, community="private") as session:
        [answer] = session.set(("1.3.6.1.2.1.1.4.0", "ops@example.net"))
        [contact] = session.get("1.3.6.1.2.1.1.4.0")
        assert answer.value == contact.value == b"ops@example.net"
        try:
            session.set((SYS_DESCR, "mine"))  # read-only
        except ondrix.AgentError as error:
            assert error.status > 0 and error.oid == ondrix.ObjectIdentifier(SYS_DESCR)
        else:
            raise AssertionError("snmpd took a Set of sysDescr.0")


def the_command() -> str:
    """The ondrix command of the build the tests run on."""
    program = os.environ.get("ONDRIX_TOOL") or str(REPOSITORY / "build" / "tools" / "ondrix")
    if not os.access(program, os.X_OK):
        pytest.skip(f"no ondrix command at {program}: set ONDRIX_TOOL to the one a build made")
    return program


@pytest.mark.parametrize("root", ["system", "IF-MIB::ifTable", "UCD-SNMP-MIB::memory"])
def test_variables_print_as_the_command_prints_them(snmpd: str, root: str) -> None:
    # One walk each, the package's first: the values that change by themselves (sysUpTime,
    # counters) are left out of the comparison.
    with ondrix.Session(snmpd) as session:
        lines = [str(variable) for variable in session.walk(root)]
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("MIBS", "MIBDIRS")}
    run = subprocess.run([the_command(), "walk", snmpd, root], capture_output=True, text=True,
                         timeout=60, env=environment, check=False)
    assert run.returncode == 0, run.stderr
    printed = [line for line in run.stdout.splitlines() if "No more variables" not in line]
    assert len(lines) == len(printed) > 3
    changing = ("Counter32", "Timeticks", " kB")
    steady = [(mine, theirs) for mine, theirs in zip(lines, printed)
              if not any(word in theirs.split(" = ")[1] for word in changing)]
    assert steady and all(mine == theirs for mine, theirs in steady)
    # The names are the same, line for line, whatever the values.
    assert [line.split(" = ")[0] for line in lines] == [line.split(" = ")[0] for line in printed]
