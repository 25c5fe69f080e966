#!/usr/bin/env python3
"""Turns the results of scripts/bench into one markdown table (figure, Ondrix, net-snmp,
ratio) and the list of goals the figures are held to.

    report.py [--smoke] [--machine TEXT] [--readme README.md] RESULTS_DIR

RESULTS_DIR holds codec.json, round_trip.json and discovery.json (Google Benchmark's
JSON) and memory.jsonl (ondrix-bench-memory). With --readme the table, its date and the
machine replace what stands between the README's bench-table markers. Exits 1 when a
benchmark reported an error (a failed check, an agent that did not answer).
"""
import argparse
import datetime
import json
import os
import re
import sys

BEGIN = "<!-- bench-table:begin -->"
END = "<!-- bench-table:end -->"


def load_benchmarks(path):
    """name -> entry: the median of repetitions where there are some, else the one run."""
    if not os.path.exists(path):
        return {}, []
    with open(path) as f:
        data = json.load(f)
    runs, errors = {}, []
    for entry in data.get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        # Strip the suffixes Google Benchmark adds for fixed iterations and manual time.
        name = re.sub(r"/(iterations:\d+|manual_time|real_time)", "", name)
        if entry.get("error_occurred"):
            errors.append(f"{name}: {entry.get('error_message', 'error')}")
            continue
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        runs[name] = entry
    return runs, errors


def nanoseconds(entry):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry["real_time"] * scale


def number(value, digits):
    if value is None:
        return "n/a"
    if digits == 0:
        return f"{value:,.0f}"
    return f"{value:,.{digits}f}"


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ondrix, netsnmp, digits=0, shown=None):
        if ondrix is None and netsnmp is None:
            return
        ratio = "n/a"
        if ondrix is not None and netsnmp:
            ratio = f"{ondrix / netsnmp:.2f}"
        elif ondrix == 0 and netsnmp == 0:
            ratio = "="
        left, right = shown if shown else (number(ondrix, digits), number(netsnmp, digits))
        self.rows.append((figure, left, right, ratio))

    def markdown(self):
        lines = ["| figure | Ondrix | net-snmp | ratio |", "|---|---:|---:|---:|"]
        lines += [f"| {f} | {o} | {n} | {r} |" for f, o, n, r in self.rows]
        return "\n".join(lines)


def field(runs, name, key=None):
    entry = runs.get(name)
    if entry is None:
        return None
    return nanoseconds(entry) if key is None else entry.get(key)


def build(results, smoke):
    errors = []
    codec, e = load_benchmarks(os.path.join(results, "codec.json"))
    errors += e
    trips, e = load_benchmarks(os.path.join(results, "round_trip.json"))
    errors += e
    discovery, e = load_benchmarks(os.path.join(results, "discovery.json"))
    errors += e
    memory = {}
    memory_path = os.path.join(results, "memory.jsonl")
    if os.path.exists(memory_path):
        with open(memory_path) as f:
            for line in f:
                if line.strip().startswith("{"):
                    entry = json.loads(line)
                    memory[entry["name"]] = entry

    table = Table()
    codec_rows = [
        ("encode get1: EncodeRequest vs snmp_build of a ready PDU, ns", "encode_get1"),
        ("encode get10: EncodeRequest vs snmp_build of a ready PDU, ns", "encode_get10"),
        ("host path get1: SetOidMess + encode + OidMessClear vs create + add + build + free, ns",
         "host_path_get1"),
        ("host path get10: SetOidMess + encode + OidMessClear vs create + add + build + free, ns",
         "host_path_get10"),
        ("decode resp10: DecodeResponse + GetValuesEx vs snmp_parse + free, ns", "decode_resp10"),
        ("decode resp1s: DecodeResponse + GetValuesEx vs snmp_parse + free, ns", "decode_resp1s"),
    ]
    for label, base in codec_rows:
        table.add(label, field(codec, base + "/ondrix"), field(codec, base + "/netsnmp"))
    for label, base in codec_rows:
        short = label.split(":")[0]
        table.add(f"heap allocations per {short}", field(codec, base + "/ondrix", "allocs_per_op"),
                  field(codec, base + "/netsnmp", "allocs_per_op"), digits=1)

    def micros(name, key):
        value = field(trips, name, key)
        return value

    for against, label in (("netsnmp_open_session", "one open session"),
                           ("netsnmp_open_close", "open + close per request")):
        for key, what in (("median_us", "median"), ("p99_us", "p99")):
            table.add(f"round trip sysDescr.0 to snmpd, {what}: Load vs sync GET, {label}, µs",
                      micros("round_trip/ondrix_load", key),
                      micros("round_trip/" + against, key), digits=1)

    counts = sorted({int(m.group(1)) for m in
                     (re.match(r"discovery_(\d+)/", n) for n in discovery) if m})
    for count in counts:
        prefix = f"discovery_{count}/"
        net = discovery.get(prefix + "netsnmp", {})
        for variant, label in (("ondrix_broadcastload", "BroadCastLoad"),
                               ("ondrix_broadcastloadbind", "BroadCastLoadBind")):
            ours = discovery.get(prefix + variant, {})
            table.add(f"{count} agents: answers stored, {label} vs net-snmp broadcast session",
                      ours.get("answers"), net.get("answers"),
                      shown=(f"{number(ours.get('answers'), 0)} of {count}",
                             f"{number(net.get('answers'), 0)} of {count}"))
        for variant, label in (("ondrix_broadcastload", "BroadCastLoad"),
                               ("ondrix_broadcastloadbind", "BroadCastLoadBind")):
            ours = discovery.get(prefix + variant, {})
            cpu, net_cpu = ours.get("cpu_s"), net.get("cpu_s")
            shown = None
            if cpu is not None and net_cpu is not None:
                shown = (f"{cpu * 1e3:,.1f} ({ours.get('cpu_pct', 0):.1f} %)",
                         f"{net_cpu * 1e3:,.1f} ({net.get('cpu_pct', 0):.1f} %)")
            table.add(f"{count} agents: CPU time of the call, {label}, ms (% of one core)",
                      cpu, net_cpu, shown=shown)
        ours = discovery.get(prefix + "ondrix_broadcastload", {})
        table.add(f"{count} agents: wall time of the call, BroadCastLoad vs net-snmp's "
                  "collection, s", ours.get("wall_s"), net.get("wall_s"), digits=2)

    def mem(name, key):
        entry = memory.get(name)
        return None if entry is None else entry.get(key)

    table.add("session of 1000 bindings (net-snmp: a PDU of 1000): peak RSS growth, KiB",
              mem("session1000/ondrix", "peak_rss_kib"), mem("session1000/netsnmp", "peak_rss_kib"))
    table.add("session of 1000 bindings: heap bytes per binding",
              mem("session1000/ondrix", "per"), mem("session1000/netsnmp", "per"))
    table.add("broadcast store: heap bytes per stored answer of ten values (net-snmp: parsed PDU)",
              mem("store10/ondrix", "per"), mem("store10/netsnmp", "per"))

    goals = [] if smoke else evaluate_goals(codec, trips, discovery)
    return table, goals, errors


