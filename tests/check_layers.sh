#!/bin/sh
# Fails when a file of src/ includes a header of a layer it may not use:
# platform/ uses nothing of src/ outside itself; store/ only platform/;
# loader/ and writer/ never each other.  Also fails when a header of src/
# declares a global variable other than the calling thread's registers
# (frame/context.h): each part hands its state down, none reaches another's
# through a global.
set -eu
src=${1:-$(dirname "$0")/../src}

# Lines "file:line: dir/ may not include layer/" for one directory.
violations() {
  dir=$1
  allowed=$2
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$src/$dir"/* |
    sed 's/^\([^:]*:[0-9]*\):.*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1 \2/' |
    while read -r place layer; do
      case " $allowed " in
        *" $layer "*) ;;
        *) echo "$place: $dir/ may not include $layer/" ;;
      esac
    done
}

found=$(
  violations platform "platform"
  violations store "platform store"
  violations loader "platform store frame loader"
  violations writer "platform store frame writer"
  grep -n '^[[:space:]]*extern[[:space:]][^"(]*;' "$src"/*/*.h | grep -v 'frame/context.h:.*the_context' |
    sed 's/$/: a global shared between files/' || true
)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  exit 1
fi
echo "layers: every include is allowed, no global is shared"
