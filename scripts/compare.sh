#!/bin/sh
# quillmar beside its peers, by the protocol of docs/benchmarks.md: every
# measurement in a fresh process, the contenders interleaved round by round,
# medians with their spread, and each peer's time over quillmar's (above 1:
# quillmar is faster).
#   sh scripts/compare.sh COMPARE_BINARY [RUNS]
# RUNS (default 9) rounds for the large documents and the real files; the
# small state file gets at least 15.  QUILLMAR_BENCH_DIR sets where the
# documents go (default: a scratch folder under /tmp); QUILLMAR_BENCH_MB the
# large documents' size (default 100); QUILLMAR_BENCH_FILES a folder of real
# documents (default: tests/corpus/pinned when it exists, else the first 400
# .xml files under /usr/share); QUILLMAR_BENCH_ONLY one workload (large,
# shape, small, files, preserve, instructions).
set -eu
bin=$1
runs=${2:-9}
mb=${QUILLMAR_BENCH_MB:-100}
only=${QUILLMAR_BENCH_ONLY:-}
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${QUILLMAR_BENCH_DIR:-$(mktemp -d /tmp/quillmar-compare.XXXXXX)}
trap 'rm -rf "$dir"' EXIT
pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c ${QUILLMAR_BENCH_CPU:-1}"

# The median, smallest and largest of the numbers on standard input.
stats() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}
# The values of field NAME in lines of KEY=VALUE pairs.
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }
ratio() { echo "$1 $2" | awk '{ printf "%.2fx", $1 / $2 }'; }
wanted() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# The unit of a field: ms=, rss_mib=, or a *_us=.
unit_of() { case $1 in ms) echo ms ;; rss_mib) echo MiB ;; *) echo us ;; esac; }

# measure OPERATION FILE FIELD... -- LIBRARY...: every library runs the
# operation once a round, in turn; a row per library and field, the first
# library being quillmar's, whose median the others are divided by.
measure() {
  op=$1 file=$2
  shift 2
  fields=""
  while [ "$1" != "--" ]; do fields="$fields $1"; shift; done
  shift
  libs="$*"
  rounds=$runs
  [ "$op" = cycle ] && [ "$rounds" -lt 15 ] && rounds=15
  for lib in $libs; do : >"$dir/out.$lib"; done
  i=0
  while [ $i -lt "$rounds" ]; do
    for lib in $libs; do $pin "$bin" "$lib" "$op" "$file" >>"$dir/out.$lib"; done
    i=$((i + 1))
  done
  for f in $fields; do
    base=""
    for lib in $libs; do
      set -- $(field "$f" <"$dir/out.$lib" | stats)
      [ -z "$base" ] && base=$1
      printf '  %-10s %-14s %-34s %s\n' "$f" "$lib" "$1 $(unit_of "$f") ($2-$3)" "$(ratio "$1" "$base")"
    done
  done
}

echo "== $(uname -m), $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), ${pin:-not pinned}"
echo "   each figure: median (smallest-largest) over the rounds; x = that contender's time / quillmar's"

if wanted large; then
  large=$dir/state-${mb}mb.xml
  "$bin" make "$large" "$mb"
  echo "== the benchmark document, $(( $(wc -c <"$large") / 1000000 )) MB, $runs rounds"
  for op in load-file load-memory; do
    echo " $op"
    measure $op "$large" ms rss_mib -- quillmar pugixml rapidxml tinyxml2 libxml2 expat
  done
  for op in load-again save-file save-memory save-discard; do
    echo " $op"
    measure $op "$large" ms -- quillmar pugixml
  done
  rss=$(field rss_mib <"$dir/out.quillmar" | stats | cut -d' ' -f1)
  : >"$dir/touch"
  i=0
  while [ $i -lt "$runs" ]; do $pin "$bin" touch "$rss" >>"$dir/touch"; i=$((i + 1)); done
  set -- $(field ms <"$dir/touch" | stats)
  echo "  fresh memory: writing into $rss MiB of it (a load's page faults) takes $1 ms ($2-$3)"
  rm -f "$large"
fi

if wanted shape; then
  shape=$dir/shape-${mb}mb.xml
  "$bin" make-shape "$shape" "$mb"
  echo "== another shape (deeper, more attributes, UTF-8 text, references), $(( $(wc -c <"$shape") / 1000000 )) MB, $runs rounds"
  for op in load-file load-memory; do
    echo " $op (quillmar-utf8: a UTF-8 tree; quillmar: XMLLOAD's single-byte tree)"
    measure $op "$shape" ms -- quillmar-utf8 quillmar pugixml rapidxml tinyxml2 libxml2 expat
  done
  rm -f "$shape"
