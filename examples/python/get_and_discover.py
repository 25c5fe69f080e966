#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ondrix from Python: three objects of one agent, then the agents that answer a broadcast.

    get_and_discover.py AGENT [BROADCAST]
"""
import sys

import ondrix

# sysDescr.0, sysUpTime.0 and ifInOctets.1
OBJECTS = ("1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.1")


def main(agent: str, broadcast: str = "") -> int:
    try:
        with ondrix.Session(agent, timeout=1.0, retries=2) as session:
            for variable in session.get(*OBJECTS):
                print(variable)
        for found in ondrix.discover(broadcast, wait=1) if broadcast else []:
            print(f"{found.address}:", "; ".join(map(str, found.variables)))
    except ondrix.Error as error:
        print(f"{agent}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
