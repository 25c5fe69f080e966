# SPDX-License-Identifier: MIT
"""Fixtures of the package's tests: the project's test agent (ondrix-test-agent, from
$ONDRIX_TEST_AGENT) and net-snmp's snmpd as agents. Agents start only inside a private
network namespace with nothing but loopback (run pytest through tests/support/netns-run);
elsewhere the tests that need them skip, or fail when ONDRIX_REQUIRE_NETNS=1.

A few tests need what a library may lack: ports other than 161 and octet values over 256
bytes (the header names their limits). Where it is missing they skip, saying why."""

from __future__ import annotations

import itertools
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import time
from typing import Callable, Dict, Iterator, List, NamedTuple, Optional

import pytest

import ondrix

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
SYS_DESCR = "1.3.6.1.2.1.1.1.0"
SYS_NAME = "1.3.6.1.2.1.1.5.0"
START_SECONDS = 5.0
SNMPD = "127.0.0.40"
# An object-identifier value of 333 characters, more than a record's 255: thirty numbers
# of ten digits.
LONG_OID_VALUE = "1.3" + ".4294967295" * 30


class V3User(NamedTuple):
    """One of snmpd's SNMPv3 users: protocols as net-snmp's createUser and the package
    name them (None: the level does not use one)."""

    name: str
    auth: Optional[str]
    priv: Optional[str]
    writes: bool = False

    @property
    def auth_passphrase(self) -> str:
        return f"auth-{self.name}"

    @property
    def priv_passphrase(self) -> str:
        return f"priv-{self.name}"

    @property
    def level(self) -> str:
        return "authPriv" if self.priv else "authNoPriv" if self.auth else "noAuthNoPriv"

    def security(self) -> Dict[str, object]:
        """The Session arguments of the user."""
        arguments: Dict[str, object] = {"version": 3, "user": self.name}
        if self.auth:
            arguments["auth"] = (self.auth, self.auth_passphrase)
        if self.priv:
            arguments["priv"] = (self.priv, self.priv_passphrase)
        return arguments


# One user for each pair of protocols net-snmp 5.9 has (the Reeder key extension it lacks),
# an authNoPriv and a noAuthNoPriv one; shaaes may write.
V3_USERS = (
    V3User("md5des", "MD5", "DES"),
    V3User("shaaes", "SHA", "AES", writes=True),
    V3User("sha224aes192", "SHA-224", "AES-192"),
    V3User("sha256aes256", "SHA-256", "AES-256"),
    V3User("sha384aes", "SHA-384", "AES"),
    V3User("sha512aes256", "SHA-512", "AES-256"),
    V3User("sha256auth", "SHA-256", None),
    V3User("plain", None, None),
)


def v3_user_lines() -> str:
    """snmpd's createUser lines for V3_USERS, and each one's access at its own level."""
    lines = []
    for user in V3_USERS:
        words = ["createUser", user.name]
        if user.auth:
            words += [user.auth, user.auth_passphrase]
        if user.priv:
            words += [user.priv, user.priv_passphrase]
        least = {"authPriv": "priv", "authNoPriv": "auth", "noAuthNoPriv": "noauth"}[user.level]
        lines += [" ".join(words), f"{'rwuser' if user.writes else 'rouser'} {user.name} {least}"]
    return "\n".join(lines) + "\n"


def unavailable(reason: str) -> None:
    """Skips a test that needs the network, or fails it where the network tests must run."""
    if os.environ.get("ONDRIX_REQUIRE_NETNS") == "1":
        pytest.fail(f"{reason} (ONDRIX_REQUIRE_NETNS=1)")
    pytest.skip(reason)


def in_private_namespace() -> bool:
    """Only loopback: the namespace netns-run makes."""
    return [name for _, name in socket.if_nameindex()] == ["lo"]


@pytest.fixture(scope="session")
def private_network() -> None:
    if not in_private_namespace():
        unavailable("not in a private network namespace: run pytest through "
                    "tests/support/netns-run")


class AgentProcess:
    """One ondrix-test-agent process serving the given addresses."""

    _numbers = itertools.count()

    def __init__(self, program: str, folder: pathlib.Path, arguments: List[str]) -> None:
        ready = folder / f"agent-{next(self._numbers)}.ready"
        self.process = subprocess.Popen([program, "--ready-file", str(ready), *arguments],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + START_SECONDS
        while not (ready.exists() and ready.stat().st_size > 0):
            if self.process.poll() is not None:
                error = self.process.stderr.read().decode() if self.process.stderr else ""
                raise RuntimeError(f"ondrix-test-agent {arguments} ended: {error}")
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"ondrix-test-agent {arguments} did not start")
            time.sleep(0.02)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=START_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stderr:
            self.process.stderr.close()


