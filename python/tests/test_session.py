# SPDX-License-Identifier: MIT
"""Sessions against the project's test agent: every value type read and written, each
exception, retries, walks and tables, agents by name and by port."""

from __future__ import annotations

import contextlib
import datetime
import ipaddress
import socket
import threading
import time
from typing import Any, Dict, Iterator, List

import pytest

import ondrix
from ondrix import Counter32, Gauge32, ObjectIdentifier, Opaque, TimeTicks, Type, Variable

from conftest import LONG_OID_VALUE, SYS_DESCR, SYS_NAME, StartAgent

BASE = "1.3.6.1.4.1.99.1"
LONG_OCTETS = bytes(range(256))[1:]  # 255 bytes, the most a Set sends

# oid: (the agent's value, the type and value read back)
SERVED: Dict[str, Any] = {
    f"{BASE}.1.0": ("i:-2147483648", Type.INTEGER, -2147483648),
    f"{BASE}.2.0": ("i:2147483647", Type.INTEGER, 2147483647),
    f"{BASE}.3.0": ("s:text", Type.OCTET_STRING, b"text"),
    f"{BASE}.4.0": ("x:00FF0010", Type.OCTET_STRING, b"\x00\xff\x00\x10"),
    f"{BASE}.5.0": ("s:", Type.OCTET_STRING, b""),
    f"{BASE}.6.0": ("x:" + LONG_OCTETS.hex(), Type.OCTET_STRING, LONG_OCTETS),
    f"{BASE}.7.0": ("n:", Type.NULL, None),
    f"{BASE}.8.0": ("o:1.3.6.1.4.1.99.42", Type.OBJECT_IDENTIFIER,
                    ObjectIdentifier("1.3.6.1.4.1.99.42")),
    f"{BASE}.9.0": ("a:10.20.30.40", Type.IP_ADDRESS, ipaddress.IPv4Address("10.20.30.40")),
    f"{BASE}.10.0": ("c:4294967295", Type.COUNTER32, Counter32(4294967295)),
    f"{BASE}.11.0": ("u:0", Type.GAUGE32, Gauge32(0)),
    f"{BASE}.12.0": ("t:4294967295", Type.TIME_TICKS, TimeTicks(4294967295)),
    f"{BASE}.13.0": ("q:9F7804", Type.OPAQUE, Opaque(b"\x9f\x78\x04")),
    f"{BASE}.14.0": ("e:128", Type.NO_SUCH_OBJECT, ondrix.NO_SUCH_OBJECT),
    f"{BASE}.15.0": ("e:129", Type.NO_SUCH_INSTANCE, ondrix.NO_SUCH_INSTANCE),
    f"{BASE}.16.0": ("e:130", Type.END_OF_MIB_VIEW, ondrix.END_OF_MIB_VIEW),
}
VALUES = {oid: served for oid, (served, _, _) in SERVED.items()}


@pytest.fixture
def typed(start_agent: StartAgent) -> str:
    start_agent("127.0.0.30", values=VALUES)
    return "127.0.0.30"


def test_every_value_type_is_read(typed: str) -> None:
    with ondrix.Session(typed, timeout=1.0, retries=1) as session:
        one_request = session.get(*SERVED)
        alone = [session.get(oid)[0] for oid in SERVED]
    for variables in (one_request, alone):
        assert [(str(v.oid), v.type, v.value) for v in variables] == \
            [(oid, kind, value) for oid, (_, kind, value) in SERVED.items()]
        for variable, (_, _, value) in zip(variables, SERVED.values()):
            assert type(variable.value) is type(value)


def test_the_standard_objects_of_the_agent(typed: str) -> None:
    with ondrix.Session(typed) as session:
        descr, uptime, counter = session.get(SYS_DESCR, "1.3.6.1.2.1.1.3.0",
                                             "1.3.6.1.2.1.2.2.1.10.1")
    assert descr == Variable(ObjectIdentifier(SYS_DESCR), Type.OCTET_STRING,
                             b"Ondrix test agent at 127.0.0.30")
    assert uptime.value == TimeTicks(123456)
    assert uptime.value.timedelta == datetime.timedelta(seconds=1234.56)
    assert counter.value == 3000000000 and isinstance(counter.value, Counter32)


