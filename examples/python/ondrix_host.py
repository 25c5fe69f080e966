#!/usr/bin/env python3
"""A Python host of the Ondrix library through ctypes: a Get from one agent, and discovery
of agents by broadcast.

    ondrix_host.py [--library PATH] get AGENT OID... [--community C] [--wait SECONDS]
    ondrix_host.py [--library PATH] discover BROADCAST [OID...] [--community C] [--wait S]

The library is found by --library, else $ONDRIX_LIBRARY, else the system's search for
libondrix.so.1. Exit status: 0 success, 1 agent error, 2 no answer or failure.
"""

import argparse
import ctypes
import ctypes.util
import os
import sys

ONDRIX_INTEGER = 2
ONDRIX_OCTET_STRING = 4
ONDRIX_NULL = 5
ONDRIX_OBJECT_IDENTIFIER = 6
ONDRIX_IP_ADDRESS = 64
ONDRIX_COUNTER = 65
ONDRIX_GAUGE = 66
ONDRIX_TIME_TICKS = 67
ONDRIX_GET = 0
ONDRIX_TRANSPORT_UDP = 2


class OidMess(ctypes.Structure):
    """One binding: 776 bytes, as in ondrix.h."""
    _fields_ = [
        ("oid", ctypes.c_char * 512),
        ("value", ctypes.c_char * 256),
        ("length", ctypes.c_int32),
        ("type", ctypes.c_int32),
    ]


class BroadcastOidMess(ctypes.Structure):
    """One value of one agent's answer to a broadcast: 804 bytes."""
    _fields_ = [
        ("agentAddress", ctypes.c_char * 21),
        ("oid", ctypes.c_char * 512),
        ("value", ctypes.c_char * 256),
        ("filler", ctypes.c_char * 3),
        ("length", ctypes.c_int32),
        ("type", ctypes.c_int32),
        ("errorStatus", ctypes.c_int32),
    ]


assert ctypes.sizeof(OidMess) == 776 and ctypes.sizeof(BroadcastOidMess) == 804


