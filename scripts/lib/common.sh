# SPDX-License-Identifier: MIT
# Shared by the project's scripts: installing missing Debian packages, and building.
# Sourced, not run.

ONDRIX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ONDRIX_JOBS=${ONDRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
_ondrix_apt_updated=0

say() { printf '\n==> %s\n' "$*"; }

# ensure_packages PKG...: installs the Debian packages that are not installed yet.
# Needs root (or sudo) for apt-get; without it, names what is missing and fails.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=sudo
    else
      echo "missing packages: ${missing[*]} (run as root, or install them first)" >&2
      return 1
    fi
  fi
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
     ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    _ondrix_apt_updated=0
  fi
  if [ "$_ondrix_apt_updated" = 0 ]; then
    say "apt-get update"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    _ondrix_apt_updated=1
  fi
  say "installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The packages every build and test of the library needs; snmpd and net-snmp's tools are
# the real agent and the independent manager of the interoperability tests. scdoc writes
# the manual page, which man-db renders in its test; bash-completion is what the completion
# script is tested with; pysnmp's compiled MIB modules are what the name table is checked
# against (scripts/generate-mib-names --check). The command reads MIB modules through
# libsmi, and builds in net-snmp's own from libsnmp-base's text. OpenSSL's libcrypto is
# SNMPv3's cryptography on Linux.
ensure_build_packages() {
  ensure_packages build-essential cmake ninja-build pkg-config git iproute2 util-linux procps \
    libgtest-dev libgmock-dev googletest python3 snmpd snmp scdoc man-db bash-completion \
    python3-pysnmp4 python3-pysnmp4-mibs libsmi2-dev libsnmp-base libssl-dev
}

# The Python package is built and tested with Debian's own Python and its packages, offline
# (pip --no-build-isolation); ONDRIX_PYTHON names another interpreter that has them.
ONDRIX_PYTHON=${ONDRIX_PYTHON:-/usr/bin/python3}

# ensure_python_packages: building the wheel, virtual environments, pytest and mypy.
ensure_python_packages() {
  ensure_packages python3 python3-venv python3-setuptools python3-wheel python3-pip \
    python3-pytest mypy
}

# ensure_interop_packages: the third-party agents of the interoperability tests besides
# snmpd: snmpsim, and Node.js with npm for the agent on the npm package net-snmp. Where node
# and npm come from elsewhere (nodesource), Debian's npm is not put over them.
ensure_interop_packages() {
  ensure_packages snmpsim gzip
  if ! command -v npm >/dev/null 2>&1; then
    ensure_packages nodejs npm
  fi
}

# ONDRIX_NODE_PACKAGES: where the npm packages of tests/interop/node-agent are installed,
# once for every build folder: the Node.js agent of the interoperability test runs on them,
# and the build reads the MIB modules that net-snmp's own modules import from the package
# net-snmp's MIB folder (tools/CMakeLists.txt, ONDRIX_MIB_IMPORT_DIRS).
ONDRIX_NODE_PACKAGES="$ONDRIX_ROOT/.cache/node-agent"

# install_node_agent: the npm packages, as the lock file pins them, into ONDRIX_NODE_PACKAGES.
install_node_agent() {
  local folder="$ONDRIX_NODE_PACKAGES"
  mkdir -p "$folder"
  cp "$ONDRIX_ROOT/tests/interop/node-agent/package.json" \
    "$ONDRIX_ROOT/tests/interop/node-agent/package-lock.json" "$folder/"
  say "npm ci for the Node.js agent and the MIB modules in $folder"
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
}

# ensure_node_packages: the npm packages in ONDRIX_NODE_PACKAGES, installed once (again when
# the lock file changes). Every build of the command needs them for its MIB modules.
ensure_node_packages() {
  local lock="$ONDRIX_ROOT/tests/interop/node-agent/package-lock.json"
  if [ -d "$ONDRIX_NODE_PACKAGES/node_modules/net-snmp" ] &&
     cmp -s "$lock" "$ONDRIX_NODE_PACKAGES/package-lock.json"; then
    return 0
  fi
  command -v npm >/dev/null 2>&1 || ensure_packages nodejs npm
  install_node_agent
}

# ensure_bench_packages: the peers of the benchmarks: net-snmp's library and agent, and
# from Python pysnmp and easysnmp (net-snmp's C library from Python); strace, which
# counts the system calls of a request and the datagrams of an exchange, and gdb, whose
# breakpoints count the password-to-key expansions of an SNMPv3 session.
ensure_bench_packages() {
  ensure_packages libsnmp-dev snmpd snmp python3-pysnmp4 python3-easysnmp strace gdb
}

# ensure_clang_packages: clang 14 with its sanitizer and libFuzzer runtimes.
ensure_clang_packages() {
  ensure_packages clang-14 libclang-rt-14-dev llvm-14
}

# configure_and_build DIR [CMAKE ARGS...] [-- TARGET...]: configures DIR (below the
# repository) with Ninja and builds the TARGETs, or everything.
configure_and_build() {
  local dir=$1 options=() targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  if [ $# -gt 0 ]; then
    shift
    targets=(--target "$@")
  fi
  ensure_node_packages
  cmake -S "$ONDRIX_ROOT" -B "$ONDRIX_ROOT/$dir" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$ONDRIX_ROOT/$dir" -j "$ONDRIX_JOBS" "${targets[@]}"
}
