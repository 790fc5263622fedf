#!/bin/sh
# quillmar beside pugixml, by the protocol of docs/benchmarks.md: every
# measurement in a fresh process, the two libraries interleaved, medians
# with their spread, and the ratios.
#   sh scripts/compare.sh COMPARE_BINARY [RUNS]
# QUILLMAR_BENCH_DIR sets where the documents go (default: a scratch folder
# under /tmp); QUILLMAR_BENCH_MB the large document's size (default 100).
set -eu
bin=$1
runs=${2:-9}
mb=${QUILLMAR_BENCH_MB:-100}
dir=${QUILLMAR_BENCH_DIR:-$(mktemp -d /tmp/quillmar-compare.XXXXXX)}
trap 'rm -rf "$dir"' EXIT
large=$dir/state-${mb}mb.xml
small=$dir/state-10kb.xml
"$bin" make "$large" "$mb"
"$bin" make-small "$small"

# The median, smallest and largest of the numbers on standard input.
stats() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
# The value of field NAME in a line of KEY=VALUE pairs.
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }

echo "== $(( $(wc -c <"$large") / 1000000 )) MB document, $runs runs of each, interleaved: median (smallest-largest)"
printf '%-12s %-24s %-24s %s\n' operation quillmar pugixml "speed (pugixml time / quillmar time)"
for op in load-file load-memory load-again save-file save-memory save-discard; do
  : >"$dir/q" && : >"$dir/p"
  i=0
  while [ $i -lt "$runs" ]; do
    "$bin" quillmar $op "$large" >>"$dir/q"
    "$bin" pugixml $op "$large" >>"$dir/p"
    i=$((i + 1))
  done
  set -- $(field ms <"$dir/q" | stats) $(field ms <"$dir/p" | stats)
  printf '%-12s %-24s %-24s %s\n' $op "$1 ms ($2-$3)" "$4 ms ($5-$6)" "$(echo "$4 $1" | awk '{ printf "%.2fx", $1 / $2 }')"
  if [ $op = load-file ]; then
    set -- $(field rss_mib <"$dir/q" | stats) $(field rss_mib <"$dir/p" | stats)
    memory="$1 MiB ($2-$3) vs $4 MiB ($5-$6): $(echo "$1 $4" | awk '{ printf "%.2f", $1 / $2 }') of pugixml's"
  fi
done
echo "peak memory, load from file: $memory"
touched=$(echo "$memory" | awk '{ print $1 }')
: >"$dir/q"
i=0
while [ $i -lt "$runs" ]; do
  "$bin" touch "$touched" >>"$dir/q"
  i=$((i + 1))
done
set -- $(field ms <"$dir/q" | stats)
echo "fresh memory: writing into $touched MiB of it (a load's page faults) takes $1 ms ($2-$3)"

echo "== the preserving load and save beside the plain ones and a copy of the file, interleaved: median (smallest-largest)"
: >"$dir/plain" && : >"$dir/kept" && : >"$dir/save" && : >"$dir/same" && : >"$dir/edited" && : >"$dir/copy"
i=0
while [ $i -lt "$runs" ]; do
  "$bin" quillmar load-file "$large" >>"$dir/plain"
  "$bin" quillmar load-kept "$large" >>"$dir/kept"
  "$bin" quillmar save-file "$large" >>"$dir/save"
  "$bin" quillmar save-kept "$large" >>"$dir/same"
  "$bin" quillmar save-edited "$large" >>"$dir/edited"
  "$bin" quillmar copy-file "$large" >>"$dir/copy"
  i=$((i + 1))
done
for what in plain kept save same edited copy; do
  set -- $(field ms <"$dir/$what" | stats) $(field rss_mib <"$dir/$what" | stats)
  eval "${what}_ms=$1"
  printf '%-36s %-24s peak %s MiB\n' "$(case $what in
    plain) echo "load (XMLLOAD)" ;; kept) echo "load keeping the file" ;; save) echo "save (XMLSAVE)" ;;
    same) echo "preserving save, unedited" ;; edited) echo "preserving save, one value set" ;;
    copy) echo "copy of the file, synced" ;; esac)" "$1 ms ($2-$3)" "$4"
done
echo "$kept_ms $plain_ms $same_ms $copy_ms" |
  awk '{ printf "load keeping the file / plain load: %.2f; unedited preserving save / copy: %.2f\n", $1 / $2, $3 / $4 }'

cycle_runs=$(( runs < 5 ? runs : 5 ))
echo "== a 10 KB state file loaded, edited 5 times and saved, 10,000 times: microseconds per operation, median of $cycle_runs runs"
echo "   (quillmar's save syncs the file before it replaces the target; pugixml's does not)"
: >"$dir/q" && : >"$dir/p"
i=0
while [ $i -lt "$cycle_runs" ]; do
  "$bin" quillmar cycle "$small" >>"$dir/q"
  "$bin" pugixml cycle "$small" >>"$dir/p"
  i=$((i + 1))
done
for what in load edit save; do
  set -- $(field ${what}_us <"$dir/q" | stats) $(field ${what}_us <"$dir/p" | stats)
  printf '%-12s %-24s %-24s %s\n' $what "$1 us ($2-$3)" "$4 us ($5-$6)" "$(echo "$4 $1" | awk '{ printf "%.2fx", $1 / $2 }')"
done

# Instructions per input byte: counted by callgrind, which counts the same
# on a busy machine as on an idle one.
if command -v valgrind >/dev/null 2>&1; then
  profile=$dir/state-16mb.xml
  "$bin" make "$profile" 16
  bytes=$(wc -c <"$profile")
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  echo "== instructions per input byte, 16 MB document (callgrind; a save's count is that of a load and a save less the load's)"
  for lib in quillmar pugixml; do
    load=$(count $lib load-file "$profile")
    save=$(count $lib save-memory "$profile")
    echo "$lib $load $save $bytes" | awk '{ printf "%-12s load %.1f   save %.1f\n", $1, $2 / $4, ($3 - $2) / $4 }'
  done
else
  echo "== instructions per input byte: valgrind is not installed"
fi