def evaluate_goals(codec, trips, discovery):
    goals = []

    def ratio_goal(text, ours, theirs, limit):
        if ours is None or not theirs:
            goals.append((text, "not measured", None))
            return
        ratio = ours / theirs
        goals.append((text, f"{ratio:.2f} ({ours:,.0f} vs {theirs:,.0f})", ratio <= limit))

    ratio_goal("encode get10 at most 1/5 of snmp_build (ratio <= 0.20)",
               field(codec, "encode_get10/ondrix"), field(codec, "encode_get10/netsnmp"), 0.2)
    ratio_goal("decode resp10 with readback at most 1/10 of parse + free (ratio <= 0.10)",
               field(codec, "decode_resp10/ondrix"), field(codec, "decode_resp10/netsnmp"), 0.1)
    allocations = [field(codec, f"{n}/ondrix", "allocs_per_op")
                   for n in ("encode_get1", "encode_get10", "decode_resp10", "decode_resp1s")]
    if None in allocations:
        goals.append(("zero heap allocations in encode and decode", "not measured", None))
    else:
        goals.append(("zero heap allocations in encode and decode",
                      " / ".join(f"{a:g}" for a in allocations), max(allocations) == 0))
    ours = field(trips, "round_trip/ondrix_load", "median_us")
    theirs = field(trips, "round_trip/netsnmp_open_session", "median_us")
    if ours is None or not theirs:
        goals.append(("Load median round trip <= net-snmp sync GET, one open session",
                      "not measured", None))
    else:
        goals.append(("Load median round trip <= net-snmp sync GET, one open session",
                      f"{ours / theirs:.2f} ({ours:.1f} vs {theirs:.1f} µs)", ours <= theirs))
    for variant, label in (("ondrix_broadcastload", "BroadCastLoad"),
                           ("ondrix_broadcastloadbind", "BroadCastLoadBind")):
        entry = discovery.get("discovery_5000/" + variant)
        if entry is None:
            goals.append((f"5000 of 5000 burst answers stored ({label})", "not measured", None))
        else:
            answers = entry.get("answers", 0)
            goals.append((f"5000 of 5000 burst answers stored ({label})", f"{answers:.0f}",
                          answers == 5000))
    pausing = [(int(re.match(r"discovery_(\d+)/", n).group(1)), e.get("cpu_pct", 0))
               for n, e in discovery.items() if n.endswith("/ondrix_broadcastload")]
    if not pausing:
        goals.append(("pausing variant under 5 % of one core over a 2 s wait", "not measured",
                      None))
    else:
        worst = max(p for _, p in pausing)
        goals.append(("pausing variant under 5 % of one core over a 2 s wait",
                      ", ".join(f"{p:.1f} % with {n}" for n, p in sorted(pausing)), worst < 5))
    return goals


def goals_markdown(goals):
    mark = {True: "met", False: "missed", None: "not measured"}
    lines = ["| goal | measured | |", "|---|---|---|"]
    lines += [f"| {text} | {value} | {mark[met]} |" for text, value, met in goals]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--machine", default="")
    parser.add_argument("--readme")
    args = parser.parse_args()

    table, goals, errors = build(args.results, args.smoke)
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    heading = f"Measured {date} on {args.machine}." if args.machine else f"Measured {date}."
    text = heading + "\n\n" + table.markdown() + "\n"
    if goals:
        text += "\n" + goals_markdown(goals) + "\n"
    if args.smoke:
        text += "\n(smoke run: each benchmark ran once briefly; the figures mean nothing)\n"

    if args.readme:
        with open(args.readme) as f:
            readme = f.read()
        if BEGIN not in readme or END not in readme:
            print(f"{args.readme} has no {BEGIN} ... {END} section", file=sys.stderr)
            return 1
        head, rest = readme.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        with open(args.readme, "w") as f:
            f.write(head + BEGIN + "\n" + text + END + tail)
    else:
        print(text)
    for error in errors:
        print(f"error: {error}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
