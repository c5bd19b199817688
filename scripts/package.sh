#!/usr/bin/env bash
# Builds the Debian package and prints its path.
#   scripts/package.sh [--build DIR] [--out DIR]
# DIR (default build) is configured for the prefix /usr and the installed programs and libraries
# are built in it; CPack's DEB generator packs what the install rules (cmake/install.cmake) install
# and writes escala_<version>_<architecture>.deb into --out (default out/package).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
out=out/package
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || { echo "package.sh: --build needs a folder" >&2; exit 2; }; build=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || { echo "package.sh: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option: $1" >&2; exit 2 ;;
  esac
done
if [ -f "$build/CMakeCache.txt" ] && grep -q '^ESCALA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is a sanitizer build; give another folder with --build" >&2
  exit 2
fi
bash scripts/deps.sh >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Output of a step only when it fails.
step() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "package.sh: failed: $*" >&2
    exit 1
  fi
}
# The changelog's date: the last commit's, so that the same sources give the same package text.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
step cmake -S . -B "$build" "${generator[@]}" -DCMAKE_INSTALL_PREFIX=/usr
step cmake --build "$build" -j"$(nproc)" --target escala_installable
staging="$build/package"
rm -rf "$staging"
step cpack --config "$build/CPackConfig.cmake" -G DEB -B "$staging"
debs=("$staging"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: CPack wrote no single package into $staging" >&2
  exit 1
fi
mkdir -p "$out"
deb="$out/$(basename "${debs[0]}")"
mv -f "${debs[0]}" "$deb"
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
