#!/bin/sh
# The command-line tool through its command line.
#   test_tool.sh usage TOOL STATE_XML      arguments, help and errors
#   test_tool.sh documents TOOL STATE_XML  every command on a state file
#   test_tool.sh report TOOL STATE_XML     check, and the edits it refuses
#   test_tool.sh utf8 TOOL STATE_XML       UTF-8 texts in and out
set -u
group=$1 tool=$2 state=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS EXPECTED_STDOUT COMMAND...: runs the tool, compares its exit
# status and standard output ("*": any).  A failure comes with one line on
# standard error; a usage error with a second that points at --help; a
# refused save with the notes that say why and a last line on --force.
expect() {
  want_status=$1 want_out=$2
  shift 2
  "$tool" "$@" >"$scratch/out" 2>"$scratch/err.raw"
  status=$?
  tr -d '\r' <"$scratch/err.raw" >"$scratch/err"  # the C runtime's line ends on Windows
  out=$(cat "$scratch/out")
  err_lines=$(wc -l <"$scratch/err")
  if [ "$status" -ne "$want_status" ] || { [ "$want_out" != "*" ] && [ "$out" != "$want_out" ]; }; then
    fail "quillmar $*: status $status (want $want_status), output:"
    cat "$scratch/out" "$scratch/err" >&2
  elif [ "$status" -eq 0 ] && [ "$err_lines" -ne 0 ]; then
    fail "quillmar $*: a message on success:" && cat "$scratch/err" >&2
  elif [ "$status" -ne 0 ] && grep -q "^Try 'quillmar" "$scratch/err"; then
    [ "$err_lines" -eq 2 ] || { fail "quillmar $*: a usage error in $err_lines lines:" && cat "$scratch/err" >&2; }
  elif [ "$status" -ne 0 ] && tail -n 1 "$scratch/err" | grep -q "^quillmar [a-z]*: --force saves anyway"; then
    [ "$err_lines" -ge 3 ] || { fail "quillmar $*: a refusal in $err_lines lines:" && cat "$scratch/err" >&2; }
  elif [ "$status" -ne 0 ] && [ "$err_lines" -ne 1 ]; then
    fail "quillmar $*: status $status with $err_lines lines of message:" && cat "$scratch/err" >&2
  fi
}

# contains TEXT: the last command's standard output or error holds TEXT.
contains() {
  grep -q -e "$1" "$scratch/out" "$scratch/err" || fail "no '$1' in the output of the last command"
}
# usage: the last command's message was a usage error.
usage() {
  grep -q "^Try 'quillmar.* --help'\.$" "$scratch/err" || fail "no pointer to --help after the last command"
}

