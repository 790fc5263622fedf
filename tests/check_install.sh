#!/bin/sh
# Installs quillmar from a build tree into a scratch prefix, then builds and
# runs a small consumer against it twice: through find_package(quillmar
# CONFIG) and through pkg-config.
#   check_install.sh BUILD_DIR            the shared library of that build
#   check_install.sh SOURCE_DIR static    a static library built here first
set -eu
src=$(cd "$(dirname "$0")" && pwd)/consumer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
static=
if [ "${2:-}" = static ]; then
  static=--static
  cmake -S "$1" -B "$work/static" -DQUILLMAR_SHARED=OFF -DQUILLMAR_BUILD_TESTS=OFF -DQUILLMAR_BUILD_TOOLS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/static" -j "${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
  build=$work/static
else
  build=$1
fi

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'quillmar.pc' | head -n 1)")/..

echo "-- find_package"
cmake -S "$src" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer_c" "$work/a.xml"
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer_cpp" "$work/b.xml"

echo "-- pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -o "$work/pc_c" "$src/consumer.c" $(pkg-config $static --cflags --libs quillmar)
c++ -std=c++20 -o "$work/pc_cpp" "$src/consumer.cpp" $(pkg-config $static --cflags --libs quillmar)
LD_LIBRARY_PATH=$libdir "$work/pc_c" "$work/c.xml"
LD_LIBRARY_PATH=$libdir "$work/pc_cpp" "$work/d.xml"
