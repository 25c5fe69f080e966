#!/usr/bin/env python3
"""The Python benchmark: microseconds per Get of sysDescr.0 from Python through the ondrix
package, against pysnmp's hlapi getCmd (Debian's python3-pysnmp4) and against the
library's Load called from C, all three on one net-snmp snmpd in the same run.

Runs only inside a private network namespace (tests/support/netns-run). snmpd is pinned
to the agent processor and every client to the client processor. Each round runs the
three clients one after the other, in a new random order, each in a process of its own
that times COUNT Gets after a warm-up with one monotonic clock around the whole loop.
Reported: min, median and max over the rounds, and the ratios of each round's figures.

    python_get_bench.py --library LIBONDRIX [--cpus CLIENT,AGENT] [--rounds N] [--smoke]
                        [--out FILE] [--jsonl FILE]

--out writes the tables; --jsonl one JSON line per client and round ({"row": "python_get",
"side": "ondrix", "pysnmp" or "c_load", "round": N, "us_per_get": ...}), as bench/report.py
reads its steps' results.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Optional

ROOT = pathlib.Path(__file__).resolve().parents[1]
AGENT = "127.0.0.1"
SYS_DESCR = "1.3.6.1.2.1.1.1.0"
DESCRIPTION = "Ondrix benchmark agent"
# Gets per round: pysnmp is some milliseconds a Get, the other two tens of microseconds.
COUNTS = {"C Load": 4000, "ondrix": 4000, "pysnmp": 300}
SMOKE_COUNTS = {"C Load": 20, "ondrix": 20, "pysnmp": 5}
GOAL_PYSNMP = 10.0  # pysnmp / ondrix at least
GOAL_C = 1.5  # ondrix / C Load at most


def time_ondrix(count: int) -> float:
    import ondrix

    with ondrix.Session(AGENT, timeout=1.0, retries=0) as session:
        for _ in range(count // 10 + 1):
            [variable] = session.get(SYS_DESCR)
        if variable.value != DESCRIPTION.encode():
            raise SystemExit(f"ondrix read {variable}")
        start = time.perf_counter()
        for _ in range(count):
            session.get(SYS_DESCR)
        return (time.perf_counter() - start) * 1e6 / count


def time_pysnmp(count: int) -> float:
    from pysnmp.hlapi import (  # type: ignore
        CommunityData, ContextData, ObjectIdentity, ObjectType, SnmpEngine, UdpTransportTarget,
        getCmd,
    )

    engine = SnmpEngine()
    community = CommunityData("public", mpModel=0)  # SNMPv1
    target = UdpTransportTarget((AGENT, 161), timeout=1, retries=0)
    context = ContextData()

    def get() -> str:
        failure, status, _, bindings = next(
            getCmd(engine, community, target, context, ObjectType(ObjectIdentity(SYS_DESCR))))
        if failure or status:
            raise SystemExit(f"pysnmp: {failure or status.prettyPrint()}")
        return str(bindings[0][1])

    for _ in range(count // 10 + 1):
        value = get()
    if value != DESCRIPTION:
        raise SystemExit(f"pysnmp read {value!r}")
    start = time.perf_counter()
    for _ in range(count):
        get()
    return (time.perf_counter() - start) * 1e6 / count


def in_private_namespace() -> bool:
    return [name for _, name in socket.if_nameindex()] == ["lo"]


def pinned(cpu: Optional[str], command: List[str]) -> List[str]:
    return (["taskset", "-c", cpu] if cpu else []) + command


def start_snmpd(folder: pathlib.Path, cpu: Optional[str]) -> subprocess.Popen:
    (folder / "snmpd.conf").write_text(
        f"rocommunity public {AGENT}\nsysDescr {DESCRIPTION}\ndontLogTCPWrappersConnects yes\n")
    environment = dict(os.environ, SNMP_PERSISTENT_DIR=str(folder), MIBS="")
    process = subprocess.Popen(
        pinned(cpu, ["/usr/sbin/snmpd", "-f", "-C", "-c", str(folder / "snmpd.conf"),
                     "-Lf", str(folder / "snmpd.log"), f"udp:{AGENT}:161"]),
        env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        probe = subprocess.run(["snmpget", "-v1", "-c", "public", "-r0", "-t0.2", "-On", AGENT,
                                SYS_DESCR], capture_output=True, timeout=10)
        if probe.returncode == 0:
            return process
        if process.poll() is not None:
            break
        time.sleep(0.1)
    process.kill()
    raise SystemExit("snmpd did not answer: " + (folder / "snmpd.log").read_text())


def build_load_loop(library: pathlib.Path, folder: pathlib.Path) -> pathlib.Path:
    program = folder / "python_get_load"
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", f"-I{ROOT / 'include'}",
                    str(ROOT / "bench" / "python_get_load.c"), "-o", str(program),
                    str(library), f"-Wl,-rpath,{library.parent}"], check=True)
    return program


def run_side(side: str, count: int, cpu: Optional[str], library: pathlib.Path,
             load_loop: pathlib.Path) -> float:
    if side == "C Load":
        command = [str(load_loop), AGENT, str(count)]
    else:
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--side", side,
                   "--count", str(count)]
    environment = dict(os.environ, ONDRIX_LIBRARY=str(library),
                       PYTHONPATH=str(ROOT / "python"))
    done = subprocess.run(pinned(cpu, command), env=environment, capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 0:
        raise SystemExit(f"{side}: {done.stderr.strip() or done.stdout.strip()}")
    return float(done.stdout.strip().splitlines()[-1])


def report(figures: Dict[str, List[float]], smoke: bool, machine: str) -> str:
    rounds = len(figures["ondrix"])
    lines = [f"Python: a Get of sysDescr.0 on snmpd, µs per Get, {rounds} round"
             f"{'s' if rounds != 1 else ''} ({machine})", "",
             "| client | min | median | max |", "|---|---:|---:|---:|"]
    for side, values in figures.items():
        lines.append(f"| {side} | {min(values):.1f} | {statistics.median(values):.1f} | "
                     f"{max(values):.1f} |")
    pysnmp = [p / o for p, o in zip(figures["pysnmp"], figures["ondrix"])]
    c_load = [o / c for o, c in zip(figures["ondrix"], figures["C Load"])]
    lines += ["", "| ratio, each round's own figures | median | min–max | goal | |",
              "|---|---:|---:|---|---|"]
    for name, values, goal, met in (
            ("pysnmp / ondrix", pysnmp, f">= {GOAL_PYSNMP:g}", min(pysnmp) >= GOAL_PYSNMP),
            ("ondrix / C Load", c_load, f"<= {GOAL_C:g}", max(c_load) <= GOAL_C)):
        verdict = "(smoke run: not judged)" if smoke else ("met" if met else "missed")
        lines.append(f"| {name} | {statistics.median(values):.2f} | {min(values):.2f}–"
                     f"{max(values):.2f} | {goal} | {verdict} |")
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", type=pathlib.Path)
    parser.add_argument("--cpus", default="", help="CLIENT,AGENT processors to pin to")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--smoke", action="store_true", help="one short round; figures not judged")
    parser.add_argument("--out", type=pathlib.Path)
    parser.add_argument("--jsonl", type=pathlib.Path)
    parser.add_argument("--side", choices=("ondrix", "pysnmp"), help=argparse.SUPPRESS)
    parser.add_argument("--count", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.side:  # one client's timing, in this process
        print(f"{(time_ondrix if args.side == 'ondrix' else time_pysnmp)(args.count):.3f}")
        return 0
    if args.library is None or not args.library.exists():
        parser.error("--library names the libondrix.so to measure")
    if not in_private_namespace():
        print("python_get_bench.py runs only in a private network namespace "
              "(tests/support/netns-run)", file=sys.stderr)
        return 2
    client, _, agent = args.cpus.partition(",")
    counts = SMOKE_COUNTS if args.smoke else COUNTS
    rounds = 1 if args.smoke else args.rounds
    library = args.library.resolve()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ondrix-python-bench-"))
    snmpd = start_snmpd(folder, agent or None)
    try:
        load_loop = build_load_loop(library, folder)
        figures: Dict[str, List[float]] = {side: [] for side in counts}
        for _ in range(rounds):
            order = list(counts)
            random.shuffle(order)
            for side in order:
                figures[side].append(run_side(side, counts[side], client or None, library,
                                              load_loop))
    finally:
        snmpd.terminate()
        snmpd.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)
    machine = f"client on processor {client}, snmpd on {agent}" if client else "not pinned"
    table = report(figures, args.smoke, machine)
    print(table)
    if args.out:
        args.out.write_text(table + "\n")
    if args.jsonl:
        sides = {"C Load": "c_load", "ondrix": "ondrix", "pysnmp": "pysnmp"}
        with args.jsonl.open("w") as lines:
            for side, values in figures.items():
                for number, value in enumerate(values, 1):
                    lines.write(json.dumps({"row": "python_get", "side": sides[side],
                                            "round": number, "us_per_get": value}) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
