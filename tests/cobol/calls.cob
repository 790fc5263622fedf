      *> The ways of calling that docs/cobol.md teaches, from a COBOL
      *> program: each line it prints is compared with calls.out.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. cobol-calls.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY quillmar.
       01  PADDED-NAME               PIC X(20) VALUE "program".
       01  KIND                      BINARY-CHAR UNSIGNED VALUE 3.
       01  BYTES-AT                        PIC S9(9) COMP-5.
       01  SHOWN                     PIC -(9)9.
       PROCEDURE DIVISION.
           CALL "QUILLMAR" USING BY VALUE QM-NO RETURNING QM-STATUS
           CALL "XMLCREATE" USING QM-HEAP RETURNING QM-TREE
           CALL "XMLINSCHILDELMNT" USING BY VALUE QM-TREE 0 QM-ELEMENT 0
               BY REFERENCE Z"state" OMITTED RETURNING QM-NODE
      *>   A value as long as its field without the trailing spaces.
           MOVE "bin/orders" TO QM-VALUE
           CALL "XMLADDATTRIBUTE" USING BY VALUE QM-TREE QM-ROOT
               FUNCTION LENGTH(FUNCTION TRIM(QM-VALUE TRAILING))
               BY REFERENCE Z"program" QM-VALUE RETURNING QM-NODE
      *>   A type kept in a one-byte binary field.
           CALL "XMLADDCHILDELMNT" USING BY VALUE QM-TREE QM-ROOT KIND 5
               BY REFERENCE Z"watch" "errno" RETURNING QM-NODE
           CALL "quillmar_node_info" USING BY VALUE QM-TREE QM-NODE
               BY REFERENCE QM-NODE-INFO RETURNING QM-STATUS
           MOVE QM-INFO-TYPE TO SHOWN
           DISPLAY "watch: type " FUNCTION TRIM(SHOWN) ", "
               QM-INFO-NAME(1:QM-INFO-NAME-LENGTH) " of "
               LENGTH OF QM-NODE-INFO " bytes"
      *>   A space-padded name finds nothing; ended by a NUL it does.
           CALL "XMLGETATTRIB" USING BY VALUE QM-TREE QM-ROOT
               BY REFERENCE PADDED-NAME RETURNING QM-TEXT
           MOVE QM-TEXT TO SHOWN
           DISPLAY "padded name: " FUNCTION TRIM(SHOWN)
           STRING PADDED-NAME DELIMITED BY SPACE X"00" DELIMITED BY SIZE
               INTO QM-NAME
           CALL "XMLGETATTRIB" USING BY VALUE QM-TREE QM-ROOT
               BY REFERENCE QM-NAME RETURNING QM-TEXT
      *>   The value in two reads of the text heap: length, then bytes.
           CALL "quillmar_heap_read" USING BY VALUE QM-HEAP QM-TEXT 4
               BY REFERENCE QM-LENGTH RETURNING QM-STATUS
           IF QM-LENGTH > LENGTH OF QM-VALUE
               MOVE LENGTH OF QM-VALUE TO QM-LENGTH
           END-IF
           COMPUTE BYTES-AT = QM-TEXT + 4
           MOVE SPACES TO QM-VALUE
           CALL "quillmar_heap_read" USING BY VALUE QM-HEAP BYTES-AT
               QM-LENGTH BY REFERENCE QM-VALUE RETURNING QM-STATUS
           DISPLAY "two reads: " QM-VALUE(1:QM-LENGTH)
      *>   One call into a short field: the whole length comes back.
           MOVE SPACES TO QM-VALUE
           CALL "quillmar_copy_text" USING BY VALUE QM-TREE QM-TEXT
               BY REFERENCE QM-VALUE BY VALUE 3
               RETURNING QM-VALUE-LENGTH
           MOVE QM-VALUE-LENGTH TO SHOWN
           DISPLAY "cut copy: " QM-VALUE(1:3) " of "
               FUNCTION TRIM(SHOWN)
           CALL "XMLGETELEMENTNAME" USING BY VALUE QM-TREE QM-ROOT
               BY REFERENCE QM-NAME RETURNING QM-LENGTH
           DISPLAY "root: " QM-NAME(1:QM-LENGTH - 1)
      *>   OMITTED is a null pointer: nothing found, nothing written.
           CALL "XMLGETATTRIB" USING BY VALUE QM-TREE QM-ROOT
               BY REFERENCE OMITTED RETURNING QM-TEXT
           CALL "quillmar_node_info" USING BY VALUE QM-TREE QM-ROOT
               BY REFERENCE OMITTED RETURNING QM-STATUS
           IF QM-TEXT = 0 AND QM-STATUS = QM-ERR-NO-NODE
               DISPLAY "omitted: nothing"
           END-IF
      *>   A file name in the 265-byte field, space-padded.
           MOVE "calls.xml" TO QM-FILE-NAME
           CALL "XMLSAVE" USING QM-FILE-NAME BY VALUE QM-TREE
               RETURNING QM-STATUS
           CALL "XMLCLOSETREE" USING BY VALUE QM-TREE
               RETURNING QM-STATUS
           CALL "XMLLOAD" USING QM-FILE-NAME OMITTED RETURNING QM-TREE
           MOVE SPACES TO QM-VALUE
           CALL "XMLGETATTRIB" USING BY VALUE QM-TREE QM-ROOT
               BY CONTENT Z"program" RETURNING QM-TEXT
           CALL "quillmar_copy_text" USING BY VALUE QM-TREE QM-TEXT
               BY REFERENCE QM-VALUE BY VALUE LENGTH OF QM-VALUE
               RETURNING QM-VALUE-LENGTH
           DISPLAY "reloaded: " QM-VALUE(1:QM-VALUE-LENGTH)
           CALL "XMLCLOSETREE" USING BY VALUE QM-TREE
               RETURNING QM-STATUS
           STOP RUN RETURNING QM-STATUS.
