/* A debugger restores its saved session: breakpoints with their attributes,
   the watch expressions (a run of data elements of one name, read with
   XMLGETELTDATA and XMLGETNEXTELTDATA) and the window layout; then it adds a
   breakpoint and a watch, as a user would during the session, and saves. */
#include <stdio.h>
#include <string.h>

#include "quillmar.h"

static uint16_t heap;

/* Copies the text entry at `offset` into `out` (cut to fit); "" for none. */
static const char *text(uint32_t offset, char *out, size_t size) {
  uint8_t prefix[4];
  uint32_t length;
  out[0] = 0;
  if (offset == 0 || quillmar_heap_read(heap, offset, 4, prefix) != 0) return out;
  length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | (uint32_t)prefix[3] << 24;
  if (length > size - 1) length = (uint32_t)size - 1;
  if (quillmar_heap_read(heap, offset + 4, length, out) == 0) out[length] = 0;
  return out;
}

static const char *attribute(uint32_t tree, uint32_t node, const char *name, char *out, size_t size) {
  return text(XMLGETATTRIB(tree, node, name), out, size);
}

/* True when `node` is an element called `name`.  XMLCHILDELEMENT on a list
   without child elements gives the element that follows the list, so a walk
   over one list checks each name. */
static int is_named(uint32_t tree, uint32_t node, const char *name) {
  char found[QUILLMAR_NAME_MAX + 1];
  return node != 0 && XMLGETELEMENTNAME(tree, node, found) != 0 && strcmp(found, name) == 0;
}

static void restore(uint32_t tree) {
  char a[256], b[256], c[256], d[256], e[256];
  uint32_t list, node, watch;

  printf("program %s, pid %s\n", attribute(tree, 1, "program", a, sizeof a), attribute(tree, 1, "pid", b, sizeof b));

  list = XMLGETCHILD(tree, 0, "breakpoints");
  for (node = XMLCHILDELEMENT(tree, list); is_named(tree, node, "bp"); node = XMLNEXTELEMENT(tree, node)) {
    printf("breakpoint %s:%s %s", attribute(tree, node, "file", a, sizeof a), attribute(tree, node, "line", b, sizeof b),
           strcmp(attribute(tree, node, "enabled", c, sizeof c), "y") == 0 ? "enabled" : "disabled");
    if (XMLGETATTRIB(tree, node, "condition") != 0) printf(" if %s", attribute(tree, node, "condition", d, sizeof d));
    printf("\n");
  }

  list = XMLGETCHILD(tree, 0, "watches");
  for (watch = XMLGETELTDATA(tree, list, "watch"); watch != 0; watch = XMLGETNEXTELTDATA(tree))
    printf("watch %s\n", text(watch, a, sizeof a));

  list = XMLGETCHILD(tree, 0, "layout");
  for (node = XMLCHILDELEMENT(tree, list); is_named(tree, node, "window"); node = XMLNEXTELEMENT(tree, node))
    printf("window %-10s at %s,%s size %sx%s\n", attribute(tree, node, "name", a, sizeof a),
           attribute(tree, node, "x", b, sizeof b), attribute(tree, node, "y", c, sizeof c),
           attribute(tree, node, "width", d, sizeof d), attribute(tree, node, "height", e, sizeof e));
}

static int edit(uint32_t tree) {
  uint32_t list = XMLGETCHILD(tree, 0, "breakpoints");
  uint32_t bp = XMLADDCHILDELMNT(tree, list, QUILLMAR_ELEMENT, 0, "bp", NULL);
  if (bp == 0) return 0;
  XMLADDATTRIBUTE(tree, bp, 6, "file", "eval.c");
  XMLADDATTRIBUTE(tree, bp, 3, "line", "301");
  XMLADDATTRIBUTE(tree, bp, 3, "enabled", "yes");
  list = XMLGETCHILD(tree, 0, "watches");
  return XMLADDCHILDELMNT(tree, list, QUILLMAR_DATA, (uint32_t)strlen("depth > 3"), "watch", "depth > 3") != 0;
}

int main(int argc, char **argv) {
  uint32_t tree, status;
  char why[300];
  if (argc != 3) {
    fprintf(stderr, "usage: %s STATE.xml SAVED.xml\n", argv[0]);
    return 2;
  }
  QUILLMAR('n');
  tree = XMLLOAD(argv[1], &heap);
  if (tree == 0) {
    quillmar_load_message(0, why, sizeof why);
    fprintf(stderr, "%s: %s\n", argv[0], why);
    return 1;
  }
  restore(tree);
  if (!edit(tree)) {
    fprintf(stderr, "%s: cannot edit the session\n", argv[0]);
    XMLCLOSETREE(tree);
    return 1;
  }
  XMLSETUTF8(tree);
  status = XMLSAVE(argv[2], tree);
  XMLCLOSETREE(tree);
  if (status != 0) {
    quillmar_status_text(status, argv[2], why, sizeof why);
    fprintf(stderr, "%s: %s\n", argv[0], why);
    return 1;
  }
  printf("saved %s\n", argv[2]);
  return 0;
}
