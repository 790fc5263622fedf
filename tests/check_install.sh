#!/bin/sh
# Installs quillmar from a build tree into a scratch prefix, then builds and
# runs a small consumer against it twice: through find_package(quillmar
# CONFIG) and through pkg-config.
set -eu
build=$1
src=$(cd "$(dirname "$0")" && pwd)/consumer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'quillmar.pc' | head -n 1)")/..

echo "-- find_package"
cmake -S "$src" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer_c" "$work/a.xml"
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer_cpp" "$work/b.xml"

echo "-- pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -o "$work/pc_c" "$src/consumer.c" $(pkg-config --cflags --libs quillmar)
c++ -std=c++20 -o "$work/pc_cpp" "$src/consumer.cpp" $(pkg-config --cflags --libs quillmar)
LD_LIBRARY_PATH=$libdir "$work/pc_c" "$work/c.xml"
LD_LIBRARY_PATH=$libdir "$work/pc_cpp" "$work/d.xml"
