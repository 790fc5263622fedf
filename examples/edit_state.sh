#!/bin/sh
# Loads a debugger's saved state, reads three values, changes one, adds a
# breakpoint, deletes the second watch and saves: edit_state.c with the tool.
#   edit_state.sh QUILLMAR STATE.xml SAVED.xml
set -eu
quillmar=$1 state=$2 saved=$3
echo "program $("$quillmar" get "$state" /state/@program)"
echo "breakpoint 1 at line $("$quillmar" get "$state" /state/breakpoints/bp/@line)"
echo "watch 2 $("$quillmar" get "$state" '/state/watches/watch[2]')"
"$quillmar" set "$state" /state/breakpoints/bp/@line 90 -o "$saved"
"$quillmar" add "$saved" /state/breakpoints/bp --attr file=eval.c --attr line=301
"$quillmar" del "$saved" '/state/watches/watch[2]'
echo "saved $saved"
