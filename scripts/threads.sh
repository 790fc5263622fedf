#!/bin/sh
# Loads on 1 to 8 threads at once, each thread loading a 10 MB file of its
# own three times: every measurement in a fresh process, the thread counts
# interleaved, the median throughput with its spread, and how it stands to
# N times one thread's.
#   sh scripts/threads.sh THREADS_BINARY [RUNS]
set -eu
bin=$1
runs=${2:-5}
dir=$(mktemp -d /tmp/quillmar-threads.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$bin" make "$dir" 10

stats() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.0f %.0f %.0f\n", m, v[1], v[NR] }'
}
i=0
while [ $i -lt "$runs" ]; do
  for n in 1 2 3 4 5 6 7 8; do
    "$bin" load "$dir" $n | sed -n 's/.*mbps=//p' >>"$dir/n$n"
  done
  i=$((i + 1))
done
echo "== loads of 10 MB files, one file a thread, $runs runs of each: MB/s median (smallest-largest)"
printf '%-8s %-22s %s\n' threads throughput "of N x one thread"
one=$(stats <"$dir/n1" | cut -d' ' -f1)
for n in 1 2 3 4 5 6 7 8; do
  set -- $(stats <"$dir/n$n")
  printf '%-8s %-22s %s\n' $n "$1 ($2-$3)" "$(echo "$1 $one $n" | awk '{ printf "%.2f", $1 / ($2 * $3) }')"
done
