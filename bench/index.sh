#!/usr/bin/env bash
# The volume index beside the tools a user would use instead, measured in one run on one
# generated tree of 300,000 files in 30,000 folders with Chinese names:
#   index build, warm cache      vs  find TREE -xdev            goal: at most 1.0 times
#   index build, cold cache      vs  fdfind . TREE -u           goal: at most 1.2 times
#   name search, end to end      vs  rg -F -c on the index      goal: at most 1.0 times
#   name search, end to end      vs  plocate (built with -l no) goal: 1-2 characters 3 times faster,
#                                                                      case-insensitive 10 times faster
#   the search pass alone, in process                           goal: at most 10 ms
#   vindle holding the results of a query that matches every file: peak memory under 150 MB
# The machine may be shared: everything is written under /tmp (or BENCH_DIR), and the page cache,
# which every other program on the machine relies on, is dropped only for the cold runs, which run
# only when asked: bench/index.sh --cold (as root).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
work="${BENCH_DIR:-${TMPDIR:-/tmp}/tarnwick-index-bench}"
cold=""
for arg in "$@"; do
  case "$arg" in
  --cold) cold=1 ;;
  *) echo "usage: bench/index.sh [--cold]" >&2; exit 2 ;;
  esac
done
runs="${RUNS:-15}"

# The comparison tools; the benchmark's own, not the project's.
missing=()
for p in fd-find ripgrep plocate hyperfine; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/src/libtarnwick_core.a" ] || [ ! -x "$build/bench/vindle_index_bench" ]; then
  BUILD_DIR="$build" "$here/scripts/build.sh" >/dev/null
fi
mkdir -p "$work/index"
# The bench programs built by CMake link the whole application, whose start-up alone costs
# more than a search; the index side is measured as a process that links only the core.
tool="$work/index_bench"
g++ -O2 -std=c++20 -I"$here/src" $(pkg-config --cflags Qt6Core) "$here/bench/index_bench.cpp" \
  "$build/src/libtarnwick_core.a" "$build/src/libtarnwick_platform.a" "$build/src/libtarnwick_core.a" $(pkg-config --libs Qt6Core gio-2.0 gio-unix-2.0 icu-i18n icu-uc) -o "$tool"

tree="$work/tree"
if [ ! -f "$work/tree.done" ]; then
  rm -rf "$tree"
  "$tool" gen "$tree"
  touch "$work/tree.done"
fi
name="$(printf '%s' "$tree" | sed 's/%/%25/g; s#/#%2F#g').fileslist"
index="$work/index/$name"
"$tool" build "$tree" "$index"
db="$work/plocate.db"
updatedb -l no -U "$tree" -o "$db" --prunepaths "" --prunenames "" --prunefs ""

results="$work/results.csv"
echo "case,ours_ms,theirs_ms" > "$results"
# Mean wall time of each command, in milliseconds.
measure() { # label ours theirs [prepare]
  local label="$1" ours="$2" theirs="$3" prepare="${4:-}"
  local json="$work/hf.json"
  local args=(-N -i --style none --warmup 2 --runs "$runs" --export-json "$json")
  if [ -n "$prepare" ]; then args=(-i --style none --runs 5 --prepare "$prepare" --export-json "$json"); fi
  hyperfine "${args[@]}" "$ours" "$theirs" >/dev/null 2>&1
  python3 - "$json" "$label" >> "$results" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("%s,%.2f,%.2f" % (sys.argv[2], r[0]["mean"] * 1000, r[1]["mean"] * 1000))
PY
}

measure "build warm / find -xdev" "$tool build $tree $work/index/warm.tmp" "find $tree -xdev"
if [ -n "$cold" ] && { [ "$(id -u)" -ne 0 ] || [ ! -w /proc/sys/vm/drop_caches ]; }; then
  echo "index.sh: --cold needs root (it writes /proc/sys/vm/drop_caches); cold runs left out" >&2
elif [ -n "$cold" ]; then
  measure "build cold / fdfind -u" "$tool build $tree $work/index/cold.tmp" "fdfind . $tree -u" \
    "sync; echo 3 > /proc/sys/vm/drop_caches"
