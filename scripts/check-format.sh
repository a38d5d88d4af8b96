#!/usr/bin/env bash
# Checks that the tracked C++ sources are formatted as .clang-format says; changes nothing.
# TARNWICK_SKIP_FORMAT_CHECK=1 skips the check.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
if [ "${TARNWICK_SKIP_FORMAT_CHECK:-}" = 1 ]; then
  echo "format check skipped (TARNWICK_SKIP_FORMAT_CHECK=1)"
  exit 0
fi
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing: scripts/install-deps.sh installs it" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo >&2
  echo "Some sources are not formatted. Format them with: scripts/format.sh" >&2
  echo "(or one file: clang-format -i FILE)" >&2
  exit 1
fi
