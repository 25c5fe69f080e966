#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The ondrix package against easysnmp (Debian's python3-easysnmp: net-snmp's C library
from Python), on one net-snmp snmpd in the same run: a Get of sysDescr.0, a walk of
snmpd's system group and ifTable (SNMPv1, one GetNext a step on both sides), and a bulk
walk of those and ifXTable (SNMPv2c, GetBulk of 25 repetitions on both sides: ondrix's
bulk_walk, easysnmp's bulkwalk). With --responder, the Get also from the bench's fast responder
(bench/responder_main.cpp, on 127.1.0.1: a canned sysDescr.0 at once), where snmpd's own
work no longer fills the round trip; it answers no walk.

Runs only inside a private network namespace (tests/support/netns-run). snmpd is pinned to
the agent processor, every client to the client processor. Each round runs both clients in
a new random order, each in a process of its own that makes its session, checks a warm-up
against the other side's reading of the same objects, then times COUNT Gets or WALKS
walks with one monotonic clock around the whole loop. The values are read out on both
sides (ondrix's typed values, easysnmp's value text); easysnmp runs with use_numeric, so
that neither side names the identifiers in the loop. Reported: min, median and max per
operation over the rounds, and each round's ratio easysnmp / ondrix (ondrix's operations
per second over easysnmp's).

    python_easysnmp_bench.py --library LIBONDRIX [--responder ONDRIX_BENCH_RESPONDER]
                             [--cpus CLIENT,AGENT] [--rounds N] [--smoke] [--jsonl FILE]

Each side's process also takes its CPU time (getrusage, user + system) over the same loop:
the clients' own cost, which snmpd's answer time does not hide. --jsonl writes one JSON
line per operation, side and round ({"row": "python_easysnmp_get" or
"python_easysnmp_get_responder" or "python_easysnmp_walk" or "python_easysnmp_bulkwalk", "side": "ondrix" or "easysnmp", "round": N, "us_per_op": ...,
"cpu_us_per_op": ...}), as bench/report.py reads its steps' results.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
from typing import Any, Dict, List, Tuple

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from python_get_bench import (  # noqa: E402  (the same snmpd, pinning and namespace check)
    AGENTS, DESCRIPTION, ROOT, Stopwatch, outside_namespace, pinned, start_responder,
    start_snmpd, stop,
)

SYS_DESCR = "1.3.6.1.2.1.1.1.0"
WALKED = ("1.3.6.1.2.1.1", "1.3.6.1.2.1.2.2")  # system, ifTable
BULK_WALKED = WALKED + ("1.3.6.1.2.1.31.1.1",)  # and ifXTable, of Counter64s
REPETITIONS = 25
COUNTS = {"get": 3000, "get_responder": 3000, "walk": 200, "bulkwalk": 200}
SMOKE_COUNTS = {"get": 20, "get_responder": 20, "walk": 3, "bulkwalk": 3}
# easysnmp's time / ondrix's, at least (the same objects on both sides: objects per second).
GOALS = {"get": 1.5, "get_responder": 1.5, "walk": 1.5, "bulkwalk": 1.2}


def agent_of(operation: str) -> str:
    return AGENTS["fast responder" if operation == "get_responder" else "snmpd"].address


def run_ondrix(operation: str, count: int) -> Tuple[Tuple[float, float], List[str]]:
    import ondrix

    bulk = operation == "bulkwalk"
    with ondrix.Session(agent_of(operation), timeout=1.0, retries=0,
                        version="2c" if bulk else "1") as session:
        def walk() -> List[Any]:
            if bulk:
                return [v.value for root in BULK_WALKED
                        for v in session.bulk_walk(root, max_repetitions=REPETITIONS)]
            return [v.value for root in WALKED for v in session.walk(root)]

        if operation.startswith("get"):
            seen = [str(session.get(SYS_DESCR)[0].value, "ascii")]
            for _ in range(count // 10):
                session.get(SYS_DESCR)
            start = Stopwatch()
            for _ in range(count):
                session.get(SYS_DESCR)[0].value
        else:
            seen = [str(v.oid) for root in (BULK_WALKED if bulk else WALKED)
                    for v in session.walk(root)]
            walk()
            start = Stopwatch()
            for _ in range(count):
                walk()
        return start.per_get(count), seen


def run_easysnmp(operation: str, count: int) -> Tuple[Tuple[float, float], List[str]]:
    import easysnmp  # type: ignore

    bulk = operation == "bulkwalk"
    session = easysnmp.Session(hostname=agent_of(operation), version=2 if bulk else 1,
                               community="public", timeout=1, retries=0, use_numeric=True)

    def walk() -> List[Any]:
        if bulk:
            return [v.value for root in BULK_WALKED
                    for v in session.bulkwalk(root, max_repetitions=REPETITIONS)]
        return [v.value for root in WALKED for v in session.walk(root)]

    if operation.startswith("get"):
        seen = [session.get(SYS_DESCR).value]
        for _ in range(count // 10):
            session.get(SYS_DESCR)
        start = Stopwatch()
        for _ in range(count):
            session.get(SYS_DESCR).value
    else:
        seen = [f"{v.oid}.{v.oid_index}".lstrip(".") if v.oid_index else v.oid.lstrip(".")
                for root in (BULK_WALKED if bulk else WALKED)
                for v in (session.bulkwalk(root, max_repetitions=REPETITIONS) if bulk
                          else session.walk(root))]
        walk()
        start = Stopwatch()
        for _ in range(count):
            walk()
    return start.per_get(count), seen


def run_side(side: str, operation: str, count: int, cpu: str, library: pathlib.Path
             ) -> Tuple[Tuple[float, float], List[str]]:
    command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--side", side,
               "--operation", operation, "--count", str(count)]
    environment = dict(os.environ, ONDRIX_LIBRARY=str(library),
                       PYTHONPATH=str(ROOT / "python"), MIBS="")
    done = subprocess.run(pinned(cpu or None, command), env=environment, capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 0:
        raise SystemExit(f"{side} {operation}: {done.stderr.strip() or done.stdout.strip()}")
    lines = done.stdout.strip().splitlines()
    wall, cpu_time = map(float, lines[0].split())
    return (wall, cpu_time), lines[1:]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", type=pathlib.Path)
    parser.add_argument("--responder", type=pathlib.Path,
                        help="the ondrix-bench-responder program: the Get from it is measured too")
    parser.add_argument("--cpus", default="", help="CLIENT,AGENT processors to pin to")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--smoke", action="store_true", help="one short round; not judged")
    parser.add_argument("--jsonl", type=pathlib.Path)
    parser.add_argument("--side", choices=("ondrix", "easysnmp"), help=argparse.SUPPRESS)
    parser.add_argument("--operation", choices=tuple(COUNTS), help=argparse.SUPPRESS)
    parser.add_argument("--count", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.side:
        (wall, cpu_time), seen = (run_ondrix if args.side == "ondrix" else run_easysnmp)(
            args.operation, args.count)
        print(f"{wall:.3f} {cpu_time:.3f}")
        print("\n".join(seen))
        return 0
    if args.library is None or not args.library.exists():
        parser.error("--library names the libondrix.so to measure")
    if outside_namespace(pathlib.Path(__file__).name):
        return 2
    client, _, agent_cpu = args.cpus.partition(",")
    counts = dict(SMOKE_COUNTS if args.smoke else COUNTS)
    if args.responder is None:
        del counts["get_responder"]
    elif not args.responder.exists():
        parser.error(f"--responder {args.responder}: no such program")
    rounds = 1 if args.smoke else args.rounds
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ondrix-easysnmp-bench-"))
    figures: Dict[Tuple[str, str], List[Tuple[float, float]]] = {}
    snmpd = start_snmpd(folder, agent_cpu or None)
    responder = (start_responder(args.responder, agent_cpu or None) if args.responder
                 else None)
    try:
        for _ in range(rounds):
            order = [(side, operation) for side in ("ondrix", "easysnmp") for operation in counts]
            random.shuffle(order)
            seen: Dict[str, List[str]] = {}
            for side, operation in order:
                figure, objects = run_side(side, operation, counts[operation], client,
                                           args.library.resolve())
                figures.setdefault((side, operation), []).append(figure)
                seen[f"{side} {operation}"] = objects
            for operation in counts:  # the same objects, read alike, on both sides
                if seen[f"ondrix {operation}"] != seen[f"easysnmp {operation}"]:
                    raise SystemExit(f"the sides read different objects in the {operation}")
    finally:
        if responder is not None:
            stop(responder)
        stop(snmpd)
        shutil.rmtree(folder, ignore_errors=True)
    machine = f"client on processor {client}, snmpd on {agent_cpu}" if client else "not pinned"
    print(f"ondrix against easysnmp on snmpd ({DESCRIPTION}; get_responder: the Get from "
          f"the fast responder), {rounds} rounds, {machine}")
    print("\n| operation | client | min µs | median µs | max µs | client CPU: median µs |\n"
          "|---|---|---:|---:|---:|---:|")
    for (side, operation), values in sorted(figures.items(), key=lambda item: item[0][::-1]):
        walls = [wall for wall, _ in values]
        print(f"| {operation} | {side} | {min(walls):.1f} | {statistics.median(walls):.1f} "
              f"| {max(walls):.1f} | {statistics.median(cpu for _, cpu in values):.1f} |")
    print("\n| easysnmp / ondrix, each round | median | min–max | goal |\n|---|---:|---:|---|")
    for operation in counts:
        for which, index in (("", 0), (", client CPU", 1)):
            ratios = [e[index] / o[index] for e, o in zip(figures[("easysnmp", operation)],
                                                          figures[("ondrix", operation)])]
            goal = GOALS[operation]
            verdict = ("(smoke run: not judged)" if args.smoke else
                       "(shown for the clients' own cost)" if index else
                       "met" if min(ratios) >= goal else "missed")
            print(f"| {operation}{which} | {statistics.median(ratios):.2f} | {min(ratios):.2f}–"
                  f"{max(ratios):.2f} | >= {goal:g} {verdict} |")
    if args.jsonl:
        with args.jsonl.open("w") as out:
            for (side, operation), values in figures.items():
                for number, (wall, cpu_time) in enumerate(values, 1):
                    out.write(json.dumps({"row": f"python_easysnmp_{operation}", "side": side,
                                          "round": number, "us_per_op": wall,
                                          "cpu_us_per_op": cpu_time}) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
