#!/usr/bin/env bash
# escala-report's outputs and inputs when they cannot be written or read: a full device, a file-size
# limit, a closed or read-only standard output, the plant database's own files as outputs, option
# values that are options, endless and oversized connection files. Each case: its exit status, one
# Portuguese line naming the file and the reason, no partial or temporary file, every database file
# byte-identical.
set -euo pipefail
bin=$(cd "$1" && pwd)
report="$bin/escala-report"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ESCALA_ROLE_PASSWORD=outputs-role ESCALA_CONFIG=/nonexistent QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export ESCALA_ARCHIVE_PATH="$work/archive/emissoes.db"
today=2026-03-10
db="$work/plant.db"
out="$work/out"
mkdir "$out"
"$bin/escala-plantdb" create --demo "$db" --today "$today" >/dev/null
. "$(dirname "${BASH_SOURCE[0]}")/cases.sh"
dbsum() { sha256sum "$db"*; }
treesum() { if [ -d "$1" ]; then (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); else sha256sum "$1"; fi; }
before=$(dbsum)

# Fixtures: an earlier complete PDF and page folder that a failed run must leave as they are; links
# to a schema file; connection blocks.
"$report" --database "$db" --date "$today" --pdf "$out/old.pdf" --png "$out/old-pages" --dpi 20
ln -s "$db.vardo_fis" "$out/link.csv"
ln "$db.vardo" "$out/hard.csv"
printf 'SERVER NAME=%s\nUSER NAME=ESCALA\nPASSWORD=escala\n' "$db" > "$work/conn.txt"
# The database under other spellings: the connection trims blanks and control characters around
# the name (a CR LF line, a tab); a link and a hard link name the same files; a folder link.
printf 'SERVER NAME=%s \r\nUSER NAME=ESCALA\r\nPASSWORD=escala\r\n' "$db" > "$work/conn-crlf.txt"
printf 'SERVER NAME=\t%s\t\nUSER NAME=ESCALA\n' "$db" > "$work/conn-tab.txt"
ln -s "$db" "$work/link.db"
ln "$db" "$work/hard.db"
ln -s "$work" "$work/linkdir"
ln -s "$db-journal" "$out/jlink.csv"
mkdir "$work/pngdb"
cp "$db" "$work/pngdb/page-1.png"
mkdir "$work/pnglink"
ln "$db.vardo_fis" "$work/pnglink/page-2.png"
head -c 100000 /dev/zero | tr '\0' 'x' > "$work/huge-conn.txt"

# On a file system without unnamed files the writer names its temporary files (a preloaded open()
# refuses them).
shim="$bin/../lib/libescala_test_no_unnamed_files.so"
[ -f "$shim" ] || fail "missing $shim"
# Under AddressSanitizer the shim comes before the sanitizer's runtime in the preload list, which
# the runtime refuses unless told that the order is intended.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# How a case runs: its limits and its standard output.
run_case() {
  local setup=$1; shift
  case $setup in
    plain)           "$report" "$@" ;;
    named)           LD_PRELOAD="$shim" "$report" "$@" ;;
    named-fsize16)   (ulimit -f 16; LD_PRELOAD="$shim" exec "$report" "$@") ;;
    fsize16)         (ulimit -f 16; exec "$report" "$@") ;;
    fsize1)          (ulimit -f 1; exec "$report" "$@") ;;
    stdout-closed)   "$report" "$@" >&- ;;
    stdout-readonly) "$report" "$@" 1</dev/null ;;
    stdout-full)     "$report" "$@" >/dev/full ;;
    stdout-fsize1)   (ulimit -f 1; exec "$report" "$@" >"$work/stdout-file") ;;
    endless)         timeout 60 "$report" "$@" ;;
    *) fail "setup $setup" ;;
  esac
}

