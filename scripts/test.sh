#!/usr/bin/env bash
# Installs what is missing, builds and runs the test suite.
#   scripts/test.sh              normal build (build/)
#   scripts/test.sh --sanitize   the same suite under AddressSanitizer + UBSan (build-asan/)
#   scripts/test.sh --tsan       the engine and data tests under ThreadSanitizer (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")/.."
SAN=0
TSAN=0
for a in "$@"; do
  case "$a" in
    --sanitize) SAN=1 ;;
    --tsan) TSAN=1 ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done
bash scripts/deps.sh
if [ "$TSAN" = 1 ]; then
  # The tests whose code runs on several threads: the data layer (a query read on a second
  # connection, its cancellation), the plant database's sessions, the report engine and the
  # schedule's run (the last emission read from the archive while the database answers).
  tests=(data_tests plantdb_test queries_escala_test report_engine_tests report_data_tests layouts_threads_tests)
  cmake -S . -B build-tsan -G Ninja -DESCALA_TSAN=ON -DESCALA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  cmake --build build-tsan -j"$(nproc)" --target "${tests[@]/layouts_threads_tests/layouts_tests}"
  export QT_QPA_PLATFORM=offscreen
  # Suppressions for Qt and glibc only, each explained in the file; halt at the first report.
  export TSAN_OPTIONS="suppressions=$PWD/tests/data/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
  ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -R "$pattern"
  exit 0
fi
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
