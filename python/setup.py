# SPDX-License-Identifier: MIT
"""What pyproject.toml cannot say: the version, taken from the library's CMakeLists.txt;
and the library the package runs on. When ONDRIX_BUNDLE_LIBRARY names a built
libondrix.so, that library and the command's texts beside it (libondrix_text.so) go
inside the package, in a wheel tagged for this platform (scripts/build-python does this).
Otherwise the library is looked for now, as the package looks for it ($ONDRIX_LIBRARY,
then the system's), and its path recorded in the package (library-path), so that the
installed package loads it with no variable set."""

import os
import re
import shutil
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLED = os.environ.get("ONDRIX_BUNDLE_LIBRARY", "")
sys.path.insert(0, os.path.join(HERE, "ondrix"))
import _location  # noqa: E402  (the package's own rules of where the library is)


def library_version():
    with open(os.path.join(HERE, os.pardir, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(\s*Ondrix\s+VERSION\s+([0-9.]+)", cmake.read())
    if found is None:
        raise SystemExit("setup.py: no project(Ondrix VERSION ...) in ../CMakeLists.txt")
    return found.group(1)


def place(source, target):
    """Copies source to target, or removes what an earlier build left at target."""
    if source:
        shutil.copyfile(source, target)
    elif os.path.exists(target):
        os.remove(target)


class BuildWithLibrary(build_py):
    """Copies the package, then the libraries into it or the library's path."""

    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "ondrix")
        record = os.path.join(package, _location.RECORD_FILE)
        if BUNDLED:
            if not os.path.isfile(BUNDLED):
                raise SystemExit(f"setup.py: ONDRIX_BUNDLE_LIBRARY={BUNDLED} is not a file")
            text = os.path.join(os.path.dirname(BUNDLED), _location.TEXT_LIBRARY_FILE)
            if not os.path.isfile(text):
                raise SystemExit(f"setup.py: {text}, the command's texts, is not beside "
                                 f"{BUNDLED}: build the target ondrix_text")
            place(BUNDLED, os.path.join(package, _location.LIBRARY_FILE))
            place(text, os.path.join(package, _location.TEXT_LIBRARY_FILE))
            place("", record)
            return
        found = _location.installed_library()
        if found is None:
            # The system's loader finds it by name, as it will at run time.
            place("", record)
            if _location.system_library() is None:
                raise SystemExit(f"setup.py: {_location.HOW_TO_INSTALL}")
            return
        text = os.path.join(os.path.dirname(found), _location.TEXT_LIBRARY_FILE)
        for needed in (found, text):
            if not os.path.isfile(needed):
                raise SystemExit(f"setup.py: {needed} is not a file (the package needs "
                                 f"{_location.LIBRARY_FILE} and {_location.TEXT_LIBRARY_FILE} "
                                 "side by side)")
        with open(record, "w", encoding="utf-8") as out:
            out.write(found + "\n")


class WithLibrary(Distribution):
    """A distribution that carries the library holds native code, installed as such."""

    def has_ext_modules(self):
        return bool(BUNDLED)


class PlatformWheel(bdist_wheel):
    """The wheel that carries the library is for this platform, and for any Python 3,
    since the package itself is pure Python."""

    def get_tag(self):
        python, abi, platform = super().get_tag()
        return ("py3", "none", platform) if BUNDLED else (python, abi, platform)


setup(
    version=library_version(),
    distclass=WithLibrary,
    cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
)