# (oid, the binding given to set, the type and value the agent then holds)
WRITES = [
    (f"{BASE}.1.0", (-5,), Type.INTEGER, -5),
    (f"{BASE}.1.0", (2147483647,), Type.INTEGER, 2147483647),
    (f"{BASE}.3.0", (b"\x00new\xff",), Type.OCTET_STRING, b"\x00new\xff"),
    (f"{BASE}.3.0", ("héllo",), Type.OCTET_STRING, "héllo".encode()),
    (f"{BASE}.3.0", (b"",), Type.OCTET_STRING, b""),
    (f"{BASE}.6.0", (LONG_OCTETS[::-1],), Type.OCTET_STRING, LONG_OCTETS[::-1]),
    (f"{BASE}.3.0", ("text", Type.OCTET_STRING), Type.OCTET_STRING, b"text"),
    (f"{BASE}.7.0", (None,), Type.NULL, None),
    (f"{BASE}.8.0", (ObjectIdentifier("1.3.6.1.4.1.99.7"),), Type.OBJECT_IDENTIFIER,
     ObjectIdentifier("1.3.6.1.4.1.99.7")),
    (f"{BASE}.8.0", ("1.3.6.1.4.1.99.8", Type.OBJECT_IDENTIFIER), Type.OBJECT_IDENTIFIER,
     ObjectIdentifier("1.3.6.1.4.1.99.8")),
    (f"{BASE}.9.0", (ipaddress.IPv4Address("10.9.8.7"),), Type.IP_ADDRESS,
     ipaddress.IPv4Address("10.9.8.7")),
    (f"{BASE}.9.0", ("10.1.1.1", Type.IP_ADDRESS), Type.IP_ADDRESS,
     ipaddress.IPv4Address("10.1.1.1")),
    (f"{BASE}.10.0", (Counter32(2147483647),), Type.COUNTER32, Counter32(2147483647)),
    (f"{BASE}.10.0", (5, Type.COUNTER32), Type.COUNTER32, Counter32(5)),
    (f"{BASE}.11.0", (Gauge32(7),), Type.GAUGE32, Gauge32(7)),
    (f"{BASE}.12.0", (TimeTicks(100),), Type.TIME_TICKS, TimeTicks(100)),
    (f"{BASE}.12.0", (datetime.timedelta(seconds=1.5),), Type.TIME_TICKS, TimeTicks(150)),
    (f"{BASE}.13.0", (Opaque(b"\x01\x02"),), Type.OPAQUE, Opaque(b"\x01\x02")),
    (f"{BASE}.13.0", (b"\x03", Type.OPAQUE), Type.OPAQUE, Opaque(b"\x03")),
]


@pytest.mark.parametrize("oid, given, kind, value", WRITES,
                         ids=[f"{w[2].name}-{i}" for i, w in enumerate(WRITES)])
def test_every_value_type_is_written(typed: str, oid: str, given: tuple, kind: Type,
                                     value: Any) -> None:
    with ondrix.Session(typed, community="private") as session:
        answer = session.set((oid, *given))
        read = session.get(oid)
    expected = [Variable(ObjectIdentifier(oid), kind, value)]
    assert answer == expected and read == expected
    assert type(read[0].value) is type(value)


# Without a type, the type the MIB gives the object: (oid, value, what the agent then holds)
MIB_TYPED_WRITES = [
    ("IF-MIB::ifAdminStatus.1", "down", Type.INTEGER, 2),
    ("IF-MIB::ifAdminStatus.1", 3, Type.INTEGER, 3),
    ("IF-MIB::ifSpeed.1", 4294967295, Type.GAUGE32, Gauge32(4294967295)),
    ("IF-MIB::ifInOctets.1", 3000000000, Type.COUNTER32, Counter32(3000000000)),
    ("SNMPv2-MIB::sysUpTime.0", 4294967295, Type.TIME_TICKS, TimeTicks(4294967295)),
    ("IP-MIB::ipAdEntAddr.10.0.0.1", "10.0.0.9", Type.IP_ADDRESS,
     ipaddress.IPv4Address("10.0.0.9")),
    ("SNMPv2-MIB::sysORID.1", "SNMPv2-MIB::snmpMIB", Type.OBJECT_IDENTIFIER,
     ObjectIdentifier("1.3.6.1.6.3.1")),
    ("SNMPv2-MIB::sysContact.0", "ops", Type.OCTET_STRING, b"ops"),
    ("SNMPv2-MIB::sysContact.0", b"\x00\xff", Type.OCTET_STRING, b"\x00\xff"),
]


