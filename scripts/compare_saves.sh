#!/bin/sh
# Two builds of the tool side by side, to show a change altered nothing a
# user sees: over generated documents and real files, each build's tree
# (dump), its save (fmt, single-byte and UTF-8) and the save after a round
# of edits must be the same bytes.
#   sh scripts/compare_saves.sh BEFORE_TOOL AFTER_TOOL COMPARE_BINARY [FILES_DIR]
# COMPARE_BINARY (build-bench/bench/quillmar_compare) makes the generated
# documents; FILES_DIR defaults to tests/corpus/pinned when it exists, else
# the first 200 .xml files under /usr/share.  Prints each difference and a
# count; exits 1 when there is any.
set -eu
before=$1 after=$2 make=$3
root=$(cd "$(dirname "$0")/.." && pwd)
files=${4:-}
[ -z "$files" ] && [ -d "$root/tests/corpus/pinned" ] && files=$root/tests/corpus/pinned
dir=$(mktemp -d /tmp/quillmar-saves.XXXXXX)
trap 'rm -rf "$dir"' EXIT

mkdir "$dir/docs"
"$make" make-small "$dir/docs/state-10kb.xml"
"$make" make "$dir/docs/state-2mb.xml" 2
"$make" make-shape "$dir/docs/shape-2mb.xml" 2
if [ -n "$files" ]; then
  find "$files" -type f \( -name '*.xml' -o -name '*.svg' \) | sort >"$dir/list"
else
  find /usr/share -type f -name '*.xml' -size -1000k 2>/dev/null | sort | head -200 >"$dir/list"
fi
ls "$dir"/docs/*.xml >>"$dir/list"

# run TOOL OUT FILE: every output of one build for one document, into OUT.
run() {
  tool=$1 out=$2 doc=$3
  mkdir -p "$out"
  "$tool" dump "$doc" >"$out/dump" 2>&1 || echo "exit $?" >>"$out/dump"
  "$tool" fmt "$doc" --single-byte -o "$out/fmt-single" >"$out/fmt-single.log" 2>&1 || echo "exit $?" >>"$out/fmt-single.log"
  "$tool" fmt "$doc" --utf8 -o "$out/fmt-utf8" >"$out/fmt-utf8.log" 2>&1 || echo "exit $?" >>"$out/fmt-utf8.log"
  # A round of edits: a value set, an element added and one removed under
  # the root, whatever the root is called.
  cp "$doc" "$out/edited"
  root_name=$("$tool" dump "$doc" 2>/dev/null | awk 'NR == 1 && $1 == 1 { print $2 }')
  if [ -n "$root_name" ]; then
    {
      "$tool" add "$out/edited" "/$root_name/added" "a value & <more>" --force
      "$tool" set "$out/edited" "/$root_name/added" "changed" --force
      "$tool" add "$out/edited" "/$root_name/second" --first --force
      "$tool" del "$out/edited" "/$root_name/second" --force
    } >"$out/edited.log" 2>&1 || echo "exit $?" >>"$out/edited.log"
  fi
  # The messages name the scratch folder, which differs between the builds.
  sed -i "s|$out|OUT|g" "$out"/*.log "$out/dump" 2>/dev/null || true
}

count=0 differ=0
while IFS= read -r doc; do
  count=$((count + 1))
  rm -rf "$dir/a" "$dir/b"
  run "$before" "$dir/a" "$doc"
  run "$after" "$dir/b" "$doc"
  if ! diff -r -q "$dir/a" "$dir/b" >/dev/null; then
    differ=$((differ + 1))
    echo "DIFFERS: $doc"
    diff -r -q "$dir/a" "$dir/b" | sed 's/^/  /' || true
  fi
done <"$dir/list"
echo "$count documents, $differ with a difference"
[ "$differ" -eq 0 ]
