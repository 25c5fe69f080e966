# SPDX-License-Identifier: MIT
"""The share of identical lines between net-snmp's output and ondrix's.

    parity.py LABEL NETSNMP_FIRST NETSNMP_SECOND ONDRIX [MINIMUM_PERCENT]

The lines of the first net-snmp run are paired with ondrix's and with those of a second
net-snmp run taken after ondrix's (difflib, in order). A line that the second net-snmp run
does not repeat changed by itself (a clock, a counter, a port) and is left out; of the
others, the share that ondrix wrote identically is printed. Exits 1 when a minimum is given
and the share is below it, printing the first lines that differ.
"""
import difflib
import sys


def lines(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as text:
        return text.read().split("\n")[:-1]


def matched(first, second):
    """The indexes of first's lines that second holds at the same place of the pairing."""
    pairing = difflib.SequenceMatcher(None, first, second, autojunk=False)
    same = set()
    for block in pairing.get_matching_blocks():
        same.update(range(block.a, block.a + block.size))
    return same


def main():
    label, first_path, second_path, ondrix_path = sys.argv[1:5]
    minimum = float(sys.argv[5]) if len(sys.argv) > 5 else None
    first, second, ondrix = lines(first_path), lines(second_path), lines(ondrix_path)
    steady = matched(first, second)
    same = matched(first, ondrix)
    compared = [i for i in range(len(first)) if i in steady]
    identical = sum(1 for i in compared if i in same)
    share = 100.0 * identical / len(compared) if compared else 0.0
    verdict = ""
    if minimum is not None:
        verdict = "  ok" if share >= minimum else f"  BELOW {minimum:g} %"
    print(f"{label:<44} {identical:>6} of {len(compared):>6} lines identical "
          f"({share:6.2f} %), {len(first) - len(compared)} changed by themselves{verdict}")
    if minimum is not None and share < minimum:
        shown = [i for i in compared if i not in same][:10]
        for i in shown:
            print(f"    net-snmp: {first[i]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
