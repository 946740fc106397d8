#!/bin/sh
# The Debian packages as a user meets them:
#   0. scripts/build-deb.sh's own cases on a small checkout (tests/deb/build_deb_test.sh);
#   1. built twice (scripts/build-deb.sh), in folders of different path lengths, the second
#      without the build-time tests (nocheck changes no output); every package, -dbgsym too,
#      the same bytes, with no build path in any file and every compile and link line with
#      dpkg-buildflags' hardening flags (blhc on the build log);
#   2. lintian on the packages, the .buildinfo and the .changes: no error, no warning;
#   3. as root: installed on this machine, tests/consumer built against /usr through the CMake
#      package and pkg-config and run, ccsd and the system's python3 on a store of their own,
#      then purged, with nothing of them left behind.
# It refuses to start while one of the packages is installed, since that installation is not
# its own to remove, and to install while a file of theirs is there already (a tree of
# `cmake --install`) or while apt would change other packages with them, and purges what it
# installed when it stops half-way.
#   deb_test.sh WORK_DIR      (JOBS: parallel builds)
set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022
checkout=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
packages="libhuereg0 libhuereg-dev huereg-tools python3-huereg libhuereg0-dbgsym huereg-tools-dbgsym"
passed=0 skipped=0

say() { echo "deb_test: $*"; }
fail() {
  echo "deb_test: FAILED: $*" >&2
  echo "deb_test: $passed passed, 1 failed, $skipped skipped"
  exit 1
}
pass() { say "ok: $*"; passed=$((passed + 1)); }
elapsed() { echo $(($(date +%s) - $1)); }

# Those of our packages that dpkg knows in any state but purged (config-files counts).
present_packages() {
  for p in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    case "$status" in "" | not-installed) ;; *) echo "$p ($status)" ;; esac
  done
}

as_root=no
[ "$(id -u)" -eq 0 ] && as_root=yes
# As root one run at a time, whichever checkout it is of: a second run waits here until the
# first has purged, where it could pass the check below while the first was installing and
# then, its own install refused by dpkg's lock, purge the packages the first was testing.
# The lock's folder is root's alone, so that no other user can hold or replace the file.
lock=/run/huereg-deb-test.lock
if [ $as_root = yes ] && [ "${HUEREG_DEB_TEST_LOCK:-}" != "$lock" ]; then
  say "one run as root at a time: taking $lock"
  exec env HUEREG_DEB_TEST_LOCK="$lock" flock --verbose -w 3600 "$lock" "$0" "$@"
fi
if [ $as_root = yes ]; then
  found=$(present_packages)
  if [ -n "$found" ]; then
    echo "deb_test: refusing to run: these packages are installed already, and not by this test:" >&2
    echo "$found" | sed 's/^/deb_test:   /' >&2
    echo "deb_test: remove them first (apt-get purge ...) if they may go" >&2
    exit 1
  fi
fi

# 0. build-deb.sh's copy of the checkout and its options.
"$checkout/tests/deb/build_deb_test.sh" "$work" ||
  fail "scripts/build-deb.sh failed its own cases (tests/deb/build_deb_test.sh)"
pass "scripts/build-deb.sh: the copy of the checkout and DEB_BUILD_OPTIONS"

# 1. Two builds, one after the other, and their comparison.
first=$work/first
second=$work/second-build-in-a-folder-with-a-longer-path
rm -rf "$first" "$second" "$work/consumer" "$work/store" "$work/unpacked"
start=$(date +%s)
say "building the packages in $first (log: $work/first.log)"
JOBS=${JOBS:-} "$checkout/scripts/build-deb.sh" "$first" >"$work/first.log" 2>&1 ||
  { tail -40 "$work/first.log"; fail "the first build failed (see $work/first.log)"; }
say "first build (with the build-time tests): $(elapsed "$start") s"
start=$(date +%s)
say "building them again in $second, without the build-time tests (log: $work/second.log)"
DEB_BUILD_OPTIONS=nocheck JOBS=${JOBS:-} "$checkout/scripts/build-deb.sh" "$second" \
  >"$work/second.log" 2>&1 ||
  { tail -40 "$work/second.log"; fail "the second build failed (see $work/second.log)"; }
say "second build (nocheck): $(elapsed "$start") s"

