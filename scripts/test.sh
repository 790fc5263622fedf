#!/bin/sh
# Builds and runs every test: a warnings-as-errors build in build/ and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh build
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build/: release build, warnings are errors"
cmake -S . -B build -DQUILLMAR_WERROR=ON -DQUILLMAR_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build-asan/: address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -DQUILLMAR_WERROR=ON -DQUILLMAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== all tests passed"
