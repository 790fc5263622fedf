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
       78  QM-ERR-FILE-OPEN          VALUE 272.
       78  QM-ERR-FILE-CREATE        VALUE 273.
       78  QM-ERR-FILE-READ          VALUE 274.
       78  QM-ERR-FILE-WRITE         VALUE 275.
       78  QM-ERR-FILE-CLOSE         VALUE 276.
       78  QM-ERR-FILE-HANDLE        VALUE 277.
       78  QM-ERR-FILE-NAME          VALUE 278.
      *> A tree handle, a node offset, a text-heap offset (0: none).
       01  QM-TREE                   PIC S9(9) COMP-5 VALUE 0.
       01  QM-NODE                   PIC S9(9) COMP-5 VALUE 0.
       01  QM-TEXT                   PIC S9(9) COMP-5 VALUE 0.
      *> The tree's text heap, which XMLLOAD and XMLCREATE fill in.
       01  QM-HEAP                   PIC 9(4) COMP-5 VALUE 0.
      *> A length to pass, and a status that came back.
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
