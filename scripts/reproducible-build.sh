#!/bin/sh
# Two builds of the working tree's tracked files, one after the other, each from a source
# folder and into build folders of its own (other names, other lengths): the host's Release
# build and the two Windows builds, without tests, with debugging information as packagers
# build (-g), installed with --strip and without. Every installed file must be the same bytes
# in both builds, and none may name a source or build folder.
#   reproducible-build.sh [WORK_DIR]      (WORK_DIR: build/reproducible, made anew)
# A file that differs is named, with the first differing bytes and both files' section
# headers. SOURCE_DATE_EPOCH is the packager's when set, else the time of the last commit.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-build/reproducible}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
per_build=$(((jobs + 2) / 3))
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
platforms="host win32 win64"

# round NAME SOURCE_NAME BUILD_PREFIX [LINK_NAME]: copies the tracked files to
# WORK/NAME/SOURCE_NAME, builds each platform in WORK/NAME/BUILD_PREFIX-PLATFORM (in
# parallel) and installs it into WORK/NAME/stage-PLATFORM. With LINK_NAME the builds reach
# the source folder through a symbolic link of that name beside it.
round() {
  dir=$work/$1 source=$work/$1/$2
  mkdir -p "$source"
  if [ -n "${4:-}" ]; then
    ln -s "$2" "$dir/$4"
  fi
  # The tracked files as the working tree has them (those deleted there are left out).
  git ls-files -z |
    xargs -0 sh -c 'for f; do if [ -e "$f" ] || [ -L "$f" ]; then printf "%s\0" "$f"; fi; done' sh |
    xargs -0 cp --parents -d -t "$source"
  pids=""
  for platform in $platforms; do
    build=$dir/$3-$platform
    case $platform in
      host) toolchain="" ;;
      win32) toolchain=$source/cmake/toolchain-i686-mingw.cmake ;;
      win64) toolchain=$source/cmake/toolchain-x86_64-mingw.cmake ;;
    esac
    (
      cmake -S "$dir/${4:-$2}" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"} &&
        cmake --build "$build" -j "$per_build" &&
        DESTDIR=$dir/stage-$platform cmake --install "$build" --prefix /usr --strip &&
        DESTDIR=$dir/unstripped-$platform cmake --install "$build" --prefix /usr
    ) >"$dir/$platform.log" 2>&1 &
    pids="$pids $!"
  done
  failed=0
  for pid in $pids; do
    wait "$pid" || failed=1
  done
  if [ $failed -ne 0 ]; then
    for platform in $platforms; do tail -n 20 "$dir/$platform.log"; done
    echo "reproducible-build: round $1 did not build (logs in $dir)" >&2
    exit 1
  fi
}

start=$(date +%s)
round 1 src b
round second-round huereg-source-tree build-folder source-link
echo "reproducible-build: two rounds built in $(($(date +%s) - start)) s"

# The time stamp in a PE file's header (at the offset that 0x3c holds, plus 8).
pe_stamp() {
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu4 -j$((header + 8)) -N4 "$1" | tr -d ' '
}

status=0 files=0
epoch=$work/1/epoch
# check_stamp WHAT EXPECTED BUILD DESTDIR ENV...: installs BUILD stripped with the environment
# changed by ENV (env's arguments) and checks the stamp of its HUEREG32.dll.
check_stamp() {
  what=$1 expected=$2 build=$3 destination=$4
  shift 4
  if env "$@" DESTDIR="$destination" cmake --install "$build" --prefix /usr --strip \
    >"$destination.log" 2>&1; then
    stamp=$(pe_stamp "$(find "$destination" -name HUEREG32.dll)")
    if [ "$stamp" != "$expected" ]; then
      echo "reproducible-build: $what HUEREG32.dll is stamped $stamp, not $expected" >&2
      status=1
    fi
  else
    echo "reproducible-build: the install $what failed ($destination.log)" >&2
    status=1
  fi
}
# An empty SOURCE_DATE_EPOCH counts as none: the copy is no git checkout of its own, so the
# stripped DLL is stamped 0. One that is no number fails the install, where strip would
# write the current time.
check_stamp "with an empty SOURCE_DATE_EPOCH" 0 "$work/1/b-win64" "$epoch-empty" SOURCE_DATE_EPOCH=
if SOURCE_DATE_EPOCH=1700000000x DESTDIR=$epoch-bad cmake --install "$work/1/b-win64" --prefix /usr \
  --strip >"$epoch-bad.log" 2>&1 || ! grep -q SOURCE_DATE_EPOCH "$epoch-bad.log"; then
  echo "reproducible-build: an install with SOURCE_DATE_EPOCH=1700000000x did not fail on it ($epoch-bad.log)" >&2
  status=1
fi

# What a difference looks like: the first differing bytes, and each file's sections.
show_difference() {
  cmp -l "$1" "$2" | head -n 10
  for file in "$1" "$2"; do
    echo "--- $file"
    objdump -h "$file" 2>/dev/null || readelf -S "$file" 2>/dev/null || true
  done
}

# Without SOURCE_DATE_EPOCH the stamp is the time of the source folder's commit where it is
# a git checkout of its own, reached through a symbolic link too: the second round's copy,
# made one after its build.
checkout=$work/second-round/huereg-source-tree
git -C "$checkout" init -q
git -C "$checkout" add -A
GIT_AUTHOR_DATE=@1600000000 GIT_COMMITTER_DATE=@1600000000 \
  git -C "$checkout" -c commit.gpgsign=false -c user.name=build -c user.email=build@localhost commit -q -m build
check_stamp "without SOURCE_DATE_EPOCH (its commit's time)" 1600000000 \
  "$work/second-round/build-folder-win64" "$epoch-git" -u SOURCE_DATE_EPOCH

one=$work/1 two=$work/second-round
for tree in stage unstripped; do
  for platform in $platforms; do
    list1=$work/files-1-$tree-$platform list2=$work/files-2-$tree-$platform
    (cd "$one/$tree-$platform" && find . ! -type d | sort) >"$list1"
    (cd "$two/$tree-$platform" && find . ! -type d | sort) >"$list2"
    if ! diff -u "$list1" "$list2"; then
      echo "reproducible-build: the $platform $tree trees hold different files" >&2
      status=1
    fi
    while IFS= read -r file; do
      a=$one/$tree-$platform/$file b=$two/$tree-$platform/$file
      files=$((files + 1))
      if [ -L "$a" ] || [ -L "$b" ]; then
        if [ "$(readlink "$a")" != "$(readlink "$b" 2>/dev/null)" ]; then
          echo "reproducible-build: $platform $tree $file links to different places" >&2
          status=1
        fi
      elif ! cmp -s "$a" "$b"; then
        echo "reproducible-build: $platform $tree $file differs between the two builds" >&2
        show_difference "$a" "$b"
        status=1
      fi
    done <"$list1"
  done
done

# No installed file, stripped or not, names a folder of either round, or the tree they were
# copied from.
for dir in "$one" "$two"; do
  for tree in stage unstripped; do
    for platform in $platforms; do
      found=$(grep -r -l -a -F -e "$root" -e "$dir" "$dir/$tree-$platform" || true)
      if [ -n "$found" ]; then
        echo "reproducible-build: installed files name $root or $dir:" >&2
        echo "$found" >&2
        status=1
      fi
    done
  done
done

if [ $status -ne 0 ]; then
  echo "reproducible-build: the builds differ (trees in $work)" >&2
  exit 1
fi
echo "reproducible-build: $files installed files (stripped and not), the same bytes in both builds, none naming a build or source folder"
