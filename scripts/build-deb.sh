#!/bin/sh
# Builds the Debian packages from the checkout's tracked files, as they are in the working
# tree, in a fresh source folder inside OUTPUT_DIR; the .deb, .buildinfo and .changes files
# end up in OUTPUT_DIR itself, and nothing is written beside the checkout.
#   build-deb.sh [OUTPUT_DIR]    (default build/deb)
# JOBS sets the parallel build (DEB_BUILD_OPTIONS=parallel=JOBS); other DEB_BUILD_OPTIONS,
# such as nocheck, pass through.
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
rm -f "$output"/*.deb "$output"/*.buildinfo "$output"/*.changes
mkdir "$source"
(cd "$checkout" && git ls-files -z) | (cd "$checkout" && tar --null -T - -cf -) | tar -xf - -C "$source"

options="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
echo "build-deb: building in $source (DEB_BUILD_OPTIONS='$options')"
(cd "$source" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b)
rm -rf "$source"
ls "$output"
