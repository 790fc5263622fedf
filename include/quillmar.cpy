      *> quillmar.cpy: what a COBOL program needs to call quillmar.
      *> COPY quillmar. in WORKING-STORAGE (cobc -I <include dir>).
      *> Fixed format; docs/cobol.md shows every CALL.
      *>
      *> Integers go BY VALUE, fields BY REFERENCE (or BY CONTENT),
      *> results come back with RETURNING.  The 4-byte fields are
      *> signed: RETURNING stores the entry's 32-bit result as a signed
      *> number, and a signed field hands every bit back unchanged.
      *>
      *> Node types, flags and limits.  Pass them BY VALUE as they are:
      *>   CALL "QUILLMAR" USING BY VALUE QM-NO
       78  QM-ATTRIBUTE              VALUE 1.
       78  QM-ELEMENT                VALUE 2.
       78  QM-DATA                   VALUE 3.
       78  QM-CDATA                  VALUE 4.
       78  QM-YES                    VALUE 121.
       78  QM-NO                     VALUE 110.
       78  QM-UTF8-TREE              VALUE 1.
       78  QM-KEEP-SOURCE            VALUE 16.
       78  QM-ROOT                   VALUE 1.
       78  QM-NAME-MAX               VALUE 128.
      *> Statuses (0 is success; a host's own file routines may return
      *> any other value, which is passed on).
       78  QM-ERR-NO-TREE            VALUE 256.
       78  QM-ERR-HEAP               VALUE 257.
       78  QM-ERR-NO-MEMORY          VALUE 258.
       78  QM-ERR-EMPTY-TREE         VALUE 259.
       78  QM-ERR-NAME-TABLE         VALUE 260.
       78  QM-ERR-NO-NODE            VALUE 261.
       78  QM-ERR-NODE-TYPE          VALUE 262.
       78  QM-ERR-BUSY               VALUE 263.
       78  QM-ERR-NAME               VALUE 264.
       78  QM-ERR-CYCLE              VALUE 265.
       78  QM-ERR-LENGTH             VALUE 266.
       78  QM-ERR-FLAGS              VALUE 267.
       78  QM-ERR-EXISTS             VALUE 268.
       78  QM-ERR-ENCODING           VALUE 269.
       78  QM-ERR-FILE-OPEN          VALUE 272.
       78  QM-ERR-FILE-CREATE        VALUE 273.
       78  QM-ERR-FILE-READ          VALUE 274.
       78  QM-ERR-FILE-WRITE         VALUE 275.
       78  QM-ERR-FILE-CLOSE         VALUE 276.
       78  QM-ERR-FILE-HANDLE        VALUE 277.
       78  QM-ERR-FILE-NAME          VALUE 278.
      *> Flags of quillmar_save and quillmar_save_memory, added
      *> together.  n spaces a level: 4 + 16 * n (n from 0 to 15);
      *> one TAB a level:
      *> QM-SAVE-INDENT-TAB.  Neither: four spaces, as XMLSAVE.
       78  QM-SAVE-PRESERVE          VALUE 1.
       78  QM-SAVE-LF                VALUE 2.
       78  QM-SAVE-INDENT-TAB        VALUE 256.
      *> The load report.  QM-REPORT-RESULT: what became of the last
      *> load (0: a tree was loaded).
       78  QM-LOAD-OK                VALUE 0.
       78  QM-LOAD-OPEN              VALUE 1.
       78  QM-LOAD-READ              VALUE 2.
       78  QM-LOAD-NO-ROOT           VALUE 3.
       78  QM-LOAD-NO-MEMORY         VALUE 4.
       78  QM-LOAD-HEAP-LIMIT        VALUE 5.
       78  QM-LOAD-NAME-LIMIT        VALUE 6.
       78  QM-LOAD-REFUSED           VALUE 7.
       78  QM-LOAD-NOT-RUN           VALUE 8.
       78  QM-LOAD-ENCODING          VALUE 9.
      *> QM-REPORT-FOUND: what stands where the root should.
       78  QM-FOUND-EMPTY            VALUE 1.
       78  QM-FOUND-BLANK            VALUE 2.
       78  QM-FOUND-PROLOGUE         VALUE 3.
       78  QM-FOUND-TEXT             VALUE 4.
       78  QM-FOUND-END-TAG          VALUE 5.
       78  QM-FOUND-CDATA            VALUE 6.
       78  QM-FOUND-UTF16            VALUE 7.
       78  QM-FOUND-NUL              VALUE 8.
      *> QM-NOTE-KIND: what the tree does not keep as it was read.
       78  QM-NOTE-MIXED-TEXT        VALUE 1.
       78  QM-NOTE-COMMENT           VALUE 2.
       78  QM-NOTE-INSTRUCTION       VALUE 3.
       78  QM-NOTE-DOCTYPE           VALUE 4.
       78  QM-NOTE-REFERENCE         VALUE 5.
       78  QM-NOTE-NAME-CUT          VALUE 6.
       78  QM-NOTE-REPLACED          VALUE 7.
       78  QM-NOTE-ENCODING          VALUE 8.
       78  QM-NOTE-AFTER-ROOT        VALUE 9.
       78  QM-NOTE-CUT-SHORT         VALUE 10.
       78  QM-NOTE-END-TAG           VALUE 11.
       78  QM-NOTE-DUPLICATE-ATTRIBUTE VALUE 12.
       78  QM-NOTE-WHITE-SPACE       VALUE 13.
       78  QM-NOTE-TAB               VALUE 14.
       78  QM-NOTE-CDATA-MOVED       VALUE 15.
       78  QM-NOTES-MAX              VALUE 100.
       78  QM-NOTE-DETAIL-MAX        VALUE 80.
      *> A tree handle, a node offset, a text-heap offset (0: none).
       01  QM-TREE                   PIC S9(9) COMP-5 VALUE 0.
       01  QM-NODE                   PIC S9(9) COMP-5 VALUE 0.
       01  QM-TEXT                   PIC S9(9) COMP-5 VALUE 0.
      *> The tree's text heap, which XMLLOAD and XMLCREATE fill in.
       01  QM-HEAP                   PIC 9(4) COMP-5 VALUE 0.
      *> A length to pass, and a status that came back.  A find that
      *> gives 0 was refused when CALL "quillmar_last_status"
      *> RETURNING QM-STATUS then gives QM-ERR-BUSY (another thread was
      *> working on the tree), else it found nothing.
       01  QM-LENGTH                 PIC S9(9) COMP-5 VALUE 0.
       01  QM-STATUS                 PIC S9(9) COMP-5 VALUE 0.
      *> A file name: 265 bytes are read; trailing spaces are trimmed.
       01  QM-FILE-NAME              PIC X(265) VALUE SPACES.
      *> An element's name from XMLGETELEMENTNAME (the name and a NUL),
      *> or a name to pass, which must end in a NUL.
       01  QM-NAME                   PIC X(129) VALUE LOW-VALUES.
      *> A value or data read with quillmar_copy_text, and its whole
      *> length (more than 256 when it was cut).
       01  QM-VALUE                  PIC X(256) VALUE SPACES.
       01  QM-VALUE-LENGTH           PIC S9(9) COMP-5 VALUE 0.
      *> One node, as quillmar_node_info reads it (156 bytes).
       01  QM-NODE-INFO.
           05  QM-INFO-TYPE          PIC S9(9) COMP-5.
           05  QM-INFO-VALUE         PIC S9(9) COMP-5.
           05  QM-INFO-NEXT          PIC S9(9) COMP-5.
           05  QM-INFO-ATTRIBUTES    PIC S9(9) COMP-5.
           05  QM-INFO-VALUE-LENGTH  PIC S9(9) COMP-5.
           05  QM-INFO-NAME-LENGTH   PIC S9(9) COMP-5.
           05  QM-INFO-NAME          PIC X(132).
      *> The last load, as quillmar_load_report reads it (44 bytes).
       01  QM-LOAD-REPORT.
           05  QM-REPORT-RESULT      PIC S9(9) COMP-5.
           05  QM-REPORT-STATUS      PIC S9(9) COMP-5.
           05  QM-REPORT-SYSTEM-ERROR PIC S9(9) COMP-5.
           05  QM-REPORT-FOUND       PIC S9(9) COMP-5.
           05  QM-REPORT-LINE        PIC S9(9) COMP-5.
           05  QM-REPORT-COLUMN      PIC S9(9) COMP-5.
           05  QM-REPORT-OFFSET      PIC S9(9) COMP-5.
           05  QM-REPORT-OFFSET-HIGH PIC S9(9) COMP-5.
           05  QM-REPORT-NOTES       PIC S9(9) COMP-5.
           05  QM-REPORT-NOTES-KEPT  PIC S9(9) COMP-5.
           05  QM-REPORT-TREE        PIC S9(9) COMP-5.
      *> One note, as quillmar_load_note reads it (104 bytes); the
      *> detail ends in a NUL, QM-NOTE-DETAIL-LENGTH bytes in.
       01  QM-NOTE-INFO.
           05  QM-NOTE-KIND          PIC S9(9) COMP-5.
           05  QM-NOTE-LINE          PIC S9(9) COMP-5.
           05  QM-NOTE-COLUMN        PIC S9(9) COMP-5.
           05  QM-NOTE-OFFSET        PIC S9(9) COMP-5.
           05  QM-NOTE-OFFSET-HIGH   PIC S9(9) COMP-5.
           05  QM-NOTE-DETAIL-LENGTH PIC S9(9) COMP-5.
           05  QM-NOTE-DETAIL        PIC X(80).
      *> A message of quillmar_load_message or quillmar_status_text,
      *> NUL-terminated, and its whole length.
       01  QM-MESSAGE                PIC X(512) VALUE SPACES.
       01  QM-MESSAGE-LENGTH         PIC S9(9) COMP-5 VALUE 0.
