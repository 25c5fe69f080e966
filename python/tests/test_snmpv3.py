# SPDX-License-Identifier: MIT
"""SNMPv3 against snmpd's users (conftest's V3_USERS): each reads what an SNMPv2c session
reads, by Get, walk and bulk walk, and one writes; snmpd's refusals, and the Reports of an
agent of the test's own that snmpd does not send, are the package's typed exceptions; and
no passphrase or key shows in any text or stays in a session."""

from __future__ import annotations

import asyncio
import ctypes
import hashlib
import hmac
import logging
import socket
import threading
import time
from typing import Any, Callable, Dict, Iterator, List, Set

import pytest

import ondrix
from ondrix import _library

from conftest import SYS_DESCR, SYS_NAME, V3_USERS, V3User

SYS_CONTACT = "1.3.6.1.2.1.1.4.0"
SYS_LOCATION = "1.3.6.1.2.1.1.6.0"
SNMP_ENGINE_ID = "1.3.6.1.6.3.10.2.1.1.0"
WRITER = next(user for user in V3_USERS if user.writes)


def community_session(agent: str) -> ondrix.Session:
    return ondrix.Session(agent, version="2c")


def shape(variables: Any) -> List[Any]:
    """Names and types: what two walks a moment apart share (sysUpTime moves on)."""
    return [(variable.oid, variable.type) for variable in variables]


@pytest.mark.parametrize("user", V3_USERS, ids=[user.name for user in V3_USERS])
def test_each_user_reads_what_snmpv2c_reads(snmpd: str, user: V3User) -> None:
    with community_session(snmpd) as community:
        expected = community.get(SYS_DESCR, SYS_NAME, SYS_LOCATION)
        walked = shape(community.walk("system"))
    with ondrix.Session(snmpd, **user.security()) as session:
        assert session.version == "3" and session.security_level == user.level
        assert session.get(SYS_DESCR, SYS_NAME, SYS_LOCATION) == expected
        assert shape(session.walk("system")) == walked and len(walked) > 7
        assert shape(session.bulk_walk("system", max_repetitions=4)) == walked
        # SNMPv2c's exception values are values in SNMPv3 too.
        [missing] = session.get("1.3.6.1.2.1.1.1.1")
        assert missing.value is ondrix.NoSuchInstance


def test_spellings_of_protocols_and_levels(snmpd: str) -> None:
    user = next(u for u in V3_USERS if u.name == "sha512aes256")
    with community_session(snmpd) as community:
        expected = community.get(SYS_NAME)
    for auth, priv, level in (("sha-512", "AES256", None), ("SHA-512", "aes-256", "AUTHPRIV")):
        with ondrix.Session(snmpd, version="3", user=user.name, security_level=level,
                            auth=(auth, user.auth_passphrase),
                            priv=(priv, user.priv_passphrase)) as session:
            assert session.get(SYS_NAME) == expected
    # A level below the protocols given sends only what it uses: snmpd's noAuthNoPriv
    # user has no keys to check a digest with.
    plain = next(u for u in V3_USERS if u.level == "noAuthNoPriv")
    with ondrix.Session(snmpd, version=3, user=plain.name, security_level="noAuthNoPriv",
                        auth=("SHA", "a-passphrase-not-sent")) as below:
        assert below.security_level == "noAuthNoPriv"
        assert below.get(SYS_NAME) == expected


def test_set_and_read_back(snmpd: str) -> None:
    contact = b"v3-writer@example.net"
    with ondrix.Session(snmpd, **WRITER.security()) as session:
        [answer] = session.set((SYS_CONTACT, contact))
        assert answer.value == contact
    with community_session(snmpd) as community:
        assert community.get(SYS_CONTACT)[0].value == contact
    reader = next(u for u in V3_USERS if not u.writes and u.priv)
    with ondrix.Session(snmpd, **reader.security()) as session:
        with pytest.raises(ondrix.AgentError) as refused:
            session.set((SYS_CONTACT, b"not written"))
    assert refused.value.status_name == "noAccess"


