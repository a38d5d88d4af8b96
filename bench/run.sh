#!/usr/bin/env bash
# Builds and runs every benchmark, one after another; each prints its figures beside the tool a
# user would use instead and its goal. At the end the figures that have a goal are printed again
# together, with the load average of the machine at that moment (a shared machine is noisy: read
# the ratios, and run again when the load was high). Each script's whole output is kept in
# BUILD_DIR/bench-logs/. Arguments are script names to run instead of all (run.sh memory textsearch).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
build="${BUILD_DIR:-$here/build}"
logs="$build/bench-logs"
mkdir -p "$logs"
scripts=()
if [ $# -gt 0 ]; then
  for name in "$@"; do scripts+=("$here/bench/${name%.sh}.sh"); done
else
  for script in "$here"/bench/*.sh; do
    [ "$(basename "$script")" = run.sh ] || scripts+=("$script")
  done
fi
status=0
for script in "${scripts[@]}"; do
  name="$(basename "$script" .sh)"
  echo "== $name (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  BUILD_DIR="$build" bash "$script" 2>&1 | tee "$logs/$name.txt" || status=1
done
echo
echo "== every figure with a goal (whole outputs in $logs)"
for script in "${scripts[@]}"; do
  name="$(basename "$script" .sh)"
  grep -E "goal" "$logs/$name.txt" | grep -vE "^#|goals?:$" | sed "s/^/$name: /" || true
done
exit $status
