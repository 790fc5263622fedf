      *> quillmar-bs.cpy: the arguments of the five byte-stream routines
      *> a COBOL host writes for QUILLMAR('y'): COPY quillmar-bs. in the
      *> LINKAGE SECTION of each, and name the ones it takes in its
      *> PROCEDURE DIVISION USING (all arrive BY REFERENCE):
      *>   create-bs-file, open-bs-file: QM-BS-FILE-NAME QM-BS-ACCESS
      *>                                 QM-BS-DENY QM-BS-DEVICE
      *>                                 QM-BS-HANDLE
      *>   close-bs-file:                QM-BS-HANDLE
      *>   read-bs-file, write-bs-file:  QM-BS-HANDLE QM-BS-OFFSET
      *>                                 QM-BS-COUNT QM-BS-FLAGS
      *>                                 QM-BS-BUFFER
      *> Each routine ends with 0 in RETURN-CODE for success.
       01  QM-BS-FILE-NAME           PIC X(265).
      *> create: access 2, deny 0; open: access 1, deny 1; device 0.
       01  QM-BS-ACCESS              BINARY-CHAR UNSIGNED.
       01  QM-BS-DENY                BINARY-CHAR UNSIGNED.
       01  QM-BS-DEVICE              BINARY-CHAR UNSIGNED.
      *> The routine's own number for the file: create and open set it.
       01  QM-BS-HANDLE              PIC S9(9) COMP-5.
      *> Big-endian, which is what COMP (BINARY) is.
       01  QM-BS-OFFSET              PIC 9(18) COMP.
       01  QM-BS-COUNT               PIC 9(9) COMP.
      *> read: 128 asks for the file's size, to be stored in
      *> QM-BS-OFFSET; 0 asks for QM-BS-COUNT bytes at QM-BS-OFFSET.
      *> A read or write that moves fewer bytes stores their number
      *> in QM-BS-COUNT and is called again for the rest; a read
      *> that moves none is the end of the file.
       01  QM-BS-FLAGS               BINARY-CHAR UNSIGNED.
      *> Only QM-BS-BUFFER(1:QM-BS-COUNT) is there: a read gets 4096
      *> bytes at the most, a write one line of the document.
       01  QM-BS-BUFFER              PIC X(268435456).
