#!/usr/bin/env bash
# escala-report's whole run (process start to exit) writing a day's schedule as PDF, side by side
# with and without the emission archive. The runs alternate, each pair in turns of order, so that
# a busy machine slows both alike; the archive grows by one record a run, as it does in use.
#
#   bench/archive_cli/bench_archive_cli.sh BIN_DIR [RUNS] [LOTS]     (defaults: 21 runs, 600 lots)
#
# ARCHIVE_DIR=/dev/shm/x puts the archive there (a file system without syncs shows the archive's
# work apart from the disk's).
#
# Prints the median and the mean wall time of each, the median processor time (user + system,
# the process and its threads), and the differences.
set -euo pipefail
bin=$(cd "$1" && pwd)
runs=${2:-21}
lots=${3:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -z "${ARCHIVE_DIR:-}" ] || rm -f "$ARCHIVE_DIR"/emissoes.db*' EXIT
export ESCALA_ROLE_PASSWORD=bench-role ESCALA_CONFIG=/nonexistent QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
archive_dir=${ARCHIVE_DIR:-$work/archive}
[ ! -e "$archive_dir/emissoes.db" ] || { echo "$archive_dir/emissoes.db exists already" >&2; exit 2; }
export ESCALA_ARCHIVE_PATH="$archive_dir/emissoes.db"
day=2026-03-10
"$bin/escala-plantdb" create --synthetic 1 "$lots" "$work/plant.db" --today "$day" >/dev/null

# Processor time (user + system) of the shell's finished children, in ms, from what bash's `times`
# wrote (run by the shell itself: a command substitution's new process has no children yet).
children_ms_of() { tail -1 "$1" | awk '{ split($1, u, /[ms]/); split($2, k, /[ms]/); printf "%d", (u[1] * 60 + u[2] + k[1] * 60 + k[2]) * 1000 }'; }
# One run; prints its wall time in µs and its processor time in ms.
run() {
  local start end before after
  times >"$work/times"; before=$(children_ms_of "$work/times")
  start=$(date +%s%N)
  "$bin/escala-report" --database "$work/plant.db" --date "$day" --pdf "$work/escala.pdf" "$@"
  end=$(date +%s%N)
  times >"$work/times"; after=$(children_ms_of "$work/times")
  echo "$(( (end - start) / 1000 )) $(( after - before ))"
}
run >/dev/null; run --no-archive >/dev/null   # warm the caches
without=() with=() without_cpu=() with_cpu=()
for i in $(seq "$runs"); do
  for which in $(( i % 2 )) $(( 1 - i % 2 )); do
    if (( which )); then
      read -r w c <<<"$(run --no-archive)"; without+=("$w"); without_cpu+=("$((c * 1000))")
    else
      read -r w c <<<"$(run)"; with+=("$w"); with_cpu+=("$((c * 1000))")
    fi
  done
done
pages=$(pdfinfo "$work/escala.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1; s += $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f", m / 1000, s / NR / 1000 }'; }
read -r wm wa <<<"$(stats "${without[@]}")"
read -r am aa <<<"$(stats "${with[@]}")"
read -r wc _ <<<"$(stats "${without_cpu[@]}")"
read -r ac _ <<<"$(stats "${with_cpu[@]}")"
records=$("$bin/escala-report" archive list | tail -n +2 | wc -l)
size=$(du -k "$archive_dir" | tail -1 | cut -f1)
printf '%d-lot day, %s pages, PDF %d bytes, %d runs each (archive at the end: %d records, %d KiB)\n' \
  "$lots" "${pages:-?}" "$(stat -c %s "$work/escala.pdf")" "$runs" "$records" "$size"
printf 'without archive: median %7.1f ms  mean %7.1f ms  processor median %6.1f ms\n' "$wm" "$wa" "$wc"
printf 'with archive:    median %7.1f ms  mean %7.1f ms  processor median %6.1f ms\n' "$am" "$aa" "$ac"
awk -v a="$am" -v w="$wm" -v aa="$aa" -v wa="$wa" -v ac="$ac" -v wc="$wc" \
  'BEGIN { printf "difference:      median %+6.1f %%     mean %+6.1f %%  processor %+6.1f %%\n", (a - w) / w * 100, (aa - wa) / wa * 100, (ac - wc) / wc * 100 }'
