#!/usr/bin/env bash
# Checks what scripts/release.sh made in DIR: the Debian package installs with
# dpkg -i and its programs run; the Windows zip holds both bitnesses, stripped,
# with its texts, and its 64-bit exes answer --help under wine.
# dpkg -i installs into a throwaway root (--root) whose database holds the
# machine's own entries for the package's dependencies, so the dependencies are
# checked as on the machine while the machine itself is left as it was.
# Usage: scripts/check-release.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath "${1:?usage: scripts/check-release.sh DIR}")
fail() {
    echo "check-release: $*" >&2
    exit 1
}
one() { # the one file of the pattern in DIR
    local found=("$dir"/$1)
    [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "not exactly one $1 in $dir"
    echo "${found[0]}"
}
deb=$(one 'tolmeko_*.deb')
zip=$(one 'tolmeko-*-windows.zip')
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolmeko-release.XXXXXX")
wine_prefix=
cleanup() {
    if [ -n "$wine_prefix" ]; then
        WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# The Debian package.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
root=$scratch/root
db=$root/var/lib/dpkg
mkdir -p "$db/info" "$db/updates" "$db/triggers"
touch "$db/available" "$db/status"
for dep in $(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//' | sort -u); do
    dpkg-query -s "$dep" >>"$db/status" 2>/dev/null || fail "dependency $dep is not installed here"
    echo >>"$db/status"
    arch=$(dpkg-query -W -f='${Architecture}' "$dep")
    if [ "$(dpkg-query -W -f='${Multi-Arch}' "$dep")" = same ]; then
        touch "$db/info/$dep:$arch.list"
    else
        touch "$db/info/$dep.list"
    fi
done
"${as_root[@]}" dpkg --root="$root" --log=/dev/null -i "$deb" >/dev/null
for f in usr/bin/tolmeko usr/bin/tolmeko-sim usr/share/man/man1/tolmeko.1 \
    usr/share/man/man1/tolmeko-sim.1 usr/share/doc/tolmeko/README.md; do
    [ -f "$root/$f" ] || fail "$f not installed from $deb"
done
version=$("$root/usr/bin/tolmeko" --version)
case $version in "tolmeko $(dpkg-deb -f "$deb" Version)"*) ;; *) fail "--version said: $version" ;; esac
chip=$scratch/m16.chip
"$root/usr/bin/tolmeko-sim" new "$chip" ATMEGA16
status=0
TOLMEKO_PORT=sim:$chip "$root/usr/bin/tolmeko" E W examples/blink.hex R "$scratch/back.hex" \
    V "$scratch/back.hex" >"$scratch/run.out" || status=$?
[ $status -eq 5 ] || { cat "$scratch/run.out"; fail "the installed tolmeko ended with $status"; }

# The Windows zip.
(cd "$scratch" && cmake -E tar xf "$zip")
top=$scratch/$(basename "$zip" .zip)
for f in README.txt DRIVERS.txt x64/tolmeko.exe x64/tolmeko-sim.exe x86/tolmeko.exe \
    x86/tolmeko-sim.exe; do
    [ -f "$top/$f" ] || fail "$f not in $zip"
done
for exe in tolmeko tolmeko-sim; do
    x86_64-w64-mingw32-objdump -f "$top/x64/$exe.exe" | grep -q 'file format pei-x86-64' ||
        fail "x64/$exe.exe is not a 64-bit exe"
    i686-w64-mingw32-objdump -f "$top/x86/$exe.exe" | grep -q 'file format pei-i386' ||
        fail "x86/$exe.exe is not a 32-bit exe"
    for bits in x64:x86_64 x86:i686; do
        x=$top/${bits%%:*}/$exe.exe
        "${bits##*:}-w64-mingw32-nm" "$x" 2>&1 | grep -q 'no symbols' || fail "$x is not stripped"
    done
done
grep -q $'\r$' "$top/README.txt" || fail "README.txt has no DOS line ends"
grep -q 'InpOut' "$top/DRIVERS.txt" && grep -q 'PortTalk' "$top/DRIVERS.txt" ||
    fail "DRIVERS.txt names no driver"
# This wine runs 64-bit exes only.
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
wine_prefix=$scratch/wine
export WINEPREFIX=$wine_prefix
/usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
help=$(/usr/lib/wine/wine64 "$top/x64/tolmeko.exe" --help </dev/null) || fail "tolmeko.exe --help failed"
for text in 'Universal tolmeko Programmer' 'TOLMEKO_PORT=porttalk[:BASE]' 'TOLMEKO_PORT=inpout[:BASE]'; do
    grep -qF "$text" <<<"$help" || fail "tolmeko.exe --help lacks $text"
done
help=$(/usr/lib/wine/wine64 "$top/x64/tolmeko-sim.exe" --help </dev/null) ||
    fail "tolmeko-sim.exe --help failed"
grep -qF 'Names for set' <<<"$help" || fail "tolmeko-sim.exe --help lacks its set names"
echo "Release checked: $(basename "$deb") installs (dpkg -i into a throwaway root) and runs;" \
    "$(basename "$zip") holds both bitnesses, stripped; its 64-bit exes answer --help under wine"
