#!/usr/bin/env bash
# Tarnwick and vindle installed by `cmake --install` into a staging root (DESTDIR) and run from
# there as an installed program is: the files in their places, the desktop entries, metainfo and
# manual pages valid, the programs answering their command lines, the web preview's module
# found from the program, Tarnwick the folder handler of `gio open` and `xdg-open`, a second
# start handing its folder over, and nothing written under the prefix.
# Usage: installed_prefix_test.sh BUILD_DIR (it runs itself on an X server of its own).
if [ -z "${TARNWICK_OWN_X:-}" ]; then
  exec env TARNWICK_OWN_X=1 "$(dirname "$0")/../support/with-own-x-server.sh" bash "$0" "$@"
fi
source "$(dirname "$0")/session.sh"
build="$(cd "$1" && pwd)"
root="$scratch/root"

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$scratch/install.log" || fail "cmake --install: $(cat "$scratch/install.log")"
module="$(cd "$root" && find usr/lib -name libtarnwick_webengine.so)"
[[ "$module" =~ ^usr/lib/[a-z0-9_]+-linux-gnu[a-z0-9_]*/tarnwick/libtarnwick_webengine.so$ ]] ||
  fail "the module lies at $module, not under usr/lib/<multiarch>/tarnwick"
for file in usr/bin/tarnwick usr/bin/vindle \
  usr/share/applications/org.tarnwick.Tarnwick.desktop usr/share/applications/org.tarnwick.Vindle.desktop \
  usr/share/metainfo/org.tarnwick.Tarnwick.metainfo.xml usr/share/metainfo/org.tarnwick.Vindle.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.tarnwick.Tarnwick.svg usr/share/icons/hicolor/48x48/apps/org.tarnwick.Tarnwick.png \
  usr/share/icons/hicolor/scalable/apps/org.tarnwick.Vindle.svg usr/share/icons/hicolor/256x256/apps/org.tarnwick.Vindle.png \
  usr/share/man/man1/tarnwick.1.gz usr/share/man/man1/vindle.1.gz \
  usr/share/man/zh_CN/man1/tarnwick.1.gz usr/share/man/zh_CN/man1/vindle.1.gz \
  usr/share/doc/tarnwick/changelog.gz usr/share/doc/tarnwick/copyright; do
  [ -f "$root/$file" ] || fail "not installed: $file"
done

# The desktop's own validators, on the installed files.
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
grep -q '^MimeType=inode/directory;$' "$root/usr/share/applications/org.tarnwick.Tarnwick.desktop" ||
  fail "Tarnwick does not open folders"
grep -q '^Exec=tarnwick %U$' "$root/usr/share/applications/org.tarnwick.Tarnwick.desktop" || fail "Exec"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$scratch/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$scratch/appstream.log")"
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/zh_CN/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

start_user_session
use_installed "$root"
[ "$(tarnwick --version)" = "Tarnwick 2009.06.09" ] || fail "tarnwick --version: $(tarnwick --version)"
[ "$(vindle --version)" = "vindle 2009.06.09" ] || fail "vindle --version"
tarnwick --help | grep '^用法：' >/dev/null || fail "tarnwick --help is not in Chinese"
touch "$scratch/before-the-run"
sleep 1

start_installed_tarnwick

# The folder handler: with Tarnwick as the default for folders, the desktop's openers and a
# second start show the folder in the running window.
xdg-mime default org.tarnwick.Tarnwick.desktop inode/directory
[ "$(xdg-mime query default inode/directory)" = "org.tarnwick.Tarnwick.desktop" ] || fail "xdg-mime default"
mkdir -p "$scratch/by gio" "$scratch/by xdg-open" "$scratch/by a second start 第二"
gio open "$scratch/by gio" || fail "gio open"
wait_until 30 watches "$tarnwick_pid" "$scratch/by gio" || fail "gio open did not show the folder in the running window"
xdg-open "$scratch/by xdg-open" || fail "xdg-open"
wait_until 30 watches "$tarnwick_pid" "$scratch/by xdg-open" || fail "xdg-open did not show the folder"
timeout 30 tarnwick "$scratch/by a second start 第二" || fail "the second start did not end at once"
wait_until 30 watches "$tarnwick_pid" "$scratch/by a second start 第二" || fail "the second start's folder"
[ "$(pgrep -c -x tarnwick -P $$ || true)" -le 1 ] || fail "more than one Tarnwick runs"
end_program "$tarnwick_pid" tarnwick

# An installed program keeps its settings in the user's folder and writes nothing under its prefix.
conf="$XDG_CONFIG_HOME/tarnwick/conf.ini"
[ -f "$conf" ] || fail "no $conf"
grep -qx "0=$scratch/by a second start 第二" "$conf" || fail "tab 0 is not the folder last shown: $(cat "$conf")"
written="$(find "$root" -newer "$scratch/before-the-run")"
[ -z "$written" ] || fail "written under the prefix: $written"

# vindle from the same prefix: its window, its own icon, the command line's search.
vindle 报告 &
vindle_pid=$!
started+=("$vindle_pid")
wait_until 60 has_window "$vindle_pid" '^搜索' || fail "vindle shows no window"
wait_until 30 has_icon "$vindle_pid" '^搜索' || fail "vindle's window has no icon"
xprop -id "$(window_of "$vindle_pid" '^搜索')" _NET_WM_ICON | grep 'Icon (64 x 64)' >/dev/null || fail "vindle's icon"
end_program "$vindle_pid" vindle

# Another prefix: the entries name the programs by their full paths, which lie there.
DESTDIR="$root" cmake --install "$build" --prefix "/opt/tarnwick x" >/dev/null
desktop-file-validate "$root/opt/tarnwick x/share/applications/"*.desktop || fail "desktop-file-validate under /opt"
grep -qF 'Exec="/opt/tarnwick x/bin/tarnwick" %U' "$root/opt/tarnwick x/share/applications/org.tarnwick.Tarnwick.desktop" ||
  fail "Exec under /opt"
[ "$("$root/opt/tarnwick x/bin/tarnwick" --version)" = "Tarnwick 2009.06.09" ] || fail "the program under /opt"
echo "1 passed, 0 failed"
