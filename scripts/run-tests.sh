#!/usr/bin/env bash
# Runs the tests of a build folder: the GoogleTest executables a process per
# suite (scripts/run-suites.py says why), then CTest's other tests. `--tsan`
# runs only the tests of the concurrent code (less the cases
# scripts/tsan-targets.sh skips), with ThreadSanitizer's options. The tests get a private session bus with an
# unlocked keyring daemon, so the credential tests reach a real secret service;
# the bus starts no service on demand (test-session-bus.conf).
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
mode=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
export FERROWISPS_TEST=1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tsan.supp}

suite_args=(-j "$(nproc)")
if [ "$mode" = "--tsan" ]; then
  read -r -a targets <<< "$(bash "$here/tsan-targets.sh" "$build_dir")"
  suite_args+=(--only "${targets[@]}" --skip "$(bash "$here/tsan-targets.sh" "$build_dir" --skip)")
fi

if [ "${FERROWISPS_IN_TEST_SESSION:-}" != "1" ] && command -v dbus-run-session > /dev/null \
   && command -v gnome-keyring-daemon > /dev/null; then
  export FERROWISPS_IN_TEST_SESSION=1
  exec dbus-run-session --config-file="$here/test-session-bus.conf" -- bash "$0" "$@"
fi

if [ "${FERROWISPS_IN_TEST_SESSION:-}" = "1" ]; then
  keyring_home=$(mktemp -d)
  # The keyring lives in a throw-away home; "--unlock" reads its password from
  # standard input and creates an unlocked default keyring.
  printf 'ferrowisps-tests' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
    gnome-keyring-daemon --unlock --daemonize --components=secrets > /dev/null 2>&1 || true
  # The daemon claims its bus name a moment after it forks; wait for that, or
  # a test's first call would start a second, locked daemon.
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
      export FERROWISPS_SECRET_SERVICE=1
      break
    fi
    sleep 0.1
  done
  trap 'rm -rf "$keyring_home"' EXIT
fi

python3 "$here/run-suites.py" "$build_dir" "${suite_args[@]}"
if [ "$mode" != "--tsan" ]; then
  # The checks that are not GoogleTest cases (the include direction).
  cd "$build_dir"
  ctest --output-on-failure -j "$(nproc)" -E '^[a-z_]+_tests\.'
fi
