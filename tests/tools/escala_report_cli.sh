#!/usr/bin/env bash
# The headless report run on a demo plant: outputs, CSV shape, and one-line errors for bad input.
set -euo pipefail
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ESCALA_ROLE_PASSWORD=cli-role ESCALA_CONFIG=/nonexistent QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export ESCALA_ARCHIVE_PATH="$work/archive/emissoes.db"
today=2026-03-10
"$bin/escala-plantdb" create --demo "$work/plant.db" --today "$today" >/dev/null
. "$(dirname "${BASH_SOURCE[0]}")/cases.sh"

"$bin/escala-report" --database "$work/plant.db" --date "$today" --pdf "$work/r.pdf" --png "$work/png" --dpi 40 \
  --csv "$work/s.csv" --legend-csv "$work/l.csv" --signature --remark "Lote extra" 2>/dev/null
[ -s "$work/r.pdf" ] || fail "no PDF"
[ -f "$work/png/page-1.png" ] || fail "no PNG page"
head -1 "$work/s.csv" | grep -q '^DATA,DATA_FECHAMENTO,FECHAMENTO_ESCALA_ABATE,SEQUENCIA,NUMERO_LOTE,' || fail "schedule header"
[ "$(head -1 "$work/s.csv" | tr ',' '\n' | wc -l)" = 27 ] || fail "27 schedule columns"
grep -q "^$today," "$work/s.csv" || fail "dates as YYYY-MM-DD"
if grep -qE '[0-9]\.0(,|$)' "$work/s.csv"; then fail "numbers printed with a fraction"; fi
[ "$(wc -l < "$work/s.csv")" -gt 10 ] || fail "demo day has rows"
# The legend total equals the schedule's male plus female heads.
sched=$(tail -n +2 "$work/s.csv" | python3 -c 'import csv,sys; print(sum(int(float(r[14]))+int(float(r[15])) for r in csv.reader(sys.stdin)))')
leg=$(tail -n +2 "$work/l.csv" | python3 -c 'import csv,sys; print(sum(int(float(r[3])) for r in csv.reader(sys.stdin)))')
[ "$sched" = "$leg" ] || fail "legend total $leg != schedule total $sched"
if command -v pdftotext >/dev/null; then
  text=$(pdftotext -layout "$work/r.pdf" -)
  grep -q "Escala de Abate" <<<"$text" || fail "title in PDF"
  grep -q "Inspetor da Rastreabilidade" <<<"$text" || fail "signature in PDF"
  grep -q "Lote extra" <<<"$text" || fail "remark in PDF"
fi
"$bin/escala-report" --database "$work/plant.db" --date "$today" --gta --pdf "$work/g.pdf" 2>/dev/null
if command -v pdftotext >/dev/null; then
  gtext=$(pdftotext -layout "$work/g.pdf" -)
  grep -q "Espécie" <<<"$gtext" || fail "transit-guide layout"
  if grep -q "O.C" <<<"$gtext"; then fail "purchase order column in the transit-guide layout"; fi
fi

# Bad input: non-zero status and one line on standard error.
expect_error() {
  local want="$1"; shift
  if "$bin/escala-report" "$@" >"$work/out" 2>"$work/err"; then fail "accepted: $*"; fi
  grep -v XDG_RUNTIME_DIR "$work/err" > "$work/err2" || true
  [ "$(wc -l < "$work/err2")" = 1 ] || { cat "$work/err2"; fail "not one line: $*"; }
  grep -q -e "$want" "$work/err2" || { cat "$work/err2"; fail "message for $*"; }
}
expect_error "não é uma data válida" --database "$work/plant.db" --date 2026-02-30 --csv -
expect_error "opção desconhecida" --database "$work/plant.db" --bogus --csv -
expect_error "missing.db" --database "$work/missing.db" --csv -
expect_error "nenhuma saída" --database "$work/plant.db"
for bad in abc -1 2.5 1e3 " 1" 9999999999999999; do
  expect_error "--company: \"$bad\" não é um código" --database "$work/plant.db" --company "$bad" --csv -
done
expect_error "--line: \"x\" não é um código" --database "$work/plant.db" --line x --csv -
expect_error "--dpi: \"9\" não é um número inteiro entre 10 e 1200" --database "$work/plant.db" --dpi 9 --png "$work/p"
check_version_and_help escala-report --database "$work/missing.db"
echo "escala-report: ok"