# name | setup | status | message (grep -E) | after the run | arguments ($out, $db, $work expand)
cases=$(cat <<'EOF'
pdf to /dev/full             | plain           | 1 | /dev/full: não há espaço                        | -                    | --pdf /dev/full
csv to /dev/full             | plain           | 1 | /dev/full: não há espaço                        | -                    | --csv /dev/full
legend csv to /dev/full      | plain           | 1 | /dev/full: não há espaço                        | -                    | --legend-csv /dev/full
xlsx to /dev/full            | plain           | 1 | /dev/full: não há espaço                        | -                    | --xlsx /dev/full
xlsx past the size limit     | fsize1          | 1 | out/w\.xlsx: arquivo grande demais              | absent:$out/w.xlsx   | --xlsx $out/w.xlsx
pdf on stdout, /dev/full     | stdout-full     | 1 | saída padrão: não há espaço                     | -                    | --pdf -
pdf past the size limit      | fsize16         | 1 | out/r\.pdf: arquivo grande demais               | absent:$out/r.pdf    | --pdf $out/r.pdf
old pdf kept                 | fsize16         | 1 | out/old\.pdf: arquivo grande demais             | same:$out/old.pdf    | --pdf $out/old.pdf
csv past the size limit      | fsize1          | 1 | out/s\.csv: arquivo grande demais               | absent:$out/s.csv    | --csv $out/s.csv
csv on stdout past the limit | stdout-fsize1   | 1 | saída padrão: arquivo grande demais             | -                    | --csv -
png pages past the limit     | fsize16         | 1 | out/pages/page-1\.png: arquivo grande demais    | absent:$out/pages    | --png $out/pages
png page larger than a limit | fsize16         | 1 | big-pages/page-1\.png: arquivo grande demais   | absent:$out/big-pages | --png $out/big-pages --dpi 600
png into nested new folders  | fsize16         | 1 | page-1\.png: arquivo grande demais              | absent:$out/a        | --png $out/a/b/pages
old pages kept               | fsize16         | 1 | old-pages/page-1\.png: arquivo grande demais    | same:$out/old-pages  | --png $out/old-pages
every output, one too large  | fsize16         | 1 | arquivo grande demais                           | absent:$out/e.csv    | --csv $out/e.csv --legend-csv $out/e-legend.csv --pdf $out/e.pdf
csv, stdout closed           | stdout-closed   | 1 | saída padrão: ela está fechada                  | -                    | --csv -
pdf, stdout closed           | stdout-closed   | 1 | saída padrão: ela está fechada                  | -                    | --pdf -
legend, stdout read-only     | stdout-readonly | 1 | saída padrão: descritor de arquivo inválido     | -                    | --legend-csv -
named temporaries: written   | named           | 0 | -                                               | file:$out/n.pdf      | --pdf $out/n.pdf --csv $out/n.csv
named temporaries: too large | named-fsize16   | 1 | out/old\.pdf: arquivo grande demais             | same:$out/old.pdf    | --csv $out/n2.csv --pdf $out/old.pdf
pdf onto a folder            | plain           | 1 | out: é uma pasta                                | -                    | --pdf $out
pdf into a missing folder    | plain           | 1 | none/r\.pdf: arquivo ou pasta inexistente       | absent:$out/none     | --pdf $out/none/r.pdf
png onto a file              | plain           | 1 | old\.pdf: não é uma pasta                       | same:$out/old.pdf    | --png $out/old.pdf
the main database file       | plain           | 2 | plant\.db: é um arquivo do banco de dados       | -                    | --pdf $db
a schema file                | plain           | 2 | vardo_pec: é um arquivo do banco de dados       | -                    | --csv $db.vardo_pec
xlsx onto the main database  | plain           | 2 | --xlsx .*plant\.db: é um arquivo do banco       | -                    | --xlsx $db
a schema file, other spelling| plain           | 2 | é um arquivo do banco de dados                  | -                    | --legend-csv $work/./out/../plant.db.vardo
a link to a schema file      | plain           | 2 | link\.csv: é um arquivo do banco de dados       | -                    | --csv $out/link.csv
a hard link to a schema file | plain           | 2 | hard\.csv: é um arquivo do banco de dados       | -                    | --csv $out/hard.csv
the journal beside it        | plain           | 2 | plant\.db-journal: é um arquivo do banco        | absent:$db-journal   | --csv $db-journal
database of a connection file| plain           | 2 | vardo: é um arquivo do banco de dados           | -                    | --connection $work/conn.txt --csv $db.vardo
db name, trailing blank      | plain           | 2 | --pdf .*plant\.db: é um arquivo do banco        | -                    | --database "$db " --pdf $db
db name, trailing tab        | plain           | 2 | vardo_fis: é um arquivo do banco                | -                    | --database "$db"$'\t' --csv $db.vardo_fis
db name, trailing CR         | plain           | 2 | vardo: é um arquivo do banco                    | -                    | --database "$db"$'\r' --legend-csv $db.vardo
db name, leading blank       | plain           | 2 | --pdf .*plant\.db: é um arquivo do banco        | -                    | --database " $db" --pdf $db
connection file, CR LF       | plain           | 2 | vardo_fis: é um arquivo do banco                | -                    | --connection $work/conn-crlf.txt --csv $db.vardo_fis
connection file, tabs        | plain           | 2 | vardo_pec: é um arquivo do banco                | -                    | --connection $work/conn-tab.txt --pdf $db.vardo_pec
db name relative, ./         | plain           | 2 | --pdf \.\./plant\.db: é um arquivo do banco     | -                    | --database ./../plant.db --pdf ../plant.db
db through a link            | plain           | 2 | --pdf .*plant\.db: é um arquivo do banco        | -                    | --database $work/link.db --pdf $db
db through a hard link       | plain           | 2 | --csv .*plant\.db: é um arquivo do banco        | -                    | --database $work/hard.db --csv $db
db as a file: URI            | plain           | 2 | --pdf .*plant\.db: é um arquivo do banco        | -                    | --database file:$db?mode=ro --pdf $db
journal of a linked db       | plain           | 2 | plant\.db-journal: é um arquivo do banco        | absent:$db-journal   | --database $work/link.db --csv $db-journal
write-ahead log of a schema  | plain           | 2 | vardo_pec-wal: é um arquivo do banco            | absent:$db.vardo_pec-wal | --pdf $db.vardo_pec-wal
shared memory, other spelling| plain           | 2 | vardo-shm: é um arquivo do banco                | -                    | --csv ./../plant.db.vardo-shm
output through a folder link | plain           | 2 | linkdir/plant\.db\.vardo_fis: é um arquivo      | -                    | --csv $work/linkdir/plant.db.vardo_fis
dangling link to the journal | plain           | 2 | jlink\.csv: é um arquivo do banco               | absent:$db-journal   | --csv $out/jlink.csv
png folder holding the db    | plain           | 2 | --png .*pngdb: page-1\.png nessa pasta é um arq | same:$work/pngdb     | --database $work/pngdb/page-1.png --png $work/pngdb
png page, a hard link to db  | plain           | 2 | --png .*pnglink: page-2\.png nessa pasta é um a | same:$work/pnglink   | --png $work/pnglink
the connection file itself   | plain           | 2 | conn\.txt: é o arquivo de conexão               | same:$work/conn.txt  | --connection $work/conn.txt --pdf $work/conn.txt
pdf value is an option       | plain           | 2 | --pdf: falta o arquivo .*\./--gta               | absent:$out/--gta    | --pdf --gta
csv value is an option       | plain           | 2 | --csv: falta o arquivo                          | -                    | --csv --line 0
png to standard output       | plain           | 2 | --png: as páginas vão para uma pasta            | -                    | --png -
two outputs on stdout        | plain           | 2 | mesmo lugar \(a saída padrão\)                  | -                    | --csv - --legend-csv -
two outputs, one file        | plain           | 2 | --pdf e --csv vão para o mesmo lugar            | absent:$out/x.csv    | --csv $out/x.csv --pdf $out/./x.csv
xlsx and pdf, one file       | plain           | 2 | --pdf e --xlsx vão para o mesmo lugar           | absent:$out/x.pdf    | --pdf $out/x.pdf --xlsx $out/x.pdf
endless connection file      | endless         | 1 | conexão /dev/zero passa do limite de 64 KiB     | -                    | --connection /dev/zero --csv -
oversized connection file    | plain           | 1 | huge-conn\.txt passa do limite de 64 KiB        | -                    | --connection $work/huge-conn.txt --csv -
missing connection file      | plain           | 1 | none\.txt: arquivo ou pasta inexistente         | -                    | --connection $work/none.txt --csv -
a file named like an option  | plain           | 0 | -                                               | file:$out/--gta      | --pdf ./--gta
/dev/null stays a device     | plain           | 0 | -                                               | chardev:/dev/null    | --pdf /dev/null --csv /dev/null
EOF
)

