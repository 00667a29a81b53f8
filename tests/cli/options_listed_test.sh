#!/bin/bash
# Every option --help lists (the help is made from the option table) is in the
# man page and in the bash, zsh and fish completions, and the bash completion
# offers it.
# usage: options_listed_test.sh ZENTRIK_CLI SOURCE_DIR
set -u
cli=$1
source_dir=$2
completions=$source_dir/data/completions
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

help=$("$cli" --help) || { echo "FAIL: --help failed" >&2; exit 1; }
# "  -q, --quality N   ..." gives -q and --quality; "  --json   ..." gives --json.
mapfile -t options < <(printf '%s\n' "$help" |
  sed -nE 's/^  (-[[:alnum:]])?(, )?(--[[:alnum:]-]+)?( .*)?$/\1 \3/p' | tr ' ' '\n' | grep .)
[ "${#options[@]}" -ge 40 ] || fail "only ${#options[@]} options read from --help"

# The man page writes a dash as \-.
man=$(sed 's/\\-/-/g' "$source_dir/man/zentrik-cli.1")
bash_words=$(
  # shellcheck disable=SC1091
  source "$completions/zentrik-cli.bash"
  COMP_WORDS=(zentrik-cli -); COMP_CWORD=1
  _zentrik_cli
  printf '%s\n' "${COMPREPLY[@]}"
)
for option in "${options[@]}"; do
  grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)" <<<"$man" ||
    fail "$option is not in man/zentrik-cli.1"
  grep -qxF -- "$option" <<<"$bash_words" || fail "the bash completion does not offer $option"
  case $option in
    --*) zsh_form="'(\(.*\))?\*?$option[=[]|,$option[=+]?\}"; fish_form="-l ${option#--} " ;;
    *) zsh_form="'(\(.*\))?$option[+[]|\{$option[+]?,"; fish_form="-s ${option#-} " ;;
  esac
  grep -qE -- "$zsh_form" "$completions/_zentrik-cli" ||
    fail "$option is not in the zsh completion"
  grep -qF -- "$fish_form" "$completions/zentrik-cli.fish" ||
    fail "$option is not in the fish completion"
done
# And nothing more: a completion offers no option the program does not know.
for word in $bash_words; do
  printf '%s\n' "${options[@]}" | grep -qxF -- "$word" ||
    fail "the bash completion offers $word, which --help does not list"
done
exit $status
