# SPDX-License-Identifier: MIT
"""The package against the library: the header's constants, the table of results, the
versions, and how the library is found (each case in a Python process of its own)."""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys
from typing import Dict, Optional

import pytest

import ondrix
from ondrix import _abi, _errors

from conftest import REPOSITORY

HEADER = REPOSITORY / "include" / "ondrix.h"


def product(text: str) -> int:
    """An enum value as the header writes it: a number, or numbers multiplied."""
    value = 1
    for factor in text.split("*"):
        value *= int(factor)
    return value


def header_blocks() -> Dict[str, Dict[str, int]]:
    """Each enum block of include/ondrix.h, by the comment above it: {name: value}."""
    text = HEADER.read_text()
    blocks: Dict[str, Dict[str, int]] = {}
    for comment, body in re.findall(r"/\*((?:(?!\*/).)*)\*/\s*enum\s*\{([^}]*)\}", text, re.S):
        constants = {name: product(value) for name, value in
                     re.findall(r"(ONDRIX_[A-Z0-9_]+)\s*=\s*([-0-9 *]+)", body)}
        blocks[" ".join(comment.split())] = constants
    return blocks


def test_constants_are_the_headers() -> None:
    from_header = {name: value for block in header_blocks().values()
                   for name, value in block.items()}
    in_package = {name: getattr(_abi, name) for name in dir(_abi) if name.startswith("ONDRIX_")}
    # Each constant the package has is the header's; the header may have more (limits the
    # package does not use).
    assert in_package and {name: from_header.get(name) for name in in_package} == in_package
    types = [value for comment, block in header_blocks().items()
             if comment.startswith(("Value type codes", "Value types of SNMPv2c"))
             for value in block.values()]
    assert sorted(types) == sorted(t.value for t in ondrix.Type)
    transports = {name: value for name, value in from_header.items() if "_TRANSPORT_" in name}
    assert transports and all(name in in_package for name in transports)


def test_every_result_has_one_meaning() -> None:
    # The blocks of results: Load's, the agent's error-status, the store's, GetMyIPAddress's.
    results = {name for comment, block in header_blocks().items()
               if re.search(r"Results of|error-status values|Failures of", comment)
               for name in block}
    assert len(results) >= 17
    named = [outcome.name for outcome in _errors.OUTCOMES]
    assert sorted(named) == sorted(results)
    for outcome in _errors.OUTCOMES:
        assert getattr(_abi, outcome.name) == outcome.value


def test_what_setsecurity_gives_is_a_security_error() -> None:
    # The header names the results of the setters, and those of Load that SetSecurity
    # gives as well: each means the same there, as a SecurityError.
    text = " ".join(HEADER.read_text().split())
    comment = re.search(r"Results of SetSecurity, SetContext and SetEngineId((?:(?!\*/).)*)\*/",
                        text)
    assert comment is not None
    names = set(re.findall(r"ONDRIX_[A-Z0-9_]+", comment.group(1))) - {"ONDRIX_OK"}
    setters = next(block for title, block in header_blocks().items()
                   if title.startswith("Results of SetSecurity"))
    assert names and len(setters) == 2
    for name in names | set(setters):
        known = _errors.outcome(_errors.SECURITY, getattr(_abi, name))
        assert known is not None and known.name == name, name
        assert known.error is not None and issubclass(known.error, ondrix.SecurityError)
    for name in setters:  # a setting refused is a bad argument
        assert issubclass(_errors.failure(_errors.SECURITY, getattr(_abi, name)).__class__,
                          ValueError)


def test_versions_follow_the_library() -> None:
    cmake = (REPOSITORY / "CMakeLists.txt").read_text()
    project = re.search(r"project\(\s*Ondrix\s+VERSION\s+([0-9.]+)", cmake)
    assert project is not None
    versions = ondrix.version()
    assert versions.library == project.group(1)
    if versions.package != "unknown":  # run from the source tree, not installed
        assert versions.package == project.group(1) == ondrix.__version__


def test_an_installed_wheel_loads_the_library_it_carries() -> None:
    if os.environ.get("ONDRIX_EXPECT_BUNDLED") != "1":
        pytest.skip("only for a wheel installed by scripts/test-python")
    package = pathlib.Path(ondrix.__file__).parent
    assert pathlib.Path(ondrix.LIBRARY_PATH) == package / "libondrix.so"
    assert "site-packages" in package.parts


def import_in_process(package_parent: pathlib.Path, environment: Dict[str, str],
                      before: str = "") -> subprocess.CompletedProcess:
    """Imports ondrix from package_parent in a new interpreter; prints where the library
    came from, or the ImportError alone."""
    code = (f"{before}\n"
            "try:\n"
            "    import ondrix\n"
            "except ImportError as error:\n"
            "    print('ImportError:', error)\n"
            "    raise\n"
            "print('loaded', ondrix.LIBRARY_PATH)\n")
    return subprocess.run([sys.executable, "-c", code], env=environment,
                          cwd=str(package_parent), capture_output=True, text=True, timeout=60)


@pytest.fixture
def bare_package(tmp_path: pathlib.Path) -> pathlib.Path:
    """A copy of the package without a library inside, nor a recorded path."""
    shutil.copytree(pathlib.Path(ondrix.__file__).parent, tmp_path / "ondrix",
                    ignore=shutil.ignore_patterns("libondrix.so", "libondrix_text.so",
                                                  "library-path", "__pycache__"))
    return tmp_path


