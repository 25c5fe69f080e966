# SPDX-License-Identifier: MIT
"""Bad arguments raise ValueError or TypeError before anything is sent: a socket on the
agent's address hears nothing."""

from __future__ import annotations

import socket
from typing import Any, Callable, Dict, Iterator

import pytest

import ondrix
from ondrix import Type

from conftest import SYS_NAME

AGENT = "127.0.0.20"


@pytest.fixture
def listener(private_network: None) -> Iterator[socket.socket]:
    """Where an agent would be: every datagram the calls send lands here."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as heard:
        heard.bind((AGENT, 161))
        heard.setblocking(False)
        yield heard


@pytest.fixture
def session(listener: socket.socket) -> Iterator[ondrix.Session]:
    with ondrix.Session(AGENT, community="private", timeout=0.2, retries=0) as opened:
        yield opened


def nothing_heard(heard: socket.socket) -> bool:
    try:
        heard.recv(65535)
    except BlockingIOError:
        return True
    return False


Call = Callable[[ondrix.Session], Any]

SESSION_CALLS = [
    ("get of nothing", lambda s: s.get(), ValueError),
    ("get of bytes", lambda s: s.get(b"1.3.6.1"), TypeError),
    ("get of an int", lambda s: s.get(1), TypeError),
    ("get of one number", lambda s: s.get("1"), ValueError),
    ("get under arc 3", lambda s: s.get("3.1.1"), ValueError),
    ("get of 1.40", lambda s: s.get("1.40.1"), ValueError),
    ("get of a part over 32 bits", lambda s: s.get("1.3.6.4294967296"), ValueError),
    ("get of a name too long for the record", lambda s: s.get("1.3" + ".1234567" * 64), ValueError),
    ("get of an unknown name", lambda s: s.get("noSuchObjectName.0"), ValueError),
    ("next of nothing", lambda s: s.next(), ValueError),
    ("walk of bytes", lambda s: s.walk(b"1.3"), TypeError),
    ("walk of one number", lambda s: s.walk("1"), ValueError),
    ("table of one number", lambda s: s.table("1"), ValueError),
    ("set of nothing", lambda s: s.set(), ValueError),
    ("set of a bare oid", lambda s: s.set((SYS_NAME,)), TypeError),
    ("set of a list", lambda s: s.set([SYS_NAME, b"x"]), TypeError),
    ("set of a bool", lambda s: s.set((SYS_NAME, True)), TypeError),
    ("set of an INTEGER over 32 bits", lambda s: s.set((SYS_NAME, 2 ** 31, Type.INTEGER)),
     ValueError),
    ("set of an INTEGER under 32 bits",
     lambda s: s.set((SYS_NAME, -2 ** 31 - 1, Type.INTEGER)), ValueError),
    ("set of a Gauge32 over 32 bits", lambda s: s.set((SYS_NAME, 2 ** 32, Type.GAUGE32)),
     ValueError),
    ("set of a Gauge32 below 0", lambda s: s.set((SYS_NAME, -1, Type.GAUGE32)), ValueError),
    # Without a type, the MIB's: the command's refusals.
    ("set of an int to a DisplayString", lambda s: s.set((SYS_NAME, 5)), TypeError),
    ("set of an INTEGER object over 32 bits", lambda s: s.set(("ifAdminStatus.1", 2 ** 31)),
     ValueError),
    ("set of a label an INTEGER object lacks",
     lambda s: s.set(("ifAdminStatus.1", "sideways")), ValueError),
    ("set of a Gauge32 object over 32 bits", lambda s: s.set(("ifSpeed.1", 2 ** 32)),
     ValueError),
    ("set of bytes to an INTEGER object", lambda s: s.set(("ifAdminStatus.1", b"\x01")),
     TypeError),
    ("set of a bad address to an IpAddress object",
     lambda s: s.set(("ipAdEntAddr.10.0.0.1", "10.0.0")), ValueError),
    ("set of 256 bytes", lambda s: s.set((SYS_NAME, b"x" * 256)), ondrix.ValueTooLong),
    ("set of 256 bytes of text", lambda s: s.set((SYS_NAME, "é" * 128)), ondrix.ValueTooLong),
    ("set of an object", lambda s: s.set((SYS_NAME, object())), TypeError),
    ("set of a tuple without type", lambda s: s.set((SYS_NAME, (1, 3, 6))), TypeError),
    ("set of an exception value", lambda s: s.set((SYS_NAME, ondrix.NO_SUCH_OBJECT)), TypeError),
    ("set of an int as IpAddress", lambda s: s.set((SYS_NAME, 5, Type.IP_ADDRESS)), TypeError),
    ("set of a short IpAddress", lambda s: s.set((SYS_NAME, "10.1.2", Type.IP_ADDRESS)), ValueError),
    ("set of text as INTEGER", lambda s: s.set((SYS_NAME, "5", Type.INTEGER)), TypeError),
    ("set of None as INTEGER", lambda s: s.set((SYS_NAME, None, Type.INTEGER)), TypeError),
    ("set of text as NULL", lambda s: s.set((SYS_NAME, "x", Type.NULL)), TypeError),
    ("set of an unknown type", lambda s: s.set((SYS_NAME, 1, 99)), ValueError),
    ("set of a type given as text", lambda s: s.set((SYS_NAME, 1, "i")), TypeError),
    ("set of an OID value of one number", lambda s: s.set((SYS_NAME, "1", Type.OBJECT_IDENTIFIER)), ValueError),
    ("set of an exception type", lambda s: s.set((SYS_NAME, None, Type.END_OF_MIB_VIEW)), TypeError),
    ("set with one bad binding of two", lambda s: s.set((SYS_NAME, b"ok"), (SYS_NAME, 1.5)), TypeError),
    ("set of a Counter64 over 64 bits", lambda s: s.set((SYS_NAME, 2 ** 64, Type.COUNTER64)),
     ValueError),
    # GetBulk is SNMPv2c's: an SNMPv1 session refuses it.
    ("bulk get in SNMPv1", lambda s: s.bulk_get(SYS_NAME), ValueError),
    ("bulk walk in SNMPv1", lambda s: list(s.bulk_walk(SYS_NAME)), ValueError),
    ("bulk get of negative repetitions", lambda s: s.bulk_get(SYS_NAME, max_repetitions=-1),
     ValueError),
    ("bulk get of float non-repeaters", lambda s: s.bulk_get(SYS_NAME, non_repeaters=1.0),
     TypeError),
    ("bulk walk of no repetitions", lambda s: s.bulk_walk(SYS_NAME, max_repetitions=0),
     ValueError),
]


@pytest.mark.parametrize("what, call, error", SESSION_CALLS, ids=[c[0] for c in SESSION_CALLS])
def test_session_call_refused_before_sending(session: ondrix.Session, listener: socket.socket,
                                             what: str, call: Call, error: type) -> None:
    with pytest.raises(error):
        call(session)
    assert nothing_heard(listener)


OTHER_CALLS = [
    ("an agent that is not text", lambda: ondrix.Session(161), TypeError),
    ("a timeout of 0", lambda: ondrix.Session(AGENT, timeout=0), ValueError),
    ("a timeout of text", lambda: ondrix.Session(AGENT, timeout="1"), TypeError),
    ("an endless timeout", lambda: ondrix.Session(AGENT, timeout=float("inf")), ValueError),
    ("negative retries", lambda: ondrix.Session(AGENT, retries=-1), ValueError),
    ("retries of a float", lambda: ondrix.Session(AGENT, retries=1.0), TypeError),
    ("port 0", lambda: ondrix.Session(AGENT, port=0), ValueError),
    ("port 65536", lambda: ondrix.Session(AGENT, port=65536), ValueError),
    ("a port that is no number", lambda: ondrix.Session(AGENT + ":snmp"), ValueError),
    ("two different ports", lambda: ondrix.Session(AGENT + ":1161", port=1162), ValueError),
    ("transport tcp", lambda: ondrix.Session(AGENT, transport="tcp"), ValueError),
    ("an IPv4 address for IPX", lambda: ondrix.Session(AGENT, transport="ipx"), ValueError),
    ("a community with a zero byte", lambda: ondrix.Session(AGENT, community="a\0b"), ValueError),
    ("a community of an int", lambda: ondrix.Session(AGENT, community=1), TypeError),
    ("an IPv6 address not closed", lambda: ondrix.Session("[::1"), ValueError),
    ("an IPv6 address with text after it", lambda: ondrix.Session("[::1]x"), ValueError),
    ("brackets around no IPv6 address", lambda: ondrix.Session("[host]:161"), ValueError),
    ("an IPv6 port that is no number", lambda: ondrix.Session("[::1]:snmp"), ValueError),
    ("version 3", lambda: ondrix.Session(AGENT, version="3"), ValueError),
    ("a version of a bool", lambda: ondrix.Session(AGENT, version=True), ValueError),
    ("a broadcast over IPv6", lambda: ondrix.discover("[ff02::1]"), ValueError),
    ("a host name nobody knows", lambda: ondrix.Session("no-such-host.invalid"), ValueError),
    ("a discovery wait below 0", lambda: ondrix.discover("127.255.255.255", wait=-1), ValueError),
    ("a discovery wait of a float", lambda: ondrix.discover("127.255.255.255", wait=1.5), TypeError),
    ("a broadcast to a name", lambda: ondrix.discover("broadcast-host"), ValueError),
    ("a local address that is a name", lambda: ondrix.discover(local="me"), ValueError),
    ("a discovery of no objects", lambda: ondrix.discover("127.255.255.255", oids=()), ValueError),
]


def v3(**arguments: Any) -> ondrix.Session:
    """An SNMPv3 session of AGENT, a user's settings changed by arguments."""
    settings: Dict[str, Any] = {"version": 3, "user": "someone",
                                "auth": ("SHA-256", "auth-passphrase"),
                                "priv": ("AES", "priv-passphrase")}
    settings.update(arguments)
    return ondrix.Session(AGENT, **settings)


