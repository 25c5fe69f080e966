#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the results of scripts/bench into one markdown table (figure, Ondrix, net-snmp,
ratio, min-max of the ratio over rounds) and the table of the goals the figures are held to.

    report.py [--smoke] [--update FILE] [--write-baseline FILE] RESULTS_DIR

RESULTS_DIR holds one JSON-lines file per benchmark step (every line names its row, side
and round and carries that round's figures, or an error) and context.json (machine,
processors, load). Each side's figure is its median over the rounds; the ratio is
Ondrix / net-snmp taken round by round, its median shown with the smallest and largest.
With --update the tables replace what stands between the bench-table markers of FILE
(scripts/bench --record gives docs/performance.md).
--write-baseline records the ratios that "no worse than today" goals are judged against
(bench/baseline.json; write it only from a full run on a quiet machine). Exits 1 when a
benchmark reported an error (a failed check, an agent that did not answer).
"""
import argparse
import datetime
import glob
import json
import os
import statistics
import sys

BEGIN = "<!-- bench-table:begin -->"
END = "<!-- bench-table:end -->"
BASELINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "baseline.json")


class Results:
    """(row, side) -> metric -> {round: value}, and the errors the steps reported."""

    def __init__(self, directory):
        self.figures = {}
        self.errors = []
        for path in sorted(glob.glob(os.path.join(directory, "*.jsonl"))):
            with open(path) as f:
                for line in f:
                    line = line.strip()
                    if not line.startswith("{"):
                        continue
                    entry = json.loads(line)
                    key = (entry.get("row"), entry.get("side"))
                    if "error" in entry:
                        self.errors.append(f"{key[0]}/{key[1]}: {entry['error']}")
                        continue
                    metrics = self.figures.setdefault(key, {})
                    for name, value in entry.items():
                        if name not in ("row", "side", "round") and value is not None:
                            metrics.setdefault(name, {})[entry.get("round", 1)] = value

    def rounds(self, row, side, metric):
        return self.figures.get((row, side), {}).get(metric, {})

    def median(self, row, side, metric):
        values = list(self.rounds(row, side, metric).values())
        return statistics.median(values) if values else None


class Row:
    """One line of the table: ours = (row, side), theirs = (row, side), one metric."""

    def __init__(self, key, label, row, metric, digits=1, side="ondrix", theirs_side="netsnmp",
                 theirs_row=None, counted=False):
        self.key, self.label, self.metric, self.digits = key, label, metric, digits
        # A count comes from one run and does not vary: no spread to show.
        self.counted = counted
        self.ours = (row, side)
        self.theirs = (theirs_row or row, theirs_side) if theirs_side else None

    def measure(self, results):
        """(ours, theirs, ratio median, ratio min, ratio max, round count)."""
        ours = results.median(*self.ours, self.metric)
        theirs = results.median(*self.theirs, self.metric) if self.theirs else None
        ratios = []
        if self.theirs:
            a = results.rounds(*self.ours, self.metric)
            b = results.rounds(*self.theirs, self.metric)
            ratios = [a[r] / b[r] for r in a if r in b and b[r]]
            if not ratios and all(a.get(r) == 0 == b.get(r) for r in a) and a and b:
                ratios = None  # zero against zero
        if ratios:
            return ours, theirs, statistics.median(ratios), min(ratios), max(ratios), len(ratios)
        return ours, theirs, ratios, None, None, 0


def S(title):
    return ("section", title)


# The table, headline first. Keys name figures for the goals and the baseline.
ROWS = [
    S("Exchanges (fast responder: canned answer, request-id copied in; snmpd: net-snmp's agent)"),
    Row("cycle10_responder_median", "host cycle, 10 bindings, fast responder: median latency, µs",
        "cycle10_responder", "median_us"),
    Row("cycle10_responder_cpu", "host cycle, 10 bindings, fast responder: client CPU per request, µs",
        "cycle10_responder", "cpu_us"),
    Row("cycle10_snmpd_median", "host cycle, 10 bindings, snmpd: median latency, µs",
        "cycle10_snmpd", "median_us"),
    Row("cycle10_snmpd_cpu", "host cycle, 10 bindings, snmpd: client CPU per request, µs",
        "cycle10_snmpd", "cpu_us"),
    Row("get1_responder_median", "one Get, names set once, fast responder: median latency, µs "
        "(net-snmp: PDU built per request)", "get1_responder", "median_us"),
    Row("get1_responder_cpu", "one Get, names set once, fast responder: client CPU per request, µs "
        "(PDU built per request)", "get1_responder", "cpu_us"),
    Row("get1_responder_cloned_median", "one Get, fast responder: median latency, µs "
        "(net-snmp: PDU cloned per request)", "get1_responder", "median_us",
        theirs_side="netsnmp_cloned"),
    Row("get1_responder_cloned_cpu", "one Get, fast responder: client CPU per request, µs "
        "(PDU cloned per request)", "get1_responder", "cpu_us", theirs_side="netsnmp_cloned"),
    Row("get1_snmpd_median", "Load against snmpd: median latency, µs (one open session)",
        "get1_snmpd", "median_us"),
    Row("get1_snmpd_p99", "Load against snmpd: 99th percentile, µs (one open session)",
        "get1_snmpd", "p99_us"),
    Row("get1_snmpd_cpu", "Load against snmpd: client CPU per request, µs (one open session)",
        "get1_snmpd", "cpu_us"),
    Row("bulkwalk_snmpd_cpu", "SNMPv2c GetBulk walk of snmpd's IP-MIB, 25 repetitions: client "
        "CPU per walk (the same objects each side), µs", "bulkwalk_snmpd", "cpu_us"),
    Row("bulkwalk_snmpd_median", "SNMPv2c GetBulk walk of snmpd's IP-MIB, 25 repetitions: "
        "median wall time per walk, µs", "bulkwalk_snmpd", "median_us"),
    Row("syscalls_get1", "system calls per request, one Get from the fast responder "
        "(strace -c; net-snmp: one open session)", "syscalls_get1_responder", "calls",
        digits=2, counted=True),
    Row("get1_snmpd_open_close_median", "Load against snmpd: median latency, µs "
        "(net-snmp: session opened and closed per request)", "get1_snmpd", "median_us",
        theirs_side="netsnmp_open_close"),
    S("Polling many agents (one fast responder process, a socket per agent; the threads "
      "pinned in turn to {cpus} processor(s))"),
    Row("poll_rate", "polling {agents} agents on {threads} threads: polls/s (Ondrix: a session "
        "per agent; net-snmp: synchronous API on {threads} threads)", "polling", "polls_per_s",
        digits=0, theirs_side="netsnmp_sync"),
    Row("poll_rate_per_thread", "polling {agents} agents on {threads} threads: polls/s (Ondrix: "
        "a session per thread, SetAddress per poll; net-snmp: synchronous API on {threads} "
        "threads)", "polling", "polls_per_s", digits=0, side="ondrix_per_thread",
        theirs_side="netsnmp_sync"),
    Row("poll_cpu_async", "polling: client CPU per poll, µs (Ondrix: a session per agent on "
        "{threads} threads; net-snmp: asynchronous API on one thread)", "polling", "cpu_us",
        theirs_side="netsnmp_async"),
    Row("poll_cpu_async_per_thread", "polling: client CPU per poll, µs (Ondrix: a session per "
        "thread on {threads} threads; net-snmp: asynchronous API on one thread)", "polling",
        "cpu_us", side="ondrix_per_thread", theirs_side="netsnmp_async"),
    Row("poll_cpu_sync", "polling: client CPU per poll, µs (Ondrix: a session per agent; both "
        "on {threads} threads)", "polling", "cpu_us", theirs_side="netsnmp_sync"),
    Row("poll_cpu_sync_per_thread", "polling: client CPU per poll, µs (Ondrix: a session per "
        "thread; both on {threads} threads)", "polling", "cpu_us", side="ondrix_per_thread",
        theirs_side="netsnmp_sync"),
    Row("poll_many_rate", "LoadMany of {agents} sessions on one thread: polls/s (net-snmp: "
        "asynchronous API on one thread)", "polling", "polls_per_s", digits=0,
        side="ondrix_many", theirs_side="netsnmp_async"),
    Row("poll_many_cpu", "LoadMany: client CPU per poll, µs (net-snmp: asynchronous API on one "
        "thread)", "polling", "cpu_us", side="ondrix_many", theirs_side="netsnmp_async"),
    Row("poll_many_floor", "LoadMany: client CPU per poll, µs (against the floor: the same "
        "datagrams sent with sendmmsg and taken with recvmmsg, nothing decoded)", "polling",
        "cpu_us", side="ondrix_many", theirs_side="floor_mmsg"),
    S("SNMPv3 (snmpd with one user: authPriv, HMAC-SHA-256 and AES-128, passphrases)"),
    Row("v3_cycle10_snmpd_cpu", "SNMPv3 host cycle, 10 bindings, snmpd, agent discovered "
        "beforehand: client CPU per request, µs", "v3_cycle10_snmpd", "cpu_us"),
    Row("v3_cycle10_snmpd_median", "SNMPv3 host cycle, 10 bindings, snmpd: median latency, µs",
        "v3_cycle10_snmpd", "median_us"),
    Row("v3_cycle10_snmpd_p99", "SNMPv3 host cycle, 10 bindings, snmpd: 99th percentile, µs",
        "v3_cycle10_snmpd", "p99_us"),
    Row("v3_first_snmpd_cpu", "SNMPv3 first exchange of a new session (password to key of "
        "both passphrases, discovery, the cycle): client CPU, µs", "v3_first_snmpd", "cpu_us",
        digits=0),
    Row("v3_first_snmpd_median", "SNMPv3 first exchange of a new session: median wall time, µs",
        "v3_first_snmpd", "median_us", digits=0),
    Row("v3_first_sent", "SNMPv3 first exchange: datagrams sent (strace -c, a run of its own)",
        "v3_first_datagrams", "sent", digits=0, counted=True),
    Row("v3_first_received", "SNMPv3 first exchange: datagrams received (strace -c)",
        "v3_first_datagrams", "received", digits=0, counted=True),
    Row("v3_password_to_key_cpu", "one password-to-key expansion, SHA-256 (1 MiB): CPU, µs "
        "(PasswordToKey vs generate_Ku)", "v3_password_to_key", "cpu_us", digits=0),
    Row("v3_expansions_100", "password-to-key expansions in a session of 100 requests "
        "(gdb breakpoints, a run of its own)", "v3_expansions", "per_session_100", digits=0,
        counted=True),
    Row("v3_expansions_1000", "password-to-key expansions in a session of 1000 requests",
        "v3_expansions", "per_session_1000", digits=0, counted=True),
    S("Python (a Get of sysDescr.0 through the ondrix package, from snmpd and from the fast "
      "responder)"),
    Row("python_get_pysnmp", "Python Get, snmpd: µs per Get, ondrix package vs pysnmp 4.4.12's "
        "hlapi getCmd (engine made once)", "python_get", "us_per_get", theirs_side="pysnmp"),
    Row("python_get_c", "Python Get, snmpd: µs per Get, ondrix package vs Load called from C",
        "python_get", "us_per_get", theirs_side="c_load"),
    Row("python_get_responder_pysnmp", "Python Get, fast responder: µs per Get, ondrix package "
        "vs pysnmp 4.4.12's hlapi getCmd (engine made once)", "python_get_responder",
        "us_per_get", theirs_side="pysnmp"),
    Row("python_get_responder_c", "Python Get, fast responder: µs per Get, ondrix package vs "
        "Load called from C", "python_get_responder", "us_per_get", theirs_side="c_load"),
    Row("python_get_responder_cpu_pysnmp", "Python Get, fast responder: client CPU per Get, µs, "
        "ondrix package vs pysnmp 4.4.12's hlapi getCmd (engine made once)",
        "python_get_responder", "cpu_us_per_get", theirs_side="pysnmp"),
    Row("python_get_responder_cpu_c", "Python Get, fast responder: client CPU per Get, µs, "
        "ondrix package vs Load called from C", "python_get_responder", "cpu_us_per_get",
        theirs_side="c_load"),
    Row("python_easysnmp_get", "Python Get, snmpd: µs per Get, ondrix package vs easysnmp "
        "0.2.6 (net-snmp's C library)", "python_easysnmp_get", "us_per_op",
        theirs_side="easysnmp"),
    Row("python_easysnmp_get_responder", "Python Get, fast responder: µs per Get, ondrix "
        "package vs easysnmp 0.2.6", "python_easysnmp_get_responder", "us_per_op",
        theirs_side="easysnmp"),
    Row("python_easysnmp_walk", "Python walk of system and ifTable, snmpd: µs per walk, ondrix "
        "package vs easysnmp 0.2.6", "python_easysnmp_walk", "us_per_op", theirs_side="easysnmp"),
    Row("python_easysnmp_bulkwalk", "Python SNMPv2c bulk walk (25 repetitions) of system, "
        "ifTable and ifXTable, snmpd: µs per walk, ondrix bulk_walk vs easysnmp 0.2.6 bulkwalk",
        "python_easysnmp_bulkwalk", "us_per_op", theirs_side="easysnmp"),
    Row("python_easysnmp_get_cpu", "Python Get, snmpd: client CPU per Get, µs, ondrix package "
        "vs easysnmp 0.2.6", "python_easysnmp_get", "cpu_us_per_op", theirs_side="easysnmp"),
    Row("python_easysnmp_walk_cpu", "Python walk of system and ifTable, snmpd: client CPU per "
        "walk, µs, ondrix package vs easysnmp 0.2.6", "python_easysnmp_walk", "cpu_us_per_op",
        theirs_side="easysnmp"),
    Row("python_poll_c", "Python poll of sysDescr.0 from 10 000 fast-responder agents on one "
        "thread: µs per poll, ondrix.poll vs LoadMany called from C (values read back)",
        "python_poll", "us_per_poll", theirs_side="c_load_many", digits=0),
    Row("python_poll_c_cpu", "Python poll of 10 000 agents: client CPU per poll, µs, "
        "ondrix.poll vs LoadMany called from C", "python_poll", "cpu_us_per_poll",
        theirs_side="c_load_many", digits=0),
    S("The command (whole commands, snmpd)"),
    Row("tool_bulkwalk", "SNMPv2c bulk walk of snmpd's whole view, 10 repetitions: ms per "
        "command, ondrix bulkwalk vs snmpbulkwalk", "tool_bulkwalk", "ms_per_walk"),
    Row("tool_bulkwalk_cpu", "SNMPv2c bulk walk of snmpd's whole view: the command's CPU, ms, "
        "ondrix bulkwalk vs snmpbulkwalk", "tool_bulkwalk", "cpu_ms_per_walk"),
    S("Codec (bench/messages)"),
    Row("encode_get1", "encode get1: EncodeRequest vs snmp_build of a ready PDU, ns",
        "encode_get1", "ns", digits=0),
    Row("encode_get10", "encode get10: EncodeRequest vs snmp_build of a ready PDU, ns",
        "encode_get10", "ns", digits=0),
] + [
    Row(f"host_path_{m}", f"host path {m}, two lists of names in turn: SetOidMess + encode + "
        "OidMessClear vs create + add + build + free, ns", f"host_path_{m}", "ns", digits=0)
    for m in ("get1", "get10")
] + [
    Row(f"host_path_{m}_same", f"host path {m}, the same names every time (the reload "
        "shortcut), ns", f"host_path_{m}_same", "ns", digits=0)
    for m in ("get1", "get10")
] + [
    Row(f"decode_{m}", f"decode {m} + readback: DecodeResponse + GetValuesEx vs snmp_parse + "
        "every value copied out + free, ns", f"decode_{m}", "ns", digits=0)
    for m in ("resp10", "resp1s")
] + [
    Row(f"decode_{m}_bare", f"decode {m}, no readback: DecodeResponse vs snmp_parse + free, ns",
        f"decode_{m}_bare", "ns", digits=0)
    for m in ("resp10", "resp1s")
] + [
    S("Heap allocations (counted in a run of their own)"),
] + [
    Row(f"allocs_{name}", f"heap allocations per {label}", name, "allocs", counted=True)
    for name, label in (("encode_get1", "encode get1"), ("encode_get10", "encode get10"),
                        ("host_path_get1", "host path get1"), ("host_path_get10", "host path get10"),
                        ("decode_resp10", "decode resp10"), ("decode_resp1s", "decode resp1s"),
                        ("cycle10_responder", "host cycle of 10 bindings"),
                        ("get1_responder", "Get, names set once (Load + GetValueEx)"),
                        ("bulkwalk_snmpd", "GetBulk walk of snmpd's IP-MIB"))
] + [
    Row(f"allocs_setoidmess_{kind}_{count}", f"heap allocations per SetOidMess of {count} "
        + ("into a fresh session" if kind == "first" else "after OidMessClear of as many"),
        f"setoidmess_{kind}_{count}", "allocs", theirs_side=None, counted=True)
    for kind in ("first", "reload") for count in (1, 10, 100)
] + [
    S("Discovery: one broadcast of ten names to 127.255.255.255, fake agents answering at once"),
    ("discovery",),
    S("Memory"),
    Row("session1000_rss", "session of 1000 bindings (net-snmp: a PDU of 1000): "
        "peak RSS growth, KiB", "session1000", "peak_rss_kib", digits=0, counted=True),
    Row("session1000_heap", "session of 1000 bindings: heap bytes per binding",
        "session1000", "per", digits=0, counted=True),
    Row("store10_heap", "broadcast store: heap bytes per stored answer of ten values "
        "(net-snmp: parsed PDU)", "store10", "per", digits=0, counted=True),
]


def discovery_rows(results):
    counts = sorted({int(row.split("_")[1]) for row, _ in results.figures
                     if row and row.startswith("discovery_")})
    rows = []
    for count in counts:
        row = f"discovery_{count}"
        for side, label in (("ondrix_broadcastload", "BroadCastLoad"),
                            ("ondrix_broadcastloadbind", "BroadCastLoadBind")):
            rows.append(Row(f"{row}_answers_{side}", f"{count} agents: answers stored, {label}",
                            row, "answers", digits=0, side=side))
        for side, label in (("ondrix_broadcastload", "BroadCastLoad"),
                            ("ondrix_broadcastloadbind", "BroadCastLoadBind")):
            rows.append(Row(f"{row}_cpu_{side}", f"{count} agents: CPU time of the call, "
                            f"{label}, ms", row, "cpu_ms", digits=1, side=side))
        rows.append(Row(f"{row}_wall", f"{count} agents: wall time of the call, BroadCastLoad, s",
                        row, "wall_s", digits=2, side="ondrix_broadcastload"))
    return rows


def expand(results):
    # The discovery's CPU in milliseconds, derived from its seconds.
    for key, metrics in results.figures.items():
        if key[0] and key[0].startswith("discovery_") and "cpu_s" in metrics:
            metrics["cpu_ms"] = {r: v * 1e3 for r, v in metrics["cpu_s"].items()}
    rows = []
    for entry in ROWS:
        if entry == ("discovery",):
            rows += discovery_rows(results)
        else:
            rows.append(entry)
    return rows


def number(value, digits):
    if value is None:
        return "n/a"
    return f"{value:,.{digits}f}"


def label_of(row, results):
    shape = {}
    for side in ("ondrix", "netsnmp_sync"):
        for name in ("agents", "threads"):
            value = results.median("polling", side, name)
            if value is not None:
                shape.setdefault(name, f"{value:.0f}")
    try:
        return row.label.format(**shape)
    except KeyError:
        return row.label.replace("{", "").replace("}", "")


def section_title(title, results):
    cpus = results.median("polling", "ondrix", "cpus")
    if "{cpus}" in title:
        return title.replace("{cpus}", f"{cpus:.0f}" if cpus else "the client's")
    return title


def table(results, rows):
    lines = ["| figure | Ondrix | net-snmp | ratio | min–max |", "|---|---:|---:|---:|---:|"]
    measured = {}
    # A section's heading is shown once a row of it was measured (a run of some steps only).
    heading = None
    for row in rows:
        if isinstance(row, tuple):
            heading = f"| **{section_title(row[1], results)}** | | | | |"
            continue
        ours, theirs, ratio, low, high, count = row.measure(results)
        if ours is None and theirs is None:
            continue
        if heading:
            lines.append(heading)
            heading = None
        measured[row.key] = (ours, theirs, ratio, low, high)
        if ratio is None:
            shown_ratio, spread = ("=" if row.theirs else ""), ""
        elif ratio == []:
            shown_ratio, spread = ("n/a" if row.theirs else ""), ""
        else:
            shown_ratio = f"{ratio:.2f}"
            spread = f"{low:.2f}–{high:.2f}" if count > 1 else ("" if row.counted else "one round")
        theirs_text = number(theirs, row.digits) if row.theirs else "—"
        lines.append(f"| {label_of(row, results)} | {number(ours, row.digits)} | {theirs_text} "
                     f"| {shown_ratio} | {spread} |")
    return "\n".join(lines), measured


def load_baseline():
    if not os.path.exists(BASELINE):
        return {}
    with open(BASELINE) as f:
        return json.load(f).get("ratios", {})


def goals(measured, baseline, results):
    """(goal, measured text, met: True/False/None)."""
    out = []

    def ratio_of(key):
        entry = measured.get(key)
        return None if entry is None or not isinstance(entry[2], float) else entry

    def spread(entry):
        return f"{entry[2]:.2f} ({entry[3]:.2f}–{entry[4]:.2f})"

    # A ratio is judged as the table prints it, to two places: 0.204 is 0.20.
    def printed(entry):
        return round(entry[2], 2)

    def at_most(text, key, limit):
        entry = ratio_of(key)
        out.append((text, spread(entry) if entry else "not measured",
                    None if entry is None else printed(entry) <= limit))

    def at_least(text, key, limit):
        entry = ratio_of(key)
        out.append((text, spread(entry) if entry else "not measured",
                    None if entry is None else printed(entry) >= limit))

    def no_worse(text, keys):
        """keys: (figure key, short name) pairs, each judged against bench/baseline.json."""
        shown, met = [], True
        for key, name in keys:
            entry, base = ratio_of(key), baseline.get(key)
            if entry is None:
                shown.append(f"{name}: not measured")
                met = None if met is not False else False
                continue
            if base is None:
                shown.append(f"{name}: {entry[2]:.2f}, no baseline")
                met = None if met is not False else False
                continue
            limit = max(base["max"], base["median"] * 1.1)
            shown.append(f"{name}: {entry[2]:.2f} (today {base['median']:.2f}, "
                         f"limit {limit:.2f})")
            if entry[2] > limit:
                met = False
        out.append((text, "; ".join(shown), met))

    def counts(text, keys, test, describe):
        values = [measured.get(k, (None,))[0] for k in keys]
        if None in values:
            out.append((text, "not measured", None))
        else:
            out.append((text, describe(values), test(values)))

    at_most("one Get, 1 binding, names set once, fast responder: median latency ≤ 0.8",
            "get1_responder_median", 0.8)
    at_most("one Get, 1 binding, names set once, fast responder: client CPU ≤ 0.7",
            "get1_responder_cpu", 0.7)
    at_most("against snmpd (Load, one Get): median ≤ 0.9", "get1_snmpd_median", 0.9)
    at_most("whole host cycle with 10 bindings (fast responder): client CPU ≤ 0.7",
            "cycle10_responder_cpu", 0.7)
    counts("Load: 3 system calls per request (send, wait, receive)", ["syscalls_get1"],
           lambda v: v[0] <= 3, lambda v: f"{v[0]:g}")
    at_most("host path get10, two lists of names in turn ≤ 0.5", "host_path_get10", 0.5)
    counts("host path get10: at most 2 heap allocations", ["allocs_host_path_get10"],
           lambda v: v[0] <= 2, lambda v: f"{v[0]:g}")
    at_most("GetBulk walk (25 repetitions) of snmpd's IP-MIB: client CPU per object ≤ 0.6",
            "bulkwalk_snmpd_cpu", 0.6)
    firsts = [f"allocs_setoidmess_first_{n}" for n in (1, 10, 100)]
    reloads = [f"allocs_setoidmess_reload_{n}" for n in (1, 10, 100)]
    counts("at most 2 heap allocations per SetOidMess, whatever its count (1, 10, 100)",
           firsts + reloads, lambda v: max(v) <= 2, lambda v: " / ".join(f"{x:g}" for x in v))
    counts("no heap allocation in a SetOidMess that reloads as many records (1, 10, 100)",
           reloads, lambda v: max(v) == 0, lambda v: " / ".join(f"{x:g}" for x in v))
    at_most("decode resp10 + readback ≤ 0.2 (both sides read every value back)",
            "decode_resp10", 0.2)
    shape = label_of(Row("", "{agents} agents on {threads} threads", "", ""), results)
    at_least(f"polling {shape}, a session per agent: polls/s ≥ 1.2 × net-snmp synchronous",
             "poll_rate", 1.2)
    at_most("polling, a session per agent: CPU per poll ≤ net-snmp's asynchronous API on one "
            "thread", "poll_cpu_async", 1.0)
    at_least(f"polling {shape}, a session per thread: polls/s ≥ 1.2 × net-snmp synchronous",
             "poll_rate_per_thread", 1.2)
    at_most("polling, a session per thread: CPU per poll ≤ net-snmp's asynchronous API on one "
            "thread", "poll_cpu_async_per_thread", 1.0)

    at_least(f"LoadMany of {shape.split(' on ')[0]} on one thread: polls/s ≥ 5 × net-snmp's "
             "asynchronous API", "poll_many_rate", 5)
    at_most("LoadMany: CPU per poll ≤ 0.3 × net-snmp's asynchronous API", "poll_many_cpu", 0.3)
    at_most("LoadMany: CPU per poll ≤ 1.5 × the floor for the same batch (sendmmsg/recvmmsg)",
            "poll_many_floor", 1.5)

    at_most("SNMPv3 authPriv (SHA-256, AES-128) Get of 10 bindings from snmpd, after "
            "discovery: client CPU ≤ 0.8", "v3_cycle10_snmpd_cpu", 0.8)
    datagrams = [measured.get(k) for k in ("v3_first_sent", "v3_first_received")]
    if None in datagrams or None in [e[1] for e in datagrams if e]:
        out.append(("SNMPv3 first exchange with a new agent: no more datagrams than net-snmp",
                    "not measured", None))
    else:
        out.append(("SNMPv3 first exchange with a new agent: no more datagrams than net-snmp",
                    " / ".join(f"{name} {e[0]:g} vs {e[1]:g}" for name, e in
                               zip(("sent", "received"), datagrams)),
                    all(e[0] <= e[1] for e in datagrams)))
    counts("SNMPv3 password to key once per session: as many expansions (one per passphrase) "
           "in a session of 100 requests as of 1000", ["v3_expansions_100", "v3_expansions_1000"],
           lambda v: v[0] == v[1] <= 2, lambda v: f"{v[0]:g} and {v[1]:g}")
    counts("SNMPv3: a Get's client CPU under 1/10 of one password-to-key expansion",
           ["v3_cycle10_snmpd_cpu", "v3_password_to_key_cpu"], lambda v: v[0] < v[1] / 10,
           lambda v: f"{v[0]:.1f} µs vs {v[1]:.0f} µs")
    # The Python goals hold against snmpd and against the fast responder, where snmpd's own
    # work no longer fills the round trip: met only when both are.
    def python_goal(text, key, responder_key, limit):
        entries = [ratio_of(key), ratio_of(responder_key)]
        if None in entries:
            out.append((text, "not measured", None))
            return
        out.append((text, f"snmpd {spread(entries[0])}; fast responder {spread(entries[1])}",
                    all(printed(e) <= limit for e in entries)))

    python_goal("Python: a Get through the ondrix package ≤ 1/10 of pysnmp's",
                "python_get_pysnmp", "python_get_responder_pysnmp", 0.1)
    python_goal("Python: a Get through the ondrix package ≤ 1.5 × Load from C",
                "python_get_c", "python_get_responder_c", 1.5)
    python_goal("Python: a Get through the ondrix package ≤ 1/1.5 of easysnmp's",
                "python_easysnmp_get", "python_easysnmp_get_responder", 1 / 1.5)
    at_most("Python: a walk of snmpd's system and ifTable through the ondrix package ≤ 1/1.5 "
            "of easysnmp's", "python_easysnmp_walk", 1 / 1.5)
    at_most("Python: a bulk walk of snmpd's system, ifTable and ifXTable through the ondrix "
            "package ≤ 1/1.2 of easysnmp's (≥ 1.2 × its objects per second)",
            "python_easysnmp_bulkwalk", 1 / 1.2)
    at_most("Python: ondrix.poll of 10 000 agents ≤ 1.5 × LoadMany from C", "python_poll_c", 1.5)
    at_most("the command: ondrix bulkwalk of snmpd's whole view ≤ 0.8 of snmpbulkwalk's wall "
            "time", "tool_bulkwalk", 0.8)
    no_worse("encode get1 and get10: no worse than today",
             [("encode_get1", "get1"), ("encode_get10", "get10")])
    zero = [f"allocs_{n}" for n in ("encode_get1", "encode_get10", "decode_resp10",
                                    "decode_resp1s", "get1_responder")]
    counts("zero heap allocations: encode, decode, Load + GetValueEx (no worse than today)",
           zero, lambda v: max(v) == 0, lambda v: " / ".join(f"{x:g}" for x in v))
    answers = sorted((k for k in measured if "_answers_" in k), key=lambda k: int(k.split("_")[1]))
    if answers:
        stored = [(k, measured[k][0]) for k in answers]
        all_stored = all(v == int(k.split("_")[1]) for k, v in stored)
        out.append(("broadcast: every answer stored, both variants, every agent count",
                    ", ".join(f"{v:.0f}/{k.split('_')[1]}" for k, v in stored), all_stored))
    else:
        out.append(("broadcast: every answer stored", "not measured", None))
    pausing = sorted((int(row.split("_")[1]), results.median(row, side, "cpu_pct"))
                     for row, side in results.figures
                     if row.startswith("discovery_") and side == "ondrix_broadcastload")
    if pausing:
        out.append(("broadcast: BroadCastLoad under 5 % of one core over its wait",
                    ", ".join(f"{p:.1f} % with {n}" for n, p in pausing),
                    all(p < 5 for _, p in pausing)))
    # At the largest count the answers, not the pauses between polls, make the CPU time.
    largest = max((n for n, _ in pausing), default=None)
    if largest is not None:
        no_worse(f"broadcast: BroadCastLoad's CPU against net-snmp's with {largest} agents, "
                 "no worse than today",
                 [(f"discovery_{largest}_cpu_ondrix_broadcastload", f"{largest} agents")])
    return out


def goals_markdown(rows, some_steps_only=False):
    mark = {True: "met", False: "missed", None: "not measured"}
    if some_steps_only:
        # The goals of the steps that did not run say nothing.
        rows = [row for row in rows if row[2] is not None]
    lines = ["| goal | ratio (min–max) or count | |", "|---|---|---|"]
    lines += [f"| {text} | {value} | {mark[met]} |" for text, value, met in rows]
    return "\n".join(lines)


def context_of(results_dir):
    path = os.path.join(results_dir, "context.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f)


def heading(results_dir, smoke):
    context = context_of(results_dir)
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    parts = [f"Measured {date}"]
    if context.get("commit"):
        parts.append(f"at {context['commit']}")
    if context.get("machine"):
        parts.append(f"on {context['machine']}")
    text = " ".join(parts) + "."
    if context.get("client_cpu") not in (None, "-"):
        text += (f" Client on CPU {context['client_cpu']}, agents on CPU "
                 f"{context['agent_cpu']}.")
    if context.get("load_start"):
        text += (f" Load average (1 min) {context['load_start']} before the run, "
                 f"{context.get('load_end', '?')} after it.")
    if context.get("cpus_busy"):
        text += f" Busy share of the two processors in the second before: {context['cpus_busy']}."
    if context.get("rounds"):
        text += f" {context['rounds']}"
    if context.get("only"):
        text += f" Only these steps ran: {context['only']}."
    if smoke:
        text += "\n\n(smoke run: each benchmark ran once, briefly; the figures mean nothing)"
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--update", metavar="FILE")
    parser.add_argument("--write-baseline")
    args = parser.parse_args()

    results = Results(args.results)
    rows = expand(results)
    text_table, measured = table(results, rows)
    text = heading(args.results, args.smoke) + "\n\n" + text_table + "\n"
    if not args.smoke:
        text += "\n" + goals_markdown(goals(measured, load_baseline(), results),
                                      bool(context_of(args.results).get("only"))) + "\n"

    if args.write_baseline:
        ratios = {key: {"median": round(e[2], 4), "max": round(e[4], 4)}
                  for key, e in measured.items() if isinstance(e[2], float)}
        with open(args.write_baseline, "w") as f:
            json.dump({"heading": heading(args.results, False), "ratios": ratios}, f, indent=1,
                      sort_keys=True)
            f.write("\n")
    if args.update and results.errors:
        print(f"{args.update} left alone: the run reported errors", file=sys.stderr)
    elif args.update:
        with open(args.update) as f:
            document = f.read()
        if BEGIN not in document or END not in document:
            print(f"{args.update} has no {BEGIN} ... {END} section", file=sys.stderr)
            return 1
        head, rest = document.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        with open(args.update, "w") as f:
            f.write(head + BEGIN + "\n" + text + END + tail)
        print(f"{args.update}: the tables replaced by this run's")
    else:
        print(text)
    for error in results.errors:
        print(f"error: {error}", file=sys.stderr)
    return 1 if results.errors else 0


if __name__ == "__main__":
    sys.exit(main())