count=0
while IFS='|' read -r name setup status message after args; do
  name=$(trim "$name"); setup=$(trim "$setup"); status=$(trim "$status"); message=$(trim "$message"); after=$(trim "$after")
  [ -n "$name" ] || continue
  case "$name:$args" in *dev/full*) [ -c /dev/full ] || { echo "skipped (no /dev/full): $name"; continue; } ;; esac
  eval "set -- $args"
  after=$(eval "echo \"$after\"")
  if [ "${after%%:*}" = same ]; then kept=$(treesum "${after#same:}"); fi
  set +e
  base=(--database "$db" --date "$today")
  case $args in *--connection*|*--database*) base=(--date "$today") ;; esac
  (cd "$out" && run_case "$setup" "${base[@]}" "$@") >"$work/stdout" 2>"$work/stderr"
  got=$?
  set -e
  check_outcome "$name" escala-report "$status" "$message" "$got"
  case $after in
    absent:*)  [ ! -e "${after#absent:}" ] || fail "$name: ${after#absent:} was left" ;;
    same:*)    [ "$(treesum "${after#same:}")" = "$kept" ] || fail "$name: ${after#same:} changed" ;;
    file:*)    [ -s "${after#file:}" ] || fail "$name: no ${after#file:}" ;;
    chardev:*) [ -c "${after#chardev:}" ] || fail "$name: ${after#chardev:} is no longer a device" ;;
  esac
  leftovers=$(find "$work" \( -name '.*.tmp' -o -name '.escala-*' \) -print)
  [ -z "$leftovers" ] || fail "$name: temporary files left: $leftovers"
  [ "$(dbsum)" = "$before" ] || fail "$name: a database file changed"
  printf '%s | %s | %s\n' "$name" "$got" "$(head -1 "$work/stderr")"
  count=$((count + 1))