SHA_KEY = "0x" + "ab" * 20
SNMPV3_SETTINGS = [
    ("SNMPv3 without a user", lambda: ondrix.Session(AGENT, version=3), ValueError),
    ("a user in SNMPv2c", lambda: ondrix.Session(AGENT, version="2c", user="u"), ValueError),
    ("an engine ID in SNMPv1", lambda: ondrix.Session(AGENT, engine_id="8000000001"),
     ValueError),
    ("an empty user", lambda: v3(user=""), ValueError),
    ("a user of an int", lambda: v3(user=5), TypeError),
    ("a user with a zero byte", lambda: v3(user="a\0b"), ValueError),
    ("a user over 32 bytes", lambda: v3(user="u" * 33), ondrix.BadSecuritySetting),
    ("an unknown authentication protocol", lambda: v3(auth=("SHA-1024", "auth-passphrase")),
     ValueError),
    ("an unknown privacy protocol", lambda: v3(priv=("3DES", "priv-passphrase")), ValueError),
    ("auth of a protocol alone", lambda: v3(auth="SHA"), TypeError),
    ("auth of a list", lambda: v3(auth=["SHA", "auth-passphrase"]), TypeError),
    ("a protocol of an int", lambda: v3(auth=(2, "auth-passphrase")), ValueError),
    ("a passphrase of an int", lambda: v3(auth=("SHA", 12345678)), TypeError),
    ("privacy without authentication", lambda: v3(auth=None), ValueError),
    ("authPriv without priv", lambda: v3(priv=None, security_level="authPriv"), ValueError),
    ("authNoPriv without auth", lambda: v3(auth=None, priv=None, security_level="authNoPriv"),
     ValueError),
    ("an unknown level", lambda: v3(security_level="authAndPriv"), ValueError),
    ("a level of a number", lambda: v3(security_level=3), ValueError),
    ("an authentication passphrase under 8 bytes", lambda: v3(auth=("SHA", "1234567")),
     ondrix.PassphraseTooShort),
    ("a privacy passphrase under 8 bytes", lambda: v3(priv=("DES", b"1234567")),
     ondrix.PassphraseTooShort),
    ("an empty passphrase", lambda: v3(auth=("MD5", bytearray())), ondrix.PassphraseTooShort),
    ("an engine ID of odd digits", lambda: v3(engine_id="80000"), ValueError),
    ("an engine ID that is no hex", lambda: v3(engine_id="0x80zz0000000001"), ValueError),
    ("an engine ID of 4 bytes", lambda: v3(engine_id=b"\x80\0\0\1"), ondrix.BadSecuritySetting),
    ("an engine ID of 33 bytes", lambda: v3(engine_id=b"\x80" * 33), ondrix.BadSecuritySetting),
    ("an engine ID of an int", lambda: v3(engine_id=0x8000000001), TypeError),
    ("a context over 32 bytes", lambda: v3(context="c" * 33), ondrix.BadSecuritySetting),
    ("a context engine ID of 33 bytes", lambda: v3(context_engine_id="80" * 33),
     ondrix.BadSecuritySetting),
    ("a context engine ID that is no hex", lambda: v3(context_engine_id="xyz0"), ValueError),
    ("a localized key of 19 bytes for SHA",
     lambda: v3(auth=("SHA", b"\1" * 19), priv=("AES", b"\2" * 16), localized_keys=True),
     ondrix.BadSecuritySetting),
    ("a localized key that is no hex",
     lambda: v3(auth=("SHA", "zz" * 20), priv=("AES", SHA_KEY), localized_keys=True), ValueError),
    ("a localized key of odd digits",
     lambda: v3(auth=("SHA", SHA_KEY + "a"), priv=("AES", SHA_KEY), localized_keys=True),
     ValueError),
    ("an empty localized key",
     lambda: v3(auth=("SHA", b""), priv=("AES", SHA_KEY), localized_keys=True), ValueError),
    ("localized_keys of text", lambda: v3(localized_keys="yes"), TypeError),
    ("an AsyncSession's unknown protocol",
     lambda: ondrix.AsyncSession(AGENT, version=3, user="u", auth=("SHA-3", "auth-passphrase")),
     ValueError),
    ("an AsyncSession's misspelt keyword",
     lambda: ondrix.AsyncSession(AGENT, version=3, usr="u"), TypeError),
]


