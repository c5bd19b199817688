#!/usr/bin/env bash
# The main job: builds the tools, creates the embedded demo plant database if it is missing, and
# writes today's slaughter schedule as a PDF from it.
#   scripts/demo.sh [escala-report options...]     e.g. --gta --signature --remark "Lote extra"
# Output goes to out/demo/. The role password comes from ESCALA_ROLE_PASSWORD or the configuration
# file; when neither is set, a random one is generated once into out/demo/escala.conf.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target escala-plantdb escala-report escala-host escala >/dev/null

out="$root/out/demo"
mkdir -p "$out"
if [ -z "${ESCALA_ROLE_PASSWORD:-}" ] && [ -z "${ESCALA_CONFIG:-}" ]; then
  export ESCALA_CONFIG="$out/escala.conf"
  if [ ! -f "$ESCALA_CONFIG" ]; then
    umask 077
    printf '[escala]\nrole_password=%s\n' "$(head -c 18 /dev/urandom | base64 | tr -d '/+=')" > "$ESCALA_CONFIG"
  fi
fi
db="$out/plant.db"
today=$(date +%F)
# The demo plant is dated relative to the day it was made: make it again on a new day.
if [ ! -f "$db" ] || [ "$(cat "$out/plant.day" 2>/dev/null)" != "$today" ]; then
  rm -f "$db"
  "$root/build/bin/escala-plantdb" create --demo "$db" --today "$today"
  echo "$today" > "$out/plant.day"
fi
pdf="$out/escala-$today.pdf"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$root/build/bin/escala-report" --database "$db" --date "$today" --pdf "$pdf" "$@"
echo "$pdf"
