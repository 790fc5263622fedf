#!/bin/sh
# Builds the benchmarks in release mode and runs them; the load benchmark
# parses its 100 MB document with pugixml too and prints the throughput and
# peak memory of both.
#   sh scripts/bench.sh [benchmark filter, default: all]
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh build
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_BUILD_BENCH=ON -DQUILLMAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target quillmar_bench
./build-bench/bench/quillmar_bench --benchmark_filter="${1:-.}"
