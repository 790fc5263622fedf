      *> A host whose five byte-stream routines are COBOL programs: a
      *> load reads a document held in memory, and a save gathers the
      *> file into memory too, so no file is touched.  QUILLMAR('y')
      *> finds the routines by their program names.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. memory-host.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY quillmar.
       COPY memory-files.
       01  AT-END                    PIC S9(9) COMP-5.
       01  SHOWN                     PIC Z(8)9.
       PROCEDURE DIVISION.
           MOVE 1 TO AT-END
           STRING '<?xml version="1.0"?>' X"0D0A" '<config>'
                  '<recent>a.c</recent><recent>b.c</recent>'
                  '<editor tabs="4"/></config>'
                  DELIMITED BY SIZE INTO MEM-DOCUMENT
                  WITH POINTER AT-END
           COMPUTE MEM-DOCUMENT-LENGTH = AT-END - 1
           CALL "QUILLMAR" USING BY VALUE QM-YES

           CALL "XMLLOAD" USING BY CONTENT Z"config"
                BY REFERENCE QM-HEAP RETURNING QM-TREE
           IF QM-TREE = 0
               DISPLAY "the document did not load" UPON SYSERR
               STOP RUN RETURNING 1
           END-IF
      *>   The data children called recent, each read into QM-VALUE.
           CALL "XMLGETELTDATA" USING BY VALUE QM-TREE QM-ROOT
                BY CONTENT Z"recent" RETURNING QM-TEXT
           PERFORM UNTIL QM-TEXT = 0
               MOVE SPACES TO QM-VALUE
               CALL "quillmar_copy_text" USING BY VALUE QM-TREE QM-TEXT
                    BY REFERENCE QM-VALUE BY VALUE LENGTH OF QM-VALUE
                    RETURNING QM-VALUE-LENGTH
               INSPECT QM-VALUE REPLACING ALL LOW-VALUE BY SPACE
               DISPLAY "recent file: " FUNCTION TRIM(QM-VALUE)
               CALL "XMLGETNEXTELTDATA" USING BY VALUE QM-TREE
                    RETURNING QM-TEXT
           END-PERFORM
      *>   The newest file goes ahead of the others.
           CALL "XMLINSCHILDELMNT" USING BY VALUE QM-TREE QM-ROOT
                QM-DATA 3 BY CONTENT Z"recent" "c.c" RETURNING QM-NODE
           CALL "XMLSAVE" USING BY CONTENT Z"config"
                BY VALUE QM-TREE RETURNING QM-STATUS
           CALL "XMLCLOSETREE" USING BY VALUE QM-TREE
           IF QM-STATUS NOT = 0
               DISPLAY "not saved: status " QM-STATUS UPON SYSERR
               STOP RUN RETURNING 1
           END-IF
           MOVE MEM-SAVED-LENGTH TO SHOWN
           DISPLAY "saved " FUNCTION TRIM(SHOWN) " bytes to memory:"
           DISPLAY MEM-SAVED(1:MEM-SAVED-LENGTH) WITH NO ADVANCING
           STOP RUN RETURNING 0.
       END PROGRAM memory-host.

      *> The file is always the document: handle 1.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. open-bs-file.
       DATA DIVISION.
       LINKAGE SECTION.
       COPY quillmar-bs.
       PROCEDURE DIVISION USING QM-BS-FILE-NAME QM-BS-ACCESS
                                QM-BS-DENY QM-BS-DEVICE QM-BS-HANDLE.
           MOVE 1 TO QM-BS-HANDLE
           GOBACK RETURNING 0.
       END PROGRAM open-bs-file.

      *> A save starts the saved bytes afresh: handle 2.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. create-bs-file.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY memory-files.
       LINKAGE SECTION.
       COPY quillmar-bs.
       PROCEDURE DIVISION USING QM-BS-FILE-NAME QM-BS-ACCESS
                                QM-BS-DENY QM-BS-DEVICE QM-BS-HANDLE.
           MOVE 0 TO MEM-SAVED-LENGTH
           MOVE 2 TO QM-BS-HANDLE
           GOBACK RETURNING 0.
       END PROGRAM create-bs-file.

       IDENTIFICATION DIVISION.
       PROGRAM-ID. close-bs-file.
       DATA DIVISION.
       LINKAGE SECTION.
       COPY quillmar-bs.
       PROCEDURE DIVISION USING QM-BS-HANDLE.
           GOBACK RETURNING 0.
       END PROGRAM close-bs-file.

      *> Flags 128 ask for the size, which goes into the offset field;
      *> otherwise the bytes at the offset are wanted.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. read-bs-file.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY memory-files.
       LINKAGE SECTION.
       COPY quillmar-bs.
       PROCEDURE DIVISION USING QM-BS-HANDLE QM-BS-OFFSET QM-BS-COUNT
                                QM-BS-FLAGS QM-BS-BUFFER.
           IF QM-BS-HANDLE NOT = 1
               GOBACK RETURNING 1
           END-IF
           IF QM-BS-FLAGS = 128
               MOVE MEM-DOCUMENT-LENGTH TO QM-BS-OFFSET
               GOBACK RETURNING 0
           END-IF
           IF QM-BS-OFFSET + QM-BS-COUNT > MEM-DOCUMENT-LENGTH
               GOBACK RETURNING 1
           END-IF
           IF QM-BS-COUNT > 0
               MOVE MEM-DOCUMENT(QM-BS-OFFSET + 1:QM-BS-COUNT)
                 TO QM-BS-BUFFER(1:QM-BS-COUNT)
           END-IF
           GOBACK RETURNING 0.
       END PROGRAM read-bs-file.

      *> Each write is one line of the saved document, at its offset.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. write-bs-file.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY memory-files.
       LINKAGE SECTION.
       COPY quillmar-bs.
       PROCEDURE DIVISION USING QM-BS-HANDLE QM-BS-OFFSET QM-BS-COUNT
                                QM-BS-FLAGS QM-BS-BUFFER.
           IF QM-BS-HANDLE NOT = 2
              OR QM-BS-OFFSET + QM-BS-COUNT > LENGTH OF MEM-SAVED
               GOBACK RETURNING 1
           END-IF
           IF QM-BS-COUNT > 0
               MOVE QM-BS-BUFFER(1:QM-BS-COUNT)
                 TO MEM-SAVED(QM-BS-OFFSET + 1:QM-BS-COUNT)
           END-IF
           IF QM-BS-OFFSET + QM-BS-COUNT > MEM-SAVED-LENGTH
               COMPUTE MEM-SAVED-LENGTH = QM-BS-OFFSET + QM-BS-COUNT
           END-IF
           GOBACK RETURNING 0.
       END PROGRAM write-bs-file.
