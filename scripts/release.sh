#!/usr/bin/env bash
# Makes the release files from one clean tree, the committed HEAD (or this tree
# outside git): a Debian package (CPack: both programs, the manual pages, the
# README) and a Windows zip (64- and 32-bit tolmeko.exe and tolmeko-sim.exe,
# stripped, the README as text, where to get the port drivers).
# Usage: scripts/release.sh [OUTPUT_DIR]   (default build/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/dist}")
work=$(realpath -m build/release-work)
jobs=$(nproc)
rm -rf "$work" "$out"
mkdir -p "$work" "$out"

src=$work/src
describe=
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # The commit, not whatever is edited beside it.
    mkdir -p "$src"
    git archive HEAD | tar -x -C "$src"
    describe=$(git describe --always)
else
    src=$PWD
fi
version=$(sed -n 's/^project(tolmeko VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "release: no project version in CMakeLists.txt" >&2; exit 1; }

# The Debian package: the programs only, installed under /usr.
cmake -S "$src" -B "$work/deb" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DTOLMEKO_TESTS=OFF -DTOLMEKO_BENCH=OFF \
    -DTOLMEKO_GIT_DESCRIBE="$describe" >/dev/null
cmake --build "$work/deb" -j"$jobs" >/dev/null
if ! (cd "$work/deb" && cpack -G DEB -B "$out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log" >&2
    exit 1
fi
rm -rf "$out/_CPack_Packages"

# The Windows zip: both bitnesses, stripped, with DOS line ends in the texts.
name=tolmeko-$version-windows
stage=$work/zip/$name
mkdir -p "$stage"
for arch in x86_64:x64 i686:x86; do
    triple=${arch%%:*}
    dir=$stage/${arch##*:}
    cmake -S "$src" -B "$work/win-$triple" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-$triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTOLMEKO_TESTS=OFF -DTOLMEKO_BENCH=OFF \
        -DTOLMEKO_GIT_DESCRIBE="$describe" >/dev/null
    cmake --build "$work/win-$triple" -j"$jobs" --target tolmeko tolmeko-sim >/dev/null
    mkdir -p "$dir"
    for exe in tolmeko tolmeko-sim; do
        "$triple-w64-mingw32-strip" -o "$dir/$exe.exe" "$work/win-$triple/$exe.exe"
    done
done
sed 's/$/\r/' "$src/README.md" >"$stage/README.txt"
sed 's/$/\r/' "$src/doc/windows-drivers.txt" >"$stage/DRIVERS.txt"
(cd "$work/zip" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")

ls "$out"
