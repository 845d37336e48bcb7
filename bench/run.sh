#!/usr/bin/env bash
# The large-site benchmark in one command: builds a Release binary in a build
# folder of its own, writes the large site (1,000 layers, 1,000,000 depths,
# 10,000 spectrum rows), runs vantorik on it and prints wall time, peak
# resident memory and the rates of reading and writing, then runs the
# micro-benchmarks (reader, number fields, whole run beside the bare loop),
# and last the in-process rates of the library against one process per site
# on the layered and the uniform example sites.
#
#   bench/run.sh                 # everything
#   BENCH_RUNS=5 bench/run.sh    # best of 5 whole runs (default 3)
#   BENCH_BUILD_DIR=/tmp/bb BENCH_SITE=/tmp/site bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build-bench}
site=${BENCH_SITE:-$build/site}
runs=${BENCH_RUNS:-3}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTORIK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantorik bench_gensite bench_micro bench_library >/dev/null

mkdir -p "$site"
"$build/bench/bench_gensite" "$site"
root=$(pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
case $site in /*) ;; *) site=$root/$site ;; esac

read_bytes=$(($(stat -c %s "$site/layer.csv") + $(stat -c %s "$site/S_AG.csv") + $(stat -c %s "$site/depth.csv")))
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "site: $(wc -l <"$site/layer.csv") layer rows, $(wc -l <"$site/S_AG.csv") spectrum-file rows, $(wc -l <"$site/depth.csv") depths; $read_bytes bytes of input"

# Wall time and peak resident set from GNU time's format, measured around the
# program alone; the best of the runs is reported.
best_wall=""
best_rss=""
for ((i = 1; i <= runs; i++)); do
  stats=$(cd "$site" && { /usr/bin/env time -f '%e %M' "$build/vantorik" >/dev/null; } 2>&1 | tail -1) || {
    echo "vantorik failed on the large site" >&2
    exit 1
  }
  read -r wall rss <<<"$stats"
  if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
  if [ -z "$best_rss" ] || [ "$rss" -gt "$best_rss" ]; then best_rss=$rss; fi
done
written=$(($(stat -c %s "$site/mode.csv") + $(stat -c %s "$site/response.csv")))
depths=$(wc -l <"$site/depth.csv")

awk -v wall="$best_wall" -v rss="$best_rss" -v rd="$read_bytes" -v wr="$written" -v n="$depths" 'BEGIN {
  budget = (64 * n + 16 * 1048576) / 1024
  printf "whole run: %.2f s wall (best of runs), target under 2 s\n", wall
  printf "peak resident memory: %.1f MiB, budget 64 bytes per depth + 16 MiB = %.1f MiB\n", rss / 1024, budget / 1024
  printf "read %.1f MB at %.1f MB/s, wrote %.1f MB at %.1f MB/s\n", rd / 1e6, rd / 1e6 / wall, wr / 1e6, wr / 1e6 / wall
}'

echo
"$build/bench/bench_micro" "$site"

echo
for example in layered uniform; do
  "$build/bench/bench_library" "$build/vantorik" "$root/examples/$example"
  echo
done
