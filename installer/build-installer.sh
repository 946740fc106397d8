#!/bin/sh
# Builds the Windows installer, OUT/huereg32-setup-<version>.exe, from the win32 and win64
# builds: both are installed stripped into OUT/staging side by side, and makensis packs that
# tree with installer/huereg32.nsi.
#   build-installer.sh [WIN32_BUILD WIN64_BUILD OUT]   (default: build/win32 build/win64 build/installer)
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
win32=${1:-$source_dir/build/win32}
win64=${2:-$source_dir/build/win64}
out=${3:-$source_dir/build/installer}

project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
version=$(project_version "$win64")
if [ -z "$version" ] || [ "$version" != "$(project_version "$win32")" ]; then
  echo "build-installer: $win32 and $win64 must be configured builds of one version" >&2
  exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
staging=$out/staging
rm -rf "$staging"
cmake --install "$win32" --prefix "$staging" --strip >/dev/null
cmake --install "$win64" --prefix "$staging" --strip >/dev/null

# The setup's version resource names the holder as the DLL's does: LICENSE's copyright line.
copyright=$(sed -n '/^Copyright /{p;q}' "$source_dir/LICENSE")
setup=$out/huereg32-setup-$version.exe
makensis -V2 -WX -DVERSION="$version" -DSTAGING="$staging" -DOUTFILE="$setup" \
  -DCOPYRIGHT="$copyright" "$source_dir/installer/huereg32.nsi"
echo "build-installer: $setup"
