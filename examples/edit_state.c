/* Loads a debugger's saved state, reads three values, changes one, adds a
   breakpoint, deletes the second watch and saves. */
#include <stdio.h>

#include "quillmar.h"

int main(int argc, char **argv) {
  char program[256], line[256], watch[256];
  uint32_t tree, root, bps, watches, bp, status;
  if (argc != 3) return 2;
  tree = quillmar_load(argv[1], NULL, QUILLMAR_UTF8_TREE);
  if (tree == 0) {
    /* With no tree loaded, program is free to serve as the message buffer. */
    quillmar_load_message(0, program, sizeof program); /* cannot open state.xml: No such file or directory */
    fprintf(stderr, "%s\n", program);
    return 1;
  }
  root = quillmar_root(tree);
  bps = quillmar_find_child(tree, root, "breakpoints", 1);
  watches = quillmar_find_child(tree, root, "watches", 1);
  /* Here bp is the line attribute of the first breakpoint, not the breakpoint itself; it is both
     read and changed through this handle. */
  bp = quillmar_find_attribute(tree, quillmar_find_child(tree, bps, "bp", 1), "line");
  quillmar_node_text(tree, quillmar_find_attribute(tree, root, "program"), program, sizeof program);
  quillmar_node_text(tree, bp, line, sizeof line);
  quillmar_node_text(tree, quillmar_find_child(tree, watches, "watch", 2), watch, sizeof watch);
  printf("program %s\nbreakpoint 1 at line %s\nwatch 2 %s\n", program, line, watch);
  /* The old value was copied into line beforehand, so the output shows the number as loaded and
     the saved file has 90. */
  quillmar_set_text(tree, bp, "90");
  /* From here bp is the new element, which must exist before its attributes can be attached. */
  bp = quillmar_append_child(tree, bps, QUILLMAR_ELEMENT, "bp", NULL);
  quillmar_append_child(tree, bp, QUILLMAR_ATTRIBUTE, "file", "eval.c");
  quillmar_append_child(tree, bp, QUILLMAR_ATTRIBUTE, "line", "301");
  quillmar_remove(tree, quillmar_find_child(tree, watches, "watch", 2));
  status = XMLSAVE(argv[2], tree);
  /* The status is kept first, so the tree is closed whether or not the save worked. */
  XMLCLOSETREE(tree);
  if (status == 0) printf("saved %s\n", argv[2]);
  else if (quillmar_status_text(status, argv[2], line, sizeof line)) fprintf(stderr, "%s\n", line); /* cannot create ... */
  /* Exits with 1 for a failed save, as for a failed load; 2 is kept for a wrong argument count. */
  return status != 0;
}
