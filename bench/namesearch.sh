#!/usr/bin/env bash
# vindle's name search over 3,000,000 names (NAMES), the index held in memory as vindle holds
# it, beside plocate over the same paths (plocate-build --plaintext -l no), in one run:
#   each query with every result kept     vs  plocate -b -c [-i]   goal: >= 10 x plocate -i,
#                                                                        >= 5 x plocate
#   each keystroke of 即时搜索 in vindle's window until its first rows are painted (goal:
#   <= 16 ms for 3+ characters, <= 50 ms for 1-2), until its search ended with the count,
#   and the window thread's longest stall (by the clock, and by its own processor time)
# Ours: the median of 11 searches in the process; plocate: the mean of RUNS (10) runs of the
# program, as a user runs it. The machine is shared: the load average is printed with them.
# Where the clock cannot decide, CALLGRIND=1 also counts instructions under callgrind (slow):
# ours, one search on the held index on every thread it uses; plocate, the whole process
# (a copy of it: valgrind runs no set-group-id program).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
work="${BENCH_DIR:-/tmp/tarnwick-namesearch-bench}"
names="${NAMES:-3000000}"
runs="${RUNS:-10}"
tool="$build/bench/vindle_namesearch_bench"
[ -x "$tool" ] || BUILD_DIR="$build" "$here/scripts/build.sh" >/dev/null
missing=()
for p in plocate hyperfine; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
mkdir -p "$work"
if [ ! -f "$work/$names.done" ]; then
  rm -rf "$work/index" "$work/plocate.db"
  "$tool" synth "$work" "$names"
  plocate-build -l no -p "$work/paths.txt" "$work/plocate.db"
  rm -f "$work/paths.txt"
  touch "$work/$names.done"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
printf '%-16s %-5s %10s %10s %10s %8s %8s\n' query case results ours_ms plocate_ms ratio counts
for q in 文 r 文档 re 项目报 rep report 务图片_readme; do
  for c in on off; do
    i=""; [ "$c" = off ] && i="-i"
    ours="$("$tool" e2e "$work" "$q" $i 2>/dev/null)"
    ours_ms="$(echo "$ours" | sed -n 's/^\([0-9.]*\) ms.*/\1/p')"
    ours_n="$(echo "$ours" | sed -n 's/.* ms, \([0-9]*\) results.*/\1/p')"
    hyperfine -N -i --style none --warmup 2 --runs "$runs" --export-json "$work/hf.json" \
      "plocate -d $work/plocate.db $i -b -c $q" >/dev/null 2>&1
    theirs_ms="$(python3 -c "import json;print('%.3f'%(json.load(open('$work/hf.json'))['results'][0]['mean']*1000))")"
    theirs_n="$(plocate -d "$work/plocate.db" $i -b -c "$q" || true)"
    same=same; [ "$ours_n" = "$theirs_n" ] || same="DIFFER($theirs_n)"
    printf '%-16s %-5s %10s %10s %10s %8.1f %8s\n' "$q" "$c" "$ours_n" "$ours_ms" "$theirs_ms" \
      "$(echo "$theirs_ms / $ours_ms" | bc -l)" "$same"
  done
done
if [ "${CALLGRIND:-0}" = 1 ]; then
  cp "$(command -v plocate)" "$work/plocate-copy"
  chmod 755 "$work/plocate-copy"
  count() { grep -o 'Collected : [0-9]*' "$1" | awk '{print $3}'; }
  printf '%-16s %-5s %16s %16s %8s\n' query case ours_instr plocate_instr ratio
  for q in r re 项目报 rep; do
    for c in on off; do
      i=""; [ "$c" = off ] && i="-i"
      valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='SearchIndexRows*' \
        --toggle-collect='*shareOut*lambda()#1*' "$tool" count "$work" "$q" $i >/dev/null 2>"$work/cg.log"
      ours="$(count "$work/cg.log")"
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$work/plocate-copy" -d "$work/plocate.db" $i -b -c "$q" \
        >/dev/null 2>"$work/cg.log" || true
      theirs="$(count "$work/cg.log")"
      printf '%-16s %-5s %16s %16s %8.1f\n' "$q" "$c" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
    done
  done
fi
echo "held: $("$tool" e2e "$work" x 2>/dev/null | sed -n 's/.*held in \([0-9]*\) ms.*/\1 ms to read the index and make its filter (on a worker, at start)/p')"
for word in 项目报告 report; do
  for c in on off; do
    i=""; [ "$c" = off ] && i="-i"
    echo "即时搜索, typing \"$word\", case $c:"
    "$tool" keys "$work" "$word" $i 2>/dev/null | sed 's/^/  /'
  done
done
