/* A Windows host as a real one is built: it knows the DLL only by its file
   name and its entries only by their names and the cdecl convention.  It
   loads quillmar.dll with LoadLibrary, finds every entry with GetProcAddress,
   and runs a load, read, edit, save, close sequence on files of its own in
   the temporary folder.
     loadlib_host DLL */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "check.h"

/* These types are written by hand, and GetProcAddress returns an untyped pointer, so nothing
   checks them against the DLL. With a wrong convention or argument list a 32-bit call would leave
   the stack out of step. */
typedef uint32_t(__cdecl *init_fn)(uint8_t flag);
typedef uint32_t(__cdecl *load_fn)(const char *file_name, uint16_t *text_heap_out);
typedef uint32_t(__cdecl *save_fn)(const char *file_name, uint32_t tree);
typedef uint32_t(__cdecl *tree_fn)(uint32_t tree);
/* XMLGETCHILD, XMLGETATTRIB and XMLGETELTDATA share this shape; they give 0 when nothing is found. */
typedef uint32_t(__cdecl *find_fn)(uint32_t tree, uint32_t node, const char *name);
typedef uint32_t(__cdecl *add_attribute_fn)(uint32_t tree, uint32_t node, uint32_t length, const char *name,
                                            const void *value);
typedef uint32_t(__cdecl *heap_read_fn)(uint16_t heap, uint32_t offset, uint32_t length, void *dest);

/* Every name here must be found, though main calls only some of the entries. */
static const char *const entry_names[] = {
    "QUILLMAR",          "XMLLOAD",          "XMLCREATE",       "XMLSAVE",        "XMLSETUTF8",
    "XMLTRAVERSE",       "XMLGETELEMENT",    "XMLGETCHILD",     "XMLCHILDELEMENT", "XMLNEXTELEMENT",
    "XMLGETELEMENTNAME", "XMLGETATTRIB",     "XMLGETELTDATA",   "XMLGETNEXTELTDATA", "XMLADDATTRIBUTE",
    "XMLADDCHILDELMNT",  "XMLINSCHILDELMNT", "XMLDELELEMENTS",  "XMLELEMENT",     "XMLWRITEELEMENT",
    "XMLFINDIT",         "XMLFINDITNONAME",  "XMLCLOSETREE",    "quillmar_heap_read", "quillmar_register_routine"};
/* These are the forms a 32-bit compiler gives to C names: a leading underscore for cdecl, and for
   stdcall also the size of the arguments, 8 bytes for the two of XMLLOAD. A host asks for the
   plain names, so none of these may be exported. */
static const char *const decorated_names[] = {"_XMLLOAD@8", "XMLLOAD@8", "_XMLLOAD", "_QUILLMAR"};


/* main sets this before the first call of entry. */
static HMODULE dll;
static FARPROC entry(const char *name) { return GetProcAddress(dll, name); }

/* The text entry at offset, as a host reads it: 4 bytes of length, then the bytes. */
static int text_is(heap_read_fn heap_read, uint16_t heap, uint32_t offset, const char *want) {
  uint8_t len_bytes[4];
  char text[256];
  uint32_t n;
  /* Offset 0 is the finders' answer for nothing found, so a missing attribute or element fails the
     CHECK around this call without a read. */
  if (offset == 0 || heap_read(heap, offset, 4, len_bytes) != 0) return 0;
  /* The length is little-endian: 06 00 00 00 is 6, as for "main.c". The top byte is cast first
     because it would otherwise be shifted as a signed int, which a value of 80 hex or more
     overflows. */
  n = len_bytes[0] | len_bytes[1] << 8 | len_bytes[2] << 16 | (uint32_t)len_bytes[3] << 24;
  /* The length is checked before the read, or a long text would run past the array. At most 255
     bytes pass, which leaves room for the zero byte set below. */
  if (n >= sizeof text || heap_read(heap, offset + 4, n, text) != 0) return 0;
  text[n] = '\0';
  return strcmp(text, want) == 0;
}

