#!/usr/bin/env bash
# Installs what is missing, builds and starts Tarnwick. Without a display it
# runs under Xvfb for a few seconds and saves a screenshot to SCREENSHOT
# (default: tarnwick-screenshot.png in the current folder).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build="${BUILD_DIR:-$here/build}"
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/bin/tarnwick"
fi
shot="${SCREENSHOT:-$PWD/tarnwick-screenshot.png}"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  "$1" & pid=$!
  sleep "${WAIT:-6}"
  import -window root "$2"
  kill -TERM $pid; wait $pid || true
' _ "$build/bin/tarnwick" "$shot"
echo "no display: Tarnwick ran under Xvfb; screenshot saved to $shot"
