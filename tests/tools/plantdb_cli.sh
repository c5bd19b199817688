#!/usr/bin/env bash
# escala-plantdb's inputs and refusals: synthetic bounds, endless and oversized data scripts, the
# role password from a file or standard input, clock offsets beyond the database's dates, creation
# that fails (file-size limit, closed standard output) or is interrupted (SIGINT, SIGTERM). Each
# case: its exit status, one Portuguese line, and no file of the database left behind; an existing
# database byte-identical after a refused command.
set -euo pipefail
bin=$(cd "$1" && pwd)
tool="$bin/escala-plantdb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ESCALA_ROLE_PASSWORD=plantdb-role ESCALA_CONFIG=/nonexistent QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
. "$(dirname "${BASH_SOURCE[0]}")/cases.sh"
new="$work/new.db"
db="$work/plant.db"
"$tool" create --demo "$db" --today 2026-03-10 >/dev/null
dbsum() { sha256sum "$db"*; }
before=$(dbsum)

head -c $((17 * 1024 * 1024)) /dev/zero | tr '\0' 'a' > "$work/long-statement.sql"
printf 'pw-from-file\n' > "$work/pw.txt"
printf 'pw-crlf\r\n' > "$work/pw-crlf.txt"
printf 'one\ntwo\n' > "$work/pw-two-lines.txt"
: > "$work/pw-empty.txt"
head -c 5000 /dev/zero | tr '\0' 'p' > "$work/pw-long.txt"
printf 'INSERT INTO VARDO_FIN.CIDADE VALUES (1, %s, %s);\n' "'Município'" "'TO'" > "$work/data.sql"

run_case() {
  local setup=$1; shift
  case $setup in
    plain)         "$tool" "$@" ;;
    fsize64)       (ulimit -f 64; exec "$tool" "$@") ;;
    stdout-closed) "$tool" "$@" >&- ;;
    stdin-pw)      printf 'pw-from-stdin\n' | "$tool" "$@" ;;
    endless)       timeout 60 "$tool" "$@" ;;
    *) fail "setup $setup" ;;
  esac
}

# name | setup | status | message (grep -E, "-": none) | role password the new database takes | arguments
cases=$(cat <<'EOF'
days above the bound          | plain         | 2 | DIAS "36601" deve ser um inteiro de 1 a 36600      | - | create --synthetic 36601 1 $new
runaway days and lots         | plain         | 2 | DIAS "2147483647" deve ser um inteiro               | - | create --synthetic 2147483647 2147483647 $new
lots above the bound          | plain         | 2 | LOTES_POR_DIA "1000001" deve ser um inteiro         | - | create --synthetic 1 1000001 $new
no days                       | plain         | 2 | DIAS "0"                                            | - | create --synthetic 0 5 $new
no lots                       | plain         | 2 | LOTES_POR_DIA "0"                                   | - | create --synthetic 5 0 $new
negative days                 | plain         | 2 | DIAS "-3"                                           | - | create --synthetic -3 5 $new
days not a number             | plain         | 2 | DIAS "abc"                                          | - | create --synthetic abc 5 $new
days in exponent form         | plain         | 2 | DIAS "1e3"                                          | - | create --synthetic 1e3 5 $new
days with a sign              | plain         | 2 | DIAS "\+3"                                          | - | create --synthetic +3 5 $new
endless data script           | endless       | 1 | script /dev/zero tem um byte nulo                   | - | create --from /dev/zero $new
statement over 16 MiB         | plain         | 1 | long-statement\.sql passa de 16 MiB sem terminar uma instrução \(a partir da linha 1\) | - | create --from $work/long-statement.sql $new
missing data script           | plain         | 1 | script .*none\.sql: arquivo ou pasta inexistente    | - | create --from $work/none.sql $new
data script is a folder       | plain         | 1 | script .*: é uma pasta                              | - | create --from $work $new
data script value is an option| plain         | 2 | --from precisa do arquivo do script                 | - | create --from --demo $new
data script, named like one   | plain         | 1 | script \./--demo: arquivo ou pasta inexistente      | - | create --from ./--demo $new
size limit while creating     | fsize64       | 1 | banco de dados .*new\.db: arquivo grande demais     | - | create --synthetic 30 100 $new
standard output closed        | stdout-closed | 1 | saída padrão: ela está fechada; nada foi criado     | - | create --demo $new
output exists (a device)      | plain         | 1 | /dev/null já existe; nada foi sobrescrito           | - | create --demo /dev/null
role password from a file     | plain         | 0 | -                                                   | pw-from-file  | create --from $work/data.sql $new --role-password-file $work/pw.txt
role password, CR LF ending   | plain         | 0 | -                                                   | pw-crlf       | create --from $work/data.sql $new --role-password-file $work/pw-crlf.txt
role password from stdin      | stdin-pw      | 0 | -                                                   | pw-from-stdin | create --from $work/data.sql $new --role-password-file -
role password, endless file   | endless       | 1 | senha do papel /dev/zero passa do limite de 4 KiB   | - | create --demo $new --role-password-file /dev/zero
role password, too long       | plain         | 1 | pw-long\.txt passa do limite de 4 KiB               | - | create --demo $new --role-password-file $work/pw-long.txt
role password, empty file     | plain         | 1 | pw-empty\.txt está vazia                            | - | create --demo $new --role-password-file $work/pw-empty.txt
role password, two lines      | plain         | 1 | pw-two-lines\.txt tem mais de uma linha             | - | create --demo $new --role-password-file $work/pw-two-lines.txt
role password, missing file   | plain         | 1 | none\.txt: arquivo ou pasta inexistente             | - | create --demo $new --role-password-file $work/none.txt
role password twice           | plain         | 2 | informe a senha do papel uma vez só                 | - | create --demo $new --role-password-file $work/pw.txt --role-password x
role password file is option  | plain         | 2 | --role-password-file precisa de um arquivo          | - | create --demo $new --role-password-file --today
clock beyond any date         | plain         | 2 | clock: SEGUNDOS "9\.2e18" deve ser um número inteiro | - | clock $db 9.2e18
clock past year 9999          | plain         | 2 | clock: SEGUNDOS 9200000000000000000 levaria a data  | - | clock $db 9200000000000000000
clock before year 1           | plain         | 2 | clock: SEGUNDOS -64000000000 levaria a data         | - | clock $db -64000000000
clock not a number            | plain         | 2 | clock: SEGUNDOS "abc"                               | - | clock $db abc
clock of a missing database   | plain         | 1 | none\.db                                            | - | clock $work/none.db 60
EOF
)

