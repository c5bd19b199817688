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
