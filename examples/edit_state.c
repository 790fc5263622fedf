/* Loads a debugger's saved state, reads three values, changes one, adds a
   breakpoint, deletes the second watch and saves. */
#include <stdio.h>
#include <string.h>

#include "quillmar.h"

/* The value of an attribute or the text of a data element, cut to fit. */
static const char *text_of(uint32_t tree, uint32_t node, char *out, uint32_t size) {
  quillmar_node n;
  uint32_t length = 0;
  if (quillmar_node_info(tree, node, &n) == 0 && n.type != QUILLMAR_ELEMENT)
    length = quillmar_copy_text(tree, n.value, out, size - 1);
  out[length < size - 1 ? length : size - 1] = '\0';
  return out;
}

static uint32_t add_attribute(uint32_t tree, uint32_t node, const char *name, const char *value) {
  return XMLADDATTRIBUTE(tree, node, (uint32_t)strlen(value), name, value);
}

int main(int argc, char **argv) {
  char text[256];
  uint16_t heap;
  uint32_t tree, bps, watches, bp, status;
  if (argc != 3) return 2;
  QUILLMAR('n');
  tree = quillmar_load(argv[1], &heap, QUILLMAR_UTF8_TREE);
  if (tree == 0) {
    quillmar_load_message(0, text, sizeof text);
    fprintf(stderr, "%s\n", text); /* cannot open state.xml: No such file or directory */
    return 1;
  }
  bps = quillmar_find_child(tree, 0, "breakpoints", 1);
  watches = quillmar_find_child(tree, 0, "watches", 1);
  bp = quillmar_find_child(tree, bps, "bp", 1);
  printf("program %s\n", text_of(tree, quillmar_find_attribute(tree, 0, "program"), text, sizeof text));
  printf("breakpoint 1 at line %s\n", text_of(tree, quillmar_find_attribute(tree, bp, "line"), text, sizeof text));
  printf("watch 2 %s\n", text_of(tree, quillmar_find_child(tree, watches, "watch", 2), text, sizeof text));
  quillmar_set_value(tree, quillmar_find_attribute(tree, bp, "line"), 2, "90");
  bp = XMLADDCHILDELMNT(tree, bps, QUILLMAR_ELEMENT, 0, "bp", NULL);
  add_attribute(tree, bp, "file", "eval.c");
  add_attribute(tree, bp, "line", "301");
  quillmar_remove(tree, quillmar_find_child(tree, watches, "watch", 2));
  status = XMLSAVE(argv[2], tree);
  XMLCLOSETREE(tree);
  if (status != 0) {
    quillmar_status_text(status, argv[2], text, sizeof text);
    fprintf(stderr, "%s\n", text); /* cannot create saved.xml: Permission denied */
    return 1;
  }
  printf("saved %s\n", argv[2]);
  return 0;
}
