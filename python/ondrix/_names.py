# SPDX-License-Identifier: MIT
"""Object names from the name table the ondrix command is built with (tools/mib/names.tsv,
whose header describes its format; the package build copies it into the package).
Reading names as people type them ("sysDescr.0", "IF-MIB::ifDescr.3", "iso.3.6.1") and
writing identifiers as net-snmp's tools do with the MIBs loaded ("SNMPv2-MIB::sysDescr.0")."""

from __future__ import annotations

import functools
import os
from typing import Dict, List, NamedTuple, Optional, Sequence, Set, Tuple

TABLE_FILE = "names.tsv"
_FIELD_COUNT = 12
_INTEGER_SYNTAXES = frozenset(("INTEGER", "Gauge32", "Counter32", "TimeTicks"))
_STRING_SYNTAXES = frozenset(("OCTET STRING", "BITS", "OBJECT IDENTIFIER"))


class MibObject(NamedTuple):
    """One line of the table."""

    oid: Tuple[int, ...]
    module: str  # empty for the roots ccitt, iso and joint-iso-ccitt
    name: str
    kind: str  # root, node, scalar, table, row, column or notification
    syntax: str
    tc: str
    size: int  # an OCTET STRING of one fixed size, else 0
    enums: Dict[int, str]
    index_objects: Tuple[str, ...]  # rows: "MODULE::name", the last maybe "IMPLIED MODULE::name"

    @property
    def qualified(self) -> str:
        return f"{self.module}::{self.name}" if self.module else self.name


class _Table:
    def __init__(self, text: str) -> None:
        self.exact: Dict[Tuple[int, ...], MibObject] = {}  # the object an OID prints as
        self.by_name: Dict[str, List[MibObject]] = {}
        self.modules: Set[str] = set()
        for line in text.splitlines():
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != _FIELD_COUNT or not fields[2]:
                continue
            try:
                oid = tuple(int(part) for part in fields[0].split("."))
            except ValueError:
                continue
            enums: Dict[int, str] = {}
            for pair in filter(None, fields[10].split(",")):
                label, _, number = pair.partition("(")
                if number.endswith(")") and number[:-1].lstrip("-").isdigit():
                    enums[int(number[:-1])] = label
            entry = MibObject(oid, fields[1], fields[2], fields[3], fields[4], fields[5],
                              int(fields[9]) if fields[9].isdigit() else 0, enums,
                              tuple(filter(None, fields[11].split(","))))
            self.exact.setdefault(oid, entry)
            self.by_name.setdefault(entry.name, []).append(entry)
            if entry.module:
                self.modules.add(entry.module)

    def find(self, module: str, name: str) -> Optional[MibObject]:
        for entry in self.by_name.get(name, ()):
            if entry.module == module:
                return entry
        return None

    def named(self, name: str, text: str) -> MibObject:
        """The one object of an unqualified name: lines of one name and one OID are one
        object (a module and RFC1213-MIB); several OIDs are ambiguous."""
        distinct: Dict[Tuple[int, ...], MibObject] = {}
        for entry in self.by_name.get(name, ()):
            distinct.setdefault(entry.oid, entry)
        if len(distinct) == 1:
            return self.exact[next(iter(distinct))]
        if not distinct:
            raise ValueError(f"unknown object name {name!r} in {text!r} (not in the built-in "
                             "MIB modules; give the numbers)")
        choices = sorted(distinct.values(), key=lambda entry: entry.module)
        listed = ", ".join(f"{e.qualified} ({'.'.join(map(str, e.oid))})" for e in choices)
        raise ValueError(f"ambiguous object name {name!r}: {listed}; give the module, as "
                         f"MODULE::{name}")

    def longest(self, oid: Sequence[int]) -> Tuple[Optional[MibObject], int]:
        for matched in range(len(oid), 0, -1):
            entry = self.exact.get(tuple(oid[:matched]))
            if entry is not None:
                return entry, matched
        return None, 0

    def index_parts(self, column: MibObject) -> List[Tuple[MibObject, bool]]:
        """The index objects of a column's row, each with whether it is implied; empty
        when the column is in no row or the table lacks one of them."""
        row = self.exact.get(column.oid[:-1]) if column.kind == "column" else None
        if row is None or row.kind != "row":
            return []
        parts: List[Tuple[MibObject, bool]] = []
        for text in row.index_objects:
            implied = text.startswith("IMPLIED ")
            module, colons, name = text[len("IMPLIED "):].partition("::") if implied \
                else text.partition("::")
            entry = self.find(module, name) if colons else None
            if entry is None:
                return []
            parts.append((entry, implied))
        return parts