count=0
while IFS='|' read -r name setup status message role args; do
  name=$(trim "$name"); setup=$(trim "$setup"); status=$(trim "$status"); message=$(trim "$message"); role=$(trim "$role")
  [ -n "$name" ] || continue
  eval "set -- $args"
  set +e
  run_case "$setup" "$@" >"$work/stdout" 2>"$work/stderr"
  got=$?
  set -e
  check_outcome "$name" escala-plantdb "$status" "$message" "$got"
  if [ "$role" = - ]; then
    [ -z "$(ls "$new"* 2>/dev/null)" ] || fail "$name: files left: $(ls "$new"*)"
  else
    # The stored role password is the file's first line: the report connects with it, not with the
    # setting the tool would otherwise have used.
    ESCALA_ROLE_PASSWORD="$role" "$bin/escala-report" --database "$new" --legend-csv /dev/null \
      || fail "$name: the database does not take the role password $role"
    if ESCALA_ROLE_PASSWORD=plantdb-role "$bin/escala-report" --database "$new" --legend-csv /dev/null 2>/dev/null; then
      fail "$name: the database takes the setting's role password"
    fi
    rm -f "$new"*
  fi
  [ "$(dbsum)" = "$before" ] || fail "$name: the existing database changed"
  printf '%s | %s | %s\n' "$name" "$got" "$(head -1 "$work/stderr")"
  count=$((count + 1))
done <<<"$cases"

# A clock within the bounds is taken.
"$tool" clock "$db" 3600 || fail "clock 3600"

# An interrupted creation removes every file it made and ends by the signal.
# Job control on: a background command of a script would otherwise start with SIGINT ignored.
set -m
for sig in INT TERM; do
  "$tool" create --synthetic 36600 1000 "$new" >/dev/null 2>"$work/stderr" &
  pid=$!
  wait_for_file "$new.vardo_pec"
  kill -"$sig" "$pid" || fail "SIG$sig: the creation ended before it could be interrupted"
  set +e; wait "$pid"; got=$?; set -e
  [ "$got" -gt 128 ] || { cat "$work/stderr"; fail "SIG$sig: status $got"; }
  grep -q "interrompida; nenhum arquivo ficou" "$work/stderr" || { cat "$work/stderr"; fail "SIG$sig: message"; }
  [ -z "$(ls "$new"* 2>/dev/null)" ] || fail "SIG$sig: files left: $(ls "$new"*)"
done
# Also while it waits for a data script on a pipe.
mkfifo "$work/pipe"
sleep 120 > "$work/pipe" &
writer=$!
"$tool" create --from "$work/pipe" "$new" >/dev/null 2>"$work/stderr" &
pid=$!
wait_for_file "$new.vardo_pec"
kill -INT "$pid"
set +e; wait "$pid"; got=$?; set -e
kill "$writer" 2>/dev/null || true
[ "$got" -gt 128 ] || { cat "$work/stderr"; fail "pipe: status $got"; }
[ -z "$(ls "$new"* 2>/dev/null)" ] || fail "pipe: files left: $(ls "$new"*)"
check_version_and_help escala-plantdb create --demo "$db"
echo "escala-plantdb: $count cases ok"
