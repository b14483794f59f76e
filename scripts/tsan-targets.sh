#!/usr/bin/env bash
# The test executables of the concurrent code that exist in a configured build
# folder (ThreadSanitizer builds only these).
build_dir=${1:-build-tsan}
found=()
for t in vocabulary_tests engine_tests store_tests triggers_tests nodes_files_tests agent_tests; do
  if grep -q "build tests/$t:" "$build_dir/build.ninja" 2>/dev/null; then
    found+=("$t")
  fi
done
echo "${found[@]}"
