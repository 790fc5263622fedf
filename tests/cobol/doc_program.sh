#!/bin/sh
# Writes the COBOL program that docs/cobol.md's examples make, in the order
# they stand: the "cobol data" blocks in WORKING-STORAGE after the copybook,
# the "cobol" blocks as its PROCEDURE DIVISION, the "cobol program" blocks
# as programs after it.  A line past column 72, which fixed format would
# cut off, fails.
#   doc_program.sh cobol.md > doc.cob
set -eu
awk '
  /^```cobol data$/ { part = "data"; next }
  /^```cobol program$/ { part = "programs"; next }
  /^```cobol$/ { part = "statements"; next }
  /^```/ { part = ""; next }
  part != "" && length($0) > 72 { printf "%s:%d: past column 72\n", FILENAME, FNR > "/dev/stderr"; long = 1 }
  part != "" { text[part] = text[part] $0 "\n" }
  END {
    if (long) exit 1
    print "       IDENTIFICATION DIVISION."
    print "       PROGRAM-ID. doc-examples."
    print "       DATA DIVISION."
    print "       WORKING-STORAGE SECTION."
    print "       COPY quillmar."
    printf "%s", text["data"]
    print "       PROCEDURE DIVISION."
    printf "%s", text["statements"]
    print "           STOP RUN RETURNING 0."
    print "       END PROGRAM doc-examples."
    printf "%s", text["programs"]
  }' "$1"
