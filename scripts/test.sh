#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/check-format.sh"
"$here/scripts/build.sh"
build="${BUILD_DIR:-$here/build}"
# Some tests talk to a real X server (the clipboard, screenshots); give them one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
fi
exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
