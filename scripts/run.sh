#!/usr/bin/env bash
# Builds the program and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
# Without a display the window program says so (and how to give it one) itself.
if [ -x build/zentrik ]; then
  exec build/zentrik "$@"
fi
# Without the window program, show what the command-line tool makes of the sample.
exec build/zentrik-cli "${@:-samples/sample.bmp}"
