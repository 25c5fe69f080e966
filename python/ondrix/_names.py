# SPDX-License-Identifier: MIT
"""The ondrix command's own texts, through the C surface of libondrix_text.so (the
command's tools/host_text.h): names read as the command reads them ("sysDescr.0",
"IF-MIB::ifDescr.3", "iso.3.6.1"), identifiers and whole lines written as the command
prints them, and Set records built with the MIB's type. The MIB knowledge is the
command's: its built-in modules, and the module files that load_mibs chooses (or MIBS and
MIBDIRS, as for the command)."""

from __future__ import annotations

import ctypes
import os
import threading
import weakref
from typing import Any, Callable, List, Optional, Sequence, Tuple, Union

from . import _abi, _library
from ._location import TEXT_LIBRARY_FILE

_TEXT_SIZE = 4096
_MAX_COMPONENTS = 128

_uint32_p = ctypes.POINTER(ctypes.c_uint32)
_int = ctypes.c_int32
_char_p = ctypes.c_char_p
_SIGNATURES = {
    "OndrixTextOpen": (ctypes.c_void_p, [_char_p, _char_p]),
    "OndrixTextClose": (None, [ctypes.c_void_p]),
    "OndrixTextWarnings": (_char_p, [ctypes.c_void_p]),
    "OndrixTextResolve": (_int, [ctypes.c_void_p, _char_p, _uint32_p, _int, _char_p, _int]),
    "OndrixTextName": (_int, [ctypes.c_void_p, _uint32_p, _int, _char_p, _char_p, _int]),
    "OndrixTextLine": (_int, [ctypes.c_void_p, _uint32_p, _int, _int, _int, _char_p, _int,
                              _char_p, _char_p, _int]),
    "OndrixTextSetRecord": (_int, [ctypes.c_void_p, _char_p, _char_p, _char_p,
                                   ctypes.POINTER(_abi.OidMess), _char_p, _int]),
    "OndrixTextSyntaxType": (_int, [ctypes.c_void_p, _uint32_p, _int]),
}


def _load_text_library() -> Any:
    """The command's texts, beside the library that was loaded (inside the package, in a
    build folder or in the system's libdir), else through the loader's search."""
    folder = os.path.dirname(_library.PATH)
    refused: List[str] = []
    for path in ([os.path.join(folder, TEXT_LIBRARY_FILE)] if folder else []) + \
            [TEXT_LIBRARY_FILE]:
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            refused.append(str(error))
            continue
        for name, (restype, argtypes) in _SIGNATURES.items():
            function = getattr(library, name)
            function.restype = restype
            function.argtypes = argtypes
        return library
    raise ImportError(f"ondrix: the command's texts ({TEXT_LIBRARY_FILE}), which names and "
                      f"lines come from, were not found beside {_library.PATH} nor by the "
                      f"loader: {'; '.join(refused)}")


_text = _load_text_library()


class _Table:
    """One name table of the C surface, closed when the last reference goes."""

    def __init__(self, modules: Optional[str], directories: Optional[str]) -> None:
        handle = _text.OndrixTextOpen(None if modules is None else modules.encode(),
                                      None if directories is None else directories.encode())
        if not handle:
            raise MemoryError("the command's texts could not make a name table")
        self.handle: int = handle
        weakref.finalize(self, _text.OndrixTextClose, handle)
        warnings = _text.OndrixTextWarnings(handle) or b""
        self.warnings = warnings.decode("utf-8", "replace").splitlines()


_lock = threading.Lock()
_table = _Table(None, None)
# What caches a name read with the table before: emptied when it changes.
_on_change: List[Callable[[], None]] = []


def on_change(clear: Callable[[], None]) -> None:
    _on_change.append(clear)


def _joined(value: Union[None, str, Sequence[str]]) -> Optional[str]:
    if value is None or isinstance(value, str):
        return value
    if not all(isinstance(part, str) for part in value):
        raise TypeError("modules and folders are text, or sequences of text")
    return ":".join(value)


