#!/bin/sh
# The copybook's level-78 constants hold the header's values: every numeric
# QUILLMAR_X_Y of quillmar.h (the version and the record size aside) is a
# QM-X-Y of quillmar.cpy, and every constant there but QM-ROOT is one of them.
#   check_copybook.sh quillmar.h quillmar.cpy
set -u
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
awk '$1 == "#define" && $2 ~ /^QUILLMAR_/ && $3 ~ /^(0x[0-9A-Fa-f]+|[0-9]+)u?$/ {
  name = substr($2, 10)
  if (name ~ /^VERSION_/ || name == "RECORD_SIZE") next
  gsub(/_/, "-", name)
  value = $3
  sub(/u$/, "", value)
  if (value ~ /^0x/) {
    hex = toupper(substr(value, 3))
    value = 0
    for (i = 1; i <= length(hex); i++) value = value * 16 + index("0123456789ABCDEF", substr(hex, i, 1)) - 1
  }
  print "QM-" name " " value
}' "$1" | sort >"$dir/header"
awk '$1 == "78" && $3 == "VALUE" && $2 != "QM-ROOT" { value = $4; sub(/\.$/, "", value); print $2 " " value }' "$2" |
  sort >"$dir/copybook"
if ! cmp -s "$dir/header" "$dir/copybook"; then
  echo "the copybook's constants differ from the header's (- header, + copybook):"
  diff -u "$dir/header" "$dir/copybook"
  exit 1
fi
echo "$(wc -l <"$dir/header") constants agree"
