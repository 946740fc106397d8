#!/bin/sh
# A build as a distribution's package makes it: plain CMake with no preset (warnings stay
# warnings), a release build type, the tests on, then ctest.
#   packaged-build.sh BUILD_DIR C_COMPILER CXX_COMPILER [BUILD_TYPE [CMAKE_ARGUMENT...]]
# (BUILD_TYPE: Release); further arguments go to the configuring cmake as they are.
set -eu
cd "$(dirname "$0")/.."
build=$1 cc=$2 cxx=$3 type=${4:-Release}
shift $(($# < 4 ? $# : 4))
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure
