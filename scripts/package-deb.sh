#!/usr/bin/env bash
# Builds the Debian package of Tarnwick and vindle into OUT_DIR (default: BUILD_DIR/package) and
# checks it with lintian. Its dependencies are computed from the binaries (dpkg-shlibdeps) and
# joined by the packages the programs load at run time (cmake/Package.cmake).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
out="${OUT_DIR:-$build/package}"
if [ "${SKIP_BUILD:-}" != 1 ]; then
  "$here/scripts/build.sh"
fi
mkdir -p "$out"
if ! log="$(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" 2>&1)"; then
  echo "$log" >&2
  exit 1
fi
rm -rf "$out/_CPack_Packages"
deb="$(ls "$out"/tarnwick_*.deb)"
# Errors fail the build; warnings and notes are shown.
report="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)"
[ -n "$report" ] && echo "$report"
if echo "$report" | grep -q '^E: '; then
  echo "lintian reports errors in $deb" >&2
  exit 1
fi
echo "$deb ($(stat -c %s "$deb") bytes)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
