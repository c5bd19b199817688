#!/usr/bin/env bash
# escala-host's options and inputs: numeric options parsed strictly (exit 2), endless and oversized
# connection files and a failed search (exit 1), each with one Portuguese line; good values still run.
set -euo pipefail
bin=$(cd "$1" && pwd)
host="$bin/escala-host"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ESCALA_ROLE_PASSWORD=host-role ESCALA_CONFIG=/nonexistent QT_QPA_PLATFORM=offscreen ESCALA_AUTOCLOSE_MS=300
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
. "$(dirname "${BASH_SOURCE[0]}")/cases.sh"
db="$work/plant.db"
"$bin/escala-plantdb" create --demo "$db" >/dev/null
head -c 100000 /dev/zero | tr '\0' 'x' > "$work/huge-conn.txt"
printf 'SERVER NAME=%s\0\nUSER NAME=ESCALA\n' "$db" > "$work/nul-conn.txt"

# name | status | message (grep -E, "-": none) | arguments
cases=$(cat <<'EOF'
cycles not a number       | 2 | --cycles: "abc" não é um número inteiro não negativo     | --database $db --no-report --cycles abc
cycles negative           | 2 | --cycles: "-3" não é um número inteiro não negativo      | --database $db --no-report --cycles -3
cycles with a fraction    | 2 | --cycles: "1\.5"                                         | --database $db --no-report --cycles 1.5
cycles with a blank       | 2 | --cycles: " 2"                                           | --database $db --no-report --cycles ' 2'
cycles too large          | 2 | --cycles: 99999999999 passa do máximo                    | --database $db --no-report --cycles 99999999999
cycles without a value    | 2 | --cycles precisa de um valor                             | --database $db --no-report --cycles
empresa not a number      | 2 | --empresa: "abc" não é um número                         | --database $db --no-report --empresa abc
empresa with trailing text| 2 | --empresa: "2x" não é um número                          | --database $db --no-report --empresa 2x
empresa empty             | 2 | --empresa: "" não é um número                            | --database $db --no-report --empresa ''
empresa infinite          | 2 | --empresa: "inf" não é um número                         | --database $db --no-report --empresa inf
empresa not a value       | 2 | --empresa: "nan" não é um número                         | --database $db --no-report --empresa nan
empresa in hexadecimal    | 2 | --empresa: "0x10" não é um número inteiro                | --database $db --no-report --empresa 0x10
empresa with a fraction   | 2 | --empresa: "2\.5" não é um número inteiro                | --database $db --no-report --empresa 2.5
empresa in exponent form  | 2 | --empresa: "1e1" não é um número inteiro                 | --database $db --no-report --empresa 1e1
empresa negative          | 2 | --empresa: "-1" não é um número inteiro                  | --database $db --no-report --empresa -1
empresa out of range      | 2 | --empresa: "1e999" não é um número                       | --database $db --no-report --empresa 1e999
default company not int   | 2 | --default-company: "1\.5"                                | --database $db --no-report --default-company 1.5
user with a line break    | 2 | --user: o valor não pode ter quebras de linha            | --database $db --no-report --user $'A\nPASSWORD=x'
unknown option            | 2 | opção desconhecida --bogus                               | --database $db --bogus
endless connection file   | 1 | conexão /dev/zero passa do limite de 64 KiB              | --connection /dev/zero --no-report
oversized connection file | 1 | huge-conn\.txt passa do limite de 64 KiB                 | --connection $work/huge-conn.txt --no-report
connection file with NUL  | 1 | nul-conn\.txt tem um byte nulo                           | --connection $work/nul-conn.txt --no-report
missing connection file   | 1 | none\.txt: arquivo ou pasta inexistente                  | --connection $work/none.txt --no-report
failed search             | 1 | EscalaPesquisa falhou: .*lugar_nenhum                    | --database $db --no-report --search 'SELECT nada FROM lugar_nenhum'
zero cycles               | 0 | -                                                        | --database $db --no-report --cycles 0
whole company             | 0 | -                                                        | --database $db --no-report --empresa 2 --cycles 2
EOF
)

count=0
while IFS='|' read -r name status message args; do
  name=$(trim "$name"); status=$(trim "$status"); message=$(trim "$message")
  [ -n "$name" ] || continue
  eval "set -- $args"
  set +e
  timeout 120 "$host" "$@" >"$work/stdout" 2>"$work/stderr"
  got=$?
  set -e
  check_outcome "$name" escala-host "$status" "$message" "$got"
  printf '%s | %s | %s\n' "$name" "$got" "$(head -1 "$work/stderr")"
  count=$((count + 1))
done <<<"$cases"
# Standard output closed: an error only when something had to go there.
"$host" --database "$db" --no-report >&- || fail "closed standard output, nothing written: status $?"
if "$host" --help >&- 2>"$work/stderr"; then fail "help into a closed standard output: status 0"; fi
grep -q "saída padrão" "$work/stderr" || fail "help into a closed standard output: message"
check_version_and_help escala-host --library "$work/none.so"
echo "escala-host: $count cases ok"