fi
rm -f "$work/index/warm.tmp" "$work/index/cold.tmp"

python3 - "$results" <<'PY'
import csv, sys
print("%-44s %10s %10s %8s" % ("case (ours / theirs)", "ours ms", "theirs ms", "ratio"))
for row in csv.DictReader(open(sys.argv[1])):
    o, t = float(row["ours_ms"]), float(row["theirs_ms"])
    print("%-44s %10.2f %10.2f %8.2f" % (row["case"], o, t, o / t))
PY

# Name searches. vindle is open when a search starts, so a search end to end is
# measured in the process: from opening the index file to the last result kept as
# vindle keeps its results (the median of 11). The other tools are whole runs of
# their programs, as a user would start them; the same search made as a process of
# ours (program start included) is shown beside them.
searches="$work/searches.csv"
echo "query,case,e2e_ms,first_ms,process_ms,rg_ms,plocate_ms" > "$searches"
for q in 文 r 文档 re 项目报 rep 务图片_readme; do
  for c in on off; do
    i=""; [ "$c" = off ] && i="-i"
    json="$work/hf.json"
    hyperfine -N -i --style none --warmup 2 --runs "$runs" --export-json "$json" \
      "$tool search $index $q $i" "rg -F $i -c $q $index" "plocate -d $db $i -b -c $q" >/dev/null 2>&1
    e2e="$("$tool" e2e "$index" "$q" $i)"
    python3 - "$json" "$q" "$c" "$e2e" >> "$searches" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
e2e = sys.argv[4].split()
print("%s,%s,%s,%s,%.2f,%.2f,%.2f" % (sys.argv[2], sys.argv[3], e2e[0], e2e[-2],
      r[0]["mean"] * 1000, r[1]["mean"] * 1000, r[2]["mean"] * 1000))
PY
  done
done
python3 - "$searches" <<'PY'
import csv, sys
print("name search (ms; goals: end to end <= 1.0 x rg; for 1-2 characters at least 3 x faster than")
print("plocate with case, 10 x without)")
print("(e2e: median of 11 searches in one process; first: the first of them, which reads the index into memory)")
print("%-16s %-4s %8s %8s %8s %8s %8s %7s %7s %12s" % ("query", "case", "e2e", "first", "process", "rg",
      "plocate", "e2e/rg", "1st/rg", "plocate/e2e"))
for row in csv.DictReader(open(sys.argv[1])):
    e, f, rg, pl = float(row["e2e_ms"]), float(row["first_ms"]), float(row["rg_ms"]), float(row["plocate_ms"])
    print("%-16s %-4s %8.2f %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f %12.1f" % (row["query"], row["case"], e, f,
          float(row["process_ms"]), rg, pl, e / rg, f / rg, pl / e))
PY

echo "search pass alone (median of 21, in process):"
for q in 文 r 项目报 rep 务图片_readme; do
  printf '  %-16s case on: %s\n' "$q" "$("$tool" pass "$index" "$q")"
  printf '  %-16s case off: %s\n' "$q" "$("$tool" pass "$index" "$q" -i)"
done
echo "vindle's window, from the search button to the status text (medians of 3 starts; the first search"
echo "of a start also reads the index and loads the type and icon data of the first rows):"
for q in 文 r re 项目报; do
  for k in 1 2 3; do
    "$build/bench/vindle_index_bench" "$work/index" "$tree" "$q" 2>/dev/null \
      | sed -n 's/.*first search \([0-9]*\) ms, later searches \([0-9]*\) ms.*/\1 \2/p'
  done | python3 -c '
import sys
rows = [list(map(int, l.split())) for l in sys.stdin if l.strip()]
first = sorted(r[0] for r in rows)[len(rows) // 2]
later = sorted(r[1] for r in rows)[len(rows) // 2]
print("  %-16s first search %3d ms, later searches %3d ms" % (sys.argv[1], first, later))' "$q"
done
echo "vindle with the results of '.' (every file):"
"$build/bench/vindle_index_bench" "$work/index" "$tree" .
