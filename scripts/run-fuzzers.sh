#!/usr/bin/env bash
# Runs every fuzz target of a build folder from a copy of its seed corpus, and
# prints each target's executions per second. All targets share one time
# budget (FUZZ_TOTAL_SECONDS, 300 by default), split evenly, so adding a
# target does not lengthen CI; FUZZ_SECONDS, when set, gives each target that
# many seconds instead.
set -euo pipefail
build_dir=${1:-build-fuzz}
root=$(cd "$(dirname "$0")/.." && pwd)
export FERROWISPS_TEST=1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

fuzzers=()
for fuzzer in "$build_dir"/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $build_dir"
  exit 0
fi
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
else
  total=${FUZZ_TOTAL_SECONDS:-300}
  seconds=$(( total / ${#fuzzers[@]} ))
  [ "$seconds" -ge 1 ] || seconds=1
fi
echo "fuzz: ${#fuzzers[@]} targets, ${seconds}s each"

status=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer" _fuzzer)
  work=$(mktemp -d)
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/"
  log=$(mktemp)
  if "$fuzzer" "$work" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" > "$log" 2>&1; then
    execs=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
    echo "fuzz $name: clean for ${seconds}s, ${execs:-?} executions per second"
  else
    echo "fuzz $name: FAILED"; tail -40 "$log"; status=1
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null || true
  fi
  rm -rf "$work" "$log"
done
exit $status
