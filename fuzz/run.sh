#!/usr/bin/env bash
# Fuzzes each target for SECONDS (default 60), at most JOBS (default 4) at a time:
#   fuzz/run.sh [SECONDS] [TARGET...]
# New inputs go to a work corpus in WORK (default /var/tmp/tarnwick-fuzz/TARGET), seeded
# from fuzz/corpus/TARGET, which stays as it is; crashes are kept in WORK/TARGET/crashes.
# Prints, per target, the inputs run, the time and the crashes found.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
bin="${FUZZ_BIN:-$build/fuzz/bin}"
seconds="${1:-60}"
shift || true
work="${WORK:-/var/tmp/tarnwick-fuzz}"
# The targets write the files they read; a folder in memory spares the disk.
export TMPDIR="${TMPDIR:-/dev/shm}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^tarnwick_fuzz_target(\([a-z_0-9]*\)).*/\1/p' "$here/fuzz/targets.cmake")
fi
for t in "${targets[@]}"; do
  [ -x "$bin/${t}_fuzz" ] || { echo "no $bin/${t}_fuzz: build first (scripts/build.sh)" >&2; exit 1; }
done

one() { # target
  local t="$1" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/crashes"
  local start end
  start=$(date +%s)
  "$bin/${t}_fuzz" "$dir/corpus" "$here/fuzz/corpus/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/" -timeout=10 -rss_limit_mb=2048 > "$dir/log" 2>&1 || true
  end=$(date +%s)
  local runs crashes
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  crashes=$(find "$dir/crashes" -type f | wc -l)
  printf '%-12s %12s inputs %6s s %3s crashes (kept in %s)\n' "$t" "${runs:-?}" "$((end - start))" "$crashes" "$dir/crashes"
}
export -f one
export bin work seconds here
printf '%s\n' "${targets[@]}" | xargs -P "${JOBS:-4}" -I{} bash -c 'one {}'
