#!/bin/sh
# Runs a program in a scratch folder of its own and compares what it prints
# on standard output with the file EXPECTED (standard error is shown when
# anything fails).  A FILE is copied into the folder first; with
# EXPECTED_FILE, what the program leaves there under its name is compared
# with EXPECTED_FILE.
#   run_program.sh EXPECTED PROGRAM [FILE [EXPECTED_FILE]]
set -u
expected=$1
program=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
[ $# -ge 3 ] && cp "$3" "$dir/"
cd "$dir" || exit 1
"$program" >printed 2>errors
status=$?
failed=0
if ! cmp -s printed "$expected"; then
  echo "what the program printed differs from $expected:"
  diff -u "$expected" printed
  failed=1
fi
if [ $# -ge 4 ] && ! cmp -s "$(basename "$3")" "$4"; then
  echo "the file it left differs from $4:"
  diff -u "$4" "$(basename "$3")"
  failed=1
fi
[ "$status" -eq 0 ] || { echo "exit status $status"; failed=1; }
[ "$failed" -eq 0 ] || { echo "standard error:"; cat errors; }
exit $failed
