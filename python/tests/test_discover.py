# SPDX-License-Identifier: MIT
"""Discovery by broadcast against test agents on loopback addresses."""

from __future__ import annotations

import ipaddress
import time

import pytest

import ondrix

from conftest import LONG_OID_VALUE, SYS_DESCR, SYS_NAME, StartAgent

BROADCAST = "127.255.255.255"


def summary(found: list) -> dict:
    return {agent.address: [(str(v.oid), v.value) for v in agent.variables] for agent in found}


def test_every_agent_answers_once(start_agent: StartAgent) -> None:
    start_agent("127.0.0.2", "127.0.0.3", "127.0.0.4", broadcast=True)
    started = time.monotonic()
    found = ondrix.discover(BROADCAST, wait=1)
    elapsed = time.monotonic() - started
    assert summary(found) == {
        address: [(SYS_NAME, f"at {address}".encode()),
                  (SYS_DESCR, f"Ondrix test agent at {address}".encode())]
        for address in ("127.0.0.2", "127.0.0.3", "127.0.0.4")
    }
    assert all(isinstance(agent, ondrix.Agent) for agent in found)
    assert 1.0 < elapsed <= 2.5  # more than wait, at most wait + 1 s


def test_objects_of_every_type(start_agent: StartAgent) -> None:
    start_agent("127.0.0.5", broadcast=True,
                values={"1.3.6.1.4.1.99.2.1.0": "x:00FF", "1.3.6.1.4.1.99.2.2.0": "q:0102",
                        "1.3.6.1.4.1.99.2.3.0": "e:129"})
    oids = ("1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.1", "1.3.6.1.2.1.4.20.1.1.10.0.0.1",
            "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.7.0", "1.3.6.1.4.1.99.2.1.0",
            "1.3.6.1.4.1.99.2.2.0", "1.3.6.1.4.1.99.2.3.0")
    [agent] = ondrix.discover(BROADCAST, oids=oids, wait=0)
    assert [(v.type, v.value) for v in agent.variables] == [
        (ondrix.Type.TIME_TICKS, ondrix.TimeTicks(123456)),
        (ondrix.Type.COUNTER32, ondrix.Counter32(3000000000)),
        (ondrix.Type.IP_ADDRESS, ipaddress.IPv4Address("10.0.0.1")),
        (ondrix.Type.OBJECT_IDENTIFIER, ondrix.ObjectIdentifier("1.3.6.1.4.1.32473.1")),
        (ondrix.Type.INTEGER, 72),
        (ondrix.Type.OCTET_STRING, b"\x00\xff"),
        (ondrix.Type.OPAQUE, None),  # the library stores an Opaque value's length only
        (ondrix.Type.NO_SUCH_INSTANCE, ondrix.NO_SUCH_INSTANCE),
    ]


# (the value an agent sends for sysName.0, the type and value discovery lists): an odd
# value is shown as it came, or as None where the stored answer shows nothing of it.
ODD_VALUES = {
    "127.0.0.21": ("r:40:", ondrix.Type.IP_ADDRESS, None),
    "127.0.0.22": ("r:40:0A00000105", ondrix.Type.IP_ADDRESS, b"\x0a\x00\x00\x01\x05"),
    "127.0.0.23": ("r:06:", ondrix.Type.OBJECT_IDENTIFIER, None),
    "127.0.0.24": ("o:" + LONG_OID_VALUE, ondrix.Type.OBJECT_IDENTIFIER, None),
    "127.0.0.25": ("r:40:0A000001", ondrix.Type.IP_ADDRESS, ipaddress.IPv4Address("10.0.0.1")),
}


