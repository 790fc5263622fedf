#!/bin/sh
# Installs quillmar from a build tree into a scratch prefix, then builds and
# runs small programs of a user's own against it: a C program from a project
# that enables C only and a C++ program, through find_package(quillmar
# CONFIG); both through pkg-config, with the Makefile of getting-started; and
# the installed quillmar tool; and the programs and build files of
# docs/getting-started.md, taken from the page.  With the shared library it
# also vendors the source tree with add_subdirectory, which must build no
# tests and no tool.
#   check_install.sh BUILD_DIR            the shared library of that build
#   check_install.sh SOURCE_DIR static    a static library built here first
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "${2:-}" = static ]; then
  cmake -S "$1" -B "$work/static" -DQUILLMAR_SHARED=OFF -DQUILLMAR_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/static" -j "$jobs" >/dev/null
  build=$work/static
else
  build=$1
fi

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'quillmar.pc' | head -n 1)")/..
export LD_LIBRARY_PATH="$libdir"

echo "-- find_package"
cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
cmake -S "$here/consumer/cpp" -B "$work/cmake-cpp" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-cpp" >/dev/null
"$work/cmake/consumer_c" "$work/a.xml"
"$work/cmake-cpp/consumer_cpp" "$work/b.xml"

echo "-- pkg-config and make"
cp -r "$here/consumer" "$work/make"
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$work/make" >/dev/null
"$work/make/consumer" "$work/c.xml"
"$work/make/consumer_cpp" "$work/d.xml"

echo "-- the installed tool"
id=$("$prefix/bin/quillmar" get "$work/a.xml" /state/@id)
[ "$id" = 42 ] || { echo "bin/quillmar get gave '$id', not 42"; exit 1; }
echo "bin/quillmar get a.xml /state/@id: $id"

echo "-- the getting-started guide, as written"
guide=$here/../docs/getting-started.md
block() { awk -v open="\`\`\`$1" '$0 == open { on = 1; next } on && $0 == "```" { exit } on { print }' "$guide"; }
mkdir "$work/guide"
block c >"$work/guide/main.c"
block cpp >"$work/guide/main.cpp"
block cmake >"$work/guide/CMakeLists.txt"
block make >"$work/guide/Makefile"
cmake -S "$work/guide" -B "$work/guide/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/guide/cmake" >/dev/null
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$work/guide" myhost >/dev/null
c++ -std=c++20 -o "$work/guide/myhost_cpp" "$work/guide/main.cpp" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs quillmar)
for host in cmake/myhost myhost myhost_cpp; do
  (cd "$work/guide" && rm -f state.xml && "./$host" && grep -q '<watch>x + 1</watch>' state.xml) ||
    { echo "the guide's $host did not save its state.xml"; exit 1; }
  echo "$host saved state.xml"
done

if [ "${2:-}" != static ]; then
  echo "-- add_subdirectory"
  source=$(cd "$here/.." && pwd)
  cmake -S "$here/consumer" -B "$work/vendored" -DQUILLMAR_SOURCE="$source" >/dev/null
  cmake --build "$work/vendored" -j "$jobs" >/dev/null
  "$work/vendored/consumer_c" "$work/e.xml"
  for dir in tests tools examples; do
    [ ! -d "$work/vendored/quillmar/$dir" ] || { echo "a vendored quillmar built its $dir"; exit 1; }
  done
fi
