# SPDX-License-Identifier: MIT
"""Finding and loading libondrix: $ONDRIX_LIBRARY, then the copy a wheel carries inside
the package, then the system's (the loader's search, then pkg-config's libdir). The
socket layer is started once for the process and ended at exit."""

from __future__ import annotations

import atexit
import ctypes
import ctypes.util
import os
import shutil
import subprocess
from typing import Iterator, List, Tuple

from ._abi import Functions

LIBRARY_FILE = "libondrix.so"
ENVIRONMENT_VARIABLE = "ONDRIX_LIBRARY"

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


def candidates() -> Iterator[Tuple[str, str]]:
    """(path or name to load, where it was found), in the order they are tried after
    $ONDRIX_LIBRARY."""
    bundled = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_FILE)
    if os.path.exists(bundled):
        yield bundled, "inside the package"
    system = ctypes.util.find_library("ondrix")
    if system:
        yield system, "the system's library search"
    for path in _pkg_config_paths():
        yield path, "pkg-config"


def _open(path: str) -> Functions:
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(f"{path} cannot be loaded: {error}") from None
    try:
        return Functions(library)
    except AttributeError as error:
        raise ImportError(f"{path} is not the Ondrix library: {error}") from None


def load() -> Tuple[Functions, str]:
    """The library's functions and the path they came from. ImportError, saying how to
    install, when no library is found or the one found cannot be used."""
    explicit = os.environ.get(ENVIRONMENT_VARIABLE)
    if explicit:
        try:
            return _open(explicit), explicit
        except ImportError as error:
            raise ImportError(f"ondrix: {ENVIRONMENT_VARIABLE}: {error}") from None
    refused: List[str] = []
    for path, place in candidates():
        try:
            return _open(path), path
        except ImportError as error:
            refused.append(f"{error} (found by {place})")
    detail = "".join(f"; {reason}" for reason in refused)
    raise ImportError(f"ondrix: {HOW_TO_INSTALL}{detail}") from None


def start(functions: Functions) -> None:
    """Starts the socket layer for the process, and ends it when the process ends."""
    if functions.WinsockStart() != 1:
        raise ImportError("ondrix: the library cannot start its socket layer")
    atexit.register(functions.WinsockClose)


FUNCTIONS, PATH = load()
start(FUNCTIONS)

