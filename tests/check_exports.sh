#!/bin/sh
# Fails unless the shared library's dynamic symbol table defines exactly the
# names in exported_names.txt.
set -eu
lib=$1
expected=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtDdBbRrWwVvi]$/ {print $3}' | sort)
want=$(sort "$expected")
if [ "$actual" != "$want" ]; then
  echo "exported names differ from $expected:"
  printf '%s\n' "$want" > /tmp/qm-exports-want.$$
  printf '%s\n' "$actual" | diff /tmp/qm-exports-want.$$ - || true
  rm -f /tmp/qm-exports-want.$$
  exit 1
fi
echo "exports: the $(printf '%s\n' "$actual" | wc -l) names, nothing else"
