#!/usr/bin/env bash
# CTest step: installs the pinned grammar packages into WORK (npm ci; fails when the registry is
# unreachable), dumps the statements with DUMPER and checks them.
#   run_check.sh SRC_DIR WORK_DIR DUMPER        statements of the library
#   run_check.sh SRC_DIR WORK_DIR --self-test   the checker's own rules
set -euo pipefail
src=$1 work=$2 what=$3
mkdir -p "$work"
cp "$src/package.json" "$src/package-lock.json" "$src/check_oracle.js" "$work/"
cd "$work"
if [ ! -d node_modules/antlr4ts-sql ] || ! cmp -s package-lock.json node_modules/.package-lock.json.copy; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.package-lock.json.copy
fi
if [ "$what" = --self-test ]; then
  exec node check_oracle.js --self-test
fi
"$what" "$work/statements"
exec node check_oracle.js "$work/statements"
