#!/usr/bin/env bash
# The preview's longest stall, answered to the desktop's ping, while it shows and leaves an animation
# on a large canvas, sound and films that fail to play and films that play. Runs under Xvfb of its own
# when there is no display. Usage: bench/preview.sh [FIXTURE_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
folder="${1:-/tmp/tarnwick-bench-preview}"
mkdir -p "$folder"
cmake --build "$build" --target preview_bench >/dev/null
# The films are encoded by the media framework's own tools (gstreamer1.0-tools, scripts/install-deps.sh).
gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 \
  ! vp8enc ! webmmux ! filesink location="$folder/vp8.webm"
gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 \
  ! avenc_mpeg4 ! filesink location="$folder/part2.m4v"
# The same film put into MP4 by the framework itself (its encoder leaves the pictures without times).
gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 \
  ! avenc_mpeg4 ! mp4mux ! filesink location="$folder/part2-gst.mp4"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bench/preview_bench" "$folder"
fi
exec "$build/bench/preview_bench" "$folder"
