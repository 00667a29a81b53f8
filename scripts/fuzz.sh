#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each one for a
# while on its seeds in fuzz/corpus/<name>/, several at once. Fails when any
# target finds a crash, a sanitizer report, a leak, an input that hangs or one
# that takes too much memory.
#   scripts/fuzz.sh [SECONDS]   seconds per target (default 25)
# New inputs the fuzzer keeps go to build-fuzz/corpus-<name>/ (the committed seeds
# stay as they are); a failing input is saved as build-fuzz/fuzz-failures/<name>/crash-*
# (or leak-*, timeout-*, oom-*) and its log is printed.
# ZENTRIK_FUZZ_JOBS sets how many targets run at once (default: one per core and per
# 2 GB of free memory, at most one per target).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
case $seconds in
  '' | *[!0-9]* | 0) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

# clang, and libFuzzer with the sanitizer runtimes.
scripts/install-deps.sh clang libclang-rt-14-dev

targets=()
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("${name#fuzz_}")
done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target "${targets[@]/#/fuzz_}"

jobs=${ZENTRIK_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt ${#targets[@]} ] && jobs=${#targets[@]}
# Each target may take up to 2 GB before libFuzzer calls it out of memory.
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
[ -n "$available_mb" ] && [ "$jobs" -gt $((available_mb / 2048)) ] && jobs=$((available_mb / 2048))
[ "$jobs" -lt 1 ] && jobs=1
logs=build-fuzz/fuzz-logs
rm -rf "$logs" build-fuzz/fuzz-failures
mkdir -p "$logs"

run_target() {
  local name=$1
  local seeds=fuzz/corpus/$name
  local failures=build-fuzz/fuzz-failures/$name/
  local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048
                 -print_final_stats=1 -artifact_prefix="$failures")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  local folders=("build-fuzz/corpus-$name")
  [ -d "$seeds" ] && folders+=("$seeds")
  mkdir -p "${folders[0]}" "$failures"
  # The outer limit only guards against a run that never returns.
  timeout $((seconds + 300)) "build-fuzz/fuzz_$name" "${options[@]}" "${folders[@]}" \
    >"$logs/$name.log" 2>&1
}

declare -A pid_of=()
failed=()
finish_one() {
  local done_pid status=0 name
  wait -n -p done_pid "${!pid_of[@]}" || status=$?
  name=${pid_of[$done_pid]}
  unset "pid_of[$done_pid]"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    failed+=("$name")
    echo "fuzz_$name: FAILED (exit $status); log $logs/$name.log, input under build-fuzz/fuzz-failures/$name/"
    tail -n 60 "$logs/$name.log"
  fi
}

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
for name in "${targets[@]}"; do
  [ ${#pid_of[@]} -ge "$jobs" ] && finish_one
  run_target "$name" &
  pid_of[$!]=$name
done
while [ ${#pid_of[@]} -gt 0 ]; do finish_one; done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
