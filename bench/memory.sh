#!/usr/bin/env bash
# The programs' own memory, started as a user starts them, beside the file managers a user would
# use instead, in one run on one virtual display (Xvfb, software OpenGL):
#   Tarnwick at rest, empty folder     vs  PCManFM-Qt, Dolphin   goal: <= 105 MB resident, peak <= 150 MB
#   Tarnwick with 100,000 rows         vs  PCManFM-Qt, Dolphin   goal: <= 150 MB resident
#   Tarnwick with 1,000,000 rows                                 goal: <= 400 MB resident, peak <= 450 MB
# Each program gets a fresh home, its own session bus and the folder on its command line (Tarnwick,
# which reads none, through its stored first tab); it is "at rest" once it has used no processor
# time for 3 seconds. Resident and peak are VmRSS and VmHWM of the process; threads beside them.
# The peers are installed for the run if missing (the benchmark's, not the project's); a peer that
# cannot be installed is left out. With --smaps the largest mappings of each Tarnwick run are listed.
# Usage: bench/memory.sh [--smaps] [--quick (no 1,000,000)]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
work="${BENCH_DIR:-$build/bench-memory}"
smaps="" quick=""
for arg in "$@"; do
  case "$arg" in
  --smaps) smaps=1 ;;
  --quick) quick=1 ;;
  *) echo "usage: bench/memory.sh [--smaps] [--quick]" >&2; exit 2 ;;
  esac
done

missing=()
for p in pcmanfm-qt dolphin xvfb dbus; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null || echo "memory.sh: could not install ${missing[*]}; the peers missing are left out" >&2
fi
[ -x "$build/bin/tarnwick" ] || BUILD_DIR="$build" "$here/scripts/build.sh" >/dev/null

# The program runs from a folder of its own: its settings live beside it, and the build's own
# folder (which the tests use) stays untouched.
mkdir -p "$work/bin"
cp -f "$build/bin/tarnwick" "$build/bin/vindle" "$work/bin/"
cp -f "$build/bin/"libtarnwick_webengine*.so "$work/bin/" 2>/dev/null || true

exec python3 - "$work" "$smaps" "$quick" <<'PY'
import os, shutil, signal, subprocess, sys, time

work, want_smaps, quick = sys.argv[1], sys.argv[2] == "1", sys.argv[3] == "1"
tick = os.sysconf("SC_CLK_TCK")

def make_folder(path, count):
    done = path + ".done"
    if os.path.exists(done):
        return
    print("creating %d files in %s ..." % (count, path), flush=True)
    os.makedirs(path, exist_ok=True)
    exts = [".txt", ".jpg", ".cpp", ".pdf", ".mp3", "", ".tar.gz", ".html", ".png", ".md"]
    stems = ["report", "照片", "notes", "文档", "track", "data", "备份", "page"]
    for i in range(count):
        with open(os.path.join(path, "%s_%d%s" % (stems[i % 8], i, exts[i % 10])), "wb") as f:
            if i % 3:
                f.truncate((i * 7919) % 100000)
    for i in range(200):
        os.makedirs(os.path.join(path, "folder %d" % i), exist_ok=True)
    open(done, "w").close()

folders = {"empty": os.path.join(work, "empty"), "100k": os.path.join(work, "rows-100000")}
os.makedirs(folders["empty"], exist_ok=True)
make_folder(folders["100k"], 100000)
if not quick:
    folders["1M"] = os.path.join(work, "rows-1000000")
    make_folder(folders["1M"], 1000000)

def status(pid):
    out = {}
    try:
        for line in open("/proc/%d/status" % pid):
            k, _, v = line.partition(":")
            out[k] = v.strip()
    except OSError:
        pass
    return out

def cpu_ticks(pid):
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return None

