#!/usr/bin/env bash
# The Debian package end to end: builds it (scripts/package.sh), checks its control fields, its
# files and lintian, installs it with dpkg into a scratch root whose package database is a copy of
# the machine's (so the dependencies are checked against what is installed, and the machine itself
# is left as it was), and runs the installed programs with the source and build trees hidden
# (tests/package/installed.sh, in a private mount namespace).
#   tests/package/run.sh [BUILD_DIR]      (default build)
# Skipped with one line when the packaging tools are missing, or without root.
set -uo pipefail
cd "$(dirname "$0")/../.."
src=$(pwd)
build=${1:-build}

missing=()
for t in cmake cpack dpkg dpkg-deb dpkg-shlibdeps dpkg-architecture lintian man pkg-config cc \
         xvfb-run unshare mount pdftotext pdffonts fc-list readelf; do
  command -v "$t" >/dev/null 2>&1 || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "package test skipped: missing ${missing[*]}"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "package test skipped: needs root (dpkg into a scratch root, a private mount namespace)"
  exit 0
fi

passed=0
failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
bad() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
check() { # check DESCRIPTION COMMAND...: ok when the command succeeds
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/escala-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
case "$scratch/" in
  "$src"/*) echo "FAIL: the scratch folder $scratch is inside the source tree"; exit 1 ;;
esac

version=$(sed -n 's/^project(escala VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)

# Built by the one command.
if ! deb=$(bash scripts/package.sh --build "$build" --out "$scratch/out"); then
  bad "scripts/package.sh built no package"
  finish
fi
ok "scripts/package.sh built $(basename "$deb")"
build_abs=$(cd "$build" && pwd)

# Control fields: name, version, architecture; dependencies computed from the binaries plus the
# ones they cannot show; the description in both languages; the settings file a conffile.
field() { dpkg-deb -f "$deb" "$1"; }
check "file name escala_${version}_${arch}.deb" test "$(basename "$deb")" = "escala_${version}_${arch}.deb"
check "Package, Version, Architecture" test "$(field Package) $(field Version) $(field Architecture)" = "escala $version $arch"
depends=$(field Depends)
dep_missing=()
for d in libqt6core6 libqt6widgets6 libqt6printsupport6 libsqlite3-0 libsodium23 libstdc++6 \
         libqt6sql6-sqlite qt6-translations-l10n fonts-liberation2; do
  tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -qxF "$d" || dep_missing+=("$d")
done
check "Depends names the libraries and Qt's SQLite driver, translations and fonts${dep_missing:+ (missing: ${dep_missing[*]})}" test ${#dep_missing[@]} -eq 0
description=$(field Description)
check "Description in English and Portuguese" grep -q 'Português: o escala é o módulo' <<<"$description"
check "conffiles: /etc/xdg/escala/escala.conf" test "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = /etc/xdg/escala/escala.conf
for script in preinst postinst prerm postrm; do
  if dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -qx "./$script"; then bad "a maintainer script: $script"; fi
done

# Files: exactly the expected ones (nothing of the tests or the benchmarks), the README's pictures.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 ($7 == "->" ? " -> " $8 : "") }' \
  | sort > "$scratch/files"
sed -e "s|@MULTIARCH@|$multiarch|g" tests/package/files.txt > "$scratch/expected"
unexpected=()
while IFS= read -r f; do
  match=0
  while IFS= read -r pattern; do
    # shellcheck disable=SC2053 # the expected lines may be glob patterns
    [[ $f == $pattern ]] && { match=1; break; }
  done < "$scratch/expected"
  [ $match = 1 ] || unexpected+=("$f")
done < "$scratch/files"
absent=()
while IFS= read -r pattern; do
  grep -q . < <(while IFS= read -r f; do [[ $f == $pattern ]] && echo "$f"; done < "$scratch/files") \
    || absent+=("$pattern")
done < "$scratch/expected"
check "file list as expected${unexpected:+ (unexpected: ${unexpected[*]})}${absent:+ (absent: ${absent[*]})}" \
  test ${#unexpected[@]} -eq 0 -a ${#absent[@]} -eq 0
check "the README's pictures, all of docs/*.png" \
  test "$(grep -c '/usr/share/doc/escala/docs/.*\.png$' "$scratch/files")" -eq "$(ls docs/*.png | wc -l)"

# lintian: no error and no warning; the informational tags that remain are listed.
if lintian --fail-on error,warning -I -E --pedantic "$deb" > "$scratch/lintian" 2>&1; then
  ok "lintian: no error, no warning"
else
  bad "lintian"
fi
grep -E '^[EWIPX]: ' "$scratch/lintian" | sed 's/ \[.*//' | sort | uniq -c | sed 's/^/  lintian: /'

# Installed by dpkg into the scratch root, its dependencies checked against the machine's packages.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
if dpkg --root="$root" -i "$deb" > "$scratch/dpkg.log" 2>&1 \
    && dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' escala | grep -qx 'install ok installed'; then
  ok "dpkg installed the package, its dependencies met"
else
  grep -v 'files list file for package' "$scratch/dpkg.log"
  bad "dpkg -i"
  finish
fi

# Nothing installed points back into the trees it was built from.
rpaths=$(find "$root/usr" -type f -exec sh -c 'readelf -d "$1" 2>/dev/null | grep -qE "\((RPATH|RUNPATH)\)" && echo "$1"' _ {} \;)
check "no RPATH or RUNPATH in the installed files${rpaths:+: $rpaths}" test -z "$rpaths"
refs=$(grep -rlF -e "$build_abs" -e "$src" "$root/usr" "$root/etc" 2>/dev/null)
check "no installed file names the source or build tree${refs:+: $refs}" test -z "$refs"

# The installed programs, with the trees they were built from out of reach.
work=$scratch/work
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
cp -r tests/package/host "$work/host"
cp tests/package/installed.sh "$scratch/installed.sh"
hidden=("$src")
case "$build_abs/" in "$src"/*) ;; *) hidden+=("$build_abs") ;; esac
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 \
  unshare --mount --propagation private \
  bash "$scratch/installed.sh" "$root" "$work" "$multiarch" "$version" "${hidden[@]}" > "$scratch/installed.log" 2>&1
cat "$scratch/installed.log"
passed=$((passed + $(grep -c '^ok: ' "$scratch/installed.log")))
failed=$((failed + $(grep -c '^FAIL: ' "$scratch/installed.log")))
grep -q '^installed.sh: done$' "$scratch/installed.log" || bad "installed.sh did not run to its end"

# What the programs loaded by path at run time (Qt's plugins: platform, SQL driver, image formats;
# the loader's log names the attempts too: the files that exist) and the fonts the PDF embeds,
# beyond what dpkg-shlibdeps sees in the binaries: each file comes from a package that the
# package depends on, directly or through the dependencies of its dependencies.
# Of each alternative "a | b" the first: what apt installs on a clean machine.
dep_names() { tr ',' '\n' | sed -e 's/|.*//' -e 's/^ *//' -e 's/[ (:].*//' -e '/^$/d'; }
declare -A providers=() reach=()
while read -r name provides; do
  for v in $(dep_names <<<"$provides"); do providers[$v]+=" $name"; done
done < <(dpkg-query -W -f='${Package} ${Provides}\n')
queue=($(dep_names <<<"$depends"))
while [ ${#queue[@]} -gt 0 ]; do
  p=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${reach[$p]:-}" ] || continue
  reach[$p]=1
  queue+=(${providers[$p]:-} $(dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' "$p" 2>/dev/null | dep_names))
done
loaded=$(sed -n 's/.*file=\(\/[^ ]*\) \[[0-9]*\];  dynamically loaded by.*/\1/p' "$work"/ld/* 2>/dev/null \
  | while read -r f; do [ ! -e "$f" ] || realpath "$f"; done | sort -u | grep -v "^$root/")
fonts=0
for name in $(pdffonts "$work/out.pdf" 2>/dev/null | awk 'NR > 2 { print $1 }' | sed -E 's/^[A-Z]{6}\+//' | sort -u); do
  file=$(fc-list ":postscriptname=$name" file | head -1 | sed 's/: *$//')
  loaded+=$'\n'"${file:-$name}"
  fonts=$((fonts + 1))
done
loaded=$(grep . <<<"$loaded")
outside=()
owners=()
for f in $loaded; do
  owner=$(dpkg -S "$f" 2>/dev/null | head -1 | sed 's/[:,].*//')
  owners+=("${owner:-?}")
  [ -n "$owner" ] && [ -n "${reach[$owner]:-}" ] || outside+=("$f (${owner:-no package})")
done
check "the $(wc -w <<<"$loaded") files loaded at run time, $fonts of them fonts, come from the dependencies ($(printf '%s\n' "${owners[@]}" | sort -u | tr '\n' ' '))${outside:+; not: ${outside[*]}}" \
  test -n "$loaded" -a "$fonts" -gt 0 -a ${#outside[@]} -eq 0
finish