# The agent keeps a value's type: each object starts with one of the type set.
STARTING_VALUES = {Type.INTEGER: "i:0", Type.GAUGE32: "u:0", Type.COUNTER32: "c:0",
                   Type.TIME_TICKS: "t:0", Type.IP_ADDRESS: "a:0.0.0.0",
                   Type.OBJECT_IDENTIFIER: "o:1.3", Type.OCTET_STRING: "s:"}


@pytest.mark.parametrize("oid, given, kind, value", MIB_TYPED_WRITES,
                         ids=[w[0] for w in MIB_TYPED_WRITES])
def test_a_set_without_type_takes_the_mibs(start_agent: StartAgent, oid: str, given: Any,
                                           kind: Type, value: Any) -> None:
    start_agent("127.0.0.31", values={str(ObjectIdentifier(oid)): STARTING_VALUES[kind]})
    with ondrix.Session("127.0.0.31", community="private") as session:
        answer = session.set((oid, given))
        read = session.get(oid)
    expected = [Variable(ObjectIdentifier(oid), kind, value)]
    assert answer == expected and read == expected


def test_several_values_set_at_once(typed: str) -> None:
    with ondrix.Session(typed, community="private") as session:
        session.set((f"{BASE}.1.0", 42), (f"{BASE}.3.0", b"two"), (f"{BASE}.11.0", Gauge32(3)))
        assert [v.value for v in session.get(f"{BASE}.1.0", f"{BASE}.3.0", f"{BASE}.11.0")] == \
            [42, b"two", 3]


def test_agent_errors_name_the_object(typed: str) -> None:
    missing = "1.3.6.1.2.1.1.99.0"
    with ondrix.Session(typed, community="private", retries=0) as session:
        with pytest.raises(ondrix.AgentError) as alone:
            session.get(missing)
        with pytest.raises(ondrix.AgentError) as among:
            session.get(SYS_DESCR, missing, SYS_NAME)
        with pytest.raises(ondrix.AgentError) as next_error:
            session.next("1.3.6.1.4.1.99.1.16.0")  # the agent's last object
        with pytest.raises(ondrix.AgentError) as read_only:
            session.set((SYS_DESCR, b"mine"))  # not writable on the agent
        with pytest.raises(ondrix.AgentError) as bad_value:
            session.set((f"{BASE}.3.0", 5))  # an INTEGER for an OCTET STRING
        with pytest.raises(ondrix.AgentError) as set_among:
            session.set((f"{BASE}.1.0", 7), (SYS_DESCR, b"mine"), (f"{BASE}.3.0", b"x"))
        # The session goes on after an error.
        assert session.get(SYS_NAME)[0].value == b"at 127.0.0.30"
    assert (alone.value.status, alone.value.status_name) == (2, "noSuchName")
    assert alone.value.oid == ObjectIdentifier(missing)
    assert among.value.status == 2 and among.value.oid == ObjectIdentifier(missing)
    assert among.value.index == 2 and str(among.value).endswith(f"at {missing} (binding 2)")
    assert next_error.value.status == 2
    assert (read_only.value.status, read_only.value.status_name) == (4, "readOnly")
    assert read_only.value.oid == ObjectIdentifier(SYS_DESCR)
    assert (bad_value.value.status, bad_value.value.status_name) == (3, "badValue")
    # A Set of several names the object the agent's error-index points at.
    assert (set_among.value.status, set_among.value.index) == (4, 2)
    assert set_among.value.oid == ObjectIdentifier(SYS_DESCR)


