#!/bin/sh
# The main job on an embedded default, in a store folder of its own inside the build folder
# (the user's own store is never touched): set sRGB, show it, print it as a PostScript color
# space, then watch while a second set changes it.
#   demo.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
ccsd="$build/bin/ccsd"
store="$build/demo-store"
mkdir -p "$store"
chmod 700 "$store"  # the store refuses folders others can write
export WINDIR="$store"
unset HUEREG_STORE_DIR  # which would come before WINDIR

say() { printf '\n$ %s\n' "$*"; }
echo "Store folder: $store"

say ccsd set --preset srgb --creator demo
"$ccsd" set --preset srgb --creator demo
say ccsd show
"$ccsd" show
say ccsd export --dictionary
"$ccsd" export --dictionary

say "ccsd watch --count 1 --timeout 10 &   # then: ccsd set --preset display-p3"
log="$store/watch.err"
"$ccsd" watch --count 1 --timeout 10 2>"$log" &
watcher=$!
tries=0
until grep -q "watching for changes" "$log" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "demo: the watcher did not start" >&2; kill "$watcher" 2>/dev/null; exit 1; }
  sleep 0.05
done
"$ccsd" set --preset display-p3 --creator demo
wait "$watcher"
echo
echo "Done: the watcher saw the second set."
