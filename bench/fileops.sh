#!/usr/bin/env bash
# Copy of 20,000 small files and of one 1 GB file, file-operation engine against `cp -a`,
# same volume, best of N alternating runs. The sources are made once and kept.
# Usage: bench/fileops.sh [work folder on the volume to measure] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target fileops_bench >/dev/null
exec "$build/bench/fileops_bench" "${1:-${TMPDIR:-/tmp}/fileops-bench}" "${2:-3}"
