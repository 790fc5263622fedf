/* Builds a tree, saves it and loads it back through an installed quillmar. */
#include <stdio.h>
#include <string.h>

#include "quillmar.h"

int main(int argc, char **argv) {
  uint16_t heap;
  uint32_t tree, root, back, value;
  char text[8] = {0};
  if (argc != 2) return 2;
  QUILLMAR('n');
  tree = XMLCREATE(&heap);
  root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", NULL);
  if (tree == 0 || root != 1 || XMLADDATTRIBUTE(tree, root, 2, "id", "42") == 0) return 1;
  if (XMLSAVE(argv[1], tree) != 0) return 1;
  XMLCLOSETREE(tree);
  back = XMLLOAD(argv[1], &heap);
  value = XMLGETATTRIB(back, 1, "id"); /* node 1: the root */
  if (value == 0 || quillmar_heap_read(heap, value + 4, 2, text) != 0 || strcmp(text, "42") != 0) return 1;
  printf("consumer (C): id %s, quillmar %s\n", text, QUILLMAR_VERSION_STRING);
  return XMLCLOSETREE(back);
}
