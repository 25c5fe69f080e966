# SPDX-License-Identifier: MIT
"""Finding and loading libondrix: $ONDRIX_LIBRARY, then the copy a wheel carries inside
the package, then the path `pip install ./python` recorded, then the system's (the
loader's search, then pkg-config's libdir). The socket layer is started once for the
process and ended at exit."""

from __future__ import annotations

import atexit
import ctypes
import os
from typing import List, Tuple

from ._abi import Functions
from ._location import ENVIRONMENT_VARIABLE, HOW_TO_INSTALL, candidates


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

