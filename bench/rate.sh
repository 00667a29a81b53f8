#!/bin/sh
# BD-rate of JPEG encoders on a folder of PNG photographs: see bench/rate.py --help
# and the README's "Compression measured" section.
# Runs bench/rate.py with a python3 that has numpy (Debian: python3-numpy).
here=$(dirname "$0")
for py in "${PYTHON:-}" python3 /usr/bin/python3; do
  [ -n "$py" ] || continue
  if "$py" -c 'import numpy' 2>/dev/null; then
    exec "$py" "$here/rate.py" "$@"
  fi
done
echo "rate: needs python3 with numpy (apt-get install python3-numpy)" >&2
exit 2