def wrong(who: V3User, **changes: Any) -> Dict[str, Any]:
    arguments = dict(who.security(), timeout=0.5, retries=0)
    arguments.update(changes)
    return arguments


AUTH_ONLY = next(u for u in V3_USERS if u.level == "authNoPriv")
REFUSALS = [
    ("a wrong passphrase", wrong(WRITER, auth=("SHA", "not-the-passphrase")),
     ondrix.AuthenticationFailure,
     "Authentication failure (incorrect password, community or key)"),
    ("another authentication protocol", wrong(WRITER, auth=("MD5", WRITER.auth_passphrase)),
     ondrix.AuthenticationFailure, "Authentication failure"),
    ("an unknown user", wrong(WRITER, user="nobody"), ondrix.UnknownUserName,
     "Unknown user name"),
    ("a level above the user's", wrong(AUTH_ONLY, priv=("AES", "priv-passphrase")),
     ondrix.UnsupportedSecurityLevel, "Unsupported security level"),
    ("another engine ID", wrong(WRITER, engine_id="800000000102030405"),
     ondrix.UnknownEngineId, "Unknown engine ID"),
    # snmpd answers nothing that does not decrypt.
    ("a wrong privacy passphrase", wrong(WRITER, priv=("AES", "not-the-passphrase")),
     ondrix.Timeout, "no answer"),
]


@pytest.mark.parametrize("what, arguments, error, text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_are_typed(snmpd: str, what: str, arguments: Dict[str, Any],
                            error: type, text: str) -> None:
    with ondrix.Session(snmpd, **arguments) as session:
        with pytest.raises(error) as raised:
            session.get(SYS_NAME)
    assert text in str(raised.value)
    assert isinstance(raised.value, ondrix.Error)
    if error is not ondrix.Timeout:
        assert isinstance(raised.value, ondrix.SecurityError)


