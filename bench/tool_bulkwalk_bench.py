#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The ondrix command against net-snmp's snmpbulkwalk, whole commands: an SNMPv2c bulk walk
of snmpd's whole view (from 1.3.6, 10 repetitions, names as each prints them by default),
on one snmpd in the same run.

Runs only inside a private network namespace (tests/support/netns-run). snmpd is pinned to
the agent processor, both commands to the client processor. Each round runs the two sides
in a new random order, each side WALKS commands one after the other, timed with one
monotonic clock from the first start to the last end: start-up, the walk and the printing
(to /dev/null) alike. The first walk of each side in a round is compared with the other's:
the same number of lines, give or take the processes that started or ended between them. Reported: min, median and max milliseconds per command over the
rounds, and each round's ratio ondrix / snmpbulkwalk; beside them the commands' own CPU
time (user + system of the finished children, getrusage), which snmpd's answer time, the
same for both, does not hide.

    tool_bulkwalk_bench.py --tool ONDRIX [--cpus CLIENT,AGENT] [--rounds N] [--smoke]
                           [--jsonl FILE]

--jsonl writes one JSON line per side and round ({"row": "tool_bulkwalk", "side": "ondrix"
or "netsnmp", "round": N, "ms_per_walk": ..., "cpu_ms_per_walk": ...}), as bench/report.py
reads its steps' results.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Tuple

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from python_get_bench import (  # noqa: E402  (the same snmpd, pinning and namespace check)
    AGENTS, DESCRIPTION, outside_namespace, pinned, start_snmpd, stop,
)

ROOT_OID = "1.3.6"
REPETITIONS = "10"
WALKS = 5
GOAL = 0.8  # ondrix's wall time / snmpbulkwalk's, at most
SAME_WALK_LINES = 50  # how far two walks of the same view may differ (of some 9 500 lines)


def commands(tool: str) -> Dict[str, List[str]]:
    agent = AGENTS["snmpd"].address
    return {
        "ondrix": [tool, "bulkwalk", "-v", "2c", "-c", "public", f"-Cr{REPETITIONS}", agent,
                   ROOT_OID],
        "netsnmp": ["snmpbulkwalk", "-v2c", "-c", "public", f"-Cr{REPETITIONS}", agent,
                    ROOT_OID],
    }


def lines_of(command: List[str], cpu: str, environment: Dict[str, str]) -> int:
    done = subprocess.run(pinned(cpu or None, command), env=environment, capture_output=True,
                          text=True, timeout=120, check=False)
    if done.returncode != 0:
        raise SystemExit(f"{command[0]}: {done.stderr.strip()}")
    return len(done.stdout.splitlines())


def children_cpu() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_side(command: List[str], walks: int, cpu: str, environment: Dict[str, str]
              ) -> Tuple[float, float]:
    """Milliseconds per command of wall time and of the commands' CPU time, over walks
    commands run one after the other."""
    cpu_before = children_cpu()
    started = time.perf_counter()
    for _ in range(walks):
        subprocess.run(pinned(cpu or None, command), env=environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
    wall = time.perf_counter() - started
    return wall * 1e3 / walks, (children_cpu() - cpu_before) * 1e3 / walks


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", type=pathlib.Path, required=True)
    parser.add_argument("--cpus", default="", help="CLIENT,AGENT processors to pin to")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--smoke", action="store_true", help="one short round; not judged")
    parser.add_argument("--jsonl", type=pathlib.Path)
    args = parser.parse_args()
    if outside_namespace(pathlib.Path(__file__).name):
        return 2
    client, _, agent_cpu = args.cpus.partition(",")
    rounds = 1 if args.smoke else args.rounds
    walks = 1 if args.smoke else WALKS
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ondrix-tool-bench-"))
    state = folder / "net-snmp"
    state.mkdir()
    # net-snmp's tools keep their state and read their configuration in a folder of their
    # own; both sides load their default MIB modules, as a user's command does.
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("MIBS", "MIBDIRS")}
    environment.update(SNMP_PERSISTENT_DIR=str(state), SNMPCONFPATH=str(state))
    sides = commands(str(args.tool.resolve()))
    figures: Dict[str, List[Tuple[float, float]]] = {side: [] for side in sides}
    snmpd = start_snmpd(folder, agent_cpu or None)
    try:
        for _ in range(rounds):
            order = list(sides)
            random.shuffle(order)
            counted = {side: lines_of(sides[side], client, environment) for side in order}
            # snmpd's process tables follow the machine's processes, which come and go
            # between two walks: a few lines more or less are the agent's, not the commands'.
            if abs(counted["ondrix"] - counted["netsnmp"]) > SAME_WALK_LINES:
                raise SystemExit(f"the commands printed different walks: {counted}")
            for side in order:
                figures[side].append(time_side(sides[side], walks, client, environment))
    finally:
        stop(snmpd)
        shutil.rmtree(folder, ignore_errors=True)
    machine = f"commands on processor {client}, snmpd on {agent_cpu}" if client else "not pinned"
    print(f"ondrix bulkwalk against snmpbulkwalk on snmpd ({DESCRIPTION}), whole view from "
          f"{ROOT_OID}, {counted['ondrix']} lines, {rounds} rounds of {walks}, {machine}")
    print("\n| command | min ms | median ms | max ms | CPU: median ms |\n"
          "|---|---:|---:|---:|---:|")
    for side, values in figures.items():
        walls = [wall for wall, _ in values]
        print(f"| {side} | {min(walls):.1f} | {statistics.median(walls):.1f} | "
              f"{max(walls):.1f} | {statistics.median(c for _, c in values):.1f} |")
    print("\n| ondrix / snmpbulkwalk, each round | median | min–max | goal |\n|---|---:|---:|---|")
    for which, index in (("wall time", 0), ("CPU time", 1)):
        ratios = [o[index] / n[index] for o, n in zip(figures["ondrix"], figures["netsnmp"])]
        verdict = ("(smoke run: not judged)" if args.smoke else
                   "(shown for the commands' own cost)" if index else
                   "met" if max(ratios) <= GOAL else "missed")
        print(f"| {which} | {statistics.median(ratios):.2f} | {min(ratios):.2f}–"
              f"{max(ratios):.2f} | <= {GOAL:g} {verdict} |")
    if args.jsonl:
        with args.jsonl.open("w") as out:
            for side, values in figures.items():
                for number, (wall, cpu_time) in enumerate(values, 1):
                    out.write(json.dumps({"row": "tool_bulkwalk", "side": side, "round": number,
                                          "ms_per_walk": wall, "cpu_ms_per_walk": cpu_time})
                              + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
