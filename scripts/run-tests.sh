#!/usr/bin/env bash
# Runs every test of a build folder. Tests that need a desktop service get a
# private one for the run, so they exercise the real thing.
set -euo pipefail
build_dir=${1:-build}
export FERROWISPS_TEST=1
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
