#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for SECONDS
# (default 30), all at once. Inputs found on the way go to build-fuzz/corpus/,
# never to the seeds in fuzz/corpus/. Fails when a target finds anything; its
# input is then kept as build-fuzz/findings/<target>-crash-*.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
targets=(config dos_line ansi compose body_row check wrap)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DPLACARDSMITH_FUZZ=ON -DPLACARDSMITH_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p "$build/findings"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no finding"
  else
    echo "fuzz $target: FINDING (log $build/$target.log)"
    tail -n 40 "$build/$target.log"
    failed=1
  fi
done
exit "$failed"
