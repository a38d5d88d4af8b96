#!/usr/bin/env bash
# Both programs under random input for a long while, as an unprivileged user, while another
# process churns the files they show: every action logged, every window-manager ping answer
# over 150 ms printed with the actions before it, and every sanitizer report kept.
#   bench/random_run.sh [SECONDS] [SEED]          (default 1200 s, seed 24)
# BUILD_DIR=build-asan runs the address/undefined build (the point of a long run). Runs as
# the user tarnwick-random (made when run as root and absent), each program under its own
# Xvfb. Exit 1 when a program stopped answering or died, or a sanitizer spoke.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac
seconds="${1:-1200}"
seed="${2:-24}"
probe="$build/bench/ping_probe"
for f in "$probe" "$build/bin/tarnwick" "$build/bin/vindle"; do
  [ -x "$f" ] || { echo "build first: $f" >&2; exit 1; }
done

user=tarnwick-random
run_as=()
if [ "$(id -u)" = 0 ]; then
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  run_as=(setpriv --reuid="$user" --regid="$user" --init-groups --)
fi

work="$(mktemp -d /tmp/tarnwick-random.XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    if [ -e "/proc/$p" ]; then kill "$p" 2>/dev/null || true; fi
  done
  wait 2>/dev/null || true
  # What the random input opened (a file's default program) runs as the run's own user.
  if [ ${#run_as[@]} -gt 0 ]; then
    for p in $(ps -u "$user" -o pid= 2>/dev/null); do kill "$p" 2>/dev/null || true; done
    sleep 1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# What a user's folder holds: plain, spaced, Chinese, GBK and invalid-byte names, a deep
# branch, a file the user may not read, a link out of the tree.
python3 - "$work/home/files" <<'EOF'
import os, sys
root = sys.argv[1]
os.makedirs(root)
names = [b"plain %d.txt", b"with space %d", "中文 %d.txt".encode(), "报告（GBK）%d".encode(),
         "中%d.txt".encode("gb18030"), b"\xff\xfe bad %d", b"quote ' \" %d", "emoji 📂 %d".encode()]
for d in range(20):
    folder = os.path.join(root.encode(), b"dir %02d" % d)
    os.makedirs(folder)
    for i in range(100):
        name = names[i % len(names)] % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"x" * (i * 37))
deep = root.encode()
for i in range(30):
    deep = os.path.join(deep, b"deep%d" % i)
os.makedirs(deep)
secret = os.path.join(root, "secret.txt")
open(secret, "w").write("secret")
os.chmod(secret, 0)
os.symlink("/etc", os.path.join(root, "link to etc"))
EOF
mkdir -p "$work/runtime" "$work/home/.config" "$work/program"
cp "$build/bin/tarnwick" "$build/bin/vindle" "$work/program/"
cp "$build/bin/libtarnwick_webengine.so" "$work/program/" 2>/dev/null || true
if [ ${#run_as[@]} -gt 0 ]; then
  chown -R "$user:" "$work/home" "$work/runtime" "$work/program"
  chown root: "$work/home/files/secret.txt"
fi
chmod 700 "$work/runtime"

# Files come and go, are renamed and grow while the programs show them.
churn() {
  local n=0
  while :; do
    n=$((n + 1))
    local d="$work/home/files/dir $(printf %02d $((n % 20)))"
    mkdir -p "$d" # the random input may have moved it away
    echo "$n" >"$d/churn $n.txt" 2>/dev/null || true
    mv -f "$d/churn $((n - 3)).txt" "$d/moved $n.txt" 2>/dev/null || true
    rm -f "$d/moved $((n - 9)).txt" 2>/dev/null || true
    head -c 4096 /dev/urandom >>"$work/home/files/dir 00/growing.bin" 2>/dev/null || true
    [ $((n % 500)) = 0 ] && : >"$work/home/files/dir 00/growing.bin"
    sleep 0.05
  done
}
"${run_as[@]}" bash -c "$(declare -f churn); work='$work'; churn 2>/dev/null" &
pids+=($!)

# A program under its own X server; ASAN and UBSAN write their reports into $work/reports.
mkdir -p "$work/reports"
chmod 777 "$work/reports"
export ASAN_OPTIONS="log_path=$work/reports/asan:detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="log_path=$work/reports/ubsan:print_stacktrace=1"
one() {
  local name="$1" probeArgs=("${@:2}")
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    set -u
    work="$1"; name="$2"; shift 2
    runas=()
    auth="$work/xauth-$name"
    cp "${XAUTHORITY:-/dev/null}" "$auth"
    if [ "$(id -u)" = 0 ]; then
      runas=(setpriv --reuid=tarnwick-random --regid=tarnwick-random --init-groups --)
      chown tarnwick-random: "$auth"
    fi
    args=()
    [ "$name" = tarnwick ] && args=("$work/home/files")
    env XAUTHORITY="$auth" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
      LC_ALL=C.UTF-8 ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="$UBSAN_OPTIONS" \
      "${runas[@]}" dbus-run-session -- "$work/program/$name" "${args[@]}" >"$work/$name.log" 2>&1 &
    session=$!
    # The program is the session runner'"'"'s child.
    for _ in $(seq 200); do
      pid=$(pgrep -P "$session" -x "$name" || true)
      [ -n "$pid" ] && break
      sleep 0.1
    done
    [ -n "$pid" ] || { echo "$name did not start" >&2; cat "$work/$name.log" >&2; exit 1; }
    rc=0
    "$@" --pid "$pid" || rc=$?
    [ -e "/proc/$pid" ] || { echo "$name is gone" >&2; rc=1; }
    kill "$pid" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
    exit $rc
  ' one "$work" "$name" "$probe" "${probeArgs[@]}"
}

as="$(id -un)"
[ ${#run_as[@]} -gt 0 ] && as="$user"
echo "== $seconds s of random input, seed $seed, as $as; $build"
cd "$work"
rc=0
one tarnwick --random --tarnwick --seconds "$seconds" --seed "$seed" --report 150 \
  --list 260,110,600,600 --log "$work/tarnwick-actions.log" >"$work/tarnwick-probe.txt" 2>&1 &
t=$!
sleep 2 # xvfb-run -a takes the first free display: one at a time
one vindle --random --seconds "$seconds" --seed "$seed" --report 150 --log "$work/vindle-actions.log" \
  --query plain --query dir --query d --query churn --query x --query txt >"$work/vindle-probe.txt" 2>&1 &
v=$!
wait "$t" || rc=1
wait "$v" || rc=1

out="${RANDOM_RUN_OUT:-$build/random-run}"
mkdir -p "$out"
cp "$work"/*-actions.log "$work"/*-probe.txt "$work"/*.log "$out/" 2>/dev/null || true
cp -r "$work/reports" "$out/" 2>/dev/null || true
for p in tarnwick vindle; do
  echo "== $p"
  grep -E "answer after|pings:|gone|did not|no answer" "$work/$p-probe.txt" || true
done
if compgen -G "$work/reports/*san.*" >/dev/null; then
  echo "== sanitizer reports (kept in $out/reports)"
  head -c 4000 "$work"/reports/*san.* || true
  rc=1
fi
echo "== actions, logs and reports kept in $out"
exit $rc
