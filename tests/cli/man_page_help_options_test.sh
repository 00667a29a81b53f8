#!/usr/bin/env bash
# Every option zentrik-cli --help names is described in the man page
# man/zentrik-cli.1 too: an option added to the help and not to the page fails.
# Usage: man_page_help_options_test.sh ZENTRIK_CLI MAN_PAGE
set -euo pipefail
cli=$1
page=$2
help=$("$cli" --help)
# The page as text: roff's escaped hyphens plain, font changes gone.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
options=$(grep -oE '(^|[][ |(,])--?[a-zA-Z0-9][a-z0-9-]*' <<<"$help" |
          sed -E 's/^[][ |(,]//' | sort -u)
[ -n "$options" ] || { echo "no option found in --help"; exit 1; }
missing=0
for option in $options; do
  if ! grep -qE -- "(^|[^a-zA-Z0-9-])${option}([^a-z0-9-]|\$)" <<<"$text"; then
    echo "not in $page: $option"
    missing=1
  fi
done
exit $missing
