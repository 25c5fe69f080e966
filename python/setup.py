# SPDX-License-Identifier: MIT
"""What pyproject.toml cannot say: the version, taken from the library's CMakeLists.txt;
the name table the ondrix command is built with (tools/mib/names.tsv), copied into the
package, so that the repository holds it once; and, when ONDRIX_BUNDLE_LIBRARY names a
built libondrix.so, that library inside the package, in a wheel tagged for this platform
(scripts/build-python does this)."""

import os
import re
import shutil

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY_FILE = "libondrix.so"
NAME_TABLE = os.path.join(HERE, os.pardir, "tools", "mib", "names.tsv")
BUNDLED = os.environ.get("ONDRIX_BUNDLE_LIBRARY", "")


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
    """Copies the package, then the name table and the library into it."""

    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "ondrix")
        if BUNDLED and not os.path.isfile(BUNDLED):
            raise SystemExit(f"setup.py: ONDRIX_BUNDLE_LIBRARY={BUNDLED} is not a file")
        place(BUNDLED, os.path.join(package, LIBRARY_FILE))
        place(NAME_TABLE if os.path.isfile(NAME_TABLE) else "", os.path.join(package, "names.tsv"))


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
