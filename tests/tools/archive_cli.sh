#!/usr/bin/env bash
# escala-report and the emission archive: what a run records and gives back, two runs at once, an
# archive that cannot be written (the output still leaves), a tampered record, the workbook against
# the CSV, the archive subcommands' bad arguments.
set -euo pipefail
bin=$(cd "$1" && pwd)
report="$bin/escala-report"
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
export ESCALA_ROLE_PASSWORD=archive-role ESCALA_CONFIG=/nonexistent QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export ESCALA_ARCHIVE_PATH="$work/archive/emissoes.db"
today=2026-03-10
db="$work/plant.db"
"$bin/escala-plantdb" create --demo "$db" --today "$today" >/dev/null
"$bin/escala-plantdb" clock "$db" 3600 >/dev/null   # the server's clock an hour ahead
. "$(dirname "${BASH_SOURCE[0]}")/cases.sh"
python=/usr/bin/python3; [ -x "$python" ] || python=python3
sql() { sqlite3 "$ESCALA_ARCHIVE_PATH" "$@"; }
records() { if [ -e "$ESCALA_ARCHIVE_PATH" ]; then sql "SELECT count(*) FROM emissao"; else echo 0; fi; }
# run NAME STATUS MESSAGE ARGS...: escala-report on the plant's day, checked by check_outcome.
run() {
  local name=$1 status=$2 message=$3; shift 3
  set +e; "$report" --database "$db" --date "$today" "$@" >"$work/stdout" 2>"$work/stderr"; local got=$?; set -e
  check_outcome "$name" escala-report "$status" "$message" "$got"
}

# Every output at once: the PDF and the workbook are recorded, the pages and the CSV are not.
run "emissions" 0 - --pdf "$work/r.pdf" --xlsx "$work/r.xlsx" --png "$work/png" --dpi 20 --csv "$work/s.csv" \
  --legend-csv "$work/l.csv" --signature --remark "Lote extra, curral 12" --no-changes
