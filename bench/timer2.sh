#!/usr/bin/env bash
# Processor time of one Timer2 tick against `free` and `top -b -n 1`. Usage: bench/timer2.sh [ticks]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target timer2_bench >/dev/null
exec "$build/bench/timer2_bench" "${1:-200}"
