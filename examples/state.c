/* A host that keeps its state in an XML tree: it builds a tree and prints
   the tree's records. */
#include <stdio.h>

#include "quillmar.h"

int main(void) {
  uint16_t text_heap = 0;
  uint32_t tree;

  QUILLMAR('n');
  tree = XMLCREATE(&text_heap);
  if (tree == 0) {
    fprintf(stderr, "could not create a tree\n");
    return 1;
  }
  printf("tree %u, text heap %u\n", (unsigned)tree, (unsigned)text_heap);
  XMLTRAVERSE(tree);
  return XMLCLOSETREE(tree) == 0 ? 0 : 1;
}