first_debs=$(cd "$first" && ls ./*.deb)
second_debs=$(cd "$second" && ls ./*.deb)
[ "$first_debs" = "$second_debs" ] || fail "the builds made different packages: $first_debs / $second_debs"
for p in $packages; do
  echo "$first_debs" | grep -q "^\./${p}_" || fail "the build made no package $p"
done
different=""
for deb in $first_debs; do
  if ! cmp -s "$first/$deb" "$second/$deb"; then
    different="$different $deb"
    echo "deb_test: $deb differs; the files whose sums differ:" >&2
    for build in "$first" "$second"; do
      dpkg-deb --ctrl-tarfile "$build/$deb" | tar -xOf - ./md5sums >"$work/sums-$(basename "$build")" || true
    done
    diff "$work/sums-first" "$work/sums-$(basename "$second")" >&2 || true
  fi
done
[ -z "$different" ] || fail "the two builds differ:$different"
pass "the two builds made the same $(echo "$first_debs" | wc -l) packages, byte for byte"

# No path of the build machine in any file: the debug files are decompressed to be searched.
unpacked=$work/unpacked
for deb in $first_debs; do
  dpkg-deb -x "$first/$deb" "$unpacked"
done
find "$unpacked" -name '*.debug' -type f -exec objcopy --decompress-debug-sections {} \;
leaks=$(grep -rlaF -e "$first" -e "$checkout" "$unpacked" || true)
[ -z "$leaks" ] || fail "build paths in: $leaks"
pass "no build path in any installed file, debug files included"

# No time of the build: no member of a package is newer than the changelog's date (dpkg's
# SOURCE_DATE_EPOCH), and no file holds the build's day as __DATE__ or ISO 8601 writes it.
epoch=$(dpkg-parsechangelog -l "$checkout/debian/changelog" -S Timestamp)
latest=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for deb in $first_debs; do
  newer=$(dpkg-deb --fsys-tarfile "$first/$deb" | TZ=UTC tar -tv --full-time |
          awk -v latest="$latest" '$4 " " $5 > latest')
  [ -z "$newer" ] || fail "$deb has members newer than the changelog ($latest): $newer"
done
today=$(grep -rlaF -e "$(LC_ALL=C date -u '+%b %e %Y')" -e "$(date -u +%F)" "$unpacked" || true)
[ -z "$today" ] || fail "the build's day is written in: $today"
pass "no time of the build: every member dated at most $latest UTC, no build day in a file"

# blhc: every compile and link line has the hardening flags. The partial link that makes
# libhuereg.a's one object (ld -r) is no final link, which relro and bindnow are for. CMake's
# progress lines are passed over: debhelper has CMake print every command, and a parallel
# make's output can part a progress line from its command, which blhc then takes for a
# build that hides its commands.
blhc --ignore-line='.* -r -nostdlib .*' --ignore-line='^\[ *[0-9]+%\] Building CX* object .*' \
  "$work/first.log" >"$work/blhc.txt" 2>&1 ||
  { cat "$work/blhc.txt"; fail "blhc found build lines without the hardening flags"; }
pass "blhc: every compile and link line has dpkg-buildflags' flags"

# 2. lintian.
start=$(date +%s)
changes=$(ls "$first"/*.changes)
if ! lintian --fail-on error,warning --display-info --pedantic "$changes" >"$work/lintian.txt" 2>&1; then
  cat "$work/lintian.txt"
  fail "lintian found errors or warnings"
fi
say "lintian (the packages, the .buildinfo and the .changes; $(elapsed "$start") s):"
grep -v '^running with root privileges' "$work/lintian.txt" | sed 's/^/deb_test:   /'
pass "lintian: no error, no warning"

# 3. Installed, used and purged: only as root.
if [ $as_root = no ]; then
  skipped=$((skipped + 1))
  echo "deb_test: ********************************************************************" >&2
  echo "deb_test: SKIPPED: installing the packages needs root; this runs as $(id -un)." >&2
  echo "deb_test: The install, the use from /usr and the purge were NOT tested." >&2
  echo "deb_test: ********************************************************************" >&2
  say "$passed passed, 0 failed, $skipped skipped"
  exit 0
fi

installed=no
# apt-get waits for dpkg's lock a while (another apt, unattended upgrades) instead of failing
# at once.
apt_wait=DPkg::Lock::Timeout=300
remove_ours() {
  [ $installed = yes ] || return 0
  installed=no
  say "purging the packages this test installed"
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get -o "$apt_wait" purge -y -qq $packages >/dev/null 2>&1 ||
    dpkg --purge $packages >/dev/null 2>&1 || true
  still=$(present_packages)
  [ -z "$still" ] ||
    echo "deb_test: the purge after the failure left these installed; purge them by hand: $still" >&2
}
trap 'remove_ours' EXIT
trap 'remove_ours; exit 1' INT TERM HUP

found=$(present_packages)
[ -z "$found" ] || fail "these packages were installed meanwhile, not by this test: $found"
# No file of the packages may be on the system already, though none of them is installed: a
# tree that `cmake --install --prefix /usr` put there, say. dpkg would write over it without
# a word, as it owns no package, and the purge would remove it.
: >"$work/package-files.txt"
for deb in $first_debs; do
  dpkg-deb --fsys-tarfile "$first/$deb" >"$work/fsys.tar" ||
    fail "dpkg-deb could not read $deb"
  tar -tf "$work/fsys.tar" >>"$work/package-files.txt" || fail "tar could not list $deb"
done
rm -f "$work/fsys.tar"
[ -s "$work/package-files.txt" ] || fail "the packages list no files"
found=""
while IFS= read -r member; do
  case "$member" in */) continue ;; esac  # folders are shared with other packages
  path=${member#.}
  if [ -e "$path" ] || [ -L "$path" ]; then found="$found $path"; fi
done <"$work/package-files.txt"
[ -z "$found" ] ||
  fail "refusing to install: files of the packages are there already, of no package:$found"
# Nothing but the packages themselves is installed or removed: a dependency that apt would
# bring in (or a package it would take away) would stay changed after the purge.
# shellcheck disable=SC2046
(cd "$first" && apt-get install -s -qq --no-install-recommends $(echo "$first_debs" | tr '\n' ' ')) \
  >"$work/simulated.txt" 2>&1 || { cat "$work/simulated.txt"; fail "apt-get cannot install the packages"; }
grep -q '^Inst libhuereg0 ' "$work/simulated.txt" ||
  { cat "$work/simulated.txt"; fail "apt-get's plan installs no libhuereg0"; }
others=$(awk '$1 == "Inst" || $1 == "Remv" || $1 == "Purg" { print $1, $2 }' "$work/simulated.txt" |
  while read -r action name; do
    case " $packages " in *" $name "*) ;; *) echo "$action $name" ;; esac
  done)
