#!/usr/bin/env bash
# The README's GNU parallel recipe, run with local workers only: every output must
# equal the one a single zentrik-cli process makes, and every job's JSON line must
# come back. Usage: parallel_recipe_test.sh ZENTRIK_CLI
set -euo pipefail
cli=$1
if ! command -v parallel >/dev/null; then
  echo "SKIP: GNU parallel is not installed (Debian package parallel)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A small folder tree of pictures, made by the tool itself from a generated BMP.
python3 - <<'PY'
import os, struct
def bmp(path, w, h, seed):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h):
        line = bytearray()
        for x in range(w):
            line += bytes([(x * 7 + y * 3 + seed) & 255, (x * y // 5 + seed) & 255, (255 - y * 2) & 255])
        data += line + b"\0" * (row - w * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + data)
for i in range(10):
    folder = ["in", "in/a", "in/a/b"][i % 3]
    os.makedirs(folder, exist_ok=True)
    bmp(f"{folder}/p{i}.bmp", 50 + 31 * i, 40 + 17 * i, i)
PY

# The single process.
"$cli" -j 1 -r -d single in --quiet

# The recipe: one job per file, outputs named as -r names them, brought back
# with --return (a no-op for the local host ":").
cd in
find . -type f -name '*.bmp' -print0 |
  parallel -0 --sshlogin 4/: --transfer --return ../spread/{//}/{/.}.jpg \
    'mkdir -p ../spread/{//} && '"'$cli'"' -j 1 --json -d ../spread/{//} {}' >../jobs.jsonl
cd ..

status=0
expected=$(cd single && find . -type f | sort)
got=$(cd spread && find . -type f | sort)
if [ "$expected" != "$got" ]; then
  echo "FAIL: the recipe made other files:"; diff <(echo "$expected") <(echo "$got") || true
  status=1
fi
for f in $expected; do
  if ! cmp -s "single/$f" "spread/$f"; then echo "FAIL: spread/$f differs"; status=1; fi
done
lines=$(grep -c '"output_bytes":' jobs.jsonl || true)
if [ "$lines" -ne 10 ]; then echo "FAIL: $lines JSON lines, want 10"; status=1; fi

# Run again: with --skip-existing every job skips and nothing is written.
before=$(cd spread && find . -type f -printf '%p %i %T@\n' | sort)
find in -type f -name '*.bmp' | sed 's|^in/||' |
  (cd in && parallel --sshlogin 4/: "'$cli'"' -j 1 --json --skip-existing -d ../spread/{//} {}') \
    >again.jsonl
after=$(cd spread && find . -type f -printf '%p %i %T@\n' | sort)
if [ "$before" != "$after" ]; then echo "FAIL: the second run wrote files"; status=1; fi
if [ "$(grep -c '"skipped":' again.jsonl || true)" -ne 10 ]; then
  echo "FAIL: the second run did not skip every file"; status=1
fi
[ $status -eq 0 ] && echo "PASS: $(echo "$expected" | wc -l) outputs equal the single process"
exit $status
