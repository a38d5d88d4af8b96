#!/usr/bin/env bash
# vindle's window under the window-manager ping (build/bench/ping_probe): how long it takes
# to answer at Ctrl+C / Ctrl+X of 1,961,319 and of 350,000 results, with a megabyte-long name
# among the results, and under random input with every action logged.
#   bench/vindle_stall.sh [RANDOM_SECONDS]        (default 120; 0 skips the random run)
# VINDLE=path runs another build's vindle (the one before a change, say); CASES=0 runs only
# the random input. Runs under its
# own Xvfb unless DISPLAY is set. Prints each step's worst answer; goal: <= 50 ms.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
vindle="${VINDLE:-$build/bin/vindle}"
probe="$build/bench/ping_probe"
seconds="${1:-120}"
[ -x "$probe" ] && [ -x "$vindle" ] || { echo "build first: $probe, $vindle" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vindle-stall.XXXXXX")"
pid=""
shot=0
cleanup() {
  if [ -n "$pid" ] && [ -e "/proc/$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q vindle; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime/tarnwick" "$work/program"
chmod 700 "$work/runtime" "$work/runtime/tarnwick"

# The index of "/": 19,613 folders of 100 files (1,961,301 results for "f", about 383,000
# for "1"), file names that do not exist (nothing is acted on), and one line holding a
# name of a million bytes.
python3 - "$work/runtime/tarnwick/%2F.fileslist" "$work" <<'EOF'
import sys
out, root = sys.argv[1], sys.argv[2] + "/files"
with open(out, "w") as f:
    f.write(root + "//\n")
    for d in range(19613):
        f.write("%s/d%05d//" % (root, d) + "".join("f%03d.txt/" % i for i in range(100)) + "\n")
    f.write(root + "/long//" + "L" * 1000000 + "x.txt/\n")
EOF
chmod 600 "$work/runtime/tarnwick/%2F.fileslist"
cp "$vindle" "$work/program/vindle"

start() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8 \
    "$work/program/vindle" >"$work/vindle.log" 2>&1 &
  pid=$!
}
stop() {
  # SHOTS=folder keeps a picture of the window as each case ends.
  if [ -n "${SHOTS:-}" ]; then mkdir -p "$SHOTS"; import -window root "$SHOTS/case-$((++shot)).png" || true; fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

if [ "${CASES:-1}" != 0 ]; then
echo "== 1,961,301 results: search, select all, Ctrl+C, Ctrl+X"
start
"$probe" --pid "$pid" --seconds 600 --report 1000000 \
  --step "wait 3" --step "search f" --step "wait 40" --step "selectall" --step "wait 2" \
  --step "ctrl+c" --step "wait 15" --step "ctrl+x" --step "wait 15" --step "ctrl+c" --step "ctrl+c" --step "wait 15"
stop

echo "== about 383,000 results: select all, Ctrl+C"
start
"$probe" --pid "$pid" --seconds 300 --report 1000000 \
  --step "wait 3" --step "search 1" --step "wait 20" --step "selectall" --step "wait 2" \
  --step "ctrl+c" --step "wait 10"
stop

echo "== a megabyte-long name shown"
start
"$probe" --pid "$pid" --seconds 120 --report 1000000 \
  --step "wait 3" --step "search x.txt" --step "wait 10" --step "selectall" --step "ctrl+c" --step "wait 5"
stop

fi

if [ "$seconds" -gt 0 ]; then
  echo "== random input for $seconds s (actions in $work/actions.log, kept as ./vindle-stall-actions.log)"
  start
  "$probe" --pid "$pid" --random --seconds "$seconds" --seed "${SEED:-24}" --report 150 \
    --log "$work/actions.log" --query f --query 1 --query x.txt --query f00 --query d1 --query zz || true
  cp "$work/actions.log" ./vindle-stall-actions.log
  stop
fi
