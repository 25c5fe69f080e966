# SPDX-License-Identifier: MIT
# Building and running the libFuzzer targets, for scripts/test and scripts/fuzz.
# Sourced after common.sh, not run.

ONDRIX_FUZZ_TARGETS=(decode roundtrip usm)
ONDRIX_FUZZ_BUILD=build-fuzz
ONDRIX_FUZZ_CORPUS="$ONDRIX_ROOT/tests/fuzz/corpus"
ONDRIX_CAPTURES="$ONDRIX_ROOT/tests/captures"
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

# fuzz_seed_folders TARGET: the checked-in folders the target starts from, one a line: its
# corpus and, for the decoder, every folder of captures (tests/fuzz/CMakeLists.txt replays
# the same).
fuzz_seed_folders() {
  echo "$ONDRIX_FUZZ_CORPUS/$1"
  if [ "$1" = decode ]; then
    local folder
    for folder in "$ONDRIX_CAPTURES"/*/; do echo "${folder%/}"; done
  fi
}

# build_fuzz_targets: clang 14, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
build_fuzz_targets() {
  local targets=() target
  for target in "${ONDRIX_FUZZ_TARGETS[@]}"; do targets+=("fuzz_$target"); done
  CC=clang-14 CXX=clang++-14 configure_and_build "$ONDRIX_FUZZ_BUILD" -DONDRIX_WERROR=ON \
    -DONDRIX_BUILD_FUZZ=ON -DONDRIX_SANITIZE=address,undefined \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -- "${targets[@]}"
}

# run_fuzz_target TARGET SECONDS FOUND LOG: fuzzes for SECONDS from the target's seeds,
# which stay as they are, writing what it finds into the folder FOUND. Returns libFuzzer's
# status: 0 when nothing was found.
run_fuzz_target() {
  local target=$1 seconds=$2 found=$3 log=$4 seeds
  mapfile -t seeds < <(fuzz_seed_folders "$target")
  rm -rf "$ONDRIX_FUZZ_FINDINGS/$target"
  mkdir -p "$ONDRIX_FUZZ_FINDINGS/$target" "$found"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$ONDRIX_ROOT/$ONDRIX_FUZZ_BUILD/tests/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$ONDRIX_FUZZ_FINDINGS/$target/" "$found" "${seeds[@]}" >"$log" 2>&1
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

# fuzz_all SECONDS WORK: every target at once for SECONDS, what each finds going into
# WORK/TARGET and its log into WORK/TARGET.log; then a summary line per target, or what
# it found. Fails on any finding.
fuzz_all() {
  local seconds=$1 work=$2 target failed=0
  local -A pids
  for target in "${ONDRIX_FUZZ_TARGETS[@]}"; do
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
  return "$failed"
}

# fuzz_smoke SECONDS: fuzz_all for SECONDS; what it finds is thrown away, so that the
# checked-in corpora do not grow.
fuzz_smoke() {
  local work status=0
  work=$(mktemp -d)
  fuzz_all "$1" "$work" || status=$?
  rm -rf "$work"
  return "$status"
}

# fuzz_merge TARGET FOUND: adds to the target's corpus the inputs of the folder FOUND that
# reach code none of its seeds reach (libFuzzer's -merge=1 by edges), and says how many.
fuzz_merge() {
  local target=$1 found=$2 merged folder name added=0
  merged=$(mktemp -d)
  # Every seed in one folder, so that only what goes beyond all of them is added.
  while read -r folder; do cp "$folder"/* "$merged"/; done < <(fuzz_seed_folders "$target")
  ls "$merged" >"$merged.before"
  "$ONDRIX_ROOT/$ONDRIX_FUZZ_BUILD/tests/fuzz/fuzz_$target" -merge=1 -use_counters=0 \
    -max_len="$(fuzz_max_len "$target")" "$merged" "$found" >"$found.merge.log" 2>&1 ||
    { cat "$found.merge.log" >&2; rm -rf "$merged" "$merged.before"; return 1; }
  for name in $(ls "$merged" | grep -vxF -f "$merged.before"); do
    cp "$merged/$name" "$ONDRIX_FUZZ_CORPUS/$target/"
    added=$((added + 1))
  done
  rm -rf "$merged" "$merged.before"
  echo "$target: $added inputs added ($(ls "$ONDRIX_FUZZ_CORPUS/$target" | wc -l) in the corpus)"
}