[ -z "$others" ] || fail "refusing to install: apt would change other packages too (install what they \
need first): $(echo "$others" | tr '\n' ' ')"
start=$(date +%s)
installed=yes
# The package files' names are dpkg-deb's (NAME_VERSION_ARCH.deb): one word each.
# shellcheck disable=SC2046
(cd "$first" && DEBIAN_FRONTEND=noninteractive apt-get -o "$apt_wait" install -y -qq --no-install-recommends \
  $(echo "$first_debs" | tr '\n' ' ')) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install of the packages failed"; }
say "installed ($(elapsed "$start") s)"
# shellcheck disable=SC2086
dpkg -L $packages | sort -u >"$work/listed.txt"
pass "apt-get install ./*.deb"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -DPREFIX=/usr -DLIBDIR="lib/$multiarch" -DSOURCE_DIR="$checkout/tests/consumer" \
  -DWORK_DIR="$work/consumer" -DC_COMPILER=cc -DC_FLAGS= -DLINK_FLAGS= \
  -P "$checkout/tests/consumer/run_consumer_test.cmake" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "the consumer against /usr failed"; }
sed 's/^-- /deb_test:   /' "$work/consumer.log"
pass "tests/consumer built against /usr (CMake package and pkg-config) and run"

# ccsd and python3 on a store of the test's own, private as the library wants it.
store=$work/store
mkdir -m 700 "$store"
HUEREG_STORE_DIR=$store /usr/bin/ccsd set --preset srgb ||
  fail "ccsd set --preset srgb failed"
shown=$(HUEREG_STORE_DIR=$store /usr/bin/ccsd show --json) || fail "ccsd show --json failed"
case "$shown" in
  *'"white":[0.3127,0.329]'* | *'0.3127'*) ;;
  *) fail "ccsd show --json printed no sRGB white: $shown" ;;
esac
pass "/usr/bin/ccsd set and show"
read_back=$(cd "$work" && env -u PYTHONPATH HUEREG_STORE_DIR="$store" PYTHONNOUSERSITE=1 \
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import os, huereg
d = huereg.current()
print(huereg.__file__)
# The library ctypes loaded, as the loader found it (another copy may come first).
print(" ".join(sorted({os.path.realpath(line.split()[-1]) for line in open("/proc/self/maps")
                       if "/libhuereg.so" in line})))
print(" ".join("%.4f,%.4f" % xy for xy in d.chromaticities()))') ||
  fail "python3 could not read the descriptor back"
echo "$read_back" | sed 's/^/deb_test:   /'
case "$read_back" in
  "/usr/lib/python3/dist-packages/huereg/__init__.py
/usr/lib/$multiarch/libhuereg.so.0.1.0
0.6400,0.3300 0.3000,0.6000 0.1500,0.0600 0.3127,0.3290") ;;
  *) fail "python3 read back no sRGB descriptor from the installed module and library" ;;
esac
pass "the system's python3 imports huereg from /usr, loads its library and reads the descriptor back"

start=$(date +%s)
installed=no
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get -o "$apt_wait" purge -y -qq $packages >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; fail "apt-get purge failed"; }
say "purged ($(elapsed "$start") s)"
found=$(present_packages)
[ -z "$found" ] || fail "dpkg still knows: $found"
left=""
while IFS= read -r path; do
  [ "$path" = /. ] && continue  # the root, which dpkg lists for every package
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder that another package holds too stays.
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
    continue
  fi
  left="$left $path"
done <"$work/listed.txt"
[ -z "$left" ] || fail "left behind after the purge:$left"
pass "purged: dpkg knows none of the packages, and nothing they installed is left"
say "$passed passed, 0 failed, $skipped skipped"
