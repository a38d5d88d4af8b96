# Sourced by the tests of the installed programs: a user of their own (home, XDG folders, a
# session bus with the accessibility bus on it) on the X server that DISPLAY names, and the
# checks they share. Everything they start is stopped by its process id when the test ends.
set -euo pipefail

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install-XXXXXX")"
started=()
stop_started() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap stop_started EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
  local seconds="$1"
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

start_user_session() {
  export HOME="$scratch/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$scratch/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export LC_ALL=C.UTF-8
  unset QT_QPA_PLATFORM XDG_CURRENT_DESKTOP DESKTOP_SESSION
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=1 \
    >"$scratch/bus-address" &
  started+=($!)
  wait_until 10 test -s "$scratch/bus-address" || fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS="$(head -1 "$scratch/bus-address")"
  export DBUS_SESSION_BUS_ADDRESS
  # The accessibility bus, as a screen reader finds it.
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  started+=($!)
  wait_until 10 has_bus_name org.a11y.Bus || fail "no accessibility bus"
  local a11y
  a11y="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress |
    sed -e "s/^('//" -e "s/',)$//")"
  AT_SPI_BUS_ADDRESS="$a11y" /usr/libexec/at-spi2-registryd --use-gnome-session=false &
  started+=($!)
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

has_bus_name() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep true >/dev/null
}

# The X window of a process, by the name of its window; empty while it has none.
window_of() {
  xdotool search --all --pid "$1" --name "$2" 2>/dev/null | head -1
}

# Whether the process watches the folder for changes, as Tarnwick watches the folder it shows.
watches() {
  local inode
  inode="$(printf 'ino:%x ' "$(stat -c %i "$2")")"
  grep -qs "$inode" /proc/"$1"/fdinfo/*
}

# The number of pixels of that colour on the screen (ImageMagick's own tools, by their paths).
pixels_of() {
  /usr/bin/import -window root "$scratch/screen.png"
  /usr/bin/convert "$scratch/screen.png" -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:int(mean*w*h)]' info:
}

# Ends the process by a termination signal, as the desktop does at logout; fails unless it
# ends through its close sequence with 0.
end_program() {
  kill -TERM "$1"
  local code=0
  wait "$1" || code=$?
  [ "$code" -eq 0 ] || fail "$2 ended with $code"
}

has_window() {
  [ -n "$(window_of "$1" "$2")" ]
}

has_icon() {
  xprop -id "$(window_of "$1" "$2")" _NET_WM_ICON 2>/dev/null | grep 'Icon (' >/dev/null
}

has_pixels() {
  [ "$(pixels_of "$1")" -gt "$2" ]
}

# Puts the programs installed under root (usr/...) first on the PATH and their data first
# among the desktop's, as a package installed there would be.
use_installed() {
  export PATH="$1/usr/bin:$PATH"
  export XDG_DATA_DIRS="$1/usr/share:/usr/share"
}

# The installed Tarnwick started with a web page as the user runs it: its window, its own icon
# from the icon theme (the program's fallback picture is 80 x 80), and the page previewed,
# which only the browser module found under lib/<multiarch>/tarnwick can draw. Leaves the
# program running; its process id is in tarnwick_pid.
start_installed_tarnwick() {
  mkdir -p "$scratch/page"
  printf '%s' '<!DOCTYPE html><html><head><meta charset="utf-8"><title>网页</title></head>' \
    '<body style="margin:0;background:#ff00ff"><h1>网页预览</h1></body></html>' >"$scratch/page/page.html"
  tarnwick "$scratch/page/page.html" &
  tarnwick_pid=$!
  started+=("$tarnwick_pid")
  wait_until 120 has_window "$tarnwick_pid" '^Tarnwick$' || fail "Tarnwick shows no window"
  # The icon is set a moment after the window is mapped; a busy machine shows the gap.
  wait_until 30 has_icon "$tarnwick_pid" '^Tarnwick$' || fail "the window has no icon"
  local icons
  icons="$(xprop -id "$(window_of "$tarnwick_pid" '^Tarnwick$')" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u)"
  echo "$icons" | grep 'Icon (64 x 64)' >/dev/null || fail "the window has not the installed icon: $icons"
  echo "$icons" | grep 'Icon (80 x 80)' >/dev/null && fail "the window has the fallback picture, not the installed icon"
  [ "$(pixels_of '#ff00ff')" -lt 1000 ] || fail "the page shows before the preview"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/press_button.py" tarnwick 预览 120 >/dev/null ||
    fail "no 预览 button"
  wait_until 120 has_pixels '#ff00ff' 20000 || {
    cp "$scratch/screen.png" "${SCREENSHOT_ON_FAILURE:-/tmp}/tarnwick-install-failure.png" 2>/dev/null || true
    fail "the web page was not previewed"
  }
}
