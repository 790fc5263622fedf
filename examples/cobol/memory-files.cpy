      *> The files of memory_host.cob, shared by its programs: the
      *> document a load reads and the bytes a save writes.
       01  MEM-DOCUMENT              PIC X(200) EXTERNAL.
       01  MEM-DOCUMENT-LENGTH       PIC S9(9) COMP-5 EXTERNAL.
       01  MEM-SAVED                 PIC X(4096) EXTERNAL.
       01  MEM-SAVED-LENGTH          PIC S9(9) COMP-5 EXTERNAL.