def test_odd_values_of_some_agents_leave_every_agent_listed(start_agent: StartAgent) -> None:
    start_agent("127.0.0.20", broadcast=True)
    for address, (served, _, _) in ODD_VALUES.items():
        start_agent(address, broadcast=True, values={SYS_NAME: served})
    found = {agent.address: agent.variables for agent in
             ondrix.discover(BROADCAST, oids=(SYS_NAME, SYS_DESCR), wait=1)}
    assert sorted(found) == ["127.0.0.20", *ODD_VALUES]
    assert [(v.type, v.value) for v in found["127.0.0.20"]] == [
        (ondrix.Type.OCTET_STRING, b"at 127.0.0.20"),
        (ondrix.Type.OCTET_STRING, b"Ondrix test agent at 127.0.0.20")]
    for address, (_, kind, value) in ODD_VALUES.items():
        name, descr = found[address]
        assert (str(name.oid), name.type, name.value) == (SYS_NAME, kind, value), address
        assert descr.value == f"Ondrix test agent at {address}".encode()


def test_an_agent_that_answers_twice_is_listed_once(start_agent: StartAgent) -> None:
    start_agent("127.0.0.6", broadcast=True, values={SYS_NAME: "s:first"})
    start_agent("127.0.0.6", broadcast=True, values={SYS_NAME: "s:second"}, delay_ms=300)
    assert summary(ondrix.discover(BROADCAST, oids=(SYS_NAME,), wait=1)) == {
        "127.0.0.6": [(SYS_NAME, b"first")]}


def test_from_a_local_address(start_agent: StartAgent) -> None:
    start_agent("127.0.0.7", broadcast=True)
    found = ondrix.discover(BROADCAST, oids=(SYS_NAME,), wait=0, local="127.0.0.1")
    assert summary(found) == {"127.0.0.7": [(SYS_NAME, b"at 127.0.0.7")]}


def test_no_agent(private_network: None) -> None:
    assert ondrix.discover(BROADCAST, wait=0) == []


def test_on_another_port(library_ports: None, start_agent: StartAgent) -> None:
    start_agent("127.0.0.8:1161", broadcast=True)
    start_agent("127.0.0.9", broadcast=True)  # on port 161: does not hear it
    found = ondrix.discover(BROADCAST + ":1161", oids=(SYS_NAME,), wait=0)
    assert summary(found) == {"127.0.0.8": [(SYS_NAME, b"at 127.0.0.8:1161")]}
    assert summary(ondrix.discover(BROADCAST, oids=(SYS_NAME,), wait=0, port=1161)) == \
        summary(found)


def test_the_hosts_addresses(private_network: None) -> None:
    # The namespace has loopback only, which the library leaves out.
    assert ondrix.addresses() == []


# Two SNMPv3 engines (which answer SNMPv1 too); the SNMPv1 agent beside them cannot read
# the discovery.
ENGINES = {"127.0.0.10": bytes.fromhex("80001f888001020304"),
           "127.0.0.11": bytes.fromhex("80001f88046f6e64726978")}


def test_snmpv3_lists_each_engine_with_its_engine_id(start_agent: StartAgent) -> None:
    for address, engine_id in ENGINES.items():
        start_agent(address, broadcast=True, engine_id=engine_id.hex())
    start_agent("127.0.0.12", broadcast=True)
    found = ondrix.discover(BROADCAST, wait=1, version=3)
    assert sorted(found) == sorted(ondrix.Engine(address, engine_id)
                                   for address, engine_id in ENGINES.items())
    assert all(isinstance(engine, ondrix.Engine) and isinstance(engine.engine_id, bytes)
               for engine in found)


def test_snmpv3_takes_no_objects_community_or_snmpv2c(private_network: None) -> None:
    for arguments in ({"oids": (SYS_NAME,)}, {"community": "private"}):
        with pytest.raises(ValueError, match="takes no oids and no community"):
            ondrix.discover(BROADCAST, wait=0, version=3, **arguments)  # type: ignore
    with pytest.raises(ValueError, match="SNMPv1"):
        ondrix.discover(BROADCAST, wait=0, version="2c")  # type: ignore
