#!/usr/bin/env bash
# Builds and runs every test: a Release build, a Debug build with AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows build under wine, and the release
# files. Installs the Debian packages the tests need when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make libgtest-dev libbenchmark-dev gcc-avr avr-libc binutils-avr srecord
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 clang libclang-rt-14-dev
          dpkg-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
run_suite() { # build dir, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs")
}

# The Release build soaks a few thousand random command lines; the sanitizer
# build, ten times slower per run, its default count.
# Tests and benchmarks are asked for by name, whatever an earlier configure of
# the same directory chose.
TOLMEKO_SOAK_RUNS=${TOLMEKO_SOAK_RUNS:-3000} run_suite build/release -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DTOLMEKO_TESTS=ON -DTOLMEKO_BENCH=ON
run_suite build/debug-asan -DCMAKE_BUILD_TYPE=Debug -DTOLMEKO_SANITIZE=ON -DBUILD_TESTING=ON \
    -DTOLMEKO_TESTS=ON -DTOLMEKO_BENCH=ON
if [ -x scripts/test-windows.sh ]; then
    scripts/test-windows.sh
fi
if [ -x scripts/release.sh ]; then
    scripts/release.sh build/dist >/dev/null
    scripts/check-release.sh build/dist
fi
if [ -x scripts/fuzz.sh ]; then
    scripts/fuzz.sh
fi
