#!/bin/sh
# Installs the Debian packages the build needs and the machine lacks.
#   install-deps.sh host   the host build (compilers, CMake, GoogleTest)
#   install-deps.sh all    everything `make test` needs (adds mingw-w64 for i686 and x86-64, 32- and
#                          64-bit Wine, Ghostscript, Little CMS, ArgyllCMS, libX11 and
#                          libXrandr, Xvfb, clang-format, pytest, NSIS, LLVM's tools, and what
#                          the Debian packages' build and checks need: debhelper, dh-python,
#                          lintian, blhc)
#   install-deps.sh bench  the host build and the benchmarks (adds Little CMS, Google Benchmark)
# As root it installs what is missing with apt-get; otherwise it names what is missing.
set -eu
scope=${1:-all}

packages="g++ clang cmake make pkg-config googletest libgtest-dev libgmock-dev"
if [ "$scope" = bench ]; then
  packages="$packages liblcms2-dev libbenchmark-dev"
fi
if [ "$scope" = all ]; then
  packages="$packages g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64"
  packages="$packages ghostscript libclang-rt-14-dev"
  packages="$packages liblcms2-dev"  # ccsd's ICC commands and their tests
  packages="$packages argyll"        # the tests' second reader of version 2 profiles
  packages="$packages libx11-dev"    # the consumer test includes X11's headers beside ours
  packages="$packages libxrandr-dev" # ccsd's X11 display profile, with libx11-dev
  packages="$packages xvfb x11-utils" # the X servers of its tests, and xprop to look at them
  packages="$packages clang-format"  # the sources' format check
  packages="$packages lld"           # the packaged build that links with it (make test-packaged)
  packages="$packages nsis"          # makensis, for the Windows installer (make installer)
  packages="$packages llvm"          # llvm-dlltool, which makes HUEREG32.lib (MSVC's import library)
  # The Python package's tests, its offline install and its record layout on 32 bits
  packages="$packages python3-pytest python3-setuptools python3-wheel python3-venv gcc-multilib"
  # The Debian packages (make deb, make test-deb): their build, lintian and the build log's check
  packages="$packages dpkg-dev debhelper dh-python python3-all pybuild-plugin-pyproject groff-base"
  packages="$packages lintian blhc"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages:$missing" >&2
  echo "install-deps: run 'sudo $0 $scope' or install them with apt-get" >&2
  exit 1
fi

echo "install-deps: installing$missing"
case "$missing" in
  *:i386*)
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing
