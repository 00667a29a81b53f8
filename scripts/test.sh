#!/usr/bin/env bash
# Builds the program and its tests and runs the whole suite.
#   scripts/test.sh          normal build (build/)
#   scripts/test.sh asan     address + undefined-behaviour sanitizer build (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset"