def load_mibs(modules: Union[None, str, Sequence[str]] = None,
              directories: Union[None, str, Sequence[str]] = None) -> List[str]:
    """Chooses the MIB modules that name objects, as the command's -m and -M do: modules
    "ALL", "+MODULE" (added to the built-in ones) or names, directories "+DIR" (searched
    before the built-in modules) or folders that replace them; a list is joined with ':'.
    None: as when the option is not given (MIBS, MIBDIRS, then the built-in modules).
    Returns the warnings of the modules that did not load, in net-snmp's words."""
    table = _Table(_joined(modules), _joined(directories))
    global _table
    with _lock:
        _table = table
        for clear in _on_change:
            clear()
    return list(table.warnings)


def _numbers(oid: Sequence[int]) -> Any:
    return (ctypes.c_uint32 * len(oid))(*oid)


def _written(write: Callable[[Any, int], int]) -> str:
    """The text a writer of the C surface gives, however long."""
    size = _TEXT_SIZE
    while True:
        buffer = ctypes.create_string_buffer(size)
        length = write(buffer, size)
        if length < 0:
            raise ValueError("output letters the command does not take")
        if length < size:
            return buffer.raw[:length].decode("utf-8", "backslashreplace")
        size = length + 1


def resolve(text: str) -> Tuple[int, ...]:
    """The numbers of an identifier typed with names, as the command reads it. ValueError
    saying, in the command's words, what does not read."""
    out = (ctypes.c_uint32 * _MAX_COMPONENTS)()
    error = ctypes.create_string_buffer(_TEXT_SIZE)
    with _lock:
        count = _text.OndrixTextResolve(_table.handle, text.encode("utf-8"), out,
                                        _MAX_COMPONENTS, error, _TEXT_SIZE)
    if count < 0:
        raise ValueError(error.value.decode("utf-8", "replace"))
    if count > _MAX_COMPONENTS:
        raise ValueError(f"{text!r} has more than {_MAX_COMPONENTS} numbers")
    return tuple(out[:count])


def text_of(oid: Sequence[int], letters: str = "") -> str:
    """The identifier as the command writes it under the -O letters given."""
    numbers = _numbers(oid)
    with _lock:
        table = _table.handle
        return _written(lambda buffer, size: int(_text.OndrixTextName(
            table, numbers, len(oid), letters.encode("ascii"), buffer, size)))


def name_of(oid: Sequence[int]) -> Optional[str]:
    """The identifier as the command writes it ("SNMPv2-MIB::sysDescr.0"), or None where
    no loaded module names any part of it."""
    text = text_of(oid)
    return None if text.startswith(".") else text


def line(oid: Sequence[int], kind: int, integer: int, data: bytes, letters: str = "") -> str:
    """The command's line for one binding; see OndrixTextLine in tools/host_text.h."""
    numbers = _numbers(oid)
    signed = (integer + 0x80000000) % 0x100000000 - 0x80000000
    with _lock:
        table = _table.handle
        return _written(lambda buffer, size: int(_text.OndrixTextLine(
            table, numbers, len(oid), kind, signed, data, len(data), letters.encode("ascii"),
            buffer, size)))


def set_record(oid: str, letter: str, value: str) -> _abi.OidMess:
    """A Set's record as the command builds it from the type letter ("=" for the MIB's
    type) and the value's text. ValueError, in the command's words, for a value that does
    not fit the type."""
    if "\0" in value:
        raise ValueError("a Set value given as text holds a zero byte; give bytes")
    record = _abi.OidMess()
    error = ctypes.create_string_buffer(_TEXT_SIZE)
    with _lock:
        done = _text.OndrixTextSetRecord(_table.handle, oid.encode("utf-8"),
                                         letter.encode("ascii"), value.encode("utf-8"),
                                         ctypes.byref(record), error, _TEXT_SIZE)
    if not done:
        raise ValueError(error.value.decode("utf-8", "replace"))
    return record


def syntax_type(oid: Sequence[int]) -> int:
    """The type code the MIB gives an object's instance, or 0 where it gives none."""
    with _lock:
        return int(_text.OndrixTextSyntaxType(_table.handle, _numbers(oid), len(oid)))
