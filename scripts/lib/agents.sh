# SPDX-License-Identifier: MIT
# Agents for the demo, the install check, the benchmarks and the scenario runs: net-snmp's
# snmpd on 127.0.0.1 and the project's test agent. Only ever run inside a private network
# namespace (see tests/support/netns-run): every start checks that it is in one. Sourced,
# not run; every start is bounded in time.

_ondrix_agent_pids=()

# require_private_network WHO: fails, naming WHO, unless loopback is the only interface.
require_private_network() {
  if ip -o link show | awk -F': ' '{print $2}' | grep -qv '^lo$'; then
    echo "$1: not in a private network namespace (interfaces besides lo); run it through" \
         "tests/support/netns-run" >&2
    return 1
  fi
}

# _ondrix_wait_for PID WHAT LOG COMMAND...: tries COMMAND up to 100 times, 0.1 s apart,
# while PID runs, until it succeeds; else says WHAT, shows LOG and fails.
_ondrix_wait_for() {
  local pid=$1 what=$2 log=$3 attempt
  shift 3
  for attempt in $(seq 1 100); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$what; its output:" >&2
  cat "$log" >&2 || true
  return 1
}

# The configuration every snmpd of the project starts from.
_ondrix_snmpd_template="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
_ondrix_snmpd_template+=/tests/support/snmpd.conf.template

# start_snmpd [--cpu CPU] FOLDER [LINE...]: snmpd on udp:127.0.0.1:161 with a configuration
# of its own in FOLDER (the project's template: public to read, private to write) and each
# LINE added to it, pinned to processor CPU when given. Sets SNMPD_PID; returns once it
# answers a Get of sysDescr.0.
start_snmpd() {
  local pin=()
  if [ "$1" = --cpu ]; then
    pin=(taskset -c "$2")
    shift 2
  fi
  local folder=$1 line
  shift
  require_private_network start_snmpd || return 1
  mkdir -p "$folder"
  {
    sed 's/@ADDRESS@/127.0.0.1/g' "$_ondrix_snmpd_template"
    for line in "$@"; do echo "$line"; done
  } >"$folder/snmpd.conf"
  # No MIB files read: the agent needs none, and names are not looked up. taskset runs
  # snmpd in its own process, so $! is snmpd's pid.
  SNMP_PERSISTENT_DIR="$folder/state" MIBS= "${pin[@]}" /usr/sbin/snmpd -f -C \
    -c "$folder/snmpd.conf" -Lf "$folder/snmpd.log" -M /nonexistent </dev/null >/dev/null 2>&1 &
  SNMPD_PID=$!
  _ondrix_agent_pids+=("$SNMPD_PID")
  _ondrix_wait_for "$SNMPD_PID" "snmpd did not answer on 127.0.0.1:161" "$folder/snmpd.log" \
    snmpget -v1 -c public -t 0.1 -r 0 -On 127.0.0.1 1.3.6.1.2.1.1.1.0
}

# start_test_agents FOLDER [--unicast] [OPTION...] ADDRESS...: the project's test agent
# ($ONDRIX_TEST_AGENT) serving the system group at each loopback ADDRESS and, unless
# --unicast, answering broadcasts from it; OPTIONs go to the agent (such as --drop-first 1).
# Sets TEST_AGENTS_PID; returns once it is listening.
_ondrix_test_agent_starts=0
start_test_agents() {
  local folder=$1
  shift
  require_private_network start_test_agents || return 1
  _ondrix_test_agent_starts=$((_ondrix_test_agent_starts + 1))
  local name="$folder/agents.$_ondrix_test_agent_starts" broadcast=(--broadcast)
  if [ "${1:-}" = --unicast ]; then
    broadcast=()
    shift
  fi
  rm -f "$name.ready"
  "$ONDRIX_TEST_AGENT" "${broadcast[@]}" --ready-file "$name.ready" "$@" >"$name.log" 2>&1 &
  TEST_AGENTS_PID=$!
  _ondrix_agent_pids+=("$TEST_AGENTS_PID")
  _ondrix_wait_for "$TEST_AGENTS_PID" "the test agent did not start" "$name.log" \
    test -s "$name.ready"
}

# stop_agent PID: ends one agent started through this file and waits for it. The pid is
# forgotten at once, so that it is never signalled again once the system may reuse it.
stop_agent() {
  local pid=$1 kept=() other
  for other in "${_ondrix_agent_pids[@]}"; do
    [ "$other" = "$pid" ] || kept+=("$other")
  done
  [ ${#kept[@]} -lt ${#_ondrix_agent_pids[@]} ] || return 0
  _ondrix_agent_pids=("${kept[@]}")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# stop_agents: ends every agent still running that was started through this file.
stop_agents() {
  while [ ${#_ondrix_agent_pids[@]} -gt 0 ]; do stop_agent "${_ondrix_agent_pids[0]}"; done
}
