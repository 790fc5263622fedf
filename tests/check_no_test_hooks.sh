#!/bin/sh
# The shipped library carries none of the test build's fault injection:
# check_no_test_hooks.sh LIBRARY (a shared or a static library).
set -eu
lib=$1
symbols=$(nm -C "$lib")
printf '%s\n' "$symbols" | grep -q 'XMLLOAD' || { echo "no symbols read from $lib"; exit 1; }
if printf '%s\n' "$symbols" | grep -E 'qm::(fault_arm|fault_disarm_all|fault_armed|FaultsPaused)'; then
  echo "$lib carries the test build's fault injection"
  exit 1
fi
