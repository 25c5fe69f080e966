#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Captures peers' SNMPv3 messages into messages.tsv (see capture_messages.py), inside a
# private network namespace of its own with snmpd on 127.0.0.1:161.
#
#   tests/codec/usm_vectors/capture_messages.sh > tests/codec/usm_vectors/messages.tsv
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if [ "${1:-}" != --in-namespace ]; then
  exec "$root/tests/support/netns-run" "$0" --in-namespace
fi
source "$root/scripts/lib/common.sh"
source "$root/scripts/lib/agents.sh"
work=$(mktemp -d)
trap 'stop_agents 2>/dev/null || true; rm -rf "$work"' EXIT
mapfile -t users < <(/usr/bin/python3 "$here/capture_messages.py" --snmpd-users)
start_snmpd "$work/snmpd" "${users[@]}" >&2
timeout 300 /usr/bin/python3 "$here/capture_messages.py"
