      *> The task of the README in COBOL: a debugger loads its saved
      *> state from state.xml, reads the program it debugs (an
      *> attribute) and the first watch expression (a data element) into
      *> PIC X fields, adds a breakpoint (an element with an attribute),
      *> moves the first breakpoint to line 90 (a value changed), saves.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. debugger-state.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY quillmar.
       01  DEBUGGED                  PIC X(40) VALUE SPACES.
       01  FIRST-WATCH               PIC X(40) VALUE SPACES.
       01  BREAKPOINTS               PIC S9(9) COMP-5.
       PROCEDURE DIVISION.
           CALL "QUILLMAR" USING BY VALUE QM-NO RETURNING QM-STATUS
           CALL "XMLLOAD" USING Z"state.xml" QM-HEAP RETURNING QM-TREE
           IF QM-TREE = 0
               DISPLAY "cannot load state.xml"
               STOP RUN RETURNING 1
           END-IF
           CALL "XMLGETATTRIB" USING BY VALUE QM-TREE QM-ROOT
               BY CONTENT Z"program" RETURNING QM-TEXT
           CALL "quillmar_copy_text" USING BY VALUE QM-TREE QM-TEXT
               BY REFERENCE DEBUGGED BY VALUE 40 RETURNING QM-LENGTH
           INSPECT DEBUGGED REPLACING ALL LOW-VALUE BY SPACE
           CALL "XMLGETCHILD" USING BY VALUE QM-TREE 0
               BY CONTENT Z"watches" RETURNING QM-NODE
           CALL "XMLGETELTDATA" USING BY VALUE QM-TREE QM-NODE
               BY CONTENT Z"watch" RETURNING QM-TEXT
           CALL "quillmar_copy_text" USING BY VALUE QM-TREE QM-TEXT
               BY REFERENCE FIRST-WATCH BY VALUE 40 RETURNING QM-LENGTH
           INSPECT FIRST-WATCH REPLACING ALL LOW-VALUE BY SPACE
           DISPLAY "program " FUNCTION TRIM(DEBUGGED)
           DISPLAY "first watch " FUNCTION TRIM(FIRST-WATCH)
      *>   A new breakpoint ends the list; the first one moves to 90.
           CALL "XMLGETCHILD" USING BY VALUE QM-TREE 0
               BY CONTENT Z"breakpoints" RETURNING BREAKPOINTS
           CALL "XMLADDCHILDELMNT" USING BY VALUE QM-TREE BREAKPOINTS
               QM-ELEMENT 0 BY REFERENCE Z"bp" OMITTED RETURNING QM-NODE
           CALL "XMLADDATTRIBUTE" USING BY VALUE QM-TREE QM-NODE 6
               BY CONTENT Z"file" "main.c" RETURNING QM-STATUS
           CALL "quillmar_find_child" USING BY VALUE QM-TREE BREAKPOINTS
               BY CONTENT Z"bp" BY VALUE 1 RETURNING QM-NODE
           CALL "quillmar_find_attribute" USING BY VALUE QM-TREE QM-NODE
               BY CONTENT Z"line" RETURNING QM-NODE
           CALL "quillmar_set_value" USING BY VALUE QM-TREE QM-NODE 2
               BY CONTENT "90" RETURNING QM-STATUS
           CALL "XMLSAVE" USING Z"state.xml" BY VALUE QM-TREE
               RETURNING QM-STATUS
           CALL "XMLCLOSETREE" USING BY VALUE QM-TREE RETURNING QM-TREE
           IF QM-STATUS NOT = 0
               DISPLAY "cannot save state.xml"
               STOP RUN RETURNING 1
           END-IF
           DISPLAY "saved state.xml".
