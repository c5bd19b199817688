#!/usr/bin/env bash
# End to end through the plain host: load the library, connect to a demo plant database, show the
# report entry modal and modeless (closed by the automation aid), unload; twice per process.
set -euo pipefail
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ESCALA_DRIVER=SQLite ESCALA_ROLE_PASSWORD=e2e-role ESCALA_AUTOCLOSE_MS=300
"$bin/escala-plantdb" create --demo "$work/plant.db" >/dev/null
"$bin/escala-host" --database "$work/plant.db" --cycles 2
"$bin/escala-host" --database "$work/plant.db" --modeless --cycles 2
"$bin/escala-host" --database "$work/plant.db" --empresa 2 --no-report
# Errors reach the host through EscalaLastError.
if out=$("$bin/escala-host" --database "$work/plant.db" --password wrong 2>&1); then
  echo "a wrong password was accepted"; exit 1
fi
grep -q "DBSyncXE falhou" <<<"$out" || { echo "no error reported: $out"; exit 1; }
if out=$("$bin/escala-host" --database "$work/missing.db" 2>&1); then
  echo "a missing database was accepted"; exit 1
fi
grep -q "missing.db" <<<"$out" || { echo "error does not name the file: $out"; exit 1; }
echo "host end to end: ok"