def _table_path() -> Optional[str]:
    """The table inside the installed package, or the repository's beside a source tree."""
    here = os.path.dirname(os.path.abspath(__file__))
    for path in (os.path.join(here, TABLE_FILE),
                 os.path.join(here, os.pardir, os.pardir, "tools", "mib", TABLE_FILE)):
        if os.path.isfile(path):
            return path
    return None


@functools.lru_cache(maxsize=1)
def _table() -> Optional[_Table]:
    path = _table_path()
    if path is None:
        return None
    with open(path, encoding="utf-8") as source:
        return _Table(source.read())


def available() -> bool:
    """Whether this installation of the package has the name table."""
    return _table() is not None


def _quoted_length(text: str) -> int:
    """The length of the quoted text text begins with, quotes included; 0 when unclosed."""
    quote = text[0]
    at = 1
    while at < len(text):
        if text[at] == "\\" and at + 1 < len(text):
            at += 2
            continue
        if text[at] == quote:
            return at + 1
        at += 1
    return 0


def _unescaped(quoted: str) -> bytes:
    inner = quoted[1:-1]
    out = bytearray()
    at = 0
    while at < len(inner):
        if inner[at] == "\\" and at + 1 < len(inner):
            at += 1
        out += inner[at].encode("utf-8")
        at += 1
    return bytes(out)


def resolve(text: str) -> Tuple[int, ...]:
    """The numbers of an identifier typed with names: "sysDescr.0",
    "SNMPv2-MIB::sysDescr.0", "IF-MIB::ifTable", "ifDescr.3", "iso.3.6.1",
    "snmpCommunityName.\"public\"". ValueError saying what does not read."""
    table = _table()
    if table is None:
        raise ValueError(f"{text!r}: names need the built-in name table, which this "
                         "installation of ondrix lacks; give the numbers")

    def refuse(why: str) -> ValueError:
        return ValueError(f"bad object identifier {text!r}: {why}")

    rest = text
    module = ""
    module_part, colons, after = rest.partition("::")
    if colons:
        module, rest = module_part, after
        if module not in table.modules:
            raise ValueError(f"unknown MIB module {module!r} in {text!r}")
    if rest.startswith("."):
        rest = rest[1:]
    if not rest:
        raise refuse("empty")
    oid: List[int] = []
    first = True
    while True:
        if rest[0] in "\"'":
            if first:
                raise refuse("a quoted text cannot begin a name")
            length = _quoted_length(rest)
            if length == 0:
                raise refuse("a quote that is not closed")
            data = _unescaped(rest[:length])
            if rest[0] == '"':
                oid.append(len(data))
            oid.extend(data)
            rest = rest[length:]
            if rest and rest[0] != ".":
                raise refuse("a '.' must follow a quoted text")
        else:
            part, _, _ = rest.partition(".")
            rest = rest[len(part):]
            if not part:
                raise refuse("an empty number between dots")
            if part[0].isascii() and part[0].isdigit():
                if not (part.isascii() and part.isdigit()):
                    raise refuse(f"{part!r} is not a number")
                if int(part) > 0xFFFFFFFF:
                    raise refuse(f"{part!r} is above 4294967295")
                if module and first:
                    raise refuse(f"a name must follow {module}::")
                oid.append(int(part))
            elif first:
                if module:
                    entry = table.find(module, part)
                    if entry is None:
                        raise ValueError(f"unknown object name {part!r} in module {module}")
                else:
                    entry = table.named(part, text)
                oid = list(entry.oid)
            else:
                # A name after the first is a child of the identifier so far, as in
                # "system.sysDescr.0".
                child = next((entry for entry in table.by_name.get(part, ())
                              if len(entry.oid) == len(oid) + 1
                              and list(entry.oid[:-1]) == oid), None)
                if child is None:
                    raise refuse(f"{part!r} is not a name under {'.'.join(map(str, oid))}")
                oid = list(child.oid)
        first = False
        if not rest:
            break
        rest = rest[1:]  # the '.'
        if not rest:
            raise refuse("a '.' at the end")
    return tuple(oid)


