#!/usr/bin/env bash
# Builds the 64-bit and 32-bit Windows exes with mingw-w64 and runs the 64-bit
# test suite under wine, in a fresh wine prefix that is removed afterwards; only
# there may the tests delete the PortTalk service and driver file.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
build_type=${BUILD_TYPE:-Release}
wine64=/usr/lib/wine/wine64

cmake --no-warn-unused-cli -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine64" \
    -DBUILD_TESTING=ON -DTOLMEKO_TESTS=ON >/dev/null
cmake --build build-win64 -j"$jobs"
# A 64-bit-only wine cannot run it, so the 32-bit build (with its inpout32.dll
# stand-ins) is only built.
cmake --no-warn-unused-cli -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
    -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=ON -DTOLMEKO_TESTS=ON >/dev/null
cmake --build build-win32 -j"$jobs"

export WINEPREFIX TOLMEKO_THROWAWAY_WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tolmeko-wine.XXXXXX")
TOLMEKO_THROWAWAY_WINEPREFIX=$WINEPREFIX
export WINEDEBUG=-all,err+module WINEDLLOVERRIDES=winemenubuilder.exe=d LANG=C.UTF-8
stop_wine() {
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
# Wine's background processes would otherwise hold the test's pipes open.
"$wine64" wineboot -i </dev/null >/dev/null 2>&1

start=$(date +%s)
# The soak runs its full count on the native builds; wine starts each process slowly.
# Wine's server serialises much of what its processes do: past a few parallel
# tests the runs only wait on it, and process starts begin to time out.
wine_jobs=$((jobs < 8 ? jobs : 8))
(cd build-win64 && TOLMEKO_SOAK_RUNS=${TOLMEKO_SOAK_RUNS:-150} ctest --output-on-failure --no-tests=error -j"$wine_jobs")
echo "Windows tests under wine: $(($(date +%s) - start)) s"
