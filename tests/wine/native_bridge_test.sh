#!/bin/sh
# Native programs and Windows programs on one Wine prefix's store, both ways: a native
# `ccsd set` is heard, through `ccsd.exe relay`, by a Windows program with a top-level window
# and read back through the DLL; an update through the DLL is heard by a native `ccsd watch`
# and, once only while the relay runs, by the Windows program.
#
# native_bridge_test.sh HOST_CCSD WINE_RUN CCSD_EXE DLL_TEST PREFIX
# PREFIX is a Wine prefix of the test's own, made on first use. Exit status 77 (skipped)
# while the host build's ccsd is not built.
set -u
host_ccsd=$1 wine_run=$2 ccsd_exe=$3 dll_test=$4 prefix=$5

if [ ! -x "$host_ccsd" ]; then
  echo "native_bridge_test: skipped: no host build's ccsd at $host_ccsd (build the host preset)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/huereg-bridge.XXXXXX")
started=""
finish() {
  for pid in $started; do kill "$pid" 2>/dev/null; done
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM

fail() {
  echo "native_bridge_test: $*" >&2
  for file in "$work"/*.out "$work"/*.err; do
    [ -s "$file" ] && { echo "--- ${file##*/}:"; cat "$file"; }
  done >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  tenths=$1
  shift
  until "$@"; do
    [ "$tenths" -le 0 ] && return 1
    tenths=$((tenths - 1))
    sleep 0.1
  done
}

# Whether file $2 holds the line $1 (Windows programs end their lines with CR LF).
holds_line() { tr -d '\r' <"$2" | grep -qx "$1"; }

# A host path as Windows programs name it: Wine's drive Z: is the host's root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# Programs in the background are started as plain commands, not through functions, so that
# the process number is the program's own (the relay's, for Ctrl+C).
export HUEREG_WINEPREFIX="$prefix"
store=$prefix/drive_c/windows

# A Windows listener with a top-level window, counting the change messages of one update and
# of the 1.5 s after it (three times as long as the relay waits for an updater's own message).
start_listener() {
  rm -f "$work/listening"
  sh "$wine_run" "$dll_test" --hear "$(windows_path "$work/listening")" 1500 >"$work/$1.out" 2>"$work/$1.err" &
  listener=$!
  started="$started $listener"
  wait_for 600 test -e "$work/listening" || fail "the Windows listener ($1) did not start"
}

# The first start in a new prefix makes it, which takes a while.
sh "$wine_run" "$ccsd_exe" relay >"$work/relay.out" 2>"$work/relay.err" &
relay=$!
started="$started $relay"
wait_for 1800 grep -q "relaying changes" "$work/relay.err" || fail "the relay did not start"

# A native update: the relay announces it to the prefix's windows.
start_listener native-update
HUEREG_STORE_DIR=$store "$host_ccsd" set --preset srgb 2>"$work/set.err" || fail "the native ccsd set failed"
wait "$listener" || fail "the Windows listener did not hear the native update"
holds_line "heard 1; read 0; creator ccsd; description sRGB" "$work/native-update.out" ||
  fail "the Windows listener did not hear the native update once and read it back"

# An update through the DLL: heard by a native watch, and once by the Windows listener.
start_listener dll-update
HUEREG_STORE_DIR=$store "$host_ccsd" watch --json --count 1 --timeout 30 >"$work/watch.out" 2>"$work/watch.err" &
watch=$!
started="$started $watch"
wait_for 100 grep -q "watching for changes" "$work/watch.err" || fail "the native watch did not start"
sh "$wine_run" "$dll_test" --update "windows program" || fail "the update through the DLL failed"
wait "$watch" || fail "the native watch did not hear the update through the DLL"
grep -q '"creator":"windows program","description":"shared"' "$work/watch.out" ||
  fail "the native watch did not read the update through the DLL"
wait "$listener" || fail "the Windows listener did not hear the update through the DLL"
holds_line "heard 1; read 0; creator windows program; description shared" "$work/dll-update.out" ||
  fail "the Windows listener did not hear the update through the DLL exactly once"

# WM_CLOSE ends the relay cleanly. (A signal to the process that Wine started need not reach
# the program: a 64-bit prefix starts console programs through start.exe.)
sh "$wine_run" "$dll_test" --stop-relay || fail "the relay did not end at WM_CLOSE"
wait "$relay" || fail "the relay did not end cleanly at WM_CLOSE"
echo "native_bridge_test: ok"
