#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, 1600 x 1000), so nothing else on a shared
# screen is in its way and its pointer is its own. The server takes the first free display
# number itself (-displayfd), so runs that start at the same moment never collide, and it is
# stopped by its process id when the command ends. Usage: with-own-x-server.sh COMMAND...
set -euo pipefail
dir="$(mktemp -d "${TMPDIR:-/tmp}/own-x-XXXXXX")"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
stop() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap stop EXIT
if ! read -r -t 30 number <"$dir/display"; then
  cat "$dir/log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
code=0
"$@" || code=$?
exit "$code"
