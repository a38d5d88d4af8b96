#!/usr/bin/env bash
# Copy of 20,000 small files, of one 1 GB file and of a sparse 1 GB file, file-operation engine
# against `cp -a`, same volume; a move of the first two to another volume against `mv`; best of N
# alternating runs. The sources are made once and kept. Without a folder on another volume, and
# as root, a tmpfs is mounted for the move and unmounted afterwards.
# Usage: bench/fileops.sh [work folder on the volume to measure] [runs] [folder on another volume]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target fileops_bench >/dev/null
other="${3:-}"
mounted=""
if [ -z "$other" ] && [ "$(id -u)" -eq 0 ]; then
  other="$(mktemp -d)"
  mount -t tmpfs -o size=3g tmpfs "$other" && mounted="$other" || other=""
fi
status=0
"$build/bench/fileops_bench" "${1:-${TMPDIR:-/tmp}/fileops-bench}" "${2:-3}" "$other" || status=$?
if [ -n "$mounted" ]; then umount "$mounted"; rmdir "$mounted"; fi
exit $status
