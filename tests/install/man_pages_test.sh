#!/bin/sh
# Each program's manual page names every option its own help lists, so the
# pages keep up with the programs.
#   man_pages_test.sh MAN_DIR NAME=PROGRAM...
set -eu
man=$1
shift
bad=0
for pair in "$@"; do
  name=${pair%%=*}
  program=${pair#*=}
  case $name in
    qorkit) help=$("$program" help) ;;
    *) help=$(env -i QORLUNE_HEADLESS=1 "$program" --help) ;;
  esac
  for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    escaped=$(printf '%s' "$option" | sed 's/-/\\-/g')
    if ! grep -qF -- "$escaped" "$man/$name.1"; then
      echo "$name.1 does not describe $option"
      bad=1
    fi
  done
done
[ $bad -eq 0 ] && echo "every option is in its manual page"
exit $bad
