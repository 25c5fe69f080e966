# Building and running the libFuzzer targets, for scripts/test and scripts/fuzz.
# Sourced after common.sh, not run.

ONDRIX_FUZZ_TARGETS=(decode roundtrip)
ONDRIX_FUZZ_BUILD=build-fuzz
ONDRIX_FUZZ_CORPUS="$ONDRIX_ROOT/tests/fuzz/corpus"
# Findings stay here after a failed run, for replaying with the replay binaries.
ONDRIX_FUZZ_FINDINGS="$ONDRIX_ROOT/$ONDRIX_FUZZ_BUILD/findings"

# The largest input worth trying: an answer past the inline buffer and the record's
# value field several times over (the largest datagram would only slow the search), or
# the records of eight bindings of 256-byte values and long names.
fuzz_max_len() {
  case $1 in
    decode) echo 8192 ;;
    *) echo 8192 ;;
  esac
}

# build_fuzz_targets: clang 14, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
build_fuzz_targets() {
  local dir="$ONDRIX_ROOT/$ONDRIX_FUZZ_BUILD" targets=() target
  for target in "${ONDRIX_FUZZ_TARGETS[@]}"; do targets+=("fuzz_$target"); done
  CC=clang-14 CXX=clang++-14 cmake -S "$ONDRIX_ROOT" -B "$dir" -G Ninja -DONDRIX_WERROR=ON \
    -DONDRIX_BUILD_FUZZ=ON -DONDRIX_SANITIZE=address,undefined \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$ONDRIX_JOBS" --target "${targets[@]}"
}

# run_fuzz_target TARGET SECONDS WORKDIR LOG: fuzzes for SECONDS from the inputs in
# WORKDIR, adding what it finds there. Returns libFuzzer's status: 0 when nothing was found.
run_fuzz_target() {
  local target=$1 seconds=$2 work=$3 log=$4
  rm -rf "$ONDRIX_FUZZ_FINDINGS/$target"
  mkdir -p "$ONDRIX_FUZZ_FINDINGS/$target"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$ONDRIX_ROOT/$ONDRIX_FUZZ_BUILD/tests/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$ONDRIX_FUZZ_FINDINGS/$target/" "$work" >"$log" 2>&1
}

# fuzz_summary TARGET LOG: one line of executions, speed and coverage.
fuzz_summary() {
  local target=$1 log=$2 runs speed cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  printf '%-10s %12s executions %8s/s   %s\n' "$target" "${runs:-?}" "${speed:-?}" \
    "${cov:-cov: ?}"
}

# fuzz_failure TARGET LOG: what was found, and where the input that shows it is kept.
fuzz_failure() {
  local target=$1 log=$2 finding
  echo "fuzz_$target found a fault:" >&2
  grep -E 'ERROR|check failed|runtime error|SUMMARY' "$log" | head -20 >&2 || true
  for finding in "$ONDRIX_FUZZ_FINDINGS/$target"/*; do
    [ -f "$finding" ] || continue
    echo "input kept in $finding:" >&2
    od -An -tx1 -v "$finding" | head -20 >&2
  done
  echo "log kept in $ONDRIX_FUZZ_FINDINGS/$target/fuzz.log" >&2
}

# fuzz_smoke SECONDS: every target at once for SECONDS, each from a temporary copy of its
# corpus so that the checked-in one does not grow. Fails on any finding.
fuzz_smoke() {
  local seconds=$1 work target failed=0
  local -A pids
  work=$(mktemp -d)
  for target in "${ONDRIX_FUZZ_TARGETS[@]}"; do
    mkdir -p "$work/$target"
    cp "$ONDRIX_FUZZ_CORPUS/$target"/* "$work/$target/"
    run_fuzz_target "$target" "$seconds" "$work/$target" "$work/$target.log" &
    pids[$target]=$!
  done
  for target in "${ONDRIX_FUZZ_TARGETS[@]}"; do
    if wait "${pids[$target]}"; then
      fuzz_summary "$target" "$work/$target.log"
    else
      fuzz_failure "$target" "$work/$target.log"
      cp "$work/$target.log" "$ONDRIX_FUZZ_FINDINGS/$target/fuzz.log"
      failed=1
    fi
  done
  rm -rf "$work"
  return "$failed"
}