usage_tests() {
  expect 2 "" && contains "no command" && usage
  expect 0 "*" --help && contains "quillmar get FILE PATH" && contains "quillmar list FILE \[PATH\]"
  expect 0 "*" --version && contains "^quillmar [0-9][0-9.]*$"
  for command in list get set add del fmt dump check; do
    expect 0 "*" "$command" --help && contains "usage: quillmar $command"
  done
  # Each a usage error: status 2, one line and the pointer to --help.
  while IFS='|' read -r args text; do
    set -f  # the table's arguments are words, never patterns
    # shellcheck disable=SC2086
    set -- $args
    set +f
    expect 2 "" "$@" && contains "$text" && usage
  done <<EOF
frobnicate|unknown command frobnicate
get $state|missing PATH
set $state /state/@pid|missing VALUE
get $state /state extra|too many arguments: extra
dump $state --bogus|unknown option --bogus
get $state /state --lf|unknown option --lf
fmt $state -o|-o needs a file name
get $state /state/..|bad path
get $state /state/bp[0]|a position counts from 1
get $state /state/bp[@k=v]|a value is quoted
get $state /state/@|bad path
get $state /state/@a/b|only the last step
list $state /state/@pid|get reads
add $state /state/@x|needs a VALUE
add $state /state/watches/watch[2] x|a new node's step is a name
add $state /state/watches/* x|a new node's step is a name
add $state /state/bp --attr x|--attr takes NAME=VALUE
add $state /state/bp --text|--text needs a value
add $state /state/bp x --text y|a VALUE or --text, not both
ins $state /state/watches/watch x --bogus|unknown option --bogus
mv $state /state/watches|missing TO
EOF
  expect 2 "" rename "$state" /state/watches "" && contains "a name has 1 to 128 bytes" && usage
  expect 2 "" get "$state" "/state/$(printf '%0129d' 0 | tr 0 a)" && contains "at most 128" && usage
  expect 2 "" dump "$scratch/missing.xml" && contains "cannot open .*missing.xml: "
  expect 2 "" get "$scratch/$(printf '%0270d' 0).xml" /state/@pid && contains "1 to 264 bytes"
}

document_tests() {
  expect 0 "*" dump "$state" && contains "   1 state                E"

  # get: attributes, data, indexes on elements and on data.
  while IFS='|' read -r path want; do
    expect 0 "$want" get "$state" "$path"
  done <<'EOF'
/state/@program|bin/orders
state/@program|bin/orders
/state/breakpoints/bp[2]/@line|131
/state/breakpoints/bp/@line|88
/state/breakpoints/bp[3]/@condition|qty < 0
/state/watches/watch[2]|stock[item].qty
EOF
  expect 0 "$(printf 'order->total\nstock[item].qty\nerrno')" get "$state" /state/watches/watch --all
  expect 0 "order->total" get "$state" /state/watches/watch  # the first match

  # Paths: //, *, predicates on attributes and texts, last(), and count.
  while IFS='|' read -r path want; do
    expect 0 "$(printf '%s' "$want" | tr '~' '\n')" get "$state" "$path" --all
  done <<'EOF'
//bp[@file='orders.c']/@line|88~131
//bp[@enabled="y"][last()]/@file|stock.c
/state/breakpoints/bp[last()]/@line|17
//window[@name='stack']/@y|20
/state/*/bp[2]/@hits|3
//watch[.='errno']|errno
//@condition|qty < 0
EOF
  printf '<a><w><t>x</t><n>1</n></w><w><t>y</t><n>2</n></w></a>' >"$scratch/kv.xml"
  expect 0 "2" get "$scratch/kv.xml" "//w[t='y']/n"
  while IFS='|' read -r path want; do
    expect 0 "$want" count "$state" "$path"
  done <<'EOF'
//bp|3
/state/*|3
//*[@x='120']|2
//bp[@file='none']|0
/other|0
EOF
  while IFS='|' read -r path text; do
    expect 1 "" get "$state" "$path" && contains "$text"
  done <<'EOF'
/state/breakpoints/bp[4]/@line|no bp\[4\] in /state/breakpoints
/state/breakpoints/bp/@nothing|no attribute @nothing in /state/breakpoints/bp
/state/nothing|no nothing in /state
/state|is an element, which holds no text
/other/@program|the root is state
/state/layout|is an element
/state/watches/watch[4]|no watch\[4\] in /state/watches
/state/watches/watch/x|holds text
EOF

  # list: attributes, then children with their indexes.
  expect 0 "$(printf '@program  bin/orders\n@pid      4711\nbreakpoints/\nwatches/\nlayout/')" list "$state"
  expect 0 "$(printf 'watch[1]  order->total\nwatch[2]  stock[item].qty\nwatch[3]  errno')" list "$state" /state/watches
  expect 0 "$(printf 'bp[1]/\nbp[2]/\nbp[3]/')" list "$state" /state/breakpoints
  expect 0 "$(printf '@file       stock.c\n@line       17\n@enabled    y\n@condition  qty < 0')" list "$state" \
    "/state/breakpoints/bp[3]"
  expect 0 "" list "$state" "/state/watches/watch[1]"

  # fmt: one tag a line; its output loads back to the same values and formats the same.
  expect 0 "*" fmt "$state" && contains '^    <breakpoints>'
  cp "$scratch/out" "$scratch/once.xml"
  expect 0 "" fmt "$scratch/once.xml" -o "$scratch/twice.xml"
  cmp -s "$scratch/once.xml" "$scratch/twice.xml" || fail "fmt is not stable"
  expect 0 "131" get "$scratch/twice.xml" "/state/breakpoints/bp[2]/@line"
  [ "$(tr -d -c '\r' <"$scratch/once.xml" | wc -c)" -eq "$(wc -l <"$scratch/once.xml")" ] || fail "fmt: not CR LF"
  expect 0 "*" fmt "$state" --lf
  [ "$(tr -d -c '\r' <"$scratch/out" | wc -c)" -eq 0 ] || fail "fmt --lf wrote CR"
  [ "$(tr -d '\r' <"$scratch/once.xml")" = "$(cat "$scratch/out")" ] || fail "fmt --lf changed more than line ends"
  printf '<a v="1"/>' >"$scratch/plain.xml"
  expect 0 "*" fmt "$scratch/plain.xml" --single-byte --utf8 && contains 'encoding="utf-8"'

  # set: replaces what is stored, adds what is not.  The state file starts
  # with a comment, which the first save drops (report_tests: the refusal).
  cp "$state" "$scratch/s.xml"
  expect 0 "" set "$scratch/s.xml" "/state/breakpoints/bp[1]/@line" 90 --force
  expect 0 "" set "$scratch/s.xml" "/state/breakpoints/bp[1]/@hits" 5
  expect 0 "" set "$scratch/s.xml" "/state/watches/watch[2]" "i + 1"
  expect 0 "" set "$scratch/s.xml" /state/title "Orders"
  expect 0 "" set "$scratch/s.xml" /state/offset -1
  expect 0 "" set "$scratch/s.xml" /state/flag -- --on
  expect 0 "$(printf '@file     orders.c\n@line     90\n@enabled  y\n@hits     5')" list "$scratch/s.xml" "/state/breakpoints/bp[1]"
  expect 0 "$(printf 'order->total\ni + 1\nerrno')" get "$scratch/s.xml" /state/watches/watch --all
  # New data goes ahead of the children, so the last one added comes first.
  expect 0 "$(printf '@program  bin/orders\n@pid      4711\nflag      --on\noffset    -1\ntitle     Orders\nbreakpoints/\nwatches/\nlayout/')" \
    list "$scratch/s.xml" /state
  expect 2 "" set "$scratch/s.xml" /state/layout x && contains "is an element"
  expect 2 "" set "$scratch/s.xml" /state x && contains "root element"
  expect 1 "" set "$scratch/s.xml" "/state/watches/watch[9]" x && contains "no watch\[9\]"
  # An empty element (what a load makes of <note></note>) takes a text.
  printf '<a><note></note><b/></a>' >"$scratch/empty.xml"
  expect 0 "" set "$scratch/empty.xml" /a/note "hello"
  expect 0 "$(printf 'note  hello\nb/')" list "$scratch/empty.xml"

  # add: attributes it refuses to double, elements, data, CDATA, first.
  expect 2 "" add "$scratch/s.xml" /state/@program other && contains "exists already; set replaces"
  expect 0 "bin/orders" get "$scratch/s.xml" /state/@program
  expect 0 "/state/watches/watch[4]" add "$scratch/s.xml" /state/watches/watch "argc" -o "$scratch/t.xml"
  expect 0 "$(printf 'order->total\ni + 1\nerrno\nargc')" get "$scratch/t.xml" /state/watches/watch --all
  expect 0 "$(printf 'order->total\ni + 1\nerrno')" get "$scratch/s.xml" /state/watches/watch --all
  expect 0 "/state/breakpoints/bp[4]" add "$scratch/s.xml" /state/breakpoints/bp
  expect 0 "/state/breakpoints/bp[4]/@file" add "$scratch/s.xml" "/state/breakpoints/bp[4]/@file" "new.c"
  expect 0 "new.c" get "$scratch/s.xml" "/state/breakpoints/bp[4]/@file"
  # One element with its attributes in one command, its path printed.
  expect 0 "/state/breakpoints/bp[5]" add "$scratch/s.xml" /state/breakpoints/bp --attr file=eval.c --attr "line=3 01"
  expect 0 "3 01" get "$scratch/s.xml" "//bp[@file='eval.c']/@line"
  expect 2 "" add "$scratch/s.xml" /state/breakpoints/bp --attr a=1 --attr a=2 && contains "--attr a given twice"
  expect 0 "/state/title[2]" add "$scratch/s.xml" /state/title --text "A -1"
  expect 0 "A -1" get "$scratch/s.xml" "/state/title[last()]"
  expect 2 "" add "$scratch/s.xml" "//bp/@x" 1 && contains "//bp names 5 nodes"
  expect 0 "/state/notes[1]" add "$scratch/s.xml" /state/notes "a <raw> note" --cdata --first
  expect 0 "a <raw> note" get "$scratch/s.xml" /state/notes
  expect 0 "*" list "$scratch/s.xml" && contains "^notes  *a <raw> note$"
  grep -q '<!\[CDATA\[a <raw> note\]\]>' "$scratch/s.xml" || fail "add --cdata wrote no CDATA section"
  # A child is the parent's own, though a window stands deeper, in layout.
  expect 0 "/state/window[1]" add "$scratch/s.xml" /state/window -o "$scratch/w.xml"
  expect 0 "*" list "$scratch/w.xml" && contains "^window/$"
  # -o - writes the document to standard output and touches no file.
  cp "$scratch/s.xml" "$scratch/before.xml"
  expect 0 "*" add "$scratch/s.xml" /state/nothing "x" -o - && contains "<nothing>x</nothing>"
  cmp -s "$scratch/s.xml" "$scratch/before.xml" || fail "-o - changed the file"

  # ins, mv, rename, and set --all over every match.
  cp "$scratch/s.xml" "$scratch/v.xml"
  expect 0 "/state/watches/watch[1]" ins "$scratch/v.xml" "/state/watches/watch[1]" watch "first"
  expect 0 "/state/watches/watch[3]" ins "$scratch/v.xml" "/state/watches/watch[2]" watch --after --text "third"
  expect 0 "$(printf 'first\norder->total\nthird\ni + 1\nerrno')" get "$scratch/v.xml" //watch --all
  expect 0 "/state/breakpoints/bp[1]/@id" ins "$scratch/v.xml" "/state/breakpoints/bp[1]/@file" @id 7
  expect 0 "$(printf '@id       7\n@file     orders.c\n@line     90\n@enabled  y\n@hits     5')" \
    list "$scratch/v.xml" "/state/breakpoints/bp[1]"
  expect 2 "" ins "$scratch/v.xml" "/state/breakpoints/bp[1]" @x 1 && contains "beside an attribute"
  expect 2 "" ins "$scratch/v.xml" "/state/breakpoints/bp[1]/@id" @file x && contains "has it"
  expect 0 "/state/layout/watches[1]" mv "$scratch/v.xml" /state/watches /state/layout
  expect 0 "/state/watches[1]" mv "$scratch/v.xml" //watches /state/breakpoints --before
  expect 0 "$(printf '@program  bin/orders\n@pid      4711\nnotes     a <raw> note\nflag      --on\noffset    -1\ntitle[1]  Orders\nwatches/\nbreakpoints/\nlayout/\ntitle[2]  A -1')" \
    list "$scratch/v.xml"
  expect 2 "" mv "$scratch/v.xml" /state/layout /state/layout/window && contains "cannot move"
  expect 2 "" mv "$scratch/v.xml" /state /state/layout && contains "root element stays"
  expect 0 "" rename "$scratch/v.xml" //window window-pane --all
  expect 0 "3" count "$scratch/v.xml" //window-pane
  expect 2 "" rename "$scratch/v.xml" "/state/@pid" program && contains "has program"
  expect 0 "" set "$scratch/v.xml" "//bp/@enabled" n --all
  expect 0 "$(printf 'n\nn\nn')" get "$scratch/v.xml" "//bp/@enabled" --all

  # A read-only file is not replaced but with --force.
  cp "$scratch/v.xml" "$scratch/ro.xml"
  chmod 444 "$scratch/ro.xml"
  expect 2 "" set "$scratch/ro.xml" /state/@pid 1 && contains "read-only (--force replaces it)"
  expect 0 "4711" get "$scratch/ro.xml" /state/@pid
  expect 0 "" set "$scratch/ro.xml" /state/@pid 1 --force
  expect 0 "1" get "$scratch/ro.xml" /state/@pid
  [ -w "$scratch/ro.xml" ] && [ "$(id -u)" -ne 0 ] && fail "--force left the file writable"

  # del: one node by its index, an attribute, every child of a name; it says what went.
  expect 0 "removed /state/watches/watch[2]: i + 1" del "$scratch/s.xml" "/state/watches/watch[2]"
  expect 0 "$(printf 'order->total\nerrno')" get "$scratch/s.xml" /state/watches/watch --all
  expect 0 "removed /state/@pid: 4711" del "$scratch/s.xml" /state/@pid
  expect 1 "" get "$scratch/s.xml" /state/@pid
  expect 0 "removed /state/breakpoints/bp[2]" del "$scratch/s.xml" "/state/breakpoints/bp[2]"
  expect 0 "17" get "$scratch/s.xml" "/state/breakpoints/bp[2]/@line"
  expect 0 "removed /state/watches/watch[1]: order->total" del "$scratch/s.xml" /state/watches/watch
  expect 0 "$(printf 'removed /state/layout/window[1]\nremoved /state/layout/window[2]\nremoved /state/layout/window[3]')" \
    del "$scratch/s.xml" /state/layout/window --all -o "$scratch/u.xml"
  expect 0 "" list "$scratch/u.xml" /state/layout
  expect 0 "source" get "$scratch/s.xml" /state/layout/window/@name
  expect 1 "" del "$scratch/s.xml" "/state/breakpoints/bp[9]" && contains "no bp\[9\]"
  expect 1 "" del "$scratch/s.xml" /state/@nothing
  expect 2 "" del "$scratch/s.xml" /state && contains "root element cannot be removed"

  # Saves that fail say so in words, and leave the file as it was.
  cp "$scratch/s.xml" "$scratch/before.xml"
  # The library's routines and the tool's own (--lf) say why alike.
  for lf in "" --lf; do
    expect 2 "" set "$scratch/s.xml" /state/@x 1 $lf -o "$scratch/no/such/folder/out.xml" &&
      contains "cannot create .*/no/such/folder/out.xml: [A-Z]"  # and the system's reason
    expect 2 "" set "$scratch/s.xml" /state/@x 1 $lf -o "$scratch" && contains "cannot create .*: it is a folder$"
  done
  cmp -s "$scratch/s.xml" "$scratch/before.xml" || fail "a failed save changed the file"

  # --lf in place replaces the file as the library's own save does: what
  # becomes of its permissions and of a link to it is the same.
  for lf in "" --lf; do
    rm -f "$scratch/link.xml"
    chmod 640 "$scratch/s.xml"
    ln -s s.xml "$scratch/link.xml"
    expect 0 "" set "$scratch/link.xml" /state/@program "saved$lf" $lf
    expect 0 "saved$lf" get "$scratch/link.xml" /state/@program
    echo "$([ -L "$scratch/link.xml" ] && echo link) $(ls -l "$scratch/s.xml" | cut -c1-10)" >"$scratch/kept$lf"
  done
  cmp -s "$scratch/kept" "$scratch/kept--lf" || fail "--lf kept '$(cat "$scratch/kept--lf")', a save '$(cat "$scratch/kept")'"
  [ "$(tr -d -c '\r' <"$scratch/link.xml" | wc -c)" -eq 0 ] || fail "--lf wrote CR"
  [ "$(find "$scratch" -name '*.tmp' | wc -l)" -eq 0 ] || fail "a save left a scratch file"
}

