#!/usr/bin/env bash
# The layering and one-writer check itself: each tree of the table must pass or
# fail as listed.
set -uo pipefail
check=$(dirname "$0")/check_includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME pass|fail FILE=INCLUDE...   (an #include line of INCLUDE in FILE)
# expect_code NAME pass|fail FILE=LINE... (LINE as it stands)
expect() {
  local name=$1 outcome=$2
  shift 2
  expect_tree "$name" "$outcome" '#include %s\n' "$@"
}
expect_code() {
  local name=$1 outcome=$2
  shift 2
  expect_tree "$name" "$outcome" '%s\n' "$@"
}
expect_tree() {
  local name=$1 outcome=$2 form=$3
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree/src"
  local entry file target
  for entry in "$@"; do
    file=${entry%%=*}
    target=${entry#*=}
    mkdir -p "$tree/$(dirname "$file")"
    # shellcheck disable=SC2059
    printf "$form" "$target" >>"$tree/$file"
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

# Only the one writer creates, truncates or renames files.
expect_code the-writer-itself pass 'src/base/safe_file.cpp=int fd = ::open(name, O_RDWR | O_CREAT);' \
  'src/base/safe_file.cpp=std::rename(a, b);'
expect_code reading-is-free pass 'src/regions/a.cpp=#include <fstream>' \
  'src/regions/a.cpp=std::ifstream in(path);' 'src/base/b.cpp=const int fd = ::open(p, O_RDONLY);' \
  'src/app/c.cpp=file.open(QIODevice::ReadOnly);' 'src/app/d.cpp=painter.save();' \
  'src/engine/e.cpp=SaveOutput(state, name, false);' 'src/cli/f.cpp=std::copy(a, b, out);' \
  'src/cli/g.cpp=const int null = ::open("/dev/null", O_WRONLY);'
expect_code a-comment-may-name-a-writer pass 'src/engine/a.cpp=// std::rename(a, b) is the writer'"'"'s'
expect_code tests-make-fixtures pass 'tests/engine/a_test.cpp=std::ofstream(path) << "x";' \
  'fuzz/f.cpp=const int fd = mkstemp(name);'
expect_code ofstream-in-regions fail 'src/regions/a.cpp=std::ofstream file(path, std::ios::trunc);'
expect_code fstream-in-import fail 'src/import/a.cpp=std::fstream file(path);'
expect_code rename-in-regions fail 'src/regions/a.cpp=std::filesystem::rename(part, path, ec);'
expect_code open-create-in-engine fail 'src/engine/a.cpp=int fd = ::open(p, O_CREAT | O_EXCL, 0600);'
expect_code open-for-writing-in-cli fail 'src/cli/a.cpp=int fd = open(p, O_WRONLY);'
expect_code fopen-in-bench fail 'bench/b.cpp=FILE* f = std::fopen(path, "wb");'
expect_code copy-in-cli fail 'src/cli/a.cpp=fs::copy_file(a, b);'
expect_code qsavefile-in-app fail 'src/app/a.cpp=QSaveFile file(path);'
expect_code qfile-write-in-app fail 'src/app/a.cpp=file.open(QIODevice::WriteOnly | QIODevice::Truncate);'
expect_code image-save-in-app fail 'src/app/a.cpp=image.save(path, "PNG");'
expect_code tiff-write-in-import fail 'src/import/a.cpp=TIFF* t = TIFFOpen(name, "w");'

[ "$failures" -eq 0 ] && echo "every case as expected"
exit "$failures"