TEXT_LIBRARY = pathlib.Path(ondrix.LIBRARY_PATH).parent / "libondrix_text.so"


def place_library(target: pathlib.Path) -> None:
    """The library at target, and the command's texts beside it, where the package looks."""
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(ondrix.LIBRARY_PATH, target)
    shutil.copyfile(TEXT_LIBRARY, target.parent / "libondrix_text.so")


def clean_environment(path: Optional[str] = None, **extra: str) -> Dict[str, str]:
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("ONDRIX_LIBRARY", "PYTHONPATH")}
    if path is not None:
        environment["PATH"] = path
    environment.update(extra)
    return environment


NO_SYSTEM_LIBRARY = "import ctypes.util\nctypes.util.find_library = lambda name: None"


def test_no_library_is_an_import_error_saying_how_to_install(
        bare_package: pathlib.Path, tmp_path: pathlib.Path) -> None:
    empty = tmp_path / "bin"
    empty.mkdir()  # no pkg-config on PATH
    found = import_in_process(bare_package, clean_environment(str(empty)), NO_SYSTEM_LIBRARY)
    assert found.returncode != 0
    assert "ImportError: ondrix: the Ondrix library (libondrix.so) was not found" in found.stdout
    for hint in ("wheel", "cmake --install", "ONDRIX_LIBRARY"):
        assert hint in found.stdout
    # One traceback, ending in the ImportError: nothing of ctypes, no chained exception.
    assert found.stderr.count("Traceback") == 1
    assert "During handling" not in found.stderr and "OSError" not in found.stderr
    assert found.stderr.strip().splitlines()[-1].startswith("ImportError: ondrix:")


def test_library_named_by_the_environment_comes_first(
        bare_package: pathlib.Path, tmp_path: pathlib.Path) -> None:
    copy = tmp_path / "elsewhere" / "libondrix.so.1"
    place_library(copy)
    # Inside the package too, so that the variable has something to win over.
    place_library(bare_package / "ondrix" / "libondrix.so")
    found = import_in_process(bare_package, clean_environment(ONDRIX_LIBRARY=str(copy)))
    assert found.stdout.strip() == f"loaded {copy}", found.stderr
    inside = import_in_process(bare_package, clean_environment())
    assert inside.stdout.strip() == f"loaded {bare_package / 'ondrix' / 'libondrix.so'}"


@pytest.mark.parametrize("path, message", [
    ("/nonexistent/libondrix.so", "cannot be loaded"),
    ("libm.so.6", "is not the Ondrix library"),
])
def test_a_wrong_library_in_the_environment_is_refused(
        bare_package: pathlib.Path, path: str, message: str) -> None:
    found = import_in_process(bare_package, clean_environment(ONDRIX_LIBRARY=path))
    assert found.returncode != 0
    assert f"ImportError: ondrix: ONDRIX_LIBRARY: {path} {message}" in found.stdout
    assert found.stderr.count("Traceback") == 1 and "During handling" not in found.stderr


def test_the_systems_library_then_pkg_config(
        bare_package: pathlib.Path, tmp_path: pathlib.Path) -> None:
    libdir = tmp_path / "prefix" / "lib"
    place_library(libdir / "libondrix.so.1")
    tools = tmp_path / "bin"
    tools.mkdir()
    pkg_config = tools / "pkg-config"
    pkg_config.write_text(f"#!/bin/sh\n[ \"$*\" = '--variable=libdir ondrix' ] && echo {libdir}\n")
    pkg_config.chmod(0o755)
    found = import_in_process(bare_package, clean_environment(str(tools)), NO_SYSTEM_LIBRARY)
    assert found.stdout.strip() == f"loaded {libdir / 'libondrix.so.1'}", found.stderr
    system = (f"import ctypes.util\n"
              f"ctypes.util.find_library = lambda name: {str(libdir / 'libondrix.so.1')!r}")
    found = import_in_process(bare_package, clean_environment(str(tmp_path / "none")), system)
    assert found.stdout.strip() == f"loaded {libdir / 'libondrix.so.1'}", found.stderr


def test_the_path_recorded_at_installation(
        bare_package: pathlib.Path, tmp_path: pathlib.Path) -> None:
    # What `pip install ./python` writes when it finds the library: loaded with no variable
    # set, before the system's.
    recorded = tmp_path / "built" / "libondrix.so.1"
    place_library(recorded)
    (bare_package / "ondrix" / "library-path").write_text(f"{recorded}\n")
    found = import_in_process(bare_package, clean_environment(str(tmp_path / "none")))
    assert found.stdout.strip() == f"loaded {recorded}", found.stderr
    # Gone since: the error names where it was looked for.
    recorded.unlink()
    gone = import_in_process(bare_package, clean_environment(str(tmp_path / "none")),
                             NO_SYSTEM_LIBRARY)
    assert f"{recorded} cannot be loaded" in gone.stdout
    assert "the path recorded at installation" in gone.stdout


def test_the_commands_texts_beside_the_library_are_needed(
        bare_package: pathlib.Path, tmp_path: pathlib.Path) -> None:
    alone = tmp_path / "alone" / "libondrix.so.1"
    alone.parent.mkdir()
    shutil.copyfile(ondrix.LIBRARY_PATH, alone)
    found = import_in_process(bare_package, clean_environment(ONDRIX_LIBRARY=str(alone)))
    assert found.returncode != 0
    assert "ImportError: ondrix: the command's texts (libondrix_text.so)" in found.stdout
