#!/usr/bin/env bash
# Bounded fuzzing: builds the libFuzzer targets with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer in a build folder of their own, then runs each
# target for FUZZ_SECONDS (60 by default) from the seeds in fuzz/corpus/.
# Exits non-zero on any crash, leak, sanitizer report or time-out; the input
# that caused it is left in <build>/artifacts/.
#
#   fuzz/run.sh                      # all targets, 60 s each
#   FUZZ_SECONDS=10 fuzz/run.sh run_fuzz
#   FUZZ_BUILD_DIR=/tmp/fz fuzz/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-2}
targets=("$@")
((${#targets[@]})) || targets=(reader_fuzz run_fuzz fields_fuzz soils_fuzz motion_fuzz plot_fuzz curves_fuzz suite_fuzz nonlinear_fuzz)

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORIK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

mkdir -p "$build/artifacts"
# Absolute paths, so the folders do not depend on where a target runs.
root=$(pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
failed=()
for t in "${targets[@]}"; do
  seeds=$root/fuzz/corpus/${t%_fuzz}
  work=$build/corpus/${t%_fuzz}
  mkdir -p "$work"
  echo "== $t: ${seconds}s"
  # The first folder receives new inputs; the seeds stay as they are.
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=8192 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$work" "$seeds"; then
    failed+=("$t")
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzzing: no faults"
