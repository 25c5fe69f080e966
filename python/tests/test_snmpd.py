# SPDX-License-Identifier: MIT
"""The package against net-snmp's snmpd, an agent this project did not write."""

from __future__ import annotations

import asyncio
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


IF_X_TABLE = "1.3.6.1.2.1.31.1.1"


def test_version_2c_reads_counter64_and_exception_values(snmpd: str) -> None:
    with ondrix.Session(snmpd, version="2c") as session:
        counter, instance, missing = session.get("IF-MIB::ifHCInOctets.1", "1.3.6.1.2.1.1.1.1",
                                                 "1.3.6.1.2.1.99.1.0")
    assert counter.type == ondrix.Type.COUNTER64 and isinstance(counter.value, ondrix.Counter64)
    # Values, not errors: the same request in SNMPv1 fails whole.
    assert instance.value is ondrix.NoSuchInstance and missing.value is ondrix.NoSuchObject
    assert str(instance) == ("SNMPv2-MIB::sysDescr.1 = No Such Instance currently exists at "
                             "this OID")
    with ondrix.Session(snmpd) as session, pytest.raises(ondrix.AgentError):
        session.get("IF-MIB::ifHCInOctets.1", "1.3.6.1.2.1.1.1.1")


@pytest.mark.parametrize("repetitions", [1, 3, 25])
def test_bulk_walk_reads_what_a_walk_reads(snmpd: str, repetitions: int) -> None:
    with ondrix.Session(snmpd, version=2) as session:
        for root in ("system", IF_X_TABLE, "1.3.6.1.6.3.16"):
            walked = list(session.walk(root))
            bulk = list(session.bulk_walk(root, max_repetitions=repetitions))
            assert [v.oid for v in bulk] == [v.oid for v in walked] and len(bulk) > 3
            assert [v.type for v in bulk] == [v.type for v in walked]
        columns = list(session.bulk_walk(IF_X_TABLE, max_repetitions=repetitions))
    assert any(isinstance(v.value, ondrix.Counter64) for v in columns)
    assert not any(isinstance(v.value, ondrix.ExceptionValue) for v in columns)


def test_bulk_get_gives_every_binding_of_the_answer(snmpd: str) -> None:
    with ondrix.Session(snmpd, version="2c") as session:
        answer = session.bulk_get("sysUpTime", "IF-MIB::ifDescr", "IF-MIB::ifHCInOctets",
                                  non_repeaters=1, max_repetitions=3)
        again = session.bulk_get("sysUpTime", non_repeaters=0, max_repetitions=2)
        rows = session.table(IF_X_TABLE)
    assert str(answer[0].oid) == "1.3.6.1.2.1.1.3.0" and len(answer) == 7
    # After the non-repeater, the two others take turns, three times.
    assert [v.oid[:10] for v in answer[1:3]] == [(1, 3, 6, 1, 2, 1, 2, 2, 1, 2),
                                                 (1, 3, 6, 1, 2, 1, 31, 1, 1, 1)]
    assert len(again) == 2 and again[0].oid.startswith((1, 3, 6, 1, 2, 1, 1))
    # A table of SNMPv2c reaches the Counter64 columns.
    assert rows and all(isinstance(row[6].value, ondrix.Counter64) for row in rows.values())


def test_ipv6_agents_answer_as_over_ipv4(snmpd: str) -> None:
    with ondrix.Session(snmpd) as session:
        expected = session.get("sysName.0", "1.3.6.1.2.1.1.6.0")
    for agent, version in (("::1", "1"), ("[::1]", "2c"), ("[::1]:161", 1)):
        with ondrix.Session(agent, version=version) as session:
            assert session.get("sysName.0", "1.3.6.1.2.1.1.6.0") == expected
    with ondrix.Session("[::1]:1161", timeout=0.2, retries=0) as silent:
        assert silent.address == "[::1]:1161"
        with pytest.raises(ondrix.Timeout):
            silent.get("sysName.0")


def test_async_sessions_speak_2c_too(snmpd: str) -> None:
    async def run() -> tuple:
        async with ondrix.AsyncSession("[::1]", version="2c") as session:
            bulk = await session.bulk_get("sysDescr", max_repetitions=2)
            walked = [v async for v in session.bulk_walk("system", max_repetitions=4)]
            return bulk, walked
    bulk, walked = asyncio.run(run())
    with ondrix.Session(snmpd, version="2c") as session:
        assert [v.oid for v in walked] == [v.oid for v in session.walk("system")]
    assert len(bulk) == 2 and str(bulk[0].oid) == "1.3.6.1.2.1.1.1.0"


def test_bulk_walk_lines_are_the_commands(snmpd: str) -> None:
    with ondrix.Session(snmpd, version="2c") as session:
        names = [str(v).split(" = ")[0] for v in session.bulk_walk(IF_X_TABLE)]
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("MIBS", "MIBDIRS")}
    run = subprocess.run([the_command(), "bulkwalk", snmpd, IF_X_TABLE], capture_output=True,
                         text=True, timeout=60, env=environment, check=False)
    assert run.returncode == 0, run.stderr
    assert names == [line.split(" = ")[0] for line in run.stdout.splitlines()] and names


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