def test_no_answer_is_a_timeout_after_every_try(private_network: None) -> None:
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as silent:
        silent.bind(("127.0.0.31", 161))  # hears every try and never answers
        started = time.monotonic()
        with ondrix.Session("127.0.0.31", timeout=0.2, retries=2) as session:
            with pytest.raises(ondrix.Timeout) as raised:
                session.get(SYS_DESCR)
        elapsed = time.monotonic() - started
        silent.setblocking(False)
        tries = []
        with contextlib.suppress(BlockingIOError):
            while len(tries) < 10:
                tries.append(silent.recv(65535))
    assert isinstance(raised.value, TimeoutError)
    assert "after 3 tries of 0.2 s" in str(raised.value)
    assert 0.6 <= elapsed < 5
    # Each retry is the first request again, request-id and all, so that a late answer
    # to an earlier try still answers it.
    assert len(tries) == 3 and tries[0] == tries[1] == tries[2]


def test_a_malformed_answer_is_a_decode_error(start_agent: StartAgent) -> None:
    start_agent("127.0.0.32", reply_hex="30 03 02 01 00")
    with ondrix.Session("127.0.0.32", timeout=1.0, retries=0) as session:
        with pytest.raises(ondrix.DecodeError):
            session.get(SYS_DESCR)


@pytest.mark.parametrize("retries, answered", [(2, True), (1, False)])
def test_retries_send_again(start_agent: StartAgent, retries: int, answered: bool) -> None:
    start_agent("127.0.0.33", drop_first=2)  # the first two requests go unanswered
    with ondrix.Session("127.0.0.33", timeout=0.3, retries=retries) as session:
        if answered:
            assert session.get(SYS_NAME)[0].value == b"at 127.0.0.33"
        else:
            with pytest.raises(ondrix.Timeout):
                session.get(SYS_NAME)


def test_poll_gets_from_many_agents_at_once(start_agent: StartAgent) -> None:
    # Five agents answer, one drops its first two requests (answered by the second retry),
    # and nobody listens at 127.0.0.46: its Timeout stands in its place. The call waits
    # for the unanswered once per try, not once per agent.
    addresses = [f"127.0.0.{k}" for k in range(40, 45)]
    start_agent(*addresses)
    start_agent("127.0.0.45", drop_first=2)
    sessions = [ondrix.Session(address, timeout=0.3, retries=2)
                for address in addresses + ["127.0.0.45", "127.0.0.46"]]
    started = time.monotonic()
    outcomes = ondrix.poll(sessions, SYS_NAME, SYS_DESCR)
    took = time.monotonic() - started
    for address, outcome in zip(addresses + ["127.0.0.45"], outcomes):
        assert isinstance(outcome, list)
        assert [v.value for v in outcome][0] == f"at {address}".encode()
        assert [str(v.oid) for v in outcome] == [SYS_NAME, SYS_DESCR]
    assert isinstance(outcomes[-1], ondrix.Timeout)
    assert 0.85 <= took < 2.5
    # Each session reads as its own get would.
    for session, outcome in zip(sessions[:5], outcomes):
        assert isinstance(outcome, list)
        assert [(v.oid, v.value) for v in session.get(SYS_NAME, SYS_DESCR)] == \
            [(v.oid, v.value) for v in outcome]
    again = ondrix.Session.load_many(sessions[:2], SYS_NAME)[1]
    assert isinstance(again, list) and again[0].value == b"at 127.0.0.41"
    with pytest.raises(ValueError):
        ondrix.poll([sessions[0], sessions[0]], SYS_NAME)
    with pytest.raises(TypeError):
        ondrix.poll(["127.0.0.40"], SYS_NAME)  # type: ignore[list-item]
    for session in sessions:
        session.close()


def test_a_late_answer_to_the_first_try_is_taken(start_agent: StartAgent) -> None:
    # The agent answers each request 1.5 s late: the answer to the first try arrives
    # while the retry waits. The retry resends the same request with the same request-id,
    # so that answer counts; a new request would have had to wait for its own, at 2.5 s.
    start_agent("127.0.0.34", delay_ms=1500)
    started = time.monotonic()
    with ondrix.Session("127.0.0.34", timeout=1.0, retries=1) as session:
        assert session.get(SYS_NAME)[0].value == b"at 127.0.0.34"
    assert 1.4 <= time.monotonic() - started < 2.0


