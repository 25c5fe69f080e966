# SPDX-License-Identifier: MIT
"""Where the library is: the rules that both the installed package and its build
(setup.py, which records the path it finds) follow. Only the standard library here, so
that setup.py can import this file before the package is installed."""

from __future__ import annotations

import ctypes.util
import os
import shutil
import subprocess
from typing import Iterator, Optional, Tuple

LIBRARY_FILE = "libondrix.so"
# The command's texts (names, lines, Set records), which sit beside the library.
TEXT_LIBRARY_FILE = "libondrix_text.so"
ENVIRONMENT_VARIABLE = "ONDRIX_LIBRARY"
# Written into the package by `pip install ./python`: the path of the library found then.
RECORD_FILE = "library-path"
PACKAGE = os.path.dirname(os.path.abspath(__file__))

HOW_TO_INSTALL = (
    "the Ondrix library (libondrix.so) was not found. Install the ondrix wheel, which "
    "carries it (scripts/build-python builds one), or install the library "
    "(cmake --install BUILD) where the system's loader or pkg-config finds it, or set "
    f"{ENVIRONMENT_VARIABLE} to the path of libondrix.so"
)


def _pkg_config_paths() -> Iterator[str]:
    """The library in pkg-config's libdir for ondrix, when pkg-config knows it."""
    program = shutil.which("pkg-config")
    if program is None:
        return
    try:
        found = subprocess.run(
            [program, "--variable=libdir", "ondrix"],
            capture_output=True, text=True, timeout=10, check=False,
        )
    except (OSError, subprocess.SubprocessError):
        return
    libdir = found.stdout.strip()
    if found.returncode != 0 or not libdir:
        return
    for name in (LIBRARY_FILE + ".1", LIBRARY_FILE):
        path = os.path.join(libdir, name)
        if os.path.exists(path):
            yield path


def recorded() -> Optional[str]:
    """The path `pip install ./python` recorded, if it did."""
    try:
        with open(os.path.join(PACKAGE, RECORD_FILE), encoding="utf-8") as record:
            return record.read().strip() or None
    except OSError:
        return None


def system_library() -> Optional[str]:
    """The library's name as the system's loader finds it, or None."""
    return ctypes.util.find_library("ondrix")


def candidates() -> Iterator[Tuple[str, str]]:
    """(path or name to load, where it was found), in the order they are tried after
    $ONDRIX_LIBRARY."""
    bundled = os.path.join(PACKAGE, LIBRARY_FILE)
    if os.path.exists(bundled):
        yield bundled, "inside the package"
    path = recorded()
    if path is not None:
        yield path, f"the path recorded at installation ({RECORD_FILE})"
    system = system_library()
    if system:
        yield system, "the system's library search"
    for path in _pkg_config_paths():
        yield path, "pkg-config"


def installed_library() -> Optional[str]:
    """For an installation from the source tree: the absolute path of the library that
    $ONDRIX_LIBRARY names, else of pkg-config's, to be recorded; None where there is
    neither (the system's loader may still find one by name)."""
    explicit = os.environ.get(ENVIRONMENT_VARIABLE)
    if explicit:
        return os.path.abspath(explicit)
    return next(_pkg_config_paths(), None)
