# Sourced by the tool test scripts: their common helpers.
fail() { echo "FAIL: $*"; exit 1; }
trim() { local v=$1; v="${v#"${v%%[![:space:]]*}"}"; printf '%s' "${v%"${v##*[![:space:]]}"}"; }

# check_outcome NAME TOOL EXPECTED_STATUS MESSAGE GOT: the case ended with the expected status, and
# its standard error ($work/stderr) is empty (MESSAGE "-") or one line "TOOL: ..." matching MESSAGE.
check_outcome() {
  local name=$1 tool=$2 status=$3 message=$4 got=$5
  [ "$got" = "$status" ] || { cat "$work/stderr"; fail "$name: status $got, expected $status"; }
  if [ "$message" = - ]; then
    [ ! -s "$work/stderr" ] || { cat "$work/stderr"; fail "$name: unexpected message"; }
  else
    [ "$(wc -l < "$work/stderr")" = 1 ] || { cat "$work/stderr"; fail "$name: not one line"; }
    grep -qE "^$tool: .*$message" "$work/stderr" || { cat "$work/stderr"; fail "$name: message"; }
  fi
}

# wait_for_file PATH: waits up to a minute for PATH to appear, then lets a little more work happen.
wait_for_file() {
  for _ in $(seq 600); do
    [ -e "$1" ] && break
    sleep 0.1
  done
  sleep 0.3
}

# check_version_and_help TOOL PREFIX...: --version prints "TOOL <the project's version>"; --help
# lists each option on a line of its own that starts with it, and the program takes every option
# listed (run after PREFIX, which makes the run fail early without a window or a printer).
check_version_and_help() {
  local tool=$1; shift
  local version
  version=$(sed -n 's/^project(escala VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
  [ "$("$bin/$tool" --version)" = "$tool $version" ] || fail "$tool --version: $("$bin/$tool" --version)"
  local options
  options=$("$bin/$tool" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
  [ "$(wc -l <<<"$options")" -ge 5 ] || fail "$tool --help: options not one per line"
  if "$bin/$tool" --help | grep -E '^ +--[a-z-]+( [A-Z_.]+)? +--' >/dev/null; then
    fail "$tool --help: two options on one line"
  fi
  local opt
  for opt in $options; do
    case $opt in --help|--version) continue ;; esac
    set +e; timeout 60 "$bin/$tool" "$@" "$opt" >/dev/null 2>"$work/help-err"; set -e
    if grep -q "desconhecid" "$work/help-err"; then fail "$tool: $opt is listed by --help but not taken"; fi
  done
}