def smaps_by_mapping(pid, top=14):
    sizes, name = {}, None
    try:
        for line in open("/proc/%d/smaps" % pid):
            parts = line.split()
            if len(parts) >= 5 and "-" in parts[0] and ":" in parts[3]:
                name = " ".join(parts[5:]) if len(parts) > 5 else "[anonymous]"
                if name.startswith(("/memfd:", "/dev/shm", "/SYSV")):
                    name = "[shared memory]"
                elif name.startswith("/"):
                    name = os.path.basename(name)
            elif parts and parts[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(parts[1])
    except OSError:
        return []
    return sorted(sizes.items(), key=lambda kv: -kv[1])[:top]

def start_display():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()

def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

def measure(label, argv, folder_key, display, setup=None, timeout=240):
    home = os.path.join(work, "home-" + label.replace(" ", "_") + "-" + folder_key)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "QT_", "KDE"))}
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    env.update(HOME=home, DISPLAY=display, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=home + "/.config",
               XDG_CACHE_HOME=home + "/.cache", XDG_DATA_HOME=home + "/.local/share", LANG="C.UTF-8")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=unix:path=" + runtime + "/bus", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    if setup:
        setup(home)
    started = time.time()
    program = subprocess.Popen(argv, env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    last, quiet_since, rss = None, None, {}
    while time.time() - started < timeout:
        time.sleep(0.25)
        ticks = cpu_ticks(program.pid)
        if ticks is None:
            break
        now = time.time()
        if ticks != last:
            last, quiet_since = ticks, now
        elif now - quiet_since >= 3 and now - started >= 4:
            break
    st = status(program.pid)
    result = {"rss": int(st.get("VmRSS", "0 kB").split()[0]) / 1024,
              "hwm": int(st.get("VmHWM", "0 kB").split()[0]) / 1024,
              "threads": int(st.get("Threads", "0")), "seconds": time.time() - started,
              "maps": smaps_by_mapping(program.pid) if want_smaps else []}
    stop(program)
    stop(bus)
    shutil.rmtree(home, ignore_errors=True)
    return result

def tarnwick_setup(folder):
    def setup(home):
        with open(os.path.join(work, "bin", "conf.ini"), "w") as conf:
            conf.write("[path]\n0=%s\n" % folder)
        for name in ("config.ini", "ilist.Dat", "bgroup.Dat"):
            try:
                os.remove(os.path.join(work, "bin", name))
            except OSError:
                pass
    return setup

goals = {"empty": (105, 150), "100k": (150, None), "1M": (400, 450)}
peers = [("PCManFM-Qt", "pcmanfm-qt"), ("Dolphin", "dolphin")]
xvfb, display = start_display()
rows = []
try:
    for key, folder in folders.items():
        r = measure("tarnwick", [os.path.join(work, "bin", "tarnwick")], key, display, tarnwick_setup(folder),
                    timeout=600)
        rows.append(("Tarnwick", key, r))
        if key == "1M":
            continue
        for name, command in peers:
            if shutil.which(command):
                rows.append((name, key, measure(name, [command, folder], key, display)))
finally:
    stop(xvfb)

load = open("/proc/loadavg").read().split()[:3]
print("memory as started by a user (Xvfb, software OpenGL); load average %s" % " ".join(load))
print("%-12s %-7s %9s %9s %8s %9s" % ("program", "folder", "rest MB", "peak MB", "threads", "settled"))
for name, key, r in rows:
    print("%-12s %-7s %9.1f %9.1f %8d %8.1fs" % (name, key, r["rss"], r["hwm"], r["threads"], r["seconds"]))
by = {(n, k): r for n, k, r in rows}
names = {"empty": "at rest, empty folder", "100k": "100,000 rows", "1M": "1,000,000 rows"}
for key in folders:
    t = by.get(("Tarnwick", key))
    if not t:
        continue
    rest_goal, peak_goal = goals[key]
    beside = ", ".join("%s %.1f MB" % (name, by[(name, key)]["rss"]) for name, _ in peers if (name, key) in by)
    met = t["rss"] <= rest_goal and (peak_goal is None or t["hwm"] <= peak_goal)
    print("memory %-22s Tarnwick %.1f MB, peak %.1f MB (%s)   goal <= %d MB%s: %s   load average %s" % (
        names[key], t["rss"], t["hwm"], beside or "no peer", rest_goal,
        ", peak <= %d MB" % peak_goal if peak_goal else "", "met" if met else "NOT met", load[0]))
for name, key, r in rows:
    if r["maps"]:
        print("largest mappings of %s, %s (resident KB):" % (name, key))
        for mapping, kb in r["maps"]:
            print("  %8d  %s" % (kb, mapping))
PY
