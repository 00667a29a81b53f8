#!/usr/bin/env bash
# The layering rule over the include lines of a source tree:
#   base                          includes base only
#   import, regions               base and their own folder (not each other)
#   engine                        base, import, regions and itself
#   app, cli, bench, fuzz         everything below and themselves (app and cli not each other)
#   tests/<layer>                 what <layer> may include, and <layer> itself
# and no Qt header outside src/app and tests/app.
# Also the one writer: in src and bench no file but src/base/safe_file.cpp
# creates, truncates, renames or opens a file for writing (no ofstream, fopen,
# open with O_CREAT or a write mode, rename, QSaveFile, a QIODevice write mode,
# QImage::save ...); every other file goes through WriteFileAtomically. Tests and
# the fuzz harnesses are free to make their fixtures.
#   check_includes.sh ROOT        exits 1 and lists every breach
set -uo pipefail
root=${1:?usage: check_includes.sh ROOT}

allowed() {
  case $1 in
    base) echo "base" ;;
    import) echo "base import" ;;
    regions) echo "base regions" ;;
    engine) echo "base import regions engine" ;;
    app) echo "base import regions engine app" ;;
    cli) echo "base import regions engine cli" ;;
    bench | fuzz) echo "base import regions engine" ;;
    *) echo "" ;;
  esac
}

# What writes a file, matched on a line of code (comments are skipped).
writers='\<o?fstream\>|\<(fopen|freopen|fdopen|creat|mkstemps?|mkostemps?|tmpfile|rename|renameat2?|'
writers+='link|linkat|symlink|symlinkat|truncate|ftruncate|copy_file|create_symlink|create_hard_link|'
writers+='create_directory_symlink|resize_file)[[:space:]]*\(|(filesystem|fs)::copy[[:space:]]*\(|'
writers+='\<O_(CREAT|TRUNC|WRONLY|RDWR|APPEND|TMPFILE)\>|QSaveFile|QTemporaryFile|QImageWriter|'
writers+='QIODevice::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)|QFile::(copy|rename|link)|'
writers+='\.save[[:space:]]*\([^)[:space:]]|TIFF(Fd)?Open[[:space:]]*\([^,]*,[[:space:]]*"[^"]*[wa]'
safe_writer=src/base/safe_file.cpp

breaches=0
check_writers() {
  local file=$1 relative=${1#"$root"/}
  local number=0 line
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*(//|\*|/\*|#) ]] && continue
    # Holding a standard stream open on /dev/null writes no file.
    [[ $line == *'"/dev/null"'* ]] && continue
    if [[ $line =~ $writers ]]; then
      echo "$relative:$number: writes a file outside $safe_writer (${BASH_REMATCH[0]}); use WriteFileAtomically"
      breaches=$((breaches + 1))
    fi
  done <"$file"
}

check_file() {
  local file=$1 layer=$2 qt_ok=$3
  local ok
  ok=" $(allowed "$layer") "
  local number=0 line target
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+) ]] || continue
    target=${BASH_REMATCH[2]}
    if [[ $target =~ ^(base|import|regions|engine|app|cli)/ ]]; then
      if [[ $ok != *" ${BASH_REMATCH[1]} "* ]]; then
        echo "${file#"$root"/}:$number: $layer may not include $target"
        breaches=$((breaches + 1))
      fi
    elif [[ $qt_ok == no && $target =~ ^Q[A-Za-z]*(/|$) ]]; then
      echo "${file#"$root"/}:$number: Qt header $target outside the window program"
      breaches=$((breaches + 1))
    fi
  done <"$file"
}

while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  case $relative in
    src/*) layer=${relative#src/}; layer=${layer%%/*} ;;
    tests/*/*) layer=${relative#tests/}; layer=${layer%%/*} ;;
    bench/*) layer=bench ;;
    fuzz/*) layer=fuzz ;;
    *) continue ;;
  esac
  qt_ok=no
  [ "$layer" = app ] && qt_ok=yes
  [ -n "$(allowed "$layer")" ] || continue
  check_file "$file" "$layer" "$qt_ok"
  [[ $relative =~ ^(src|bench)/ && $relative != "$safe_writer" ]] && check_writers "$file"
done < <(find "$root/src" "$root/tests" "$root/bench" "$root/fuzz" -type f \
           \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)

if [ "$breaches" -gt 0 ]; then
  echo "$breaches line(s) break the layering or the one writer" >&2
  exit 1
fi
echo "layering holds, and only the one writer writes files"
