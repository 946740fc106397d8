#!/bin/sh
# Runs a Windows program under Wine in the prefix of the build tree that holds it.
#
# The prefix (<build>/wineprefix) is made on first use, under a lock, with the null
# graphics driver so that top-level windows exist without a display and broadcasts reach
# other processes. Its wineserver is kept running for the rest of the test run;
# `wineserver -k` with the same WINEPREFIX stops it.
set -eu
program=$1
shift

dir=$(cd "$(dirname "$program")" && pwd)
build=$dir
while [ ! -f "$build/CMakeCache.txt" ]; do
  [ "$build" = / ] && { echo "wine-run: $program is not inside a CMake build tree" >&2; exit 2; }
  build=$(dirname "$build")
done

own_prefix=$build/wineprefix
export WINEPREFIX="${HUEREG_WINEPREFIX:-$own_prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready="$WINEPREFIX/.huereg-ready"
mkdir -p "$WINEPREFIX"

# Makes the prefix; fails when its registry cannot be written (Wine did not come up).
make_prefix() {
  # A prefix whose making was interrupted or failed starts no program, and wineboot takes it
  # as made: the build's own prefix is then made anew.
  if [ "$WINEPREFIX" = "$own_prefix" ] && [ -n "$(ls -A "$WINEPREFIX")" ]; then
    wineserver -k >/dev/null 2>&1 9>&- || true
    wineserver -w >/dev/null 2>&1 9>&- || true
    rm -rf "$WINEPREFIX"
    mkdir "$WINEPREFIX"
  fi
  wineboot -i >/dev/null 2>&1 9>&- || true
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 9>&- || return 1
  wineserver -k >/dev/null 2>&1 9>&- || true
  wineserver -w >/dev/null 2>&1 9>&- || true
}

(
  flock 9
  # Wine's first start in a new prefix fails now and then on a busy machine: it is tried
  # again from the start.
  attempt=1
  while [ ! -f "$ready" ] && [ $attempt -le 3 ]; do
    make_prefix && touch "$ready"
    attempt=$((attempt + 1))
  done
  # The server and Wine's own services outlive the program; they are started here, away
  # from its output, or a test runner reading that output would wait for them to end;
  # nor may they inherit the lock.
  wineserver -p >/dev/null 2>&1 </dev/null 9>&- || true
  wineboot >/dev/null 2>&1 </dev/null 9>&- || true
) 9>"$WINEPREFIX.lock"

exec wine "$program" "$@"
