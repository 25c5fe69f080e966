# SPDX-License-Identifier: MIT
"""The package against net-snmp's snmpd, an agent this project did not write."""

from __future__ import annotations

import ondrix

from conftest import SYS_DESCR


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
