#!/usr/bin/env bash
# Loads, uses and unloads the library twice in one plain host under valgrind: nothing leaks.
set -euo pipefail
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ESCALA_DRIVER=SQLite ESCALA_ROLE_PASSWORD=leak-role ESCALA_AUTOCLOSE_MS=200
"$bin/escala-plantdb" create --demo "$work/plant.db" >/dev/null
valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --undef-value-errors=no \
  --error-exitcode=3 --log-file="$work/vg.log" \
  "$bin/escala-host" --database "$work/plant.db" --cycles 2 || { cat "$work/vg.log"; exit 1; }
grep -E "definitely lost|indirectly lost|ERROR SUMMARY" "$work/vg.log"