pages=$(pdfinfo "$work/r.pdf" | sed -n 's/^Pages: *//p')
expected=$(cat <<EOF
planilha|$work/r.xlsx|1|ESCALA|$(hostname)|2026-03-10|1|0|OC|1|0|0|1|Lote extra, curral 12|0|0
pdf|$work/r.pdf|1|ESCALA|$(hostname)|2026-03-10|1|0|OC|1|0|0|1|Lote extra, curral 12|0|$pages
EOF
)
got=$(sql "SELECT meio, destino, linha_comando, usuario, estacao, data_abate, codigo_empresa, linha_producao, leiaute,
             por_sequencia, descontar_devolucoes, previsao, imprimir_assinatura, observacao, destacar_alteracoes,
             paginas FROM emissao ORDER BY id")
[ "$got" = "$expected" ] || { echo "$got"; fail "the records' facts"; }
# The command line as typed, quoted where a shell needs it.
expected_command="$report --database $db --date $today --pdf $work/r.pdf --xlsx $work/r.xlsx --png $work/png --dpi 20 --csv $work/s.csv --legend-csv $work/l.csv --signature --remark 'Lote extra, curral 12' --no-changes"
[ "$(sql "SELECT DISTINCT comando FROM emissao")" = "$expected_command" ] \
  || { sql "SELECT DISTINCT comando FROM emissao"; fail "the command line kept"; }
# The server's clock as the database tells it: an hour ahead of the local one.
skew=$(sql "SELECT (hora_servidor_ms - criada_utc_ms) / 1000 FROM emissao WHERE meio = 'pdf'")
[ "$skew" -ge 3540 ] && [ "$skew" -le 3660 ] || fail "server clock $skew s from the local clock"
pdf_id=$(sql "SELECT id FROM emissao WHERE meio = 'pdf'")
xlsx_id=$(sql "SELECT id FROM emissao WHERE meio = 'planilha'")

# The bytes given back are those that left: into a file, onto standard output.
# record | target | the file that left
while IFS='|' read -r id target original; do
  id=$(eval "echo $id"); target=$(eval "echo $target"); original=$(eval "echo $original")
  "$report" archive pdf "$id" "$target" >"$work/back-stdout" 2>"$work/stderr" || { cat "$work/stderr"; fail "archive pdf $id"; }
  [ "$target" = - ] && target="$work/back-stdout"
  cmp -s "$target" "$original" || fail "archive pdf $id: not the bytes that left ($original)"
done <<'EOF'
$pdf_id  | $work/back.pdf  | $work/r.pdf
$pdf_id  | -               | $work/r.pdf
$xlsx_id | $work/back.xlsx | $work/r.xlsx
EOF
# A PDF on standard output: recorded as such, with the bytes that went out.
"$report" --database "$db" --date "$today" --pdf - >"$work/out.pdf"
[ "$(sql "SELECT destino FROM emissao ORDER BY id DESC LIMIT 1")" = "(saída padrão)" ] || fail "standard output's record"
"$report" archive pdf "$(sql "SELECT max(id) FROM emissao")" - | cmp -s - "$work/out.pdf" || fail "standard output's bytes"
"$report" archive list --date "$today" --company 1 >"$work/list"
head -1 "$work/list" | grep -qE '^Id +Hora +Usuário +Meio +Data +Empresa +Linha +Leiaute +Páginas +Destino$' \
  || fail "list header: $(head -1 "$work/list")"
grep -qE "^ *$pdf_id +[0-9/]+ [0-9:]+ +ESCALA +PDF \(linha de comando\) +10/03/2026 +1 +<Todas> +Ordem de Compra +$pages +$work/r.pdf$" \
  "$work/list" || { cat "$work/list"; fail "list row"; }
[ "$("$report" archive list --date 2026-03-11 | wc -l)" = 1 ] || fail "list of another day"

# The workbook read back equals the CSV of the same run, in both layouts.
"$python" "$(dirname "${BASH_SOURCE[0]}")/xlsx_equals_csv.py" oc "$work/r.xlsx" "$work/s.csv" "$work/l.csv" \
  || fail "workbook (Ordem de Compra) differs from the CSV"
run "gta workbook" 0 - --gta --xlsx "$work/g.xlsx" --csv "$work/g.csv" --legend-csv "$work/gl.csv" --no-archive
"$python" "$(dirname "${BASH_SOURCE[0]}")/xlsx_equals_csv.py" gta "$work/g.xlsx" "$work/g.csv" "$work/gl.csv" \
  || fail "workbook (GTA) differs from the CSV"

# Nothing recorded: --no-archive, outputs that are not emissions, a print that did not happen.
# name | status | message | arguments
n=$(records)
while IFS='|' read -r name status message args; do
  name=$(trim "$name"); status=$(trim "$status"); message=$(trim "$message")
  eval "set -- $args"
  run "$name" "$status" "$message" "$@"
  [ "$(records)" = "$n" ] || fail "$name: recorded"
done <<EOF
--no-archive           | 0 | -                          | --pdf $work/n.pdf --xlsx $work/n.xlsx --no-archive
pages and CSV only     | 0 | -                          | --png $work/png2 --dpi 20 --csv $work/n.csv
a printer that is not  | 1 | Impressora .* encontrada   | --print "Nenhuma Impressora" --pdf $work/np.pdf
EOF
[ ! -e "$work/np.pdf" ] || fail "the PDF of a failed print run was left"

# Two runs at once: both records complete, each with its own bytes.
n=$(records)
pids=()
for i in 1 2 3 4; do
  "$report" --database "$db" --date "$today" --pdf "$work/c$i.pdf" 2>"$work/c$i.err" & pids+=($!)
done
for i in 1 2 3 4; do
  wait "${pids[$((i - 1))]}" || { cat "$work/c$i.err"; fail "concurrent run $i"; }
  [ ! -s "$work/c$i.err" ] || { cat "$work/c$i.err"; fail "concurrent run $i: a message"; }
done
[ "$(records)" = $((n + 4)) ] || fail "concurrent runs: $(records) records, expected $((n + 4))"
for i in 1 2 3 4; do
  id=$(sql "SELECT id FROM emissao WHERE destino = '$work/c$i.pdf'")
  "$report" archive pdf "$id" - | cmp -s - "$work/c$i.pdf" || fail "concurrent run $i: stored bytes"
done

# An archive that cannot be written: the output leaves, one line says why, exit 0 (1 when the
# archive is required); nothing partial is stored. A damaged archive is set aside as it was and a
# new one takes the record.
# name | archive | status | message | arguments
as_user() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  # Root writes anything: the read-only case runs as an ordinary user.
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_RUNTIME_DIR="$work/nobody-runtime" "$@"; }
  mkdir -m 700 "$work/nobody-runtime"; chown 65534:65534 "$work/nobody-runtime"
  # The plant database is made private to its creator; that user reads this copy.
  chmod a+r "$work"/plant.db*
