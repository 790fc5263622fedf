#!/bin/sh
# The command-line tool through its command line.
#   test_tool.sh usage TOOL STATE_XML      arguments, help and errors
#   test_tool.sh documents TOOL STATE_XML  every command on a state file
set -u
group=$1 tool=$2 state=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect STATUS EXPECTED_STDOUT COMMAND...: runs the tool, compares its exit
# status and standard output; a failing status must come with a message.
expect() {
  want_status=$1 want_out=$2
  shift 2
  "$tool" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  out=$(cat "$scratch/out")
  if [ "$status" -ne "$want_status" ] || { [ "$want_out" != "*" ] && [ "$out" != "$want_out" ]; }; then
    echo "FAIL: quillmar $*: status $status (want $want_status), output:" >&2
    cat "$scratch/out" "$scratch/err" >&2
    failures=$((failures + 1))
  elif [ "$status" -ne 0 ] && [ ! -s "$scratch/err" ]; then
    echo "FAIL: quillmar $*: status $status without a message" >&2
    failures=$((failures + 1))
  fi
}

# contains TEXT: the last command's standard output or error holds TEXT.
contains() {
  if ! grep -q -e "$1" "$scratch/out" "$scratch/err"; then
    echo "FAIL: no '$1' in the output of the last command" >&2
    failures=$((failures + 1))
  fi
}

usage_tests() {
  expect 2 "" && contains "usage: quillmar"
  expect 0 "*" --help && contains "quillmar get FILE PATH"
  for command in dump fmt get set add del; do
    expect 0 "*" "$command" --help && contains "usage: quillmar $command"
  done
  expect 2 "" frobnicate
  expect 2 "" get "$state"
  expect 2 "" get "$state" /state extra
  expect 2 "" dump "$state" --bogus
  expect 2 "" fmt "$state" -o
  expect 2 "" get "$state" /state//bp && contains "bad path"
  expect 2 "" get "$state" "/state/bp[0]" && contains "bad path"
  expect 2 "" get "$state" "/state/@" && contains "bad path"
  expect 2 "" get "$state" "/state/@a/b" && contains "bad path"
  expect 2 "" get "$state" "/state/$(printf '%0129d' 0)" && contains "at most 128"
  expect 2 "" del "$state" /state/@pid && contains "attributes cannot be removed"
  expect 2 "" del "$state" "/state/breakpoints/bp[2]"
  expect 2 "" dump "$scratch/missing.xml" && contains "cannot load"
  expect 2 "" get "$scratch/missing.xml" /state/@pid && contains "cannot load"
}

document_tests() {
  expect 0 "*" dump "$state" && contains "   1 state                E"
  expect 0 "bin/orders" get "$state" /state/@program
  expect 0 "bin/orders" get "$state" state/@program
  expect 0 "131" get "$state" "/state/breakpoints/bp[2]/@line"
  expect 0 "qty < 0" get "$state" "/state/breakpoints/bp[3]/@condition"
  expect 0 "88" get "$state" /state/breakpoints/bp/@line
  expect 0 "$(printf 'order->total\nstock[item].qty\nerrno')" get "$state" /state/watches/watch
  expect 1 "" get "$state" "/state/breakpoints/bp[4]/@line"
  expect 1 "" get "$state" /state/breakpoints/bp/@nothing
  expect 1 "" get "$state" /state/nothing
  expect 1 "" get "$state" /other/@program
  expect 1 "" get "$state" /state/layout && contains "is an element"

  # fmt: one tag a line; its output loads back to the same values and formats the same.
  expect 0 "*" fmt "$state" && contains '^    <breakpoints>'
  cp "$scratch/out" "$scratch/once.xml"
  expect 0 "*" fmt "$scratch/once.xml" -o "$scratch/twice.xml"
  cmp -s "$scratch/once.xml" "$scratch/twice.xml" || { echo "FAIL: fmt is not stable" >&2; failures=$((failures + 1)); }
  expect 0 "131" get "$scratch/twice.xml" "/state/breakpoints/bp[2]/@line"
  expect 0 "*" fmt "$state" --utf8 -o "$scratch/utf8.xml"
  grep -q 'encoding="utf-8"' "$scratch/utf8.xml" || { echo "FAIL: --utf8 wrote no declaration" >&2; failures=$((failures + 1)); }

  # Edits in place, and to another file with -o.
  cp "$state" "$scratch/s.xml"
  expect 0 "" set "$scratch/s.xml" "/state/breakpoints/bp[1]/@hits" 5
  expect 0 "5" get "$scratch/s.xml" "/state/breakpoints/bp[1]/@hits"
  expect 2 "" set "$scratch/s.xml" "/state/breakpoints/bp[1]/@hits" 6 && contains "set already"
  expect 0 "" set "$scratch/s.xml" "/state/layout/window[2]/title" "Watches"
  expect 0 "Watches" get "$scratch/s.xml" "/state/layout/window[2]/title"
  expect 0 "" add "$scratch/s.xml" /state/watches/watch "argc" -o "$scratch/t.xml"
  expect 0 "$(printf 'order->total\nstock[item].qty\nerrno\nargc')" get "$scratch/t.xml" /state/watches/watch
  expect 0 "$(printf 'order->total\nstock[item].qty\nerrno')" get "$scratch/s.xml" /state/watches/watch
  expect 0 "" add "$scratch/s.xml" /state/breakpoints/bp
  expect 0 "" add "$scratch/s.xml" "/state/breakpoints/bp[4]/@file" "new.c"
  expect 0 "new.c" get "$scratch/s.xml" "/state/breakpoints/bp[4]/@file"
  expect 0 "" add "$scratch/s.xml" /state/notes "a <raw> note" --cdata --first
  expect 0 "a <raw> note" get "$scratch/s.xml" /state/notes
  expect 0 "" del "$scratch/s.xml" /state/breakpoints/bp
  expect 1 "" get "$scratch/s.xml" "/state/breakpoints/bp[1]/@line"
  expect 1 "" del "$scratch/s.xml" /state/breakpoints/bp
  expect 1 "" del "$scratch/s.xml" /state/watches/watch  # data, not elements
  expect 0 "" del "$scratch/s.xml" /state/layout/window --all -o "$scratch/u.xml"
  expect 1 "" get "$scratch/u.xml" /state/layout/window/@name
  expect 0 "source" get "$scratch/s.xml" /state/layout/window/@name
}

case $group in
  usage) usage_tests ;;
  documents) document_tests ;;
  *) echo "unknown group $group" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "all passed"