int main(int argc, char **argv) {
  char temp[MAX_PATH + 1], in_path[300], out_path[300]; /* file-name fields of 265 bytes and more */
  FILE *f;
  size_t i;
  init_fn quillmar;
  load_fn load;
  save_fn save;
  tree_fn close_tree;
  find_fn get_child, get_attrib, get_elt_data;
  add_attribute_fn add_attribute;
  heap_read_fn heap_read;
  uint16_t heap = 0;
  uint32_t tree, window;

  if (argc != 2) {
    fprintf(stderr, "usage: %s DLL\n", argv[0]);
    return 2;
  }
  dll = LoadLibraryA(argv[1]);
  if (dll == NULL) {
    fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  for (i = 0; i < sizeof entry_names / sizeof entry_names[0]; ++i) {
    /* The comma puts the message and the count under one if. The loop goes on, so one run lists
       every missing name. */
    if (entry(entry_names[i]) == NULL) fprintf(stderr, "entry %s not found\n", entry_names[i]), ++failures;
  }
  for (i = 0; i < sizeof decorated_names / sizeof decorated_names[0]; ++i) {
    if (entry(decorated_names[i]) != NULL) fprintf(stderr, "decorated name %s found\n", decorated_names[i]), ++failures;
  }
  /* Going on with a missing entry could mean a call through a null pointer below. */
  if (failures != 0) return 1;
  quillmar = (init_fn)entry("QUILLMAR");
  load = (load_fn)entry("XMLLOAD");
  save = (save_fn)entry("XMLSAVE");
  close_tree = (tree_fn)entry("XMLCLOSETREE");
  get_child = (find_fn)entry("XMLGETCHILD");
  get_attrib = (find_fn)entry("XMLGETATTRIB");
  get_elt_data = (find_fn)entry("XMLGETELTDATA");
  add_attribute = (add_attribute_fn)entry("XMLADDATTRIBUTE");
  heap_read = (heap_read_fn)entry("quillmar_heap_read");

  if (GetTempPathA(sizeof temp, temp) == 0) return 1;
  /* GetTempPath ends its answer with a backslash, so the format adds none. The process number
     keeps two hosts running at once off each other's files. */
  snprintf(in_path, sizeof in_path, "%squillmar-host-%lu-session.xml", temp, (unsigned long)GetCurrentProcessId());
  snprintf(out_path, sizeof out_path, "%squillmar-host-%lu-saved.xml", temp, (unsigned long)GetCurrentProcessId());
  f = fopen(in_path, "wb");
  if (f == NULL) return 1;
  fputs("<?xml version=\"1.0\"?>\r\n<session><file>main.c</file><window x=\"10\" y=\"20\"/></session>\r\n", f);
  fclose(f);

  CHECK(quillmar('n') == 0);
  tree = load(in_path, &heap);
  CHECK(tree != 0 && heap != 0);
  if (tree == 0) return 1;
  /* Node 1 is the root, session; the entry finds its child named file and gives the offset of that
     child's text. */
  CHECK(text_is(heap_read, heap, get_elt_data(tree, 1, "file"), "main.c"));
  window = get_child(tree, 0, "window");
  CHECK(window != 0);
  CHECK(text_is(heap_read, heap, get_attrib(tree, 0, "x"), "10")); /* node 0: where XMLGETCHILD left off */
  CHECK(text_is(heap_read, heap, get_attrib(tree, window, "y"), "20"));
  /* Only the first 3 bytes of "640x" count. The reload below expects "640", so an entry that read
     up to the zero byte would be caught. */
  CHECK(add_attribute(tree, window, 3, "w", "640x") != 0);
  CHECK(save(out_path, tree) == 0);
  CHECK(close_tree(tree) == 0);

  tree = load(out_path, &heap);
  CHECK(tree != 0);
  if (tree == 0) return 1;
  /* The window found before belongs to the closed tree, so it is looked up again; heap, too, was
     set anew by this load. */
  window = get_child(tree, 0, "window");
  CHECK(text_is(heap_read, heap, get_attrib(tree, window, "w"), "640"));
  CHECK(text_is(heap_read, heap, get_attrib(tree, window, "x"), "10"));
  CHECK(text_is(heap_read, heap, get_elt_data(tree, 1, "file"), "main.c"));
  CHECK(close_tree(tree) == 0);

  /* Both trees are closed by now. After this the entry pointers lead nowhere and must not be
     called. */
  CHECK(FreeLibrary(dll));
  DeleteFileA(in_path);
  DeleteFileA(out_path);
  if (failures != 0) return 1;
  /* The 25 is written out by hand and has to change together with entry_names. */
  printf("quillmar.dll loaded, its 25 entries found by name, a session loaded, edited, saved and reloaded\n");
  return 0;
}
