#!/usr/bin/env bash
# Runs the tests of a build folder. `--tsan` runs only the tests of the
# concurrent code, with ThreadSanitizer's options. Tests that need a desktop
# service get a private one for the run, so they exercise the real thing.
set -euo pipefail
build_dir=${1:-build}
mode=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
export FERROWISPS_TEST=1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tsan.supp}
cd "$build_dir"
args=(--output-on-failure -j "$(nproc)")
if [ "$mode" = "--tsan" ]; then
  args+=(-R "$(bash "$here/tsan-targets.sh" . | tr ' ' '|')")
fi
ctest "${args[@]}"
