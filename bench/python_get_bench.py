#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Python benchmark: microseconds per Get of sysDescr.0 from Python through the ondrix
package, against pysnmp's hlapi getCmd (Debian's python3-pysnmp4) and against the
library's Load called from C, all three on one net-snmp snmpd in the same run, and with
--responder the same three on the bench's fast responder too.

snmpd's own answer takes most of a Get's round trip, which hides the clients' cost; the
fast responder (bench/responder_main.cpp on 127.1.0.1) answers a one-binding request at
once with the canned bench/messages/resp1s.bin (sysDescr.0, a 200-byte string) and the
request's request-id copied in, so there the round trip is mostly the client's own work.

With --responder, ondrix.poll of sysDescr.0 from a session per agent of POLL_AGENTS (10 000)
fast-responder agents on consecutive addresses from 127.2.0.1 (one more responder process,
on the agent processor), against LoadMany from C on the same sessions' worth of agents
(bench/python_get_load.c --many): each side in a process of its own, a round of each in a
new random order, POLLS polls timed as a whole after a checked one; the C side reads every
session's value back with GetValuesEx after each LoadMany, as poll reads each into a
Variable. Goal: poll within 1.5 times LoadMany's wall time.

Runs only inside a private network namespace (tests/support/netns-run). The agents are
pinned to the agent processor and every client to the client processor. Each round runs
every client against every agent one after the other, in a new random order, each in a
process of its own that times COUNT Gets after a checked warm-up with one monotonic clock
around the whole loop, and takes the process's CPU time (getrusage, user + system) over the
same loop. Reported: min, median and max over the rounds, and the ratios of each round's
figures.

    python_get_bench.py --library LIBONDRIX [--responder ONDRIX_BENCH_RESPONDER]
                        [--cpus CLIENT,AGENT] [--rounds N] [--smoke] [--out FILE]
                        [--jsonl FILE] [--poll-agents N]

--out writes the tables; --jsonl one JSON line per agent, client and round ({"row":
"python_get" (snmpd) or "python_get_responder", "side": "ondrix", "pysnmp" or "c_load",
"round": N, "us_per_get": ..., "cpu_us_per_get": ...}; the polls: {"row": "python_poll",
"side": "ondrix" or "c_load_many", "agents": N, "round": N, "us_per_poll": ...,
"cpu_us_per_poll": ...}), as bench/report.py reads its steps' results.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import random
import resource
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Any, Dict, List, NamedTuple, Optional, Tuple

ROOT = pathlib.Path(__file__).resolve().parents[1]
SYS_DESCR = "1.3.6.1.2.1.1.1.0"
DESCRIPTION = "Ondrix benchmark agent"


class Agent(NamedTuple):
    shown: str  # its name in the tables
    address: str
    sys_descr: bytes  # what a Get of sysDescr.0 reads from it
    row: str  # the row of its figures in the JSON lines


AGENTS = {
    "snmpd": Agent("snmpd", "127.0.0.1", DESCRIPTION.encode(), "python_get"),
    # resp1s.bin's value: byte k is 0x20 + k % 95.
    "fast responder": Agent("the fast responder", "127.1.0.1",
                            bytes(0x20 + k % 95 for k in range(200)), "python_get_responder"),
}
# Gets per round: pysnmp is some milliseconds a Get, the other two tens of microseconds.
COUNTS = {"C Load": 4000, "ondrix": 4000, "pysnmp": 300}
SMOKE_COUNTS = {"C Load": 20, "ondrix": 20, "pysnmp": 5}
GOAL_PYSNMP = 10.0  # pysnmp / ondrix at least
GOAL_C = 1.5  # ondrix / C Load at most
# ondrix.poll against LoadMany from C: agents from this address on, polls per round.
POLL_FIRST = "127.2.0.1"
POLL_AGENTS = 10000
POLLS, SMOKE_POLLS = 20, 2
GOAL_POLL = 1.5  # ondrix.poll / LoadMany at most

# One client's figures of a round: microseconds per Get of wall time, and of its CPU time.
Figure = Tuple[float, float]


class Stopwatch:
    """Wall time (monotonic clock) and the process's CPU time (user + system), from its
    making to per_get; the C side's loop takes the same two."""

    def __init__(self) -> None:
        self.cpu = self.cpu_seconds()
        self.wall = time.perf_counter()

    @staticmethod
    def cpu_seconds() -> float:
        usage = resource.getrusage(resource.RUSAGE_SELF)
        return usage.ru_utime + usage.ru_stime

    def per_get(self, count: int) -> Figure:
        wall = time.perf_counter() - self.wall
        return wall * 1e6 / count, (self.cpu_seconds() - self.cpu) * 1e6 / count