done <<<"$cases"
[ "$count" -ge 30 ] || fail "only $count cases ran"

# An interrupted run leaves no temporary file and no page folder it made.
big="$work/big.db"
"$bin/escala-plantdb" create --synthetic 1 1500 "$big" --today "$today" >/dev/null
# Job control on: a background command of a script would otherwise start with SIGINT ignored.
set -m
for sig in INT TERM INT:named; do
  preload=; [ "${sig#*:}" = named ] && preload=$shim
  sig=${sig%%:*}
  LD_PRELOAD=$preload "$report" --database "$big" --date "$today" --csv "$out/i.csv" --pdf "$out/i.pdf" --png "$out/i/pages" --dpi 100 \
    2>/dev/null &
  pid=$!
  for _ in $(seq 1800); do
    [ -n "$(find "$out/i/pages" -path '*/.escala-*/*' 2>/dev/null)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$preload" ] && [ -z "$(find "$out" -maxdepth 1 -name '.i.pdf.escala-*.tmp')" ]; then
    fail "SIG$sig: no named temporary file while the run writes"
  fi
  kill -"$sig" "$pid" 2>/dev/null || fail "SIG$sig: the run ended before it could be interrupted"
  set +e; wait "$pid"; got=$?; set -e
  [ "$got" -gt 128 ] || fail "SIG$sig: status $got"
  for f in "$out/i.csv" "$out/i.pdf" "$out/i"; do [ ! -e "$f" ] || fail "SIG$sig: $f was left"; done
  leftovers=$(find "$work" \( -name '.*.tmp' -o -name '.escala-*' \) -print)
  [ -z "$leftovers" ] || fail "SIG$sig: temporary files left: $leftovers"