@pytest.mark.parametrize("what, call, error", SNMPV3_SETTINGS,
                         ids=[c[0] for c in SNMPV3_SETTINGS])
def test_snmpv3_settings_refused_before_sending(listener: socket.socket, what: str,
                                                call: Callable[[], Any], error: type) -> None:
    with pytest.raises(error) as refused:
        call()
    # A refusal of the library's is a ValueError as well, and names what it refuses.
    assert isinstance(refused.value, (ValueError, TypeError)) and str(refused.value)
    assert nothing_heard(listener)


def test_snmpv3_settings_the_library_takes(listener: socket.socket) -> None:
    for session in (v3(), v3(auth=("md5", "auth-passphrase"), priv=("aes192c", b"priv-pass")),
                    v3(engine_id="0x8000000001", context="ctx", context_engine_id=b"\x80\1" * 3),
                    v3(auth=("SHA", SHA_KEY), priv=("AES", bytes(16)), localized_keys=True),
                    v3(auth=None, priv=None), v3(security_level="NOAUTHNOPRIV")):
        with session:
            assert session.version == "3" and session.user == "someone"
    derived = [v3(**given).security_level
               for given in ({}, {"priv": None}, {"auth": None, "priv": None})]
    assert derived == ["authPriv", "authNoPriv", "noAuthNoPriv"]
    assert nothing_heard(listener)


@pytest.mark.parametrize("what, call, error", OTHER_CALLS, ids=[c[0] for c in OTHER_CALLS])
def test_construction_refused_before_sending(listener: socket.socket, what: str,
                                             call: Callable[[], Any], error: type) -> None:
    with pytest.raises(error):
        call()
    assert nothing_heard(listener)


def test_a_closed_session(listener: socket.socket) -> None:
    session = ondrix.Session(AGENT, timeout=0.2, retries=0)
    session.close()
    session.close()  # again: nothing happens
    with pytest.raises(ValueError, match="closed"):
        session.get(SYS_NAME)
    with pytest.raises(ValueError, match="closed"):
        next(session.walk())
    assert nothing_heard(listener)
