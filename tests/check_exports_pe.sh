#!/bin/sh
# Fails unless the DLL's export table holds exactly the names in
# exported_names.txt, undecorated; unless every entry returns the cdecl way
# (a plain ret: the caller removes the arguments); or when the DLL needs a
# DLL other than the system's own.
#   check_exports_pe.sh OBJDUMP DLL EXPECTED
set -eu
objdump=$1
dll=$2
expected=$3
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$objdump" -p "$dll" > "$scratch/headers"
sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' "$scratch/headers" | sort > "$scratch/actual"
sort "$expected" > "$scratch/want"

if grep -E '@|^_' "$scratch/actual" > "$scratch/decorated"; then
  echo "decorated export names:"; cat "$scratch/decorated"; failed=1
fi
if ! cmp -s "$scratch/want" "$scratch/actual"; then
  echo "exported names differ from $expected (< missing, > extra):"
  diff "$scratch/want" "$scratch/actual" || true
  failed=1
fi

# Every entry's code, found by its symbol: a "ret $n" would pop the
# arguments in the callee, as stdcall does.  objdump goes on past the
# entry into the functions after it (C++ member functions among them,
# which pop their arguments by right): the entry's code ends at the next
# symbol.
while read -r name; do
  "$objdump" -d --no-show-raw-insn "--disassemble=_$name" "$dll" |
    awk -v entry="<_$name>:" 'index($0, entry) { inside = 1; print; next } />:$/ { inside = 0 } inside' > "$scratch/code"
  if ! grep -q "<_$name>:" "$scratch/code"; then
    echo "no code found for $name"; failed=1
  elif grep -Eq '[[:space:]]ret[lw]?[[:space:]]+\$' "$scratch/code"; then
    echo "$name removes its own arguments (not cdecl)"; failed=1
  fi
done < "$scratch/want"

# Only DLLs that every Windows has: no compiler runtime DLL beside ours.
sed -n 's/^[[:space:]]*DLL Name: //p' "$scratch/headers" | tr 'A-Z' 'a-z' | sort -u > "$scratch/imports"
if grep -vxE 'kernel32\.dll|msvcrt\.dll|user32\.dll|advapi32\.dll|ntdll\.dll' "$scratch/imports" > "$scratch/foreign"; then
  echo "imports of DLLs a Windows host lacks:"; cat "$scratch/foreign"; failed=1
fi

[ "$failed" -eq 0 ] || exit 1
echo "exports: the $(wc -l < "$scratch/actual") names, undecorated and cdecl; imports: $(tr '\n' ' ' < "$scratch/imports")"