def password_to_key(hash_name: str, passphrase: bytes) -> bytes:
    """RFC 3414 A.2: the hash of the passphrase repeated over 1 MiB."""
    repeated = passphrase * (1048576 // len(passphrase) + 1)
    return hashlib.new(hash_name, repeated[:1048576]).digest()


def localized(hash_name: str, passphrase: str, engine_id: bytes) -> bytes:
    key = password_to_key(hash_name, passphrase.encode())
    return hashlib.new(hash_name, key + engine_id + key).digest()


def test_localized_keys_and_a_given_engine_id(snmpd: str) -> None:
    with community_session(snmpd) as community:
        [engine] = community.get(SNMP_ENGINE_ID)
        expected = community.get(SYS_NAME)
    engine_id = engine.value
    auth_key = localized("sha1", WRITER.auth_passphrase, engine_id)
    priv_key = localized("sha1", WRITER.priv_passphrase, engine_id)[:16]  # AES-128's
    for auth_secret, priv_secret in ((auth_key, priv_key),
                                     ("0x" + auth_key.hex(), priv_key.hex().upper())):
        with ondrix.Session(snmpd, version=3, user=WRITER.name, localized_keys=True,
                            auth=("SHA", auth_secret), priv=("AES", priv_secret)) as session:
            assert session.get(SYS_NAME) == expected
    # Told the engine ID, as bytes or as text, the session sends no discovery.
    for told in (engine_id, engine_id.hex()):
        with ondrix.Session(snmpd, engine_id=told, **WRITER.security()) as session:
            assert session.get(SYS_NAME) == expected
    # The agent's own context engine ID and default context are what it answers in.
    with ondrix.Session(snmpd, context="", context_engine_id=engine_id,
                        **WRITER.security()) as session:
        assert session.get(SYS_NAME) == expected


def test_async_session_and_poll(snmpd: str) -> None:
    user = next(u for u in V3_USERS if u.name == "sha256aes256")

    async def run() -> Any:
        async with ondrix.AsyncSession(snmpd, **user.security()) as session:
            got = await session.get(SYS_NAME)
            walked = [v async for v in session.bulk_walk("system", max_repetitions=5)]
            return got, walked
    got, walked = asyncio.run(run())
    with community_session(snmpd) as community:
        assert got == community.get(SYS_NAME)
        assert shape(walked) == shape(community.walk("system"))
        # An SNMPv3 session among others in one poll runs its own Load.
        with ondrix.Session(snmpd, **user.security()) as v3:
            assert ondrix.poll([v3, community], SYS_NAME) == [got, got]
            # A table by GetBulk, as in SNMPv2c.
            rows = v3.table("IF-MIB::ifTable")
            assert rows and rows.keys() == community.table("IF-MIB::ifTable").keys()
            assert all(row["ifIndex"].value == index[0] for index, row in rows.items())


# An agent of the test's own for the Reports snmpd cannot be made to send: it answers a
# discovery with its engine ID, and every other request with one Report, at noAuthNoPriv
# or authenticated with REPORTER's key.
REPORT_AGENT = ("127.0.0.41", 161)
REPORT_ENGINE_ID = bytes.fromhex("80001f8880aabbccddeeff0011")
REPORTER = V3User("reporter", "SHA", "AES")  # its requests are encrypted


def ber(tag: int, content: bytes) -> bytes:
    size = len(content)
    if size < 128:
        return bytes([tag, size]) + content
    octets = size.to_bytes((size.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(octets)]) + octets + content


def ber_integer(value: int) -> bytes:
    return ber(0x02, value.to_bytes(value.bit_length() // 8 + 1, "big", signed=True))


def ber_sequence(*parts: bytes) -> bytes:
    return ber(0x30, b"".join(parts))


def ber_oid(text: str) -> bytes:
    numbers = [int(part) for part in text.split(".")]
    content = bytearray([40 * numbers[0] + numbers[1]])
    for number in numbers[2:]:
        digits = [number & 0x7F]
        while number > 0x7F:
            number >>= 7
            digits.append(0x80 | (number & 0x7F))
        content += bytes(reversed(digits))
    return ber(0x06, bytes(content))


def ber_children(content: bytes) -> List[Any]:
    """The (tag, content) of each element one after the other."""
    elements, offset = [], 0
    while offset < len(content):
        tag, size, offset = content[offset], content[offset + 1], offset + 2
        if size & 0x80:
            count = size & 0x7F
            size, offset = int.from_bytes(content[offset:offset + count], "big"), offset + count
        elements.append((tag, content[offset:offset + size]))
        offset += size
    return elements


def report_message(msg_id: int, request_id: int, report_oid: str, user: bytes,
                   authenticated: bool) -> bytes:
    def message(digest: bytes) -> bytes:
        security = ber_sequence(ber(0x04, REPORT_ENGINE_ID), ber_integer(1), ber_integer(100),
                                ber(0x04, user), ber(0x04, digest), ber(0x04, b""))
        pdu = ber(0xA8, ber_integer(request_id) + ber_integer(0) + ber_integer(0) +
                  ber_sequence(ber_sequence(ber_oid(report_oid), ber(0x41, b"\x01"))))
        return ber_sequence(
            ber_integer(3),
            ber_sequence(ber_integer(msg_id), ber_integer(65507),
                         ber(0x04, bytes([1 if authenticated else 0])), ber_integer(3)),
            ber(0x04, security), ber_sequence(ber(0x04, REPORT_ENGINE_ID), ber(0x04, b""), pdu))
    if not authenticated:
        return message(b"")
    key = localized("sha1", REPORTER.auth_passphrase, REPORT_ENGINE_ID)
    return message(hmac.new(key, message(bytes(12)), "sha1").digest()[:12])


class ReportAgent:
    """Answers on REPORT_AGENT until stopped, counting what it heard."""

    def __init__(self, report_oid: str, authenticated: bool) -> None:
        self.report_oid, self.authenticated = report_oid, authenticated
        self.heard = 0
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(REPORT_AGENT)
        self.socket.settimeout(0.05)
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self) -> None:
        deadline = time.monotonic() + 30
        while not self.stopped.is_set() and time.monotonic() < deadline:
            try:
                datagram, sender = self.socket.recvfrom(65535)
            except socket.timeout:
                continue
            self.heard += 1
            [(_, message)] = ber_children(datagram)
            _, header, (_, security), (data_tag, data) = ber_children(message)
            msg_id = int.from_bytes(ber_children(header[1])[0][1], "big", signed=True)
            [(_, fields)] = ber_children(security)
            engine_id, _, _, (_, user) = ber_children(fields)[:4]
            request_id = 0  # an encrypted request's is not read
            if data_tag == 0x30:
                pdu = ber_children(ber_children(data)[2][1])[0][1]
                request_id = int.from_bytes(pdu, "big", signed=True)
            if not engine_id[1]:
                answer = report_message(msg_id, request_id, "1.3.6.1.6.3.15.1.1.4.0", b"",
                                        False)
            else:
                answer = report_message(msg_id, request_id, self.report_oid, user,
                                        self.authenticated)
            self.socket.sendto(answer, sender)

    def stop(self) -> None:
        self.stopped.set()
        self.thread.join()
        self.socket.close()


REPORTS = [
    ("usmStatsDecryptionErrors", "1.3.6.1.6.3.15.1.1.6.0", False, ondrix.DecryptionError,
     "Decryption error", 2),
    ("snmpUnknownContexts", "1.3.6.1.6.3.12.1.5.0", False, ondrix.SecurityReport,
     "Unknown Report message", 2),
    # Authenticated: the clock is taken and the request sent once more, then it fails.
    ("usmStatsNotInTimeWindows", "1.3.6.1.6.3.15.1.1.2.0", True, ondrix.NotInTimeWindow,
     "Not in time window", 3),
    # Unauthenticated, it is no one's word: dropped, as a stray.
    ("an unauthenticated usmStatsNotInTimeWindows", "1.3.6.1.6.3.15.1.1.2.0", False,
     ondrix.Timeout, "no answer", 2),
]


@pytest.mark.parametrize("what, report_oid, authenticated, error, text, heard", REPORTS,
                         ids=[r[0] for r in REPORTS])
def test_reports_snmpd_does_not_send(private_network: None, what: str, report_oid: str,
                                     authenticated: bool, error: type, text: str,
                                     heard: int) -> None:
    agent = ReportAgent(report_oid, authenticated)
    try:
        with ondrix.Session(REPORT_AGENT[0], timeout=0.3, retries=0,
                            **REPORTER.security()) as session:
            with pytest.raises(error) as raised:
                session.get(SYS_NAME)
    finally:
        agent.stop()
    assert text in str(raised.value)
    assert agent.heard == heard  # the discovery, the request and any resend


# The secrets: one passphrase no text of the package or of snmpd's could hold by chance.
SECRET = "Quokka-Zeppelin-4417-Nightjar"
SECRET_FORMS = (SECRET, SECRET.encode(), SECRET.encode().hex(), SECRET[:7])


def texts_of(error: BaseException) -> Iterator[str]:
    """Every text an exception shows, with those of the exceptions chained to it."""
    seen: Set[int] = set()
    current: Any = error
    while current is not None and id(current) not in seen:
        seen.add(id(current))
        yield str(current)
        yield repr(current)
        yield repr(current.args)
        current = current.__cause__ or current.__context__


def holds_secret(value: Any, depth: int = 0) -> bool:
    """Whether an object or anything it holds (attributes, items, ctypes memory) holds the
    secret in any of its forms."""
    if depth > 6:
        return False
    if isinstance(value, str):
        return any(form in value for form in (SECRET, SECRET.encode().hex(), SECRET[:7]))
    if isinstance(value, (bytes, bytearray, memoryview)):
        return SECRET.encode() in bytes(value) or SECRET[:7].encode() in bytes(value)
    if isinstance(value, (ctypes.Array, ctypes.Structure)):
        return holds_secret(ctypes.string_at(ctypes.addressof(value), ctypes.sizeof(value)),
                            depth + 1)
    if isinstance(value, dict):
        return any(holds_secret(k, depth + 1) or holds_secret(v, depth + 1)
                   for k, v in value.items())
    if isinstance(value, (tuple, list, set, frozenset)):
        return any(holds_secret(item, depth + 1) for item in value)
    if hasattr(value, "__dict__") and not isinstance(value, type):
        return holds_secret(vars(value), depth + 1)
    return False


def test_the_secret_check_sees_what_it_looks_for() -> None:
    class Holder:
        def __init__(self) -> None:
            self.kept = {"auth": ("SHA", ctypes.create_string_buffer(SECRET.encode()))}
    assert holds_secret(Holder()) and holds_secret(SECRET[:7])


SECRET_REFUSALS: List[Callable[[], Any]] = [
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=(SECRET, "SHA")),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET, "x")),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET + "\0")),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET + "\udc80")),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET[:7])),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET),
                           priv=("AES", SECRET[:7])),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", priv=("AES", SECRET)),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET),
                           security_level="authPriv"),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", auth=("SHA", SECRET),
                           priv=("3DES", SECRET)),
    lambda: ondrix.Session("127.0.0.1", version="2c", auth=("SHA", SECRET)),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", localized_keys=True,
                           auth=("SHA", SECRET)),
    lambda: ondrix.Session("127.0.0.1", version=3, user="u", localized_keys=True,
                           auth=("SHA", SECRET.encode())),  # not a SHA key's 20 bytes
    lambda: ondrix.AsyncSession("127.0.0.1", version=3, user="u", auth=(SECRET, SECRET)),
]