done
# A run killed outright (SIGKILL) cannot clean up: its files had no name yet and vanish with it;
# its page staging folder stays until a later run into that folder finds its writer gone.
"$report" --database "$big" --date "$today" --csv "$out/k.csv" --pdf "$out/k.pdf" --png "$out/k" --dpi 100 \
  2>/dev/null &
pid=$!
for _ in $(seq 1800); do
  [ -n "$(find "$out/k" -path '*/.escala-*/*' 2>/dev/null)" ] && break
  sleep 0.1
done
kill -KILL "$pid"
set +e; wait "$pid"; set -e
[ -z "$(find "$work" -name '*.tmp')" ] || fail "SIGKILL: named temporary files left"
staging=$(find "$out/k" -maxdepth 1 -name '.escala-*')
[ -n "$staging" ] || fail "SIGKILL: no staging folder to clean (the run ended first?)"
touch -d '-2 minutes' "$staging"
"$report" --database "$db" --date "$today" --png "$out/k" --dpi 20 2>/dev/null
[ -z "$(find "$out/k" -name '.escala-*')" ] || fail "the killed run's staging folder was not removed"
[ -f "$out/k/page-1.png" ] || fail "the run after the killed one wrote no page"

# Leftovers in an output's folder: removed only when of this writer's patterns, ours, and either
# unlocked and older than a minute, or locked by a live writer never.
# name | kind | age | state | removed or kept
stale=$(cat <<'EOF'
killed run's staging folder   | folder | old   | free    | removed
killed run's temporary file   | file   | old   | free    | removed
staging folder just made      | folder | fresh | free    | kept
temporary file just made      | file   | fresh | free    | kept
writer still running (file)   | file   | old   | locked  | kept
writer still running (folder) | folder | old   | locked  | kept
another user's file           | file   | old   | nobody  | kept
another program's name        | other  | old   | free    | kept
EOF
)
sdir="$out/stale"
mkdir "$sdir"
lockers=()
i=0
while IFS='|' read -r name kind age state expect; do
  name=$(trim "$name"); kind=$(trim "$kind"); age=$(trim "$age"); state=$(trim "$state"); expect=$(trim "$expect")
  [ -n "$name" ] || continue
  i=$((i + 1))
  case $kind in
    folder) f="$sdir/.escala-abc00$i"; mkdir "$f"; echo x > "$f/1" ;;
    file)   f="$sdir/.r.pdf.escala-00000$i.tmp"; echo x > "$f" ;;
    other)  f="$sdir/.r.pdf.00000$i.tmp"; echo x > "$f" ;;
  esac
  [ "$age" = old ] && touch -d '-2 minutes' "$f"
  if [ "$state" = locked ]; then
    flock "$f" sleep 120 & lockers+=($!)
  elif [ "$state" = nobody ]; then
    [ "$(id -u)" = 0 ] || { echo "skipped (not root): $name"; rm -f "$f"; continue; }
    chown nobody "$f"
  fi
  printf '%s|%s|%s\n' "$name" "$f" "$expect" >> "$work/stale-list"
done <<<"$stale"
sleep 0.5
"$report" --database "$db" --date "$today" --pdf "$sdir/r.pdf" --png "$sdir" --dpi 20 2>/dev/null
while IFS='|' read -r name f expect; do
  if [ "$expect" = removed ]; then [ ! -e "$f" ] || fail "stale: $name: not removed"
  else [ -e "$f" ] || fail "stale: $name: removed"; fi
  echo "stale: $name | $expect"
done < "$work/stale-list"
for p in "${lockers[@]}"; do kill -- "-$p" 2>/dev/null || true; done
wait 2>/dev/null || true
echo "escala-report outputs: $count cases ok"