def test_walk(start_agent: StartAgent) -> None:
    start_agent("127.0.0.35", values={f"{BASE}.1.0": "s:a", f"{BASE}.2.0": "i:2",
                                      f"{BASE}.3.0": "e:130", f"{BASE}.4.0": "s:after"})
    with ondrix.Session("127.0.0.35") as session:
        system = list(session.walk("1.3.6.1.2.1.1"))
        # endOfMibView ends the walk: the object after it is never asked for.
        until_end = [(str(v.oid), v.value) for v in session.walk(BASE)]
        everything = list(session.walk("1.3.6.1"))
        scalar = list(session.walk(SYS_DESCR))
        empty = list(session.walk("1.3.6.1.2.1.99"))
        walk_to_last = list(session.walk(f"{BASE}.4"))
    assert [str(v.oid) for v in system] == [f"1.3.6.1.2.1.1.{n}.0" for n in range(1, 8)]
    assert system[4].value == b"at 127.0.0.35"
    assert until_end == [(f"{BASE}.1.0", b"a"), (f"{BASE}.2.0", 2)]
    # The default subtree is MIB-2; from 1.3.6.1 the walk reaches the enterprise objects
    # and ends at the exception value.
    assert [v.oid for v in everything] == sorted(v.oid for v in everything)
    assert str(everything[-1].oid) == f"{BASE}.2.0"
    # A subtree without objects gives the object itself, or nothing.
    assert [str(v.oid) for v in scalar] == [SYS_DESCR]
    assert empty == []
    # The agent's last object: the agent's noSuchName past it ends the walk.
    assert [(str(v.oid), v.value) for v in walk_to_last] == [(f"{BASE}.4.0", b"after")]


def test_table_rows_by_index(start_agent: StartAgent) -> None:
    entry = "1.3.6.1.2.1.2.2.1"
    start_agent("127.0.0.36", values={
        f"{entry}.1.1": "i:1", f"{entry}.1.2": "i:2",
        f"{entry}.2.1": "s:lo", f"{entry}.2.2": "s:eth0",
        f"{entry}.5.2": "u:100000000",
    })
    with ondrix.Session("127.0.0.36") as session:
        rows = session.table("1.3.6.1.2.1.2.2")
    columns = {index: {column: v.value for column, v in row.items()} for index, row in rows.items()}
    # The agent's own ifSpeed.1 and ifInOctets.1 are cells of the table too.
    assert columns == {
        (1,): {1: 1, 2: b"lo", 5: 1000000000, 10: 3000000000},
        (2,): {1: 2, 2: b"eth0", 5: 100000000},
    }
    assert all(isinstance(index, ObjectIdentifier) for index in rows)
    assert str(rows[(2,)][2].oid) == f"{entry}.2.2"


def test_agent_by_host_name(start_agent: StartAgent) -> None:
    start_agent("127.0.0.1")
    with ondrix.Session("localhost") as session:
        assert session.address == "127.0.0.1"
        assert session.get(SYS_DESCR)[0].value == b"Ondrix test agent at 127.0.0.1"


def test_agent_on_another_port(library_ports: None, start_agent: StartAgent) -> None:
    start_agent("127.0.0.37:1161", "127.0.0.37:1162")
    for agent, port, served in (("127.0.0.37:1161", 161, 1161), ("127.0.0.37", 1162, 1162),
                                ("127.0.0.37:1162", 1162, 1162)):
        with ondrix.Session(agent, port=port, timeout=1.0, retries=0) as session:
            assert session.address == f"127.0.0.37:{served}"
            assert session.get(SYS_NAME)[0].value == f"at 127.0.0.37:{served}".encode()