utf8_tests() {
  # Texts go in and come out as the UTF-8 the terminal uses.
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<s n="Gr\303\274\303\237e"><w>\346\227\245\346\234\254</w></s>\n' \
    >"$scratch/u.xml"
  expect 0 "$(printf 'Gr\303\274\303\237e')" get "$scratch/u.xml" /s/@n
  expect 0 "$(printf '\346\227\245\346\234\254')" get "$scratch/u.xml" /s/w
  expect 0 "" set "$scratch/u.xml" /s/w "$(printf '\316\273 \342\206\222 \316\274')"
  expect 0 "$(printf '\316\273 \342\206\222 \316\274')" get "$scratch/u.xml" /s/w
  grep -q "$(printf '<w>\316\273 \342\206\222 \316\274</w>')" "$scratch/u.xml" || fail "set did not write UTF-8 back"
  expect 0 "$(printf 'Gr\303\274\303\237e')" get "$scratch/u.xml" /s/@n
  # --single-byte gives the single-byte view: what has no single byte is ?.
  expect 0 "$(printf 'Gr\374\337e')" get "$scratch/u.xml" /s/@n --single-byte
  expect 0 "? ? ?" get "$scratch/u.xml" /s/w --single-byte
  # A root that holds text gives it, as any element that holds text does.
  printf '<r a="\303\251">caf\303\251</r>' >"$scratch/text-root.xml"
  expect 0 "$(printf 'caf\303\251')" get "$scratch/text-root.xml" /r
  expect 0 "$(printf '\303\251')" get "$scratch/text-root.xml" /r/@a
  # A file name outside Windows' ANSI code page loads, and saves over itself.
  zh="$scratch/$(printf '\346\225\260\346\215\256').xml"
  printf '<r><v>1</v></r>\n' >"$zh"
  expect 0 "1" get "$zh" /r/v
  expect 0 "" set "$zh" /r/v 2
  expect 0 "2" get "$zh" /r/v
  grep -q '<v>2</v>' "$zh" || fail "set did not save $zh"
}

