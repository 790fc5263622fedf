#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan), replays the
# regression inputs kept under tests/data/fuzz/, then fuzzes each target for
# SECONDS seconds (default 60) on top of its seed corpus.  A finding fails the
# run and is copied to tests/data/fuzz/<target>/ to be kept as a regression.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
sh scripts/deps.sh build fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUILLMAR_FUZZ=ON -DQUILLMAR_BUILD_TESTS=OFF \
  -DQUILLMAR_BUILD_TOOLS=OFF -DQUILLMAR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target fuzz_load fuzz_roundtrip fuzz_calls fuzz_edits fuzz_preserve

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
status=0
for target in load roundtrip calls edits preserve; do
  bin=build-fuzz/fuzz/fuzz_$target
  kept=tests/data/fuzz/$target
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then
    echo "== fuzz_$target: replaying $(ls "$kept" | wc -l) kept inputs"
    "$bin" "$kept"/* >/dev/null 2>&1 || { echo "fuzz_$target fails on a kept input"; "$bin" "$kept"/* 2>&1 | tail -30; status=1; }
  fi
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$target: ${seconds}s"
  seeds=fuzz/corpus/$target
  [ -d "$seeds" ] || seeds=""
  if ! "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3000 -max_len=16384 -print_final_stats=1 \
       -artifact_prefix="$artifacts" "$corpus" $seeds > "build-fuzz/fuzz_$target.log" 2>&1; then
    tail -40 "build-fuzz/fuzz_$target.log"
    mkdir -p "$kept"
    cp "$artifacts"* "$kept"/ 2>/dev/null || true
    echo "fuzz_$target found a fault; its input is in $kept/"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/fuzz_$target.log" | sed "s/^/   /"
  fi
done
exit $status
