# Agents for the demo and the install check: net-snmp's snmpd on 127.0.0.1 and the
# project's test agent. Only ever run inside a private network namespace (see
# tests/support/netns-run). Sourced, not run; every start is bounded in time.

_ondrix_agent_pids=()

# start_snmpd FOLDER: snmpd on udp:127.0.0.1:161 with its own configuration in FOLDER,
# communities public (read) and private (write); returns once it answers.
start_snmpd() {
  local folder=$1
  cat >"$folder/snmpd.conf" <<'CONF'
agentAddress udp:127.0.0.1:161
rocommunity public 127.0.0.1
rwcommunity private 127.0.0.1
sysLocation Ondrix demo namespace
dontLogTCPWrappersConnects yes
CONF
  SNMP_PERSISTENT_DIR="$folder" MIBS= /usr/sbin/snmpd -f -C -c "$folder/snmpd.conf" \
    -Lf "$folder/snmpd.log" -M /nonexistent &
  SNMPD_PID=$!
  _ondrix_agent_pids+=("$SNMPD_PID")
  local attempt
  for attempt in $(seq 1 50); do
    if "$ONDRIX_TOOL" get -t 0.2 -r 0 127.0.0.1 1.3.6.1.2.1.1.1.0 >/dev/null 2>&1; then return 0; fi
    kill -0 "$SNMPD_PID" 2>/dev/null || break
  done
  echo "snmpd did not start; its log:" >&2
  cat "$folder/snmpd.log" >&2 || true
  return 1
}

# start_test_agents FOLDER [--unicast] [OPTION...] ADDRESS...: the project's test agent
# serving the system group at each loopback ADDRESS and, unless --unicast, answering
# broadcasts from it; OPTIONs go to the agent (such as --drop-first 1). Returns once it is
# listening.
_ondrix_test_agent_starts=0
start_test_agents() {
  local folder=$1
  shift
  _ondrix_test_agent_starts=$((_ondrix_test_agent_starts + 1))
  local ready="$folder/agents.$_ondrix_test_agent_starts.ready" broadcast=--broadcast
  if [ "${1:-}" = --unicast ]; then
    broadcast=
    shift
  fi
  rm -f "$ready"
  "$ONDRIX_TEST_AGENT" $broadcast --ready-file "$ready" "$@" &
  TEST_AGENTS_PID=$!
  _ondrix_agent_pids+=("$TEST_AGENTS_PID")
  local attempt
  for attempt in $(seq 1 50); do
    [ -s "$ready" ] && return 0
    kill -0 "$TEST_AGENTS_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the test agent did not start" >&2
  return 1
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
