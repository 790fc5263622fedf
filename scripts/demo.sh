#!/bin/sh
# Builds the library and the quillmar tool, then runs a short session with
# the tool on the bundled debugger state, examples/state.xml (edits go to a
# scratch copy).
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh build
echo "== building the library and the quillmar tool into build/"
cmake -S . -B build >/dev/null
if ! MAKEFLAGS= cmake --build build -j "${QUILLMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target quillmar_cli >build/demo-build.log 2>&1; then
  cat build/demo-build.log
  exit 1
fi
echo "== a session with the tool on examples/state.xml (edits go to a scratch copy)"
tool=$PWD/build/tools/quillmar
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp examples/state.xml "$copy/state.xml"
cd "$copy"
state=state.xml

run() {
  echo "\$ quillmar $*"
  "$tool" "$@"
}

run list "$state"
run get "$state" "/state/breakpoints/bp[3]/@condition"
run list "$state" /state/watches
run check "$state" || true
# The comment at its top would go: the first edit is refused, then forced.
run set "$state" "/state/breakpoints/bp[1]/@line" 90 || true
run set "$state" "/state/breakpoints/bp[1]/@line" 90 --force
run del "$state" "/state/watches/watch[2]"
run add "$state" /state/watches/watch "argv[1]"
run add "$state" /state/breakpoints/bp --attr file=main.c --attr line=12
run get "$state" "//bp[@file='orders.c']/@line" --all
run count "$state" "//window"
run mv "$state" "/state/breakpoints/bp[last()]" "/state/breakpoints/bp[1]" --before
run set "$state" "/state/layout/window[2]/title" "Watches"
run fmt "$state"
run dump "$state"
