#!/usr/bin/env bash
# Copy of 20,000 small files, of one 1 GB file and of a sparse 1 GB file, file-operation engine
# against `cp -a`, same volume; a move of the first two to another volume against `mv`; best of N
# alternating runs. The sources are made once and kept. The move is measured against
# `mv && sync -f`, which makes the same promise (the sources go only once the copy is on the
# disk). Without a folder on another volume, and as root, an ext4 image of 3 GB (sparse, under
# the work folder) is mounted for the move, a real disk's file system where a flush costs what it
# costs, and unmounted afterwards.
# Usage: bench/fileops.sh [work folder on the volume to measure] [runs] [folder on another volume]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target fileops_bench >/dev/null
work="${1:-${TMPDIR:-/tmp}/fileops-bench}"
other="${3:-}"
mounted="" image=""
if [ -z "$other" ] && [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work"
  other="$(mktemp -d "${TMPDIR:-/tmp}/fileops-bench-volume.XXXXXX")"
  image="$work/other-volume.img"
  rm -f "$image"
  truncate -s 3G "$image" && mkfs.ext4 -q -F -m 0 "$image" && mount -o loop "$image" "$other" && mounted="$other" || other=""
fi
status=0
"$build/bench/fileops_bench" "$work" "${2:-3}" "$other" || status=$?
if [ -n "$mounted" ]; then umount "$mounted"; rmdir "$mounted"; fi
[ -n "$image" ] && rm -f "$image"
exit $status
