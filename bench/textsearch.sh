#!/usr/bin/env bash
# Text search against rg -j1 and grep -r on 2,000 files (200 MB), and the viewer on
# a 16 GB sparse file; then vindle's text search from its window over 100,000 small files
# in 5,000 folders beside rg, with the window's stalls and the stop. The trees are made once
# and kept. Usage: bench/textsearch.sh [work folder] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
if ! command -v rg >/dev/null; then
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends ripgrep >/dev/null
fi
cmake --build "$build" --target textsearch_bench vindle_textsearch_bench >/dev/null
work="${1:-${TMPDIR:-/tmp}/tarnwick-bench}"
"$build/bench/textsearch_bench" "$work" "${2:-5}"
"$build/bench/vindle_textsearch_bench" "$work" "${2:-5}"
