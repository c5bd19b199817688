#!/usr/bin/env bash
# The manual pages describe exactly the options of their program's --help, each under a tag of
# its own (.TP/.TQ), besides --help and --version, which every page describes; a program whose
# --help lists --version prints the project's version.
#   check-man.sh BIN_DIR MAN_DIR VERSION
set -uo pipefail
bin=$1 man=$2 version=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; ok=0; }

# Option names: --word not glued to a path or another word ('./--name' is a file name).
options() { grep -oP '(?<![\w./-])--[a-z][a-z0-9-]*' | sort -u; }

for prog in escala-report escala-plantdb escala-host; do
  ok=1
  page="$man/$prog.1"
  [ -f "$page" ] || { fail "$prog: no manual page $page"; continue; }
  if ! help=$(QT_QPA_PLATFORM=offscreen "$bin/$prog" --help 2>/dev/null); then
    fail "$prog: --help failed"
    continue
  fi
  from_help=$(options <<<"$help")
  # The page's tags (the line after .TP or .TQ), with groff's minus signs undone.
  from_page=$(awk 'tag { print; tag = 0 } /^\.T[PQ]$/ { tag = 1 }' "$page" | sed 's/\\-/-/g' | options)
  missing=$(comm -23 <(echo "$from_help") <(echo "$from_page"))
  extra=$(comm -13 <(echo "$from_help") <(echo "$from_page") | grep -vx -e '--help' -e '--version')
  [ -z "$missing" ] || fail "$prog: options of --help missing from $prog.1:" $missing
  [ -z "$extra" ] || fail "$prog: options of $prog.1 that --help does not list:" $extra
  for o in --help --version; do
    grep -qx -- "$o" <<<"$from_page" || fail "$prog: $prog.1 does not list $o"
  done
  if grep -qx -- '--version' <<<"$from_help"; then
    out=$("$bin/$prog" --version 2>&1) || fail "$prog: --version failed"
    grep -qF -- "$version" <<<"$out" || fail "$prog: --version printed '$out', not the version $version"
  fi
  [ $ok = 0 ] || echo "$prog: the $(wc -l <<<"$from_help") options of --help described in $prog.1"
done
exit $failed
