#!/bin/sh
# Builds the benchmarks in release mode and runs them: first quillmar beside
# pugixml by the protocol of docs/benchmarks.md (scripts/compare.sh), then the
# micro-benchmarks of the entries.
#   sh scripts/bench.sh [RUNS, default 9] [micro-benchmark filter, default: all]
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh build
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_BUILD_BENCH=ON -DQUILLMAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target quillmar_bench quillmar_compare
sh scripts/compare.sh build-bench/bench/quillmar_compare "${1:-9}"
echo "== micro-benchmarks"
./build-bench/bench/quillmar_bench --benchmark_filter="${2:-.}"
