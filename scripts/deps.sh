#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Idempotent: a machine that has them all is left untouched.
#   scripts/deps.sh build     compiler, CMake, GoogleTest, and for the benchmarks Google
#                             Benchmark and the peers they measure side by side (pugixml,
#                             RapidXML, tinyxml2, libxml2, expat)
#   scripts/deps.sh windows   the i686 mingw-w64 cross compiler and Wine
#   scripts/deps.sh fuzz      clang with libFuzzer
set -eu

want=""
for kind in "${@:-build}"; do
  case "$kind" in
    build) want="$want cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev librapidxml-dev libtinyxml2-dev libexpat1-dev pkg-config libxml2-dev gnucobol3" ;;
    windows) want="$want g++-mingw-w64-i686 wine wine32 googletest" ;;
    fuzz) want="$want clang libclang-rt-dev" ;;  # libFuzzer and the sanitizer runtimes
    bench) want="$want libpugixml-dev librapidxml-dev libtinyxml2-dev libexpat1-dev libxml2-dev" ;;  # part of build now
    *) echo "deps.sh: unknown kind '$kind'" >&2; exit 2 ;;
  esac
done

missing=""
for pkg in $want; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0

as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
case " $missing " in
  *" wine32 "*)
    dpkg --print-foreign-architectures | grep -qx i386 || $as_root dpkg --add-architecture i386 ;;
esac
echo "deps.sh: installing$missing"
$as_root apt-get update -q
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends $missing