def _quoted_index(data: Sequence[int], quote: str) -> str:
    """Index bytes as net-snmp writes them: between quotes, unprintable bytes as '.'."""
    text = "".join(("\\" if chr(b) in (quote, "\\") else "") + (chr(b) if 0x20 <= b < 0x7F else ".")
                   for b in data)
    return quote + text + quote


def _inet_address_index(data: Sequence[int]) -> str:
    if len(data) == 4:
        return '"' + ".".join(map(str, data)) + '"'
    return '"' + ":".join(f"{b:02x}" for b in data) + '"'


def _index_text(table: _Table, column: MibObject, suffix: Sequence[int]) -> Optional[str]:
    """A column's instance index as net-snmp writes it ("1", "\"public\"",
    "ipv4.\"127.0.0.1\""), or None when the numbers do not decode by the row's index."""
    parts = table.index_parts(column)
    if not parts:
        return None
    texts: List[str] = []
    at = 0
    count = len(suffix)
    for position, (entry, implied) in enumerate(parts):
        left = count - at
        if entry.syntax in _INTEGER_SYNTAXES:
            if left < 1:
                return None
            texts.append(entry.enums.get(suffix[at], str(suffix[at])))
            at += 1
        elif entry.syntax == "IpAddress":
            if left < 4 or any(b > 255 for b in suffix[at:at + 4]):
                return None
            texts.append(".".join(map(str, suffix[at:at + 4])))
            at += 4
        elif entry.syntax in _STRING_SYNTAXES:
            is_oid = entry.syntax == "OBJECT IDENTIFIER"
            prefixed = False
            if implied and position == len(parts) - 1:
                length = left
            elif entry.size > 0 and not is_oid:
                length = entry.size
            else:
                if left < 1:
                    return None
                length = suffix[at]
                prefixed = True
            start = at + (1 if prefixed else 0)
            if start + length > count:
                return None
            data = suffix[start:start + length]
            if is_oid:
                # net-snmp writes an identifier index as its numbers, its length with them.
                texts.append(".".join(map(str, suffix[at:start + length])))
            elif any(b > 255 for b in data):
                return None
            elif entry.tc == "InetAddress" and length in (4, 16):
                texts.append(_inet_address_index(data))
            else:
                texts.append(_quoted_index(data, '"' if prefixed else "'"))
            at = start + length
        else:
            return None
    return ".".join(texts) if at == count else None


def name_of(oid: Sequence[int]) -> Optional[str]:
    """An identifier as net-snmp prints it with the MIBs loaded: the longest identifier
    of the table that begins it, as MODULE::name, then the rest ("SNMPv2-MIB::sysDescr.0",
    "IF-MIB::ifDescr.1"). None without the table or a match."""
    table = _table()
    if table is None:
        return None
    entry, matched = table.longest(oid)
    if entry is None:
        return None
    if matched == len(oid):
        return entry.qualified
    suffix = oid[matched:]
    index = _index_text(table, entry, suffix) if entry.kind == "column" else None
    return f"{entry.qualified}.{index if index is not None else '.'.join(map(str, suffix))}"


def enum_label(oid: Sequence[int], value: int) -> Optional[str]:
    """The label of an INTEGER value of an instance of a scalar or column with labels."""
    table = _table()
    if table is None:
        return None
    entry, matched = table.longest(oid)
    if entry is None or entry.kind not in ("scalar", "column") or matched == len(oid):
        return None
    return entry.enums.get(value)
