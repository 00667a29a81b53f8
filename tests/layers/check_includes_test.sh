#!/usr/bin/env bash
# The layering check itself: each tree of the table must pass or fail as listed.
set -uo pipefail
check=$(dirname "$0")/check_includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME pass|fail FILE=INCLUDE...
expect() {
  local name=$1 outcome=$2
  shift 2
  local tree="$work/$name"
  mkdir -p "$tree/src"
  local entry file target
  for entry in "$@"; do
    file=${entry%%=*}
    target=${entry#*=}
    mkdir -p "$tree/$(dirname "$file")"
    printf '#include %s\n' "$target" >>"$tree/$file"
  done
  if "$check" "$tree" >"$tree.out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$outcome" ]; then
    echo "FAIL: $name: expected $outcome, got $got"
    cat "$tree.out"
    failures=$((failures + 1))
  fi
}

expect downward pass 'src/engine/a.cpp="base/x.h"' 'src/engine/b.cpp="import/y.h"' \
  'src/engine/c.cpp="regions/z.h"' 'src/app/d.cpp="engine/a.h"' 'src/cli/e.cpp="engine/a.h"'
expect qt-in-app pass 'src/app/w.cpp=<QWidget>' 'tests/app/w_test.cpp=<QtTest>'
expect base-up fail 'src/base/a.h="engine/pipeline.h"'
expect import-to-regions fail 'src/import/a.cpp="regions/level_grids.h"'
expect regions-to-import fail 'src/regions/a.cpp="import/import_context.h"'
expect engine-to-app fail 'src/engine/a.cpp="app/main_window.h"'
expect cli-to-app fail 'src/cli/a.cpp="app/main_window.h"'
expect qt-in-engine fail 'src/engine/a.cpp=<QImage>'
expect qt-in-cli fail 'src/cli/a.cpp=<QtCore/QString>'
expect test-above-its-layer fail 'tests/import/a_test.cpp="engine/pipeline.h"'
expect bench-to-app fail 'bench/b.cpp="app/main_window.h"'

[ "$failures" -eq 0 ] && echo "every case as expected"
exit "$failures"