StartAgent = Callable[..., AgentProcess]


def _agent_program() -> str:
    program = os.environ.get("ONDRIX_TEST_AGENT", "")
    if not program:
        built = REPOSITORY / "build" / "tests" / "ondrix-test-agent"
        program = str(built) if built.exists() else ""
    if not program or not os.access(program, os.X_OK):
        unavailable("no ondrix-test-agent: set ONDRIX_TEST_AGENT to the one a build made")
    return program


def _start_agents(folder: pathlib.Path, started: List[AgentProcess]) -> StartAgent:
    program = _agent_program()

    def start(*addresses: str, values: Optional[Dict[str, str]] = None,
              broadcast: bool = False, delay_ms: int = 0, drop_first: int = 0,
              reply_hex: str = "", community: str = "public",
              engine_id: str = "") -> AgentProcess:
        """An agent on each address ("127.0.0.2" or "127.0.0.2:1161") serving its system
        group and values ({oid: "TYPE:VALUE"}, see ondrix-test-agent), writable with the
        community "private"; with engine_id (hex) also an SNMPv3 engine of that ID."""
        arguments = ["--community", community]
        for oid, value in (values or {}).items():
            arguments += ["--value", f"{oid}={value}"]
        if broadcast:
            arguments.append("--broadcast")
        if delay_ms:
            arguments += ["--delay-ms", str(delay_ms)]
        if drop_first:
            arguments += ["--drop-first", str(drop_first)]
        if reply_hex:
            arguments += ["--reply-hex", reply_hex]
        if engine_id:
            arguments += ["--engine-id", engine_id]
        agent = AgentProcess(program, folder, arguments + list(addresses))
        started.append(agent)
        return agent

    return start


@pytest.fixture
def start_agent(private_network: None, tmp_path: pathlib.Path) -> Iterator[StartAgent]:
    started: List[AgentProcess] = []
    yield _start_agents(tmp_path, started)
    for agent in started:
        agent.stop()


@pytest.fixture(scope="session")
def snmpd(private_network: None) -> Iterator[str]:
    """net-snmp's snmpd on 127.0.0.40:161 and [::1]:161, communities public (read) and
    private (write), and the SNMPv3 users of V3_USERS; 127.0.0.1 stays free for the test
    agent that "localhost" reaches."""
    binary = shutil.which("snmpd") or "/usr/sbin/snmpd"
    if not os.access(binary, os.X_OK):
        unavailable("snmpd is not installed (Debian package snmpd)")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ondrix-pytest-snmpd-"))
    template = REPOSITORY / "tests" / "support" / "snmpd.conf.template"
    (folder / "snmpd.conf").write_text(
        template.read_text().replace("@ADDRESS@", SNMPD + ":161,udp6:[::1]") +
        "rocommunity6 public ::1/128\nrwcommunity6 private ::1/128\n"
        "sysLocation ondrix python tests\n" + v3_user_lines())
    environment = dict(os.environ, SNMP_PERSISTENT_DIR=str(folder), MIBS="")
    process = subprocess.Popen(
        [binary, "-f", "-C", "-c", str(folder / "snmpd.conf"), "-Lf", str(folder / "snmpd.log"),
         "-M", "/nonexistent"], env=environment, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        with ondrix.Session(SNMPD, timeout=0.2, retries=0) as probe:
            for _ in range(50):
                try:
                    probe.get(SYS_DESCR)
                    break
                except ondrix.Timeout:
                    if process.poll() is not None:
                        break
            else:
                raise RuntimeError("snmpd did not answer: " + (folder / "snmpd.log").read_text())
        if process.poll() is not None:
            raise RuntimeError("snmpd ended: " + (folder / "snmpd.log").read_text())
        yield SNMPD
    finally:
        process.terminate()
        try:
            process.wait(timeout=START_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)


def _header() -> str:
    return (REPOSITORY / "include" / "ondrix.h").read_text()


@pytest.fixture(scope="session")
def library_ports() -> None:
    """The library reaches agents on ports other than 161 (A.B.C.D:PORT), which the
    header then says."""
    if "ONDRIX_SNMP_PORT" not in _header():
        pytest.skip("this libondrix reaches port 161 only (its header has no ONDRIX_SNMP_PORT)")


@pytest.fixture(scope="session")
def library_long_values() -> None:
    """The library reads octet values over 256 bytes, in datagrams of up to 65 507 bytes,
    which the header then says."""
    if "ONDRIX_MAX_DATAGRAM_SIZE" not in _header():
        pytest.skip("this libondrix refuses octet values over 256 bytes (its header has no "
                    "ONDRIX_MAX_DATAGRAM_SIZE)")
