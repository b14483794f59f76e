#!/usr/bin/env bash
# The test executables of the concurrent code that exist in a configured build
# folder (ThreadSanitizer builds only these). The trigger tests are left out for
# now: they run a full QApplication, whose posted-event hand-over loses the
# event loop's frames from ThreadSanitizer's stacks, so the suppression that
# covers it elsewhere cannot match there. The system node tests are out too: a
# user prompt's runOnMainThread call now and then reads its posted function
# before any hand-over ThreadSanitizer can see, and the keep-awake manager's
# logind connection brings in the QtDBus reports below.
#
# With --skip: the test cases of these executables that ThreadSanitizer does not
# run (a CTest pattern); they run in the other builds. The secret service tests
# drive QtDBus, whose connection thread shares each message's data with the
# caller through reference counts and locks inside Qt's uninstrumented code;
# ThreadSanitizer sees only the frees and copies at the ends of those hand-
# overs, mostly in unnamed Qt frames that no suppression can match. The text
# recognition test draws through QtGui's own worker threads, whose hand-overs
# are hidden from it the same way.
build_dir=${1:-build-tsan}
if [ "${2:-}" = "--skip" ]; then
  echo '^(store_tests\.(CredentialStore\.SecretServiceRoundTrip|SecretService\.LockedKeyringIsNotAMissingSecret)'\
'|nodes_files_tests\.SystemOCR\.RecognisesARenderedLineOfText)$'
  exit 0
fi
found=()
for t in vocabulary_tests engine_tests store_tests nodes_files_tests nodes_logic_tests agent_tests; do
  if grep -q "build tests/$t:" "$build_dir/build.ninja" 2>/dev/null; then
    found+=("$t")
  fi
done
echo "${found[@]}"
