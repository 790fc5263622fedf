#!/bin/sh
# Runs a program and passes when it exits with 0 and its output, with line
# ends read as spaces, matches the extended regular expression PATTERN.
#   run_and_match.sh PATTERN PROGRAM [ARGS...]
set -u
pattern=$1
shift
output=$("$@") || { status=$?; printf '%s\n' "$output"; echo "exit status $status"; exit 1; }
printf '%s\n' "$output"
printf '%s' "$output" | tr '\r\n' '  ' | grep -Eq -- "$pattern" || { echo "output does not match: $pattern"; exit 1; }
