#!/bin/sh
# Builds and runs every test: a warnings-as-errors build in build/, a
# build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
# the tests of threads under ThreadSanitizer in build-tsan/, and the
# 32-bit Windows DLL in build-win/, cross-built, its tests run under
# Wine (QUILLMAR_SKIP_WINDOWS=1 leaves that part out).  Builds and tests
# run as many jobs at once as there are processors, or QUILLMAR_JOBS.
# Missing Debian packages are installed first; with QUILLMAR_NO_INSTALL=1
# (`make check`) nothing is installed, and the Windows part runs only when
# its cross compiler and Wine are there.
set -eu
cd "$(dirname "$0")/.."
install=1
[ "${QUILLMAR_NO_INSTALL:-0}" = 1 ] && install=0
[ $install = 1 ] && sh scripts/deps.sh build
jobs=${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== build/: release build, warnings are errors"
cmake -S . -B build -DQUILLMAR_WERROR=ON -DQUILLMAR_BUILD_TESTS=ON -DQUILLMAR_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build-asan/: address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -DQUILLMAR_WERROR=ON -DQUILLMAR_BUILD_TESTS=ON -DQUILLMAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== build-tsan/: the tests of calls on many threads, under ThreadSanitizer"
cmake -S . -B build-tsan -DQUILLMAR_WERROR=ON -DQUILLMAR_BUILD_TESTS=ON -DQUILLMAR_BUILD_TOOLS=OFF -DQUILLMAR_TSAN=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-tsan -j "$jobs" --target quillmar_threads_tests quillmar_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(Threads|Overlaps)\.'

windows=1
[ "${QUILLMAR_SKIP_WINDOWS:-0}" = 1 ] && windows=0
if [ $install = 0 ] && [ $windows = 1 ] && ! { command -v i686-w64-mingw32-g++ && command -v wine; } >/dev/null; then
  echo "== build-win/: left out, no i686 mingw-w64 compiler or Wine here (make test installs them)"
  windows=0
fi
if [ $windows = 1 ]; then
  echo "== build-win/: the 32-bit Windows DLL, its tests under Wine"
  [ $install = 1 ] && sh scripts/deps.sh windows
  cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DQUILLMAR_WERROR=ON \
    -DQUILLMAR_BUILD_TESTS=ON >/dev/null
  cmake --build build-win -j "$jobs"
  ctest --test-dir build-win --output-on-failure -j "$jobs"
fi
echo "== all tests passed"