fi

if wanted small; then
  small=$dir/state-10kb.xml
  "$bin" make-small "$small"
  echo "== a 10 KB state file: 10,000 cycles of load, find, set, add, remove, save in each process;"
  echo "   microseconds per operation; at least 15 rounds; each process starts with a fresh heap (glibc malloc,"
  echo "   default settings, for every contender); quillmar's save syncs the file, pugixml's does not:
   save_sync_us is pugixml's save with an fsync of the file after it"
  measure cycle "$small" load_us find_us set_us add_us remove_us save_us save_sync_us -- quillmar pugixml
fi

if wanted files; then
  files=${QUILLMAR_BENCH_FILES:-}
  [ -z "$files" ] && [ -d "$root/tests/corpus/pinned" ] && files=$root/tests/corpus/pinned
  if [ -n "$files" ]; then
    find "$files" -type f -name '*.xml' -o -type f -name '*.svg' | sort >"$dir/list"
  else
    find /usr/share -type f -name '*.xml' -size -2M 2>/dev/null | sort | head -400 >"$dir/list"
  fi
  count=$(wc -l <"$dir/list")
  echo "== real files: $count documents (${files:-the first 400 .xml files under /usr/share}), each loaded from"
  echo "   its file, the median of five loads a document; $runs rounds"
  libs="quillmar-utf8 pugixml rapidxml tinyxml2 libxml2"
  measure files "$dir/list" ms -- $libs
  # Per document: the ratio of medians over the rounds, then the median of
  # those ratios over the documents every contender loaded.
  for lib in $libs; do
    awk '/^ms=/ { r++; n = 0; next }
         /^file_us=/ { n++; sub("file_us=", ""); v[n, r] = $0 + 0; if (n > files) files = n }
         END { for (i = 1; i <= files; i++) {
                 for (j = 1; j <= r; j++) s[j] = v[i, j]
                 for (j = 1; j <= r; j++) for (k = j + 1; k <= r; k++) if (s[k] < s[j]) { t = s[j]; s[j] = s[k]; s[k] = t }
                 print s[int((r + 1) / 2)] } }' "$dir/out.$lib" >"$dir/per.$lib"
  done
  for lib in $libs; do
    paste "$dir/per.quillmar-utf8" "$dir/per.$lib" | awk -v lib="$lib" '$1 > 0 && $2 > 0 { r[++n] = $2 / $1 }
      END { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
            if (n) printf "  per file   %-14s median of %d ratios: %.2fx (quartiles %.2f-%.2f)\n", lib, n,
              r[int((n + 1) / 2)], r[int((n + 3) / 4)], r[int((3 * n + 1) / 4)] }'
  done
fi

if wanted preserve; then
  kept=$dir/state-${mb}mb-kept.xml
  "$bin" make "$kept" "$mb"
  echo "== the preserving load and save beside the plain ones and a synced copy of the file (quillmar alone),"
  echo "   $(( $(wc -c <"$kept") / 1000000 )) MB, $runs rounds, interleaved"
  ops="load-file load-kept save-file save-kept save-edited copy-file"
  for op in $ops; do : >"$dir/kept.$op"; done
  i=0
  while [ $i -lt "$runs" ]; do
    for op in $ops; do $pin "$bin" quillmar $op "$kept" >>"$dir/kept.$op"; done
    i=$((i + 1))
  done
  for op in $ops; do
    set -- $(field ms <"$dir/kept.$op" | stats) $(field rss_mib <"$dir/kept.$op" | stats)
    eval "$(echo "$op" | tr - _)_ms=$1"
    printf '  %-12s %-34s peak %s MiB\n' "$op" "$1 ms ($2-$3)" "$4"
  done
  echo "  load-kept / load-file: $(ratio "$load_kept_ms" "$load_file_ms"); save-kept / copy-file: $(ratio "$save_kept_ms" "$copy_file_ms")"
  rm -f "$kept"
fi

# Instructions per input byte: counted by callgrind, which counts the same
# on a busy machine as on an idle one.
if wanted instructions; then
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
      echo "$lib $load $save $bytes" | awk '{ printf "  %-12s load %.1f   save %.1f\n", $1, $2 / $4, ($3 - $2) / $4 }'
    done
  else
    echo "== instructions per input byte: valgrind is not installed"
  fi
fi
