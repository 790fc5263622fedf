/* A host of quillmar.dll that saves a tree 200,000 levels deep while its
   address space is all but full, as a 32-bit host that has used up its
   memory is: every save either writes the whole file or fails and leaves the
   old one, with no temporary file beside it; once memory is back, the save
   succeeds.  Its files are in a folder of its own in the temporary folder. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "quillmar.h"

#define DEPTH 200000
#define BLOCK (64 * 1024)
#define MAX_BLOCKS (65536) /* 4 GiB in blocks: more than a 32-bit process has */

static void *blocks[MAX_BLOCKS];
static int reserved;

/* Reserves every free block of the address space. */
static void fill_address_space(void) {
  reserved = 0;
  while (reserved < MAX_BLOCKS) {
    void *p = VirtualAlloc(NULL, BLOCK, MEM_RESERVE, PAGE_NOACCESS);
    if (p == NULL) break;
    blocks[reserved++] = p;
  }
}

static void release_blocks(int count) {
  while (count-- > 0 && reserved > 0) VirtualFree(blocks[--reserved], 0, MEM_RELEASE);
}

static void write_old(const char *path) {
  FILE *f = fopen(path, "wb");
  fputs("<old>kept</old>", f);
  fclose(f);
}

static int holds_old(const char *path) {
  char buf[32] = {0};
  FILE *f = fopen(path, "rb");
  size_t n;
  if (f == NULL) return 0;
  n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  return n == 15 && strcmp(buf, "<old>kept</old>") == 0;
}

static long long size_of(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  return (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
}

/* Entries of the folder other than . and .. */
static int entries(const char *folder) {
  char pattern[MAX_PATH];
  WIN32_FIND_DATAA found;
  HANDLE h;
  int n = 0;
  snprintf(pattern, sizeof pattern, "%s\\*", folder);
  h = FindFirstFileA(pattern, &found);
  if (h == INVALID_HANDLE_VALUE) return -1;
  do {
    if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) ++n;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return n;
}

int main(void) {
  static const int free_blocks[] = {0, 1, 2, 4, 8, 16, 32, 64};
  char folder[MAX_PATH], path[MAX_PATH];
  uint16_t heap;
  uint32_t tree, node;
  long long whole;
  int i, failed_saves = 0;
  GetTempPathA(sizeof folder, folder);
  snprintf(folder + strlen(folder), sizeof folder - strlen(folder), "quillmar-little-memory-%lu",
           (unsigned long)GetCurrentProcessId());
  if (!CreateDirectoryA(folder, NULL)) return 2;
  snprintf(path, sizeof path, "%s\\state.xml", folder);
  QUILLMAR('n');
  tree = XMLCREATE(&heap);
  node = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", NULL);
  for (i = 0; i < DEPTH && node != 0; ++i) node = XMLADDCHILDELMNT(tree, node, QUILLMAR_ELEMENT, 0, "level", NULL);
  CHECK(node != 0);
  CHECK(XMLSAVE(path, tree) == 0);
  whole = size_of(path);
  CHECK(whole > 1000000);

  for (i = 0; i < (int)(sizeof free_blocks / sizeof free_blocks[0]); ++i) {
    uint32_t status;
    write_old(path);
    fill_address_space();
    release_blocks(free_blocks[i]);
    status = XMLSAVE(path, tree);
    release_blocks(reserved);
    printf("%d blocks of 64 KiB free: status %u, %lld bytes\n", free_blocks[i], status, size_of(path));
    if (status != 0) {
      ++failed_saves;
      CHECK(holds_old(path));
    } else {
      CHECK(size_of(path) == whole);
    }
    CHECK(entries(folder) == 1);
  }
  CHECK(failed_saves > 0);
  CHECK(XMLSAVE(path, tree) == 0 && size_of(path) == whole);
  CHECK(XMLCLOSETREE(tree) == 0);
  DeleteFileA(path);
  RemoveDirectoryA(folder);
  if (failures == 0) printf("little memory: every save whole or the old file kept\n");
  return failures != 0;
}
