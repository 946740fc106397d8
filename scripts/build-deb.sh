#!/bin/sh
# Builds the Debian packages from the checkout's tracked files, as they are in the working
# tree, in a fresh source folder inside OUTPUT_DIR; the .deb, .buildinfo and .changes files
# end up in OUTPUT_DIR itself, and nothing is written beside the checkout.
#   build-deb.sh [OUTPUT_DIR]    (default build/deb)
# JOBS sets the parallel build (DEB_BUILD_OPTIONS=parallel=JOBS) unless DEB_BUILD_OPTIONS
# names one; its other options, such as nocheck, pass through.
set -eu
# The system's tools only, as a distribution's build machine has them: no interpreter or
# compiler of the user's own (a pyenv python3 on PATH) and the usual file modes.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022
checkout=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$checkout/build/deb}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

mkdir -p "$output"
output=$(cd "$output" && pwd)
version=$(dpkg-parsechangelog -l "$checkout/debian/changelog" -S Version)
source=$output/huereg-$version

# What an earlier build left: the source copy and its results.
rm -rf "$source"
rm -f "$output"/*.deb "$output"/*.buildinfo "$output"/*.changes "$source.tar"
mkdir "$source"
# Step by step, not as one pipeline, whose status would be the last command's alone: a list
# git cannot give (a checkout of another owner's, no repository) or a tracked file that
# cannot be read stops the build here, rather than leaving a source folder without it.
files=$output/tracked-files
git -C "$checkout" ls-files -z >"$files" ||
  { echo "build-deb: git could not list the tracked files of $checkout" >&2; exit 1; }
tar -C "$checkout" --null -T "$files" -cf "$source.tar" ||
  { echo "build-deb: the tracked files of $checkout could not be copied" >&2; exit 1; }
tar -xf "$source.tar" -C "$source"
rm -f "$files" "$source.tar"

# A parallel= the caller gives in DEB_BUILD_OPTIONS is kept; JOBS (or the core count) is
# added only without one. debhelper takes the first parallel= and dpkg-buildpackage the
# last, so two of them would not even agree.
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) options=$DEB_BUILD_OPTIONS ;;
  *) options="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" ;;
esac
echo "build-deb: building in $source (DEB_BUILD_OPTIONS='$options')"
(cd "$source" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b)
rm -rf "$source"
ls "$output"