def load_library(path):
    if not path:
        path = os.environ.get("ONDRIX_LIBRARY") or ctypes.util.find_library("ondrix") or "libondrix.so.1"
    lib = ctypes.CDLL(path)
    handle = ctypes.c_void_p
    signatures = {
        "WinsockStart": (ctypes.c_int32, []),
        "WinsockClose": (ctypes.c_int32, []),
        "Get_VersionInfo": (ctypes.c_int32, [ctypes.POINTER(ctypes.c_double)]),
        "Init": (handle, [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                          ctypes.POINTER(handle)]),
        "Quit": (None, [handle]),
        "SetAddress": (None, [ctypes.c_char_p, handle]),
        "SetWaitTime": (None, [ctypes.c_int32, ctypes.c_int32, handle]),
        "SetOidMess": (ctypes.c_int32, [ctypes.POINTER(OidMess), ctypes.c_int32, handle]),
        "Load": (ctypes.c_int32, [handle]),
        "GetError_Sts": (ctypes.c_int32, [handle]),
        "GetError_Idx": (ctypes.c_int32, [handle]),
        "GetValueEx": (ctypes.c_int32, [ctypes.c_int32, ctypes.POINTER(OidMess), handle]),
        "BroadCastLoad": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_int32, handle]),
        "GetBroadCastSize": (ctypes.c_int32, [handle]),
        "GetBroadCastValue": (ctypes.c_int32, [ctypes.c_int32, ctypes.POINTER(BroadcastOidMess),
                                               ctypes.c_int32, handle]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def field_bytes(record, field, count):
    """The first count bytes of a field, zero bytes included (ctypes would stop at one)."""
    offset = type(record).__dict__[field].offset
    size = type(record).__dict__[field].size
    return ctypes.string_at(ctypes.addressof(record) + offset, max(0, min(count, size)))


def text_field(record, field):
    raw = field_bytes(record, field, type(record).__dict__[field].size)
    return raw.split(b"\0", 1)[0].decode("ascii", "replace")


def value_text(record):
    """The value as the ondrix command writes it after "= "."""
    kind, length = record.type, record.length
    unsigned = length & 0xFFFFFFFF
    if kind == ONDRIX_INTEGER:
        return "INTEGER: %d" % length
    if kind == ONDRIX_OCTET_STRING:
        data = field_bytes(record, "value", length)
        if all(0x20 <= b < 0x7F for b in data):
            return 'STRING: "%s"' % data.decode("ascii")
        return "Hex-STRING: " + " ".join("%02X" % b for b in data)
    if kind == ONDRIX_NULL:
        return "NULL"
    if kind == ONDRIX_OBJECT_IDENTIFIER:
        return "OID: " + text_field(record, "value")
    if kind == ONDRIX_IP_ADDRESS:
        return "IpAddress: " + text_field(record, "value")
    if kind == ONDRIX_COUNTER:
        return "Counter32: %d" % unsigned
    if kind == ONDRIX_GAUGE:
        return "Gauge32: %d" % unsigned
    if kind == ONDRIX_TIME_TICKS:
        return "Timeticks: (%d)" % unsigned
    return "type %d" % kind


def request_records(oids):
    records = (OidMess * len(oids))()
    for record, oid in zip(records, oids):
        record.oid = oid.encode("ascii")
        record.type = ONDRIX_NULL  # a Get sends NULL; the answer may be of any type
    return records


def new_session(lib, community):
    session = lib.Init(community.encode("ascii"), ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, None)
    if not session:
        raise SystemExit("cannot create a session")
    return session


def run_get(lib, args):
    session = new_session(lib, args.community)
    try:
        lib.SetAddress(args.agent.encode("ascii"), session)
        whole = int(args.wait)
        lib.SetWaitTime(whole, int(round((args.wait - whole) * 1e6)), session)
        records = request_records(args.oids)
        if lib.SetOidMess(records, len(records), session) != 1:
            print("the library refused the objects", file=sys.stderr)
            return 2
        result = lib.Load(session)
        if result > 0:
            print("agent error-status %d" % lib.GetError_Sts(session), file=sys.stderr)
            return 1
        if result < 0:
            print("no answer from %s (result %d)" % (args.agent, result), file=sys.stderr)
            return 2
        for index in range(lib.GetError_Idx(session)):
            answer = OidMess()
            lib.GetValueEx(index, ctypes.byref(answer), session)
            print("%s = %s" % (text_field(answer, "oid"), value_text(answer)))
        return 0
    finally:
        lib.Quit(session)


def run_discover(lib, args):
    session = new_session(lib, args.community)
    try:
        oids = args.oids or ["1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.1.0"]
        records = request_records(oids)
        lib.SetOidMess(records, len(records), session)
        if lib.BroadCastLoad(args.broadcast.encode("ascii"), int(args.wait), session) != 1:
            print("cannot broadcast to %s" % args.broadcast, file=sys.stderr)
            return 2
        count = lib.GetBroadCastSize(session)
        for index in range(count):
            values = (BroadcastOidMess * len(oids))()
            for value in values:
                value.type = -1  # records the library does not write keep it
            if lib.GetBroadCastValue(index, values, len(values), session) != 0:
                continue
            # An IPX address fills all 21 characters, without a terminator.
            agent = field_bytes(values[0], "agentAddress", 21).split(b"\0", 1)[0].decode("ascii")
            texts = ["%s = %s" % (text_field(v, "oid"), value_text(v)) for v in values if v.type != -1]
            print("%s: %s" % (agent, "; ".join(texts)))
        if count == 0:
            print("no agent answered within %d s" % int(args.wait), file=sys.stderr)
            return 2
        return 0
    finally:
        lib.Quit(session)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", help="path of libondrix.so")
    commands = parser.add_subparsers(dest="command", required=True)
    get = commands.add_parser("get", help="values of objects from one agent")
    get.add_argument("agent")
    get.add_argument("oids", nargs="+")
    discover = commands.add_parser("discover", help="find agents by broadcast")
    discover.add_argument("broadcast")
    discover.add_argument("oids", nargs="*")
    for sub in (get, discover):
        sub.add_argument("--community", default="public")
        sub.add_argument("--wait", type=float, default=2.0)
    args = parser.parse_args()

    lib = load_library(args.library)
    version = ctypes.c_double()
    lib.Get_VersionInfo(ctypes.byref(version))
    # The host starts the socket layer before its first exchange and ends it after its last.
    if lib.WinsockStart() != 1:
        print("cannot start the socket layer", file=sys.stderr)
        return 2
    try:
        return run_get(lib, args) if args.command == "get" else run_discover(lib, args)
    finally:
        lib.WinsockClose()


if __name__ == "__main__":
    sys.exit(main())
