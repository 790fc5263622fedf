#!/bin/sh
# Builds the library and runs the example host on the bundled document.
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh build
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target quillmar_example_state
./build/examples/quillmar_example_state
