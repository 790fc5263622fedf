/* A host that supplies its own byte-stream routines: the document is read
   from a string in memory and the save is gathered into a buffer, so no file
   is touched.  The routines are handed over with quillmar_register_routine
   and chosen with QUILLMAR('y').  Offsets and counts arrive big-endian. */
#include <stdio.h>
#include <string.h>

#include "quillmar.h"

static const char document[] =
    "<?xml version=\"1.0\"?>\r\n<config><recent>a.c</recent><recent>b.c</recent><editor tabs=\"4\"/></config>";

static char saved[4096];
static size_t saved_length;

static uint64_t be64(const uint8_t *p) {
  uint64_t v = 0;
  int i;
  for (i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
static uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | p[2] << 8 | p[3]; }

static uint32_t QUILLMAR_CALL open_memory(const char *name, uint8_t *access, uint8_t *deny, uint8_t *device,
                                          uint32_t *handle) {
  (void)name, (void)access, (void)deny, (void)device;
  *handle = 1;
  return 0;
}
static uint32_t QUILLMAR_CALL create_memory(const char *name, uint8_t *access, uint8_t *deny, uint8_t *device,
                                            uint32_t *handle) {
  (void)name, (void)access, (void)deny, (void)device;
  saved_length = 0;
  *handle = 2;
  return 0;
}
static uint32_t QUILLMAR_CALL close_memory(uint32_t *handle) {
  (void)handle;
  return 0;
}
static uint32_t QUILLMAR_CALL read_memory(uint32_t *handle, uint8_t *offset, uint8_t *count, uint8_t *flags,
                                          void *buffer) {
  uint64_t at = be64(offset);
  uint32_t n = be32(count);
  int i;
  if (*handle != 1) return 1;
  if (*flags == 128) { /* the size query: the size goes into the offset field */
    for (i = 0; i < 8; ++i) offset[i] = (uint8_t)((uint64_t)(sizeof document - 1) >> (56 - 8 * i));
    return 0;
  }
  if (at > sizeof document - 1 || n > sizeof document - 1 - at) return 1;
  memcpy(buffer, document + at, n);
  return 0;
}
static uint32_t QUILLMAR_CALL write_memory(uint32_t *handle, uint8_t *offset, uint8_t *count, uint8_t *flags,
                                           void *buffer) {
  uint64_t at = be64(offset);
  uint32_t n = be32(count);
  (void)flags;
  if (*handle != 2 || at + n > sizeof saved) return 1;
  memcpy(saved + at, buffer, n);
  if (at + n > saved_length) saved_length = (size_t)(at + n);
  return 0;
}

int main(void) {
  uint16_t heap;
  uint32_t tree, recent, status;
  quillmar_register_routine("open-bs-file", (void *)open_memory);
  quillmar_register_routine("create-bs-file", (void *)create_memory);
  quillmar_register_routine("close-bs-file", (void *)close_memory);
  quillmar_register_routine("read-bs-file", (void *)read_memory);
  quillmar_register_routine("write-bs-file", (void *)write_memory);
  QUILLMAR('y');

  tree = XMLLOAD("config", &heap);
  if (tree == 0) return 1;
  /* Node 1 is the root; node 0 would mean the node the last call left in the
     library's cursor.  The scan for data passes over attributes and data
     children and ends at the first child element: the recent files come
     before <editor/> in the document. */
  for (recent = XMLGETELTDATA(tree, 1, "recent"); recent != 0; recent = XMLGETNEXTELTDATA(tree)) {
    char name[64] = {0};
    uint8_t prefix[4];
    quillmar_heap_read(heap, recent, 4, prefix);
    quillmar_heap_read(heap, recent + 4, prefix[0] < 63 ? prefix[0] : 63, name);
    printf("recent file: %s\n", name);
  }
  /* The newest file goes first, ahead of the other children, where the next
     load's scan will find it. */
  XMLINSCHILDELMNT(tree, 1, QUILLMAR_DATA, 3, "recent", "c.c");
  status = XMLSAVE("config", tree);
  XMLCLOSETREE(tree);
  if (status != 0) return 1;
  printf("saved %u bytes to memory:\n%.*s", (unsigned)saved_length, (int)saved_length, saved);
  return 0;
}
