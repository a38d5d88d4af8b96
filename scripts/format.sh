#!/usr/bin/env bash
# Formats the tracked C++ sources in place as .clang-format says (what scripts/check-format.sh checks).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
  | xargs -0 -r clang-format -i
