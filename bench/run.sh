#!/usr/bin/env bash
# Builds and runs every benchmark, one after another; each prints its ratios.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
build="${BUILD_DIR:-$here/build}"
for script in "$here"/bench/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $(basename "$script")"
  BUILD_DIR="$build" bash "$script"
done