def time_ondrix(agent: Agent, count: int) -> Figure:
    import ondrix

    with ondrix.Session(agent.address, timeout=1.0, retries=0) as session:
        for _ in range(count // 10 + 1):
            [variable] = session.get(SYS_DESCR)
        if str(variable.oid) != SYS_DESCR or variable.value != agent.sys_descr:
            raise SystemExit(f"ondrix read {variable}")
        stopwatch = Stopwatch()
        for _ in range(count):
            session.get(SYS_DESCR)
        return stopwatch.per_get(count)


def time_poll(agents: int, polls: int) -> Figure:
    import ipaddress

    import ondrix

    first = ipaddress.IPv4Address(POLL_FIRST)
    sessions = [ondrix.Session(str(first + k), timeout=1.0, retries=0) for k in range(agents)]
    for outcome in ondrix.poll(sessions, SYS_DESCR):
        if not isinstance(outcome, list) or outcome[0].type != ondrix.Type.OCTET_STRING:
            raise SystemExit(f"ondrix.poll read {outcome}")
    stopwatch = Stopwatch()
    for _ in range(polls):
        ondrix.poll(sessions, SYS_DESCR)
    figure = stopwatch.per_get(polls)
    for session in sessions:
        session.close()
    return figure


def time_pysnmp(agent: Agent, count: int) -> Figure:
    from pysnmp.hlapi import (  # type: ignore
        CommunityData, ContextData, ObjectIdentity, ObjectType, SnmpEngine, UdpTransportTarget,
        getCmd,
    )

    engine = SnmpEngine()
    community = CommunityData("public", mpModel=0)  # SNMPv1
    target = UdpTransportTarget((agent.address, 161), timeout=1, retries=0)
    context = ContextData()

    def get() -> Tuple[Any, Any]:  # the binding's name and value
        failure, status, _, bindings = next(
            getCmd(engine, community, target, context, ObjectType(ObjectIdentity(SYS_DESCR))))
        if failure or status:
            raise SystemExit(f"pysnmp: {failure or status.prettyPrint()}")
        name, value = bindings[0]
        return name, value

    for _ in range(count // 10 + 1):
        name, value = get()
    if (str(name), value.asOctets()) != (SYS_DESCR, agent.sys_descr):
        raise SystemExit(f"pysnmp read {name} = {value!r}")
    stopwatch = Stopwatch()
    for _ in range(count):
        str(get()[1])  # the value read out, as ondrix's get reads it back
    return stopwatch.per_get(count)


def in_private_namespace() -> bool:
    return [name for _, name in socket.if_nameindex()] == ["lo"]


def outside_namespace(program: str) -> bool:
    """Whether this runs outside a private network namespace, which it then says."""
    if in_private_namespace():
        return False
    print(f"{program} runs only in a private network namespace (tests/support/netns-run)",
          file=sys.stderr)
    return True


def pinned(cpu: Optional[str], command: List[str]) -> List[str]:
    return (["taskset", "-c", cpu] if cpu else []) + command


def start_snmpd(folder: pathlib.Path, cpu: Optional[str]) -> subprocess.Popen[bytes]:
    address = AGENTS["snmpd"].address
    template = ROOT / "tests" / "support" / "snmpd.conf.template"
    (folder / "snmpd.conf").write_text(template.read_text().replace("@ADDRESS@", address) +
                                       f"sysDescr {DESCRIPTION}\n")
    environment = dict(os.environ, SNMP_PERSISTENT_DIR=str(folder), MIBS="")
    process = subprocess.Popen(
        pinned(cpu, ["/usr/sbin/snmpd", "-f", "-C", "-c", str(folder / "snmpd.conf"),
                     "-Lf", str(folder / "snmpd.log"), "-M", "/nonexistent"]),
        env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        probe = subprocess.run(["snmpget", "-v1", "-c", "public", "-r0", "-t0.2", "-On", address,
                                SYS_DESCR], capture_output=True, timeout=10)
        if probe.returncode == 0:
            return process
        if process.poll() is not None:
            break
        time.sleep(0.1)
    process.kill()
    raise SystemExit("snmpd did not answer: " + (folder / "snmpd.log").read_text())


def start_responder(program: pathlib.Path, cpu: Optional[str],
                    first: str = AGENTS["fast responder"].address,
                    count: int = 1) -> subprocess.Popen[str]:
    """The fast responder on count addresses from first on (its one address unless told),
    once it says its sockets are bound. It ends by itself after an hour, should this
    process be killed before it ends it."""
    process = subprocess.Popen(
        pinned(cpu, [str(program), "--first", first, "--count", str(count),
                     "--lifetime", "3600"]),
        stdout=subprocess.PIPE, text=True)
    assert process.stdout is not None
    readable, _, _ = select.select([process.stdout], [], [], 30)
    if not readable or process.stdout.readline().strip() != "ready":
        process.kill()
        process.wait(timeout=10)
        raise SystemExit(f"{program} did not start (its message is above)")
    return process


def stop(process: subprocess.Popen[Any]) -> None:
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


def build_load_loop(library: pathlib.Path, folder: pathlib.Path) -> pathlib.Path:
    program = folder / "python_get_load"
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", f"-I{ROOT / 'include'}",
                    str(ROOT / "bench" / "python_get_load.c"), "-o", str(program),
                    str(library), f"-Wl,-rpath,{library.parent}"], check=True)
    return program


def run_side(agent: str, side: str, count: int, cpu: Optional[str], library: pathlib.Path,
             load_loop: pathlib.Path) -> Figure:
    if side == "C Load":
        command = [str(load_loop), AGENTS[agent].address, str(count)]
    else:
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--side", side,
                   "--agent", agent, "--count", str(count)]
    environment = dict(os.environ, ONDRIX_LIBRARY=str(library),
                       PYTHONPATH=str(ROOT / "python"))
    done = subprocess.run(pinned(cpu, command), env=environment, capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 0:
        raise SystemExit(f"{side} on {agent}: {done.stderr.strip() or done.stdout.strip()}")
    wall, cpu_time = map(float, done.stdout.strip().splitlines()[-1].split())
    return wall, cpu_time


def run_poll_side(side: str, agents: int, polls: int, cpu: Optional[str],
                  library: pathlib.Path, load_loop: pathlib.Path) -> Figure:
    if side == "C LoadMany":
        command = [str(load_loop), "--many", POLL_FIRST, str(agents), str(polls)]
    else:
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--side", "poll",
                   "--poll-agents", str(agents), "--count", str(polls)]
    environment = dict(os.environ, ONDRIX_LIBRARY=str(library),
                       PYTHONPATH=str(ROOT / "python"))
    done = subprocess.run(pinned(cpu, command), env=environment, capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 0:
        raise SystemExit(f"{side} of {agents} agents: "
                         f"{done.stderr.strip() or done.stdout.strip()}")
    wall, cpu_time = map(float, done.stdout.strip().splitlines()[-1].split())
    return wall, cpu_time


def side_table(title: str, figures: Dict[str, List[Figure]], digits: int) -> List[str]:
    """The title, each client's figures over the rounds, and the head of the ratio table."""
    rounds = len(next(iter(figures.values())))
    lines = [f"{title}, {rounds} round{'s' if rounds != 1 else ''}", "",
             "| client | min | median | max | client CPU: median |", "|---|---:|---:|---:|---:|"]
    for side, rows in figures.items():
        walls = [wall for wall, _ in rows]
        lines.append(f"| {side} | {min(walls):.{digits}f} | {statistics.median(walls):.{digits}f}"
                     f" | {max(walls):.{digits}f} | "
                     f"{statistics.median(cpu for _, cpu in rows):.{digits}f} |")
    return lines + ["", "| ratio, each round's own figures | median | min–max | goal | |",
                    "|---|---:|---:|---|---|"]


def poll_report(agents: int, figures: Dict[str, List[Figure]], smoke: bool,
                machine: str) -> str:
    lines = side_table(f"Python: a Get of sysDescr.0 from {agents} fast-responder agents at "
                       f"once, µs per poll of them all ({machine})", figures, 0)
    for which, index in (("", 0), (", client CPU", 1)):
        ratios = [o[index] / c[index]
                  for o, c in zip(figures["ondrix.poll"], figures["C LoadMany"])]
        verdict = ("(smoke run: not judged)" if smoke else
                   "(shown for the clients' own cost)" if index else
                   "met" if statistics.median(ratios) <= GOAL_POLL else "missed")
        lines.append(f"| ondrix.poll / C LoadMany{which} | {statistics.median(ratios):.2f} | "
                     f"{min(ratios):.2f}–{max(ratios):.2f} | <= {GOAL_POLL:g} | {verdict} |")
    return "\n".join(lines)


def report(agent: str, figures: Dict[str, List[Figure]], smoke: bool, machine: str) -> str:
    lines = side_table(f"Python: a Get of sysDescr.0 from {AGENTS[agent].shown}, µs per Get "
                       f"({machine})", figures, 1)
    for which, index in (("", 0), (", client CPU", 1)):
        pysnmp = [p[index] / o[index] for p, o in zip(figures["pysnmp"], figures["ondrix"])]
        c_load = [o[index] / c[index] for o, c in zip(figures["ondrix"], figures["C Load"])]
        for name, values, goal, met in (
                ("pysnmp / ondrix", pysnmp, f">= {GOAL_PYSNMP:g}", min(pysnmp) >= GOAL_PYSNMP),
                ("ondrix / C Load", c_load, f"<= {GOAL_C:g}", max(c_load) <= GOAL_C)):
            if smoke:
                verdict = "(smoke run: not judged)"
            elif agent != "snmpd" or index:
                verdict = "(judged on snmpd's wall time; shown for the clients' own cost)"
            else:
                verdict = "met" if met else "missed"
            lines.append(f"| {name}{which} | {statistics.median(values):.2f} | "
                         f"{min(values):.2f}–{max(values):.2f} | {goal} | {verdict} |")
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", type=pathlib.Path)
    parser.add_argument("--responder", type=pathlib.Path,
                        help="the ondrix-bench-responder program: its rows are measured too")
    parser.add_argument("--cpus", default="", help="CLIENT,AGENT processors to pin to")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--smoke", action="store_true", help="one short round; figures not judged")
    parser.add_argument("--out", type=pathlib.Path)
    parser.add_argument("--jsonl", type=pathlib.Path)
    parser.add_argument("--poll-agents", type=int, help="agents of the poll (10000; smoke 50)")
    parser.add_argument("--side", choices=("ondrix", "pysnmp", "poll"), help=argparse.SUPPRESS)
    parser.add_argument("--agent", choices=tuple(AGENTS), default="snmpd", help=argparse.SUPPRESS)
    parser.add_argument("--count", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.side == "poll":
        wall, cpu = time_poll(args.poll_agents, args.count)
        print(f"{wall:.3f} {cpu:.3f}")
        return 0
    if args.side:  # one client's timing, in this process
        timer = time_ondrix if args.side == "ondrix" else time_pysnmp
        wall, cpu = timer(AGENTS[args.agent], args.count)
        print(f"{wall:.3f} {cpu:.3f}")
        return 0
    if args.library is None or not args.library.exists():
        parser.error("--library names the libondrix.so to measure")
    if args.responder is not None and not args.responder.exists():
        parser.error(f"--responder {args.responder}: no such program")
    if outside_namespace(pathlib.Path(__file__).name):
        return 2
    client, _, agent_cpu = args.cpus.partition(",")
    counts = SMOKE_COUNTS if args.smoke else COUNTS
    rounds = 1 if args.smoke else args.rounds
    library = args.library.resolve()
    agents = ["snmpd"] + (["fast responder"] if args.responder else [])
    poll_agents = args.poll_agents or (50 if args.smoke else POLL_AGENTS)
    polls = SMOKE_POLLS if args.smoke else POLLS
    poll_figures: Dict[str, List[Figure]] = {"ondrix.poll": [], "C LoadMany": []}
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ondrix-python-bench-"))
    started: List[subprocess.Popen[Any]] = []
    try:
        started.append(start_snmpd(folder, agent_cpu or None))
        if args.responder:
            started.append(start_responder(args.responder, agent_cpu or None))
        load_loop = build_load_loop(library, folder)
        figures: Dict[str, Dict[str, List[Figure]]] = {
            agent: {side: [] for side in counts} for agent in agents}
        for _ in range(rounds):
            order = [(agent, side) for agent in agents for side in counts]
            random.shuffle(order)
            for agent, side in order:
                figures[agent][side].append(run_side(agent, side, counts[side], client or None,
                                                     library, load_loop))
        if args.responder:
            many = start_responder(args.responder, agent_cpu or None, POLL_FIRST, poll_agents)
            started.append(many)
            for _ in range(rounds):
                sides = list(poll_figures)
                random.shuffle(sides)
                for side in sides:
                    poll_figures[side].append(run_poll_side(side, poll_agents, polls,
                                                            client or None, library, load_loop))
    finally:
        for process in reversed(started):
            stop(process)
        shutil.rmtree(folder, ignore_errors=True)
    machine = f"client on processor {client}, agent on {agent_cpu}" if client else "not pinned"
    text = "\n\n".join(report(agent, figures[agent], args.smoke, machine) for agent in agents)
    if args.responder:
        text += "\n\n" + poll_report(poll_agents, poll_figures, args.smoke, machine)
    print(text)
    if args.out:
        args.out.write_text(text + "\n")
    if args.jsonl:
        sides = {"C Load": "c_load", "ondrix": "ondrix", "pysnmp": "pysnmp"}
        with args.jsonl.open("w") as lines:
            for agent in agents:
                for side, rows in figures[agent].items():
                    for number, (wall, cpu) in enumerate(rows, 1):
                        lines.write(json.dumps({"row": AGENTS[agent].row, "side": sides[side],
                                                "round": number, "us_per_get": wall,
                                                "cpu_us_per_get": cpu}) + "\n")
            poll_sides = {"ondrix.poll": "ondrix", "C LoadMany": "c_load_many"}
            for side, rows in poll_figures.items():
                for number, (wall, cpu) in enumerate(rows, 1):
                    lines.write(json.dumps({"row": "python_poll", "side": poll_sides[side],
                                            "agents": poll_agents, "round": number,
                                            "us_per_poll": wall, "cpu_us_per_poll": cpu}) +
                                "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
