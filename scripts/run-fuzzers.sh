#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a bounded time from a copy of
# its seed corpus, and prints each target's executions per second.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
export FERROWISPS_TEST=1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for fuzzer in "$build_dir"/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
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
