#!/usr/bin/env bash
# The Debian package, as scripts/package-deb.sh makes it from the build: lintian reports no
# error, its dependencies are those of its binaries and of what the programs load at run time,
# its files lie where Debian keeps them, and unpacked into a scratch root (dpkg -x) the
# programs start from there and preview a web page.
# Usage: package_deb_test.sh BUILD_DIR SOURCE_DIR (it runs itself on an X server of its own).
if [ -z "${TARNWICK_OWN_X:-}" ]; then
  exec env TARNWICK_OWN_X=1 "$(dirname "$0")/../support/with-own-x-server.sh" bash "$0" "$@"
fi
source "$(dirname "$0")/session.sh"
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"

SKIP_BUILD=1 BUILD_DIR="$build" OUT_DIR="$scratch/package" "$source_dir/scripts/package-deb.sh" >"$scratch/package.log" 2>&1 ||
  fail "scripts/package-deb.sh: $(cat "$scratch/package.log")"
deb="$(ls "$scratch"/package/tarnwick_*.deb)"
cat "$scratch/package.log"

depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
# Computed from the binaries (dpkg-shlibdeps), versioned by their libraries' symbols files.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libqt6webenginewidgets6 \
  libglib2.0-0 libicu72; do
  [[ ", $depends" =~ ", $library (>= " ]] || fail "Depends lacks $library: $depends"
done
for needed in libqt6svg6 fonts-noto-cjk adwaita-icon-theme shared-mime-info; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
for wanted in gstreamer1.0-libav gstreamer1.0-plugins-good qt6-translations-l10n; do
  [[ "$recommends" == *"$wanted"* ]] || fail "Recommends lacks $wanted: $recommends"
done
dpkg-deb -c "$deb" >"$scratch/contents"
grep -q ' ./usr/share/doc/tarnwick/changelog.gz$' "$scratch/contents" || fail "no changelog"

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/tarnwick usr/bin/vindle usr/share/applications/org.tarnwick.Tarnwick.desktop; do
  [ -f "$root/$file" ] || fail "not in the package: $file"
done
module="$(cd "$root" && find usr/lib -name libtarnwick_webengine.so)"
[[ "$module" =~ ^usr/lib/[a-z0-9_]+-linux-gnu[a-z0-9_]*/tarnwick/libtarnwick_webengine.so$ ]] || fail "module at $module"
file "$root/usr/bin/tarnwick" | grep ', stripped' >/dev/null || fail "the program is not stripped"

start_user_session
use_installed "$root"
[ "$(tarnwick --version)" = "Tarnwick 2009.06.09" ] || fail "tarnwick --version"
start_installed_tarnwick
end_program "$tarnwick_pid" tarnwick
[ -f "$XDG_CONFIG_HOME/tarnwick/conf.ini" ] || fail "the settings are not in the user's folder"
echo "1 passed, 0 failed"
