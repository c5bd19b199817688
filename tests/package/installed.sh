#!/usr/bin/env bash
# Runs in a private mount namespace (tests/package/run.sh): hides the trees the package was built
# from, then uses only what dpkg installed into ROOT: the three programs, the manual page, and
# hosts built against the installed header with find_package(escala) and with pkg-config.
#   installed.sh ROOT WORK MULTIARCH VERSION HIDDEN_DIR...
set -uo pipefail
root=$1 work=$2 multiarch=$3 version=$4
shift 4
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; }
for d in "$@"; do
  if ! mount -t tmpfs -o ro,size=4k escala-hidden "$d" || [ -n "$(ls -A "$d")" ]; then
    bad "could not hide $d"
    exit 1
  fi
done
ok "source and build trees hidden: $*"

pkglib=$root/usr/lib/$multiarch/escala/lib
export PATH=$root/usr/bin:$PATH
export ESCALA_ROLE_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
export ESCALA_ARCHIVE_PATH="$work/emissoes.db"   # the emissions of this test stay in its scratch folder
cd "$work" || exit 1
db=$work/plant.db
run() { # run LOG COMMAND...: output into LOG, shown when the command fails
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { sed 's/^/  | /' "$log" | tail -20; return 1; }
}

[ "$(command -v escala-plantdb)" = "$root/usr/bin/escala-plantdb" ] \
  && run plantdb.log escala-plantdb create --demo "$db" && [ -s "$db" ] \
  && ok "escala-plantdb create --demo DB" || bad "escala-plantdb create --demo DB"

# No display and no QT_QPA_PLATFORM: as from a plain shell. The loader's logs (ld/) show what the
# programs load at run time (run.sh checks where it comes from).
mkdir -p "$work/ld"
run report.log env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld/report" escala-report --database "$db" --pdf "$work/out.pdf" \
  && pdftotext "$work/out.pdf" - | grep -q 'Escala de Abate' \
  && ok "escala-report --database DB --pdf out.pdf (the schedule's title in the PDF)" \
  || bad "escala-report --database DB --pdf out.pdf"

# The library files the loader's log names, as real paths.
loaded_by_host() {
  sed -n 's/.*file=\([^ ]*libescala\.so\) .*/\1/p' "$@" | xargs -r realpath | grep -qxF "$(realpath "$pkglib/libescala.so")"
}
# Modal report form under Xvfb, closed by the automation timer; the loader's log shows the
# library it mapped.
run host.log xvfb-run -a env ESCALA_AUTOCLOSE_MS=1500 LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld/host" \
    escala-host --database "$db" \
  && loaded_by_host "$work"/ld/host.* \
  && ok "escala-host --database DB under Xvfb loaded $pkglib/libescala.so" \
  || bad "escala-host --database DB under Xvfb"

page=$(MANPATH=$root/usr/share/man man -w escala-report 2>&1)
[ "$page" = "$root/usr/share/man/man1/escala-report.1.gz" ] \
  && MANPATH=$root/usr/share/man MANPAGER=cat MANWIDTH=100 man escala-report > man.txt 2>man.err \
  && grep -q '^NOME' man.txt && grep -q -- '--pdf ARQUIVO' man.txt && grep -q "escala $version" man.txt \
  && ok "man escala-report" || bad "man escala-report (found: $page)"

# Hosts: each connects to DB, sets the company, releases the library and prints the file the
# library was loaded from, which must be the installed one.
host_ok() { # host_ok WHAT PROGRAM
  local out
  out=$(ESCALA_DRIVER=SQLite "$2" "$db" 2>"$work/host-$1.err") && [ "$(realpath "$out")" = "$(realpath "$pkglib/libescala.so")" ] \
    && ok "host $1 loaded $out" || { cat "$work/host-$1.err"; bad "host $1 (loaded: $out)"; }
}
if run cmake-configure.log cmake -S host -B host-cmake -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_BUILD_TYPE=Release \
   && grep -qF "$root/usr/lib/$multiarch/cmake/escala" host-cmake/CMakeCache.txt \
   && run cmake-build.log cmake --build host-cmake; then
  ok "hosts built with find_package(escala) from $root/usr"
  host_ok "linked to escala::escala" host-cmake/host-linked
  host_ok "loading \$<TARGET_FILE:escala::escala>" host-cmake/host-loaded
else
  bad "hosts built with find_package(escala)"
fi

pc() { PKG_CONFIG_LIBDIR=$root/usr/lib/$multiarch/pkgconfig pkg-config --define-variable=prefix="$root/usr" "$@"; }
if [ "$(pc --modversion escala)" = "$version" ] && library=$(pc --variable=library escala) \
   && run pc-loaded.log cc $(pc --cflags escala) -DESCALA_LIBRARY="\"$library\"" host/host.c -o host-pc-loaded -ldl \
   && run pc-linked.log cc $(pc --cflags escala) host/host.c $(pc --libs escala) -o host-pc-linked; then
  ok "hosts built with pkg-config escala $version"
  host_ok "loading pkg-config's library" ./host-pc-loaded
  host_ok "linked with pkg-config's Libs" ./host-pc-linked
else
  bad "hosts built with pkg-config escala"
fi
echo "installed.sh: done"