report_tests() {
  # check: one line a note, status 1; nothing and status 0 for a file that
  # loads whole; status 2 for one that does not load.
  expect 1 "$state:2:1: comment dropped: <!-- Saved state of a debugging session -->" check "$state" &&
    contains "quillmar check: .*state.xml: 1 construct is not kept as read"
  printf '<?xml version="1.0"?>\n<r a="&nbsp;">\n  <!-- one\n  two -->\n  <b>x</b>tail\n</q>\n' >"$scratch/n.xml"
  expect 1 "$(printf '%s\n' "$scratch/n.xml:2:7: unknown reference kept as written: &nbsp;" \
    "$scratch/n.xml:3:3: comment dropped: <!-- one two -->" \
    "$scratch/n.xml:5:11: text mixed with elements: tail" \
    "$scratch/n.xml:6:1: end tag does not match: </q> closes <r>")" check "$scratch/n.xml" &&
    contains "4 constructs are not kept as read"
  printf '<r><a x="1">t</a></r>\n' >"$scratch/whole.xml"
  expect 0 "" check "$scratch/whole.xml"
  expect 2 "" check "$scratch/missing.xml" && contains "^quillmar check: cannot open .*missing.xml: [A-Z]"
  printf '\n\n  oops <r/>' >"$scratch/rootless.xml"
  expect 2 "" check "$scratch/rootless.xml" && contains "no root element: text at line 3, column 3: oops"
  : >"$scratch/empty.xml"
  expect 2 "" check "$scratch/empty.xml" && contains "no root element: the file is empty"
  i=0
  while [ $i -lt 120 ]; do printf '<!-- %d -->\n' $i; i=$((i + 1)); done >"$scratch/many.txt"
  { echo '<r>'; cat "$scratch/many.txt"; echo '</r>'; } >"$scratch/many.xml"
  expect 1 "*" check "$scratch/many.xml" && contains "120 constructs are not kept as read (the first 100 listed)"
  [ "$(wc -l <"$scratch/out")" -eq 100 ] || fail "check listed $(wc -l <"$scratch/out") notes, not the first 100"

  # Every command that would replace the file with a tree that lost
  # something refuses, with the first notes and a hint, and leaves it alone.
  cp "$scratch/n.xml" "$scratch/before.xml"
  while IFS='|' read -r args; do
    set -f
    # shellcheck disable=SC2086
    set -- $args
    set +f
    expect 2 "" "$@" && contains "not saved: .*n.xml holds what its tree does not keep" &&
      contains "n.xml:2:7: unknown reference kept as written: &nbsp;" && contains "\.\.\. and 1 more" &&
      contains "--force saves anyway"
    cmp -s "$scratch/n.xml" "$scratch/before.xml" || fail "quillmar $*: a refused save changed the file"
  done <<EOF
set $scratch/n.xml /r/@a x
add $scratch/n.xml /r/@c 1
add $scratch/n.xml /r/b2 x
del $scratch/n.xml /r/b
fmt $scratch/n.xml -o $scratch/n.xml
set $scratch/n.xml /r/@a x --lf
set $scratch/n.xml /r/@a x -o $scratch/./n.xml
EOF
  # A file its tree keeps whole is edited in place: only the edit changes,
  # comments and layout stay.  In the library's layout it is refused.
  printf '<?xml version="1.0"?>\n<!-- keep me -->\n<r a="1">\n\t<b/> <!-- and me -->\n</r>\n' >"$scratch/k.xml"
  expect 0 "" set "$scratch/k.xml" /r/@a 2
  expect 0 "*" add "$scratch/k.xml" /r/c
  expect 0 "removed /r/b[1]" del "$scratch/k.xml" /r/b
  printf '<?xml version="1.0"?>\n<!-- keep me -->\n<r a="2">\n\t<!-- and me -->\n\t<c/>\n</r>\n' >"$scratch/k-expected.xml"
  cmp -s "$scratch/k.xml" "$scratch/k-expected.xml" || fail "edits changed more than they edited: $(cat "$scratch/k.xml")"
  cp "$scratch/k.xml" "$scratch/before.xml"
  expect 2 "" set "$scratch/k.xml" /r/@a 3 --reformat && contains "not saved: .*k.xml holds what its tree does not keep"
  expect 2 "" fmt "$scratch/k.xml" -o "$scratch/k.xml" && contains "not saved: .*k.xml holds"
  cmp -s "$scratch/k.xml" "$scratch/before.xml" || fail "a refused save changed the file"
  expect 0 "*" fmt "$scratch/k.xml" && contains '^<r a="2">' && contains '^    <c/>'
  # Elsewhere, or to standard output, the file keeps what it holds.
  expect 0 "" set "$scratch/n.xml" /r/@a x -o "$scratch/n2.xml"
  expect 0 "*" fmt "$scratch/n.xml" && contains "<b>x</b>"
  expect 0 "*" set "$scratch/n.xml" /r/@a x -o - && contains 'a="x"'
  # Forced, it is saved, and what was lost is gone for good.
  expect 0 "removed /r/b[1]: x" del "$scratch/n.xml" /r/b --force
  expect 0 "" check "$scratch/n.xml"
  expect 0 "" set "$scratch/n.xml" /r/@a y
  expect 0 "y" get "$scratch/n.xml" /r/@a
}

case $group in
  usage) usage_tests ;;
  documents) document_tests ;;
  report) report_tests ;;
  utf8) utf8_tests ;;
  *) echo "unknown group $group" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "all passed"
