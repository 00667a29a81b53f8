#!/usr/bin/env bash
# The pod command of deploy/zentrik-job.yaml, run for every index of the Job on a
# folder standing for the shared volume: the first run makes out/, shares with no
# picture succeed, pictures of one name in different folders keep apart, the
# union of the shares equals one zentrik-cli -r run, a second round (pods started
# again) writes nothing, and a bad picture fails only its own index, with exit
# status 1 (what the Job's failure policy counts on).
# Usage: job_command_test.sh ZENTRIK_CLI JOB_YAML
set -euo pipefail
cli=$(realpath "$1")
support=$(cd "$(dirname "$0")/../support" && pwd)  # make_bmps.py
manifest=$(realpath "$2")
if ! python3 -c 'import yaml' 2>/dev/null; then
  echo "SKIP: python3-yaml is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/zentrik-cli"

# The Job's index count and the pod's script, /data standing for the volume.
python3 - "$manifest" "$work" <<'PY'
import re, sys, yaml
manifest, work = sys.argv[1], sys.argv[2]
docs = [d for d in yaml.safe_load_all(open(manifest)) if d]
kinds = {d["kind"]: d for d in docs}
claim, job = kinds["PersistentVolumeClaim"], kinds["Job"]
body = job["spec"]
problems = []
if "ReadWriteMany" not in claim["spec"]["accessModes"]:
    problems.append("the volume is not ReadWriteMany")
pod = body["template"]["spec"]
if pod["volumes"][0]["persistentVolumeClaim"]["claimName"] != claim["metadata"]["name"]:
    problems.append("the Job mounts another claim")
container = pod["containers"][0]
script = container["args"][0]
k = int(re.search(r"-v k=(\d+)", script).group(1))
if not (k == body["completions"] == body["parallelism"]):
    problems.append(f"k={k}, completions {body['completions']} and parallelism "
                    f"{body['parallelism']} differ: pictures would be left out")
for rule in body["podFailurePolicy"]["rules"]:
    codes = rule.get("onExitCodes")
    if codes and codes["containerName"] != container["name"]:
        problems.append("a failure rule names another container")
if problems:
    sys.exit("FAIL: " + "; ".join(problems))
open(f"{work}/indices", "w").write(f"{k}\n")
open(f"{work}/pod.sh", "w").write(script.replace("/data", f"{work}/data"))
PY
indices=$(cat "$work/indices")

# Six pictures for eight pods (two shares are empty), three of them named x.jpg.
cd "$work"
names=(a/x b/x b/c/x y a/y b/z)
pictures=()
for i in "${!names[@]}"; do pictures+=("made/${names[$i]}.bmp:$((40 + 13 * i)):$((30 + 7 * i)):$i"); done
python3 "$support/make_bmps.py" "${pictures[@]}"
(cd made && find . -name '*.bmp' | while read -r f; do
  mkdir -p "../data/in/$(dirname "$f")"
  "$cli" --quiet -q 95 -o "../data/in/${f%.bmp}.jpg" "$f"
done)
echo "not a picture" >data/in/notes.txt

status=0
run_pods() {  # runs every index; prints "index:exit status" for each
  for ((i = 0; i < indices; i++)); do
    set +e
    PATH="$work/bin:$PATH" JOB_COMPLETION_INDEX=$i sh -c "$(cat pod.sh)" 2>>pods.err
    echo "$i:$?"
    set -e
  done
}

# The first run: out/ does not exist yet.
codes=$(run_pods)
if [ "$(echo "$codes" | grep -vc ':0$' || true)" -ne 0 ]; then
  echo "FAIL: pods failed on the first run: $(echo $codes)"; cat pods.err; status=1
fi
(cd data/in && "$cli" -j 1 --quiet -q 70 -r -d ../../single .)
expected=$(cd single && find . -type f | sort)
got=$(cd data/out && find . -type f | sort)
if [ "$expected" != "$got" ]; then
  echo "FAIL: the pods made other files:"; diff <(echo "$expected") <(echo "$got") || true
  status=1
fi
for f in $expected; do
  cmp -s "single/$f" "data/out/$f" || { echo "FAIL: out/$f differs from the single run"; status=1; }
done
lines=$(cat data/log/*.jsonl | grep -c '"output_bytes":' || true)
[ "$lines" -eq 6 ] || { echo "FAIL: $lines JSON lines of written files, want 6"; status=1; }

# Pods started again skip every output and write nothing.
before=$(cd data/out && find . -type f -printf '%p %i %T@\n' | sort)
codes=$(run_pods)
after=$(cd data/out && find . -type f -printf '%p %i %T@\n' | sort)
[ "$before" = "$after" ] || { echo "FAIL: the second round wrote files"; status=1; }
if [ "$(echo "$codes" | grep -vc ':0$' || true)" -ne 0 ]; then
  echo "FAIL: pods failed on the second round: $(echo $codes)"; status=1
fi

# A damaged picture fails its own index with exit status 1, and only that one.
printf '\377\330\377\340 damaged' >data/in/a/bad.jpg
codes=$(run_pods)
failed=$(echo "$codes" | grep -v ':0$' || true)
if [ "$(echo "$failed" | grep -c ':1$' || true)" -ne 1 ] || [ "$(echo "$failed" | wc -l)" -ne 1 ]; then
  echo "FAIL: want exactly one index to fail with status 1, got: $(echo $codes)"; status=1
fi

[ $status -eq 0 ] && echo "PASS: $indices indices made the tree of the single run"
exit $status
