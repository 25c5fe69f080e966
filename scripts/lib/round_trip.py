# SPDX-License-Identifier: MIT
"""Every name the ondrix command prints reads back to the numbers it was printed for.

    round_trip.py LABEL TOOL WALK_JSON [MIB OPTION...]

WALK_JSON holds the lines of "ondrix walk --json" (each with the object's "oid" and the
"name" the walk printed). Each object's numbers are written by "ondrix translate" in every
naming style of -O (the default, s, f, b), and each name read back by "ondrix
translate -On", with the same MIB options; the numbers must be the object's. The default
style must also be the name the walk printed. Two styles are left out, as snmptranslate
does not read them back either: -Ou (the numbers it writes under mib-2 are relative, and
read back as absolute) and -OX (indexes in brackets).

One difference is net-snmp's own and allowed: a byte of a quoted index that is no printable
character is printed as '.', so it reads back as 46 (as snmptranslate reads it). Such names
are counted apart. Exits 1 when any other name does not read back, printing the first ones.
"""
import json
import subprocess
import sys

STYLES = ["", "s", "f", "b"]
BATCH = 1000


def translate(tool, mib, letters, texts):
    """ondrix translate -O<letters> of texts, one output line each."""
    out = []
    for start in range(0, len(texts), BATCH):
        batch = texts[start:start + BATCH]
        option = ["-O" + letters] if letters else []
        run = subprocess.run([tool, "translate", *mib, *option, "--", *batch],
                             capture_output=True, text=True, errors="surrogateescape",
                             check=False)
        lines = run.stdout.split("\n")[:-1]
        if run.returncode != 0 or len(lines) != len(batch):
            # One at a time, so that each refused text is named.
            for text in batch:
                one = subprocess.run([tool, "translate", *mib, *option, "--", text],
                                     capture_output=True, text=True, errors="surrogateescape",
                                     check=False)
                # The last line of stderr is the refusal; MIB warnings come before it.
                reason = (one.stderr.strip().split("\n") or [""])[-1]
                out.append(one.stdout.strip("\n") if one.returncode == 0
                           else "refused: " + reason)
        else:
            out.extend(lines)
    return out


def numbers(dotted):
    return [int(part) for part in dotted.strip(".").split(".")]


def lossy_as_net_snmp(printed, wanted, back):
    """Read back only where a byte that is no printable character was printed as '.'."""
    if "'" not in printed and '"' not in printed:
        return False
    if len(wanted) != len(back):
        return False
    return all(w == b or (b == 46 and not 32 <= w <= 126) for w, b in zip(wanted, back))


def main():
    label, tool, walk = sys.argv[1:4]
    mib = sys.argv[4:]
    oids, printed = [], []
    with open(walk, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            try:
                record = json.loads(line)
            except ValueError:
                continue
            if "oid" in record and "name" in record:
                oids.append(record["oid"])
                printed.append(record["name"])
    failures, lossy, checked = [], 0, 0
    for letters in STYLES:
        names = translate(tool, mib, letters, oids)
        if letters == "":
            for oid, walked, name in zip(oids, printed, names):
                if walked != name:
                    failures.append(f"{oid}: walk printed {walked!r}, translate {name!r}")
        back = translate(tool, mib, "n", names)
        for oid, name, read in zip(oids, names, back):
            checked += 1
            wanted = numbers(oid)
            if read.startswith("refused: "):
                failures.append(f"-O{letters} {name!r} ({oid}): {read}")
                continue
            got = numbers(read)
            if got == wanted:
                continue
            if lossy_as_net_snmp(name, wanted, got):
                lossy += 1
                continue
            failures.append(f"-O{letters} {name!r} ({oid}) reads back as {read}")
    print(f"{label}: {len(oids)} objects, {checked} names in {len(STYLES)} styles; "
          f"{checked - len(failures) - lossy} read back, {lossy} with a byte printed as '.' "
          f"as net-snmp prints it, {len(failures)} not")
    for failure in failures[:20]:
        print("  " + failure)
    return 1 if failures or not oids else 0


if __name__ == "__main__":
    sys.exit(main())
