#!/usr/bin/env bash
# Installs what is missing, builds and runs the test suite.
#   scripts/test.sh              normal build (build/)
#   scripts/test.sh --sanitize   the same suite under AddressSanitizer + UBSan (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
SAN=0
for a in "$@"; do
  case "$a" in
    --sanitize) SAN=1 ;;
    -h|--help) sed -n '2,4p' "$0"; exit 0 ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done
bash scripts/deps.sh
if [ "$SAN" = 1 ]; then
  build=build-asan
  flags=(-DESCALA_SANITIZE=ON -DESCALA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  # Qt and fontconfig keep process-lifetime caches that LeakSanitizer reports as leaks;
  # the library's own load/unload leak check runs under valgrind instead.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_init_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  build=build
  flags=()
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
[ "$SAN" = 1 ] || bash tests/package/run.sh "$build"   # the Debian package, built, installed and run
