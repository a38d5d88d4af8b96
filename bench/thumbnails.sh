#!/usr/bin/env bash
# Thumbnails of the icon views beside GNOME's picture thumbnailer, in one run:
#   2,000 photographs (1600 x 1066 JPEG) into an empty cache, one at a time and on the
#   list's number of workers     vs  gdk-pixbuf-thumbnailer -s 128, one process a file, as
#                                    GNOME runs it, one at a time and as many at once
#                                    goal: more thumbnails per second, memory shown beside
#   10,000 pictures in the large-icon view on a warm cache: the thumbnails on screen shown
#   within a second of opening the folder; a page scrolled every frame without the window
#   thread waiting more than 50 ms
# Medians of RUNS runs (3); the machine is shared, so the load average is printed with them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
work="${BENCH_DIR:-/tmp/tarnwick-thumbnail-bench}"
runs="${RUNS:-3}"
tool="$build/bench/thumbnails_bench"
[ -x "$tool" ] || BUILD_DIR="$build" "$here/scripts/build.sh" >/dev/null
command -v gdk-pixbuf-thumbnailer >/dev/null || {
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libgdk-pixbuf2.0-bin
}
mkdir -p "$work"
if [ ! -f "$work/photos.done" ]; then
  rm -rf "$work/photos"
  "$tool" photos "$work/photos" 2000 1600 1066 2>/dev/null
  touch "$work/photos.done"
fi
threads=$(( $(nproc) / 4 )); [ "$threads" -lt 2 ] && threads=2; [ "$threads" -gt 4 ] && threads=4
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; $threads workers"

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ours() { # threads -> seconds and peak KB
  rm -rf "$work/cache"
  XDG_CACHE_HOME="$work/cache" "$tool" make "$work/photos" "$1" 2>/dev/null \
    | sed -n 's/.* in \([0-9.]*\) s: .*peak memory \([0-9]*\) KB/\1 \2/p'
}
theirs() { # processes at once -> seconds and the largest process's KB
  rm -rf "$work/peer"; mkdir -p "$work/peer"
  cd "$work/photos"
  /usr/bin/time -f "%e %M" sh -c "ls | xargs -P $1 -I{} gdk-pixbuf-thumbnailer -s 128 {} $work/peer/{}.png" 2>&1 | tail -1
  cd - >/dev/null
}
printf '%-34s %10s %12s %14s\n' "2,000 photos" "seconds" "thumbs/s" "memory KB"
for n in 1 "$threads"; do
  o=(); t=(); om=0; tm=0
  for _ in $(seq "$runs"); do
    read -r s m < <(ours "$n"); o+=("$s"); om=$m
    read -r s m < <(theirs "$n"); t+=("$s"); tm=$m
  done
  os=$(printf '%s\n' "${o[@]}" | median); ts=$(printf '%s\n' "${t[@]}" | median)
  printf '%-34s %10.2f %12.1f %14s\n' "ours, $n at once" "$os" "$(echo "2000 / $os" | bc -l)" "$om (process)"
  printf '%-34s %10.2f %12.1f %14s\n' "gdk-pixbuf-thumbnailer, $n at once" "$ts" "$(echo "2000 / $ts" | bc -l)" \
    "$tm x $n"
  printf '%-34s %10.2f\n' "ratio (theirs / ours)" "$(echo "$ts / $os" | bc -l)"
done

# 10,000 names of the 2,000 pictures (hard links: each its own file and URI, no more disk).
if [ ! -f "$work/many.done" ]; then
  rm -rf "$work/many"; mkdir -p "$work/many"
  for k in 0 1 2 3 4; do for f in "$work"/photos/*.jpg; do ln -f "$f" "$work/many/$(basename "$f" .jpg)_$k.jpg"; done; done
  touch "$work/many.done"
fi
rm -rf "$work/cache"
XDG_CACHE_HOME="$work/cache" "$tool" make "$work/many" "$threads" 2>/dev/null | sed 's/^/warming the cache: /'
echo "10,000 pictures in the large-icon view, warm cache:"
XDG_CACHE_HOME="$work/cache" "$tool" scroll "$work/many" 2>/dev/null | sed 's/^/  /'
