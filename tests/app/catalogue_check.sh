#!/bin/sh
# The translation catalogues are complete and current: lupdate run over the
# window's sources changes none of them (no new, changed or vanished text),
# and no entry is unfinished or empty.
# Usage: catalogue_check.sh LUPDATE SOURCE_DIR
set -eu
lupdate=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$source"/translations/zentrik_*.ts; do
  copy=$work/$(basename "$ts")
  cp "$ts" "$copy"
  "$lupdate" -silent -no-obsolete -locations none -I "$source/src" "$source/src/app" -ts "$copy"
  if ! cmp -s "$ts" "$copy"; then
    echo "$(basename "$ts") is not current with the sources (run: cmake --build --preset default --target zentrik_ui_lupdate):"
    diff -u "$ts" "$copy" | head -40
    status=1
  fi
  if grep -n -e 'type="unfinished"' -e '<translation></translation>' -e '<translation/>' \
      -e 'type="vanished"' -e 'type="obsolete"' "$ts"; then
    echo "$(basename "$ts") has entries without a translation (above)"
    status=1
  fi
done
exit $status