def test_a_value_longer_than_the_record_is_read_whole(library_long_values: None,
                                                      start_agent: StartAgent) -> None:
    long_text = "".join(chr(ord("a") + n % 26) for n in range(1024))
    start_agent("127.0.0.38", values={f"{BASE}.3.0": "s:" + long_text,
                                      f"{BASE}.4.0": "x:" + "00" * 300})
    with ondrix.Session("127.0.0.38") as session:
        name, text, zeros = session.get(SYS_NAME, f"{BASE}.3.0", f"{BASE}.4.0")
        walked = [v.value for v in session.walk(BASE)]
    assert name.value == b"at 127.0.0.38"
    assert text.value == long_text.encode() and zeros.value == bytes(300)
    assert walked == [long_text.encode(), bytes(300)]


def test_odd_identifier_values_are_read_as_they_came(start_agent: StartAgent) -> None:
    # An empty identifier (06 00), and one longer than a record shows, which the library
    # gives whole through GetValue.
    start_agent("127.0.0.41", values={f"{BASE}.1.0": "r:06:",
                                      f"{BASE}.2.0": "o:" + LONG_OID_VALUE,
                                      f"{BASE}.3.0": "s:after"})
    with ondrix.Session("127.0.0.41", retries=0) as session:
        empty, long = session.get(f"{BASE}.1.0", f"{BASE}.2.0")
        [after_empty] = session.next(BASE)
        walked = [(str(v.oid), v.type, v.value) for v in session.walk(BASE)]
    assert (empty.type, empty.value) == (Type.OBJECT_IDENTIFIER, ObjectIdentifier(()))
    assert after_empty == empty
    assert (long.type, str(long.value)) == (Type.OBJECT_IDENTIFIER, LONG_OID_VALUE)
    assert walked == [(f"{BASE}.1.0", Type.OBJECT_IDENTIFIER, ()),
                      (f"{BASE}.2.0", Type.OBJECT_IDENTIFIER, ObjectIdentifier(LONG_OID_VALUE)),
                      (f"{BASE}.3.0", Type.OCTET_STRING, b"after")]


@pytest.mark.parametrize("served", ["r:40:", "r:40:0A00000105"])
def test_an_ip_address_of_other_than_four_bytes_is_a_decode_error(
        start_agent: StartAgent, served: str) -> None:
    start_agent("127.0.0.42", values={f"{BASE}.1.0": served})
    with ondrix.Session("127.0.0.42", retries=0) as session:
        with pytest.raises(ondrix.DecodeError, match="IpAddress"):
            session.get(f"{BASE}.1.0")
        assert session.get(SYS_NAME)[0].value == b"at 127.0.0.42"


def _element(data: bytes, at: int) -> int:
    """Where the BER element at `at` ends (lengths in the short form and 81 or 82)."""
    length, start = data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length, start = int.from_bytes(data[start:start + count], "big"), start + count
    return start + length


def _tlv(tag: int, content: bytes) -> bytes:
    assert len(content) < 0x80
    return bytes((tag, len(content))) + content


