#!/usr/bin/env bash
# Builds tolmeko and runs it against a simulated ATMega16: erase, program an
# example image, read flash back, and show what the chip now holds.
set -euo pipefail
cd "$(dirname "$0")/.."
# A build directory of its own: the test command's builds keep their settings.
bin=build/demo-bin
cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DTOLMEKO_TESTS=OFF -DTOLMEKO_BENCH=OFF >/dev/null
cmake --build "$bin" -j"$(nproc)" --target tolmeko tolmeko-sim >/dev/null
demo=build/demo
mkdir -p "$demo"
rm -f "$demo/atmega16.chip"
"$bin/tolmeko-sim" new "$demo/atmega16.chip" ATMEGA16
status=0
TOLMEKO_PORT="sim:$demo/atmega16.chip" "$bin/tolmeko" E W examples/blink.hex R "$demo/readback.a90" || status=$?
echo
echo "exit status: $status"
echo "first words read back:"
head -n 3 "$demo/readback.a90"
"$bin/tolmeko-sim" show "$demo/atmega16.chip"