fi
i=0
while IFS='|' read -r name kind status message args; do
  name=$(trim "$name"); kind=$(trim "$kind"); status=$(trim "$status"); message=$(trim "$message"); args=$(trim "$args")
  i=$((i + 1))
  dir="$work/fail$i"; mkdir -m 777 "$dir"
  arch="$dir/archive/emissoes.db"
  runner=
  case $kind in
    folder)   mkdir -p "$arch" ;;
    readonly) mkdir -m 555 "$dir/archive"; runner=as_user ;;
    foreign)  mkdir "$dir/archive"; sqlite3 "$arch" "CREATE TABLE outra (x); INSERT INTO outra VALUES (1);" ;;
    damaged)  mkdir "$dir/archive"; head -c 20000 /dev/urandom > "$arch" ;;
  esac
  before=$(cd "$dir/archive" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
  set +e
  ESCALA_ARCHIVE_PATH="$arch" $runner "$report" --database "$db" --date "$today" --pdf "$dir/r.pdf" $args \
    >"$work/stdout" 2>"$work/stderr"
  got=$?
  set -e
  check_outcome "$name" escala-report "$status" "$message" "$got"
  pdfinfo "$dir/r.pdf" >/dev/null 2>&1 || fail "$name: the PDF did not leave"
  if [ "$kind" = damaged ]; then
    aside=$(find "$dir/archive" -name 'emissoes.db.danificado-*' ! -name '*-wal' ! -name '*-shm')
    [ -n "$aside" ] && grep -qF "$aside" "$work/stderr" || fail "$name: the line does not name the file set aside"
    [ "$(cd "$dir/archive" && sha256sum "$(basename "$aside")" | cut -d' ' -f1)" = "${before%% *}" ] \
      || fail "$name: the damaged file was changed"
    [ "$(ESCALA_ARCHIVE_PATH="$arch" "$report" archive list | wc -l)" = 2 ] || fail "$name: not recorded in a new file"
  else
    after=$(cd "$dir/archive" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
    [ "$after" = "$before" ] || fail "$name: the archive's folder changed"
  fi
  printf '%s | %s | %s\n' "$name" "$got" "$(head -1 "$work/stderr")"
done <<'EOF'
path is a folder            | folder   | 0 | A emissão não foi arquivada: .*/emissoes\.db é uma pasta\.$ |
path is a folder, required  | folder   | 1 | A emissão não foi arquivada: .*/emissoes\.db é uma pasta\.$ | --archive-required
read-only folder            | readonly | 0 | A emissão não foi arquivada: .*emissoes\.db é somente leitura | --xlsx /dev/null
read-only folder, required  | readonly | 1 | A emissão não foi arquivada: .*emissoes\.db é somente leitura | --archive-required
another program's database  | foreign  | 0 | A emissão não foi arquivada: .*não é um arquivo de emissões  |
damaged file                | damaged  | 0 | estava danificado: foi guardado como .*emissoes\.db\.danificado- |
damaged file, required      | damaged  | 0 | estava danificado: foi guardado como .*emissoes\.db\.danificado- | --archive-required
EOF

# Marks of what changed since the last emission of the day's schedule, compared before the run's
# own emission is kept: a recount between two emissions is marked in the second one's pages and
# counted in its section; a third emission compares with the second; --no-changes prints no mark.
text() { pdftotext -layout "$1" - | tr -s ' '; }
run "nothing changed" 0 - --pdf "$work/m0.pdf" --no-archive
text "$work/m0.pdf" | grep -qE "Alterações desde a emissão de [0-9/]{10} [0-9:]{5} \(ESCALA\)" || fail "m0: no section"
text "$work/m0.pdf" | grep -q "Novos: 0 · Alterados: 0 · Removidos: 0" || fail "m0: counts"
! text "$work/m0.pdf" | grep -qE "^ ?(►|●) [0-9]" || fail "m0: a row marked"
sqlite3 "$db.vardo_pec" "UPDATE LOTE_ABATE_CURRAL SET QUANTIDADE = QUANTIDADE - 3 WHERE ID_LOTE_ABATE_CURRAL =
  (SELECT min(ID_LOTE_ABATE_CURRAL) FROM LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = 7022)"
run "a lot recounted" 0 - --pdf "$work/m1.pdf"
text "$work/m1.pdf" | grep -q "Novos: 0 · Alterados: 1 · Removidos: 0 · Machos: antes 407, agora 407 · Fêmeas: antes 282, agora 279" \
  || { text "$work/m1.pdf" | grep "Novos"; fail "m1: counts"; }
[ "$(text "$work/m1.pdf" | grep -cE "^ ?(►|●) [0-9]")" = 1 ] || fail "m1: not one row marked"
text "$work/m1.pdf" | grep -qE "^ ?► 1 5022 " || { text "$work/m1.pdf" | head -20; fail "m1: the mark is not on lot 5022"; }
run "compared with the last" 0 - --pdf "$work/m2.pdf" --no-archive
text "$work/m2.pdf" | grep -q "Novos: 0 · Alterados: 0 · Removidos: 0" || fail "m2: not compared with m1"
run "--no-changes" 0 - --pdf "$work/m3.pdf" --no-archive --no-changes
! text "$work/m3.pdf" | grep -qE "Alterações desde|►|●" || fail "m3: marks with --no-changes"

# A tampered record: verify names it and exits 1; its bytes are refused and nothing is written.
"$report" archive verify >"$work/stdout" || fail "verify of a sound archive"
grep -q "$(records) emissão(ões) conferida(s), nenhuma falha" "$work/stdout" || fail "verify: $(cat "$work/stdout")"
sql "UPDATE emissao_conteudo SET bytes = CAST('%PDF-1.4 outro' AS BLOB) WHERE emissao_id = $pdf_id"
set +e; "$report" archive verify >"$work/stdout" 2>"$work/stderr"; got=$?; set -e
check_outcome "verify, tampered" escala-report 1 "tem 1 falha\(s\): emissão $pdf_id: o SHA-256 não confere\.$" "$got"
set +e; "$report" archive pdf "$pdf_id" "$work/t.pdf" 2>"$work/stderr"; got=$?; set -e
check_outcome "pdf of a tampered record" escala-report 1 "emissão $pdf_id está alterada.*SHA-256 não confere" "$got"
[ ! -e "$work/t.pdf" ] || fail "the bytes of a tampered record were written"

# Bad arguments of the subcommands (2), a record that is not there (1).
# name | status | message | arguments
while IFS='|' read -r name status message args; do
  name=$(trim "$name"); status=$(trim "$status"); message=$(trim "$message")
  eval "set -- $args"
  set +e; "$report" "$@" >"$work/stdout" 2>"$work/stderr"; got=$?; set -e
  check_outcome "$name" escala-report "$status" "$message" "$got"
  [ ! -e "$work/x.pdf" ] || fail "$name: a file was written"
done <<EOF
no subcommand            | 2 | archive: informe list, pdf ou verify         | archive
unknown subcommand       | 2 | "lista" não é list, pdf nem verify           | archive lista
list, bad date           | 2 | --date: "2026-02-30" não é uma data válida   | archive list --date 2026-02-30
list, bad company        | 2 | --company: "x" não é um código               | archive list --company x
list, option missing     | 2 | --company precisa de um valor                | archive list --company
list, unknown option     | 2 | opção desconhecida --line                    | archive list --line 1
pdf without a file       | 2 | informe o número da emissão e o arquivo      | archive pdf 1
pdf, id 0                | 2 | "0" não é o número de uma emissão            | archive pdf 0 $work/x.pdf
pdf, id not a number     | 2 | "a1" não é o número de uma emissão           | archive pdf a1 $work/x.pdf
pdf, file an option      | 2 | falta o arquivo                              | archive pdf 1 --gta
pdf onto the archive     | 2 | é o arquivo de emissões                      | archive pdf 1 $ESCALA_ARCHIVE_PATH
pdf onto its log         | 2 | é o arquivo de emissões                      | archive pdf 1 $ESCALA_ARCHIVE_PATH-wal
pdf of no record         | 1 | A emissão 999 não existe                     | archive pdf 999 $work/x.pdf
verify, extra argument   | 2 | argumento a mais "x"                         | archive verify x
--pdf onto the archive   | 2 | --pdf .*emissoes\.db: é o arquivo de emissões | --database $db --pdf $ESCALA_ARCHIVE_PATH
--xlsx onto the plant    | 2 | --xlsx .*: é um arquivo do banco de dados    | --database $db --xlsx $db.vardo_pec
EOF
echo "escala-report archive: ok"