@contextlib.contextmanager
def _answering_once(address: str, bindings: bytes, version: int = 0) -> Iterator[None]:
    """An agent on address that answers one request with these encoded bindings (the
    request's request-id copied in), for answers the test agent cannot give."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as agent:
        agent.bind((address, 161))
        agent.settimeout(5.0)

        def answer() -> None:
            request, sender = agent.recvfrom(65535)
            community_end = _element(request, _element(request, 2))  # version, community
            request_id = request[community_end + 2:_element(request, community_end + 2)]
            pdu = request_id + bytes.fromhex("020100 020100") + _tlv(0x30, bindings)
            agent.sendto(_tlv(0x30, bytes((2, 1, version)) + _tlv(0x04, b"public") +
                              _tlv(0xA2, pdu)), sender)

        answering = threading.Thread(target=answer)
        answering.start()
        try:
            yield
        finally:
            answering.join(timeout=10)


def test_an_answer_binding_without_a_name_is_a_decode_error(private_network: None) -> None:
    # An agent answering with an empty name (06 00), which no request can name again.
    with _answering_once("127.0.0.43", _tlv(0x30, _tlv(0x06, b"") + _tlv(0x04, b"x"))):
        with ondrix.Session("127.0.0.43", timeout=2.0, retries=0) as session:
            with pytest.raises(ondrix.DecodeError, match="name"):
                session.get(SYS_NAME)


def _oid_content(dotted: str) -> bytes:
    """The BER content of a dotted identifier whose numbers past the first two are below
    128."""
    numbers = [int(part) for part in dotted.split(".")]
    return bytes([40 * numbers[0] + numbers[1], *numbers[2:]])


def test_a_bulk_walk_gives_what_came_in_order_before_an_object_out_of_order(
        private_network: None) -> None:
    # One GetBulk answer of three objects of the subtree, the third before the second:
    # the walk gives the first two, then refuses the answer.
    root = "1.3.6.1.4.1.99.7"
    answered = [f"{root}.1.0", f"{root}.2.0", f"{root}.1.5"]
    bindings = b"".join(_tlv(0x30, _tlv(0x06, _oid_content(oid)) + _tlv(0x02, b"\x07"))
                        for oid in answered)
    given: List[str] = []
    with _answering_once("127.0.0.44", bindings, version=1):
        with ondrix.Session("127.0.0.44", timeout=2.0, retries=0, version="2c") as session:
            with pytest.raises(ondrix.DecodeError, match="does not follow"):
                for variable in session.bulk_walk(root, max_repetitions=3):
                    given.append(str(variable.oid))
    assert given == answered[:2]


def test_names_in_and_out(start_agent: StartAgent) -> None:
    start_agent("127.0.0.39", values={"1.3.6.1.2.1.2.2.1.8.1": "i:1",
                                      "1.3.6.1.2.1.2.2.1.2.1": "s:lo"})
    with ondrix.Session("127.0.0.39") as session:
        [descr] = session.get("sysDescr.0")
        [status] = session.get("IF-MIB::ifOperStatus.1")
        system = [v.name for v in session.walk("system")]
        rows = session.table("IF-MIB::ifTable")
    assert descr.name == "SNMPv2-MIB::sysDescr.0"
    assert str(descr) == "SNMPv2-MIB::sysDescr.0 = STRING: Ondrix test agent at 127.0.0.39"
    assert str(status) == "IF-MIB::ifOperStatus.1 = INTEGER: up(1)"
    assert system[:2] == ["SNMPv2-MIB::sysDescr.0", "SNMPv2-MIB::sysObjectID.0"]
    row = rows[(1,)]
    assert row[2].name == "IF-MIB::ifDescr.1"
    # Columns by name as well as number.
    assert row["ifDescr"] is row["IF-MIB::ifDescr"] is row[2] and row[2].value == b"lo"
    assert "ifOperStatus" in row and row.get("ifOperStatus") is row[8]
    assert "ifMtu" not in row and row.get("ifMtu") is None and "sysDescr" not in row
    with pytest.raises(KeyError):
        row["ifMtu"]
    assert 4 not in row and all(isinstance(column, int) for column in row)


def test_close_is_idempotent_and_ends_the_context(typed: str) -> None:
    session = ondrix.Session(typed)
    with session as same:
        assert same is session and same.get(SYS_NAME)
    with pytest.raises(ValueError, match="closed"):
        session.get(SYS_NAME)
    session.close()
    assert "closed" in repr(session)


def test_requests_alternate_on_one_session(typed: str) -> None:
    # The session keeps the last request's bindings in the library and loads new ones
    # only when the request changes; every change must reach the agent.
    requests: List[Any] = [("get", SYS_NAME), ("next", SYS_NAME), ("get", SYS_NAME),
                           ("get", f"{BASE}.3.0"), ("next", SYS_NAME), ("next", SYS_NAME)]
    expected = {("get", SYS_NAME): "1.3.6.1.2.1.1.5.0", ("next", SYS_NAME): "1.3.6.1.2.1.1.6.0",
                ("get", f"{BASE}.3.0"): f"{BASE}.3.0"}
    with ondrix.Session(typed) as session:
        for kind, oid in requests:
            [variable] = getattr(session, kind)(oid)
            assert str(variable.oid) == expected[(kind, oid)]
