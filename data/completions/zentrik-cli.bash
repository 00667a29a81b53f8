# bash completion for zentrik-cli
_zentrik_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --type)
      COMPREPLY=($(compgen -W 'auto bmp jpeg tiff targa png webp heif pnm' -- "$cur"))
      return ;;
    --mode)
      COMPREPLY=($(compgen -W 'auto standard extra-color grayscale' -- "$cur"))
      return ;;
    --tables)
      COMPREPLY=($(compgen -W 'standard tuned perceptual' -- "$cur"))
      return ;;
    -d)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    -o|--bitmap|--levels|--levels-out|--preview|--files-from)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    -q|--quality|-j|--jobs|--max-megapixels|--max-file-size|--fill|--rect|--line|--freehand|--target-size|--target-ssim|--target-look|--target-distance)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--type --bitmap --max-megapixels --max-file-size
      -q --quality --mode --progressive --optimize-size --tables --strip-profile
      --keep-metadata --keep-gps --fill --rect --line --freehand --levels --levels-out
      --low-color --preview -o -d --overwrite -p --preserve --target-size --target-ssim
      --target-look --target-distance
      --no-larger --metrics --json -j --jobs -r --files-from -0 --keep-tree
      --skip-existing -n --dry-run --quiet -v --verbose --version -h --help' -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _zentrik_cli zentrik-cli