@pytest.mark.parametrize("make", SECRET_REFUSALS, ids=[str(n) for n in range(len(SECRET_REFUSALS))])
def test_no_refusal_shows_the_secret(make: Callable[[], Any]) -> None:
    with pytest.raises((ValueError, TypeError)) as raised:
        make()
    assert not any(holds_secret(text) for text in texts_of(raised.value))
    # No exception Python chained to it, whose text could hold the passphrase.
    assert raised.value.__context__ is None and raised.value.__cause__ is None


def test_no_session_text_log_or_attribute_holds_the_secret(
        snmpd: str, caplog: pytest.LogCaptureFixture,
        monkeypatch: pytest.MonkeyPatch) -> None:
    handed: List[bytes] = []
    buffers: List[Any] = []
    original = _library.FUNCTIONS.SetSecurity

    def recording(user: Any, level: int, auth: int, auth_secret: Any, priv: int,
                  priv_secret: Any, handle: Any) -> int:
        for secret in (auth_secret, priv_secret):
            handed.append(bytes(secret.value))
            buffers.append(secret)
        return int(original(user, level, auth, auth_secret, priv, priv_secret, handle))

    monkeypatch.setattr(_library.FUNCTIONS, "SetSecurity", recording)
    caplog.set_level(logging.DEBUG)
    waiting = ondrix.AsyncSession(snmpd, version=3, user="nobody",
                                  auth=("SHA-256", SECRET.encode()), priv=("AES", SECRET),
                                  timeout=0.5, retries=0)
    sessions = [
        ondrix.Session(snmpd, version=3, user=WRITER.name, auth=("SHA", SECRET),
                       priv=("AES", bytearray(SECRET.encode())), timeout=0.5, retries=0),
        waiting.session,
    ]
    assert not holds_secret(waiting) and not holds_secret(repr(waiting))
    # The library had the passphrase; the buffer it came in is wiped.
    assert handed == [SECRET.encode()] * 4
    assert all(not any(bytes(buffer.raw)) for buffer in buffers)
    failures = []
    for session in sessions:
        for text in (repr(session), str(session)):
            assert not holds_secret(text)
        assert not holds_secret(session)
        with pytest.raises(ondrix.SecurityError) as raised:
            session.get(SYS_NAME)
        failures.append(type(raised.value))
        assert not any(holds_secret(text) for text in texts_of(raised.value))
        session.close()
        assert not holds_secret(repr(session)) and not holds_secret(session)
    assert failures == [ondrix.AuthenticationFailure, ondrix.UnknownUserName]
    assert not holds_secret(caplog.text)
