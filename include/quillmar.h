/*
 * quillmar: XML document trees for the program that loads it.
 *
 * A tree lives in two heaps: a node heap of 11-byte records and a text heap
 * of length-prefixed byte strings.  Entries return one 32-bit value: a tree
 * handle, a node offset, a text-heap offset (0 = nothing found or made) or a
 * status (0 = success).  Each thread has its own registers and current
 * tree: two threads may work on two trees at once.  A call holds the trees
 * it selects until it returns; a call that selects a held tree (from another
 * thread, or from a byte-stream routine during a load or a save) is refused
 * with 0, QUILLMAR_ERR_BUSY or 'n' and changes nothing.
 */
#ifndef QUILLMAR_H
#define QUILLMAR_H

#include <stdint.h>

#define QUILLMAR_VERSION_MAJOR 0
#define QUILLMAR_VERSION_MINOR 1
#define QUILLMAR_VERSION_PATCH 0
#define QUILLMAR_VERSION_STRING "0.1.0"

#if defined(QUILLMAR_STATIC)
#  define QUILLMAR_API
#elif defined(_WIN32)
#  if defined(QUILLMAR_BUILDING)
#    define QUILLMAR_API __declspec(dllexport)
#  else
#    define QUILLMAR_API __declspec(dllimport)
#  endif
#else
#  define QUILLMAR_API __attribute__((visibility("default")))
#endif

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#  define QUILLMAR_CALL __cdecl
#else
#  define QUILLMAR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Node types, the last byte of a node record. */
#define QUILLMAR_ATTRIBUTE 1
#define QUILLMAR_ELEMENT 2
#define QUILLMAR_DATA 3
#define QUILLMAR_CDATA 4

/* Size of a node record in the node heap; records sit at 1, 12, 23, ... */
#define QUILLMAR_RECORD_SIZE 11
/* Longest name, in bytes; a name_out buffer needs one byte more. */
#define QUILLMAR_NAME_MAX 128

/* Flag bytes. */
#define QUILLMAR_YES 0x79 /* 'y' */
#define QUILLMAR_NO 0x6E  /* 'n' */

/* Statuses the library itself produces (a host's file routines may return
   any other non-zero value, which is passed on unchanged). */
#define QUILLMAR_ERR_NO_TREE 0x0100u     /* tree handle 0, closed or unknown */
#define QUILLMAR_ERR_HEAP 0x0101u        /* heap not open, or range beyond what was written / 2^32-1 */
#define QUILLMAR_ERR_NO_MEMORY 0x0102u   /* an allocation failed */
#define QUILLMAR_ERR_EMPTY_TREE 0x0103u  /* XMLSAVE of a tree without a root record */
#define QUILLMAR_ERR_NAME_TABLE 0x0104u  /* 65535 distinct names already */
#define QUILLMAR_ERR_NO_NODE 0x0105u     /* the offset is no node record of the tree */
#define QUILLMAR_ERR_NODE_TYPE 0x0106u   /* the node is not of a type the call works on */
#define QUILLMAR_ERR_BUSY 0x0107u        /* another call is running: calls overlapped, or a host
                                            routine called in during a load or a save */
#define QUILLMAR_ERR_NAME 0x0108u        /* an empty name, or one of more than 128 bytes */
#define QUILLMAR_ERR_CYCLE 0x0109u       /* a chain that never ends: a walk met more nodes than
                                            the node heap holds */
#define QUILLMAR_ERR_LENGTH 0x010Au      /* a length of 2^31 or more, or data missing for a length */
#define QUILLMAR_ERR_FLAGS 0x010Bu       /* a flag bit the entry does not know */
#define QUILLMAR_ERR_EXISTS 0x010Cu      /* the element has an attribute of that name already */
#define QUILLMAR_ERR_ENCODING 0x010Du    /* a document in an encoding nothing on this machine converts */
#define QUILLMAR_ERR_FILE_OPEN 0x0110u   /* platform provider: open failed */
#define QUILLMAR_ERR_FILE_CREATE 0x0111u /* platform provider: create failed */
#define QUILLMAR_ERR_FILE_READ 0x0112u   /* platform provider: read failed or came short */
#define QUILLMAR_ERR_FILE_WRITE 0x0113u  /* platform provider: write failed */
#define QUILLMAR_ERR_FILE_CLOSE 0x0114u  /* platform provider: close, flush or replace failed */
#define QUILLMAR_ERR_FILE_HANDLE 0x0115u /* platform provider: unknown file handle */
#define QUILLMAR_ERR_FILE_NAME 0x0116u   /* a file name with no NUL within its 265 bytes */

/* Initialisation: flag 'y' selects the host's byte-stream routines, any other
   byte the platform's own.  0 (QUILLMAR_ERR_BUSY when another call is running). */
QUILLMAR_API uint32_t QUILLMAR_CALL QUILLMAR(uint8_t flag);

/* Trees. */
QUILLMAR_API uint32_t QUILLMAR_CALL XMLLOAD(const char *file_name, uint16_t *text_heap_out);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLCREATE(uint16_t *text_heap_out);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLSAVE(const char *file_name, uint32_t tree);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLSETUTF8(uint32_t tree);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLTRAVERSE(uint32_t tree);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLCLOSETREE(uint32_t tree);

/* Navigation: results are node offsets, 0 when nothing was found. */
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELEMENT(uint32_t tree, uint32_t node, const char *name);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETCHILD(uint32_t tree, uint32_t node, const char *name);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLCHILDELEMENT(uint32_t tree, uint32_t node);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLNEXTELEMENT(uint32_t tree, uint32_t node);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLFINDIT(uint32_t node);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLFINDITNONAME(uint32_t node);

/* Names, attributes and data: results are text-heap offsets (name length + 1
   for XMLGETELEMENTNAME), 0 when nothing was found. */
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELEMENTNAME(uint32_t tree, uint32_t node, char *name_out);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETATTRIB(uint32_t tree, uint32_t node, const char *name);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELTDATA(uint32_t tree, uint32_t node, const char *name);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETNEXTELTDATA(uint32_t tree);

/* Editing: results are the offset of the new or relinked node, 0 when
   nothing was added or removed. */
QUILLMAR_API uint32_t QUILLMAR_CALL XMLADDATTRIBUTE(uint32_t tree, uint32_t node, uint32_t length,
                                                    const char *name, const void *value);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLADDCHILDELMNT(uint32_t tree, uint32_t node, uint8_t type,
                                                     uint32_t length, const char *name, const void *data);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLINSCHILDELMNT(uint32_t tree, uint32_t node, uint8_t type,
                                                     uint32_t length, const char *name, const void *data);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLDELELEMENTS(uint32_t tree, uint32_t node, const char *name);

/* The loader's element parser and the writer's chain serialiser; meaningful
   only inside XMLLOAD and XMLSAVE. record points to 11 bytes. */
QUILLMAR_API uint32_t QUILLMAR_CALL XMLELEMENT(const uint32_t *tree, uint8_t *record);
QUILLMAR_API uint32_t QUILLMAR_CALL XMLWRITEELEMENT(uint32_t node, uint8_t indent);

/* Reads length bytes at offset of heap `heap` into dest.  0 on success;
   non-zero when the heap is not open or the range reaches beyond what was
   written, and then nothing is written into dest. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_heap_read(uint16_t heap, uint32_t offset, uint32_t length,
                                                       void *dest);

/* Hands the library one of the five byte-stream routines by its name
   ("create-bs-file", "open-bs-file", "close-bs-file", "read-bs-file",
   "write-bs-file"); 0 if accepted, non-zero for any other name.
   QUILLMAR('y') finds registered routines first, then those the process
   exports.  A null routine withdraws an earlier registration. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_register_routine(const char *name, void *routine);

/* ---- Extension entries ------------------------------------------------
   Beyond the 23 entries above and the two services, all named quillmar_...
   Node 0 is no node wherever these take a node (QUILLMAR_ERR_NO_NODE, or 0
   for the entries that find or make one): the root is offset 1, as
   quillmar_root gives it.  So a find that found nothing, fed into the next
   call, makes that call fail instead of working on the root.  The entries
   that find or make a node return 0 for "none" and keep why in the status
   quillmar_last_status reads. */


/* The root of a tree: 1, or 0 when the tree has no nodes yet. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_root(uint32_t tree);

/* Flags of quillmar_load and quillmar_create. */
#define QUILLMAR_UTF8_TREE 0x1u /* names, data and values are kept in UTF-8 as read, and a
                                   save writes them unconverted with the UTF-8 declaration */
#define QUILLMAR_KEEP_SOURCE 0x10u /* the tree keeps the file's bytes, so that quillmar_save with
                                     QUILLMAR_SAVE_PRESERVE writes back what was not edited as it
                                     was read; the tree itself is that of the load without it */

/* XMLLOAD with flags: 0 loads exactly as XMLLOAD does; an unknown flag bit
   gives 0 (QUILLMAR_LOAD_REFUSED with QUILLMAR_ERR_FLAGS in the report).
   On Windows the platform's routines read file_name as UTF-8 (XMLLOAD's
   and XMLSAVE's as the ANSI code page); a host's routines get its bytes. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load(const char *file_name, uint16_t *text_heap_out, uint32_t flags);
/* XMLCREATE with flags: 0 creates exactly as XMLCREATE does. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_create(uint16_t *text_heap_out, uint32_t flags);

/* Flags of the saves (quillmar_save, quillmar_save_memory).  Without indent
   flags: four spaces a level and CR LF, as XMLSAVE. */
#define QUILLMAR_SAVE_PRESERVE   0x0001u  /* what was not edited is written as it was read */
#define QUILLMAR_SAVE_LF         0x0002u  /* LF line ends instead of CR LF */
#define QUILLMAR_SAVE_INDENT(n)  (0x0004u | (((uint32_t)(n) & 0xFu) << 4))  /* n spaces a level */
#define QUILLMAR_SAVE_INDENT_TAB 0x0100u  /* one TAB a level */

/* XMLSAVE with flags.  0 saves exactly as XMLSAVE does.  With
   QUILLMAR_SAVE_PRESERVE a tree loaded with QUILLMAR_KEEP_SOURCE is written
   as the file it was read from, with only what the host changed written
   anew, in the file's own style (the other flags are then not used); any
   other tree is saved as without it.  The old file is kept when a save
   fails.  0, or a status; QUILLMAR_ERR_FLAGS for an unknown flag bit. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_save(const char *file_name, uint32_t tree, uint32_t flags);
/* 1 when quillmar_save with QUILLMAR_SAVE_PRESERVE would now write the tree
   as the file it was read from (changed where the host changed it), 0 when
   it would save it as XMLSAVE does: a tree loaded without
   QUILLMAR_KEEP_SOURCE, a file whose tags are not laid out as markup (see
   docs/api.md), or XMLSETUTF8 called since the load. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_preserves(uint32_t tree);

/* Copies the text entry at text-heap offset `text` of the tree into buffer:
   at most `capacity` bytes, nothing beyond them, and a NUL behind the text
   when there is room for it (the length is less than capacity).  Returns
   the text's whole length (capacity or more when no NUL was written, more
   than capacity when it was cut), or 0 when the tree is not open or no
   text entry lies there. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_copy_text(uint32_t tree, uint32_t text, void *buffer,
                                                       uint32_t capacity);

/* The value of an ATTRIBUTE, or the text of a DATA or CDATA element, into
   buffer as quillmar_copy_text copies it (a NUL behind it when it fits;
   with capacity 0 nothing but the length).  Returns the text's whole
   length; 0 for an empty text, or when the node has none
   (quillmar_last_status says which: 0, or QUILLMAR_ERR_NO_NODE,
   _NODE_TYPE for an ELEMENT, ...).  A buffer of capacity 1 or more holds
   a string whatever happens: empty when nothing was copied. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_node_text(uint32_t tree, uint32_t node, char *buffer,
                                                       uint32_t capacity);

/* One node, as quillmar_node_info reads it.  Every field is 4 bytes (or
   bytes), so the layout has no padding on any platform. */
typedef struct quillmar_node {
  uint32_t type;         /* QUILLMAR_ATTRIBUTE .. QUILLMAR_CDATA, or the byte a host stored */
  uint32_t value;        /* ELEMENT: the first node of its chain, 0 when none;
                            others: the text-heap offset of the value, 0 when none */
  uint32_t next;         /* the next node of the chain that holds it, 0 at the end */
  uint32_t attributes;   /* DATA or CDATA: its first attribute, 0 when none; others 0 */
  uint32_t value_length; /* bytes of the value (not ELEMENT), 0 otherwise */
  uint32_t name_length;  /* bytes of the name */
  char name[QUILLMAR_NAME_MAX + 4]; /* the name, NUL-terminated */
} quillmar_node;

/* Reads the node at `node` into *out.  0, or QUILLMAR_ERR_NO_TREE,
   QUILLMAR_ERR_NO_NODE (out untouched). */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_node_info(uint32_t tree, uint32_t node, quillmar_node *out);

/* The index-th child (from 1) called `name` in the element's own chain,
   whatever its type (ELEMENT, DATA or CDATA; attributes are not children);
   a null name matches every child.  Its node offset, or 0. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_find_child(uint32_t tree, uint32_t node, const char *name,
                                                        uint32_t index);
/* The attribute called `name` of an element (wherever it stands in the
   chain) or of a DATA or CDATA element.  Its node offset, or 0. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_find_attribute(uint32_t tree, uint32_t node, const char *name);

/* Replaces the value of an ATTRIBUTE, DATA or CDATA node with `length`
   bytes.  The new text takes the old one's place in the text heap when it
   fits there (its offset stays, and a host that holds the offset reads the
   new text), else it is appended and the record relinked.  0, or a status;
   the tree is unchanged on failure. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_set_value(uint32_t tree, uint32_t node, uint32_t length,
                                                       const void *value);
/* quillmar_set_value with a NUL-terminated value (null: empty). */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_set_text(uint32_t tree, uint32_t node, const char *value);
/* Unlinks one node from the chain that holds it: an attribute, a DATA or
   CDATA element, or an element with everything below it.  0, or a status;
   the tree is unchanged on failure.  The root cannot be removed. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_remove(uint32_t tree, uint32_t node);

/* ---- Structural edits ----------------------------------------------
   Each takes nodes that the root reaches (a removed node is refused with
   QUILLMAR_ERR_NO_NODE) and keeps every chain in the order a load gives it:
   an element's attributes ahead of its children (an edit that would put an
   attribute behind a child, or a child ahead of an attribute, is refused
   with QUILLMAR_ERR_NODE_TYPE), a DATA or CDATA element's chain of
   attributes only, one attribute of a name an element (QUILLMAR_ERR_EXISTS).
   type is QUILLMAR_ATTRIBUTE, _ELEMENT, _DATA or _CDATA; an ELEMENT takes
   no value (null or empty).  Values are NUL-terminated (null: empty); the
   _bytes forms take `length` bytes, which may hold 0.  The tree is
   unchanged on failure (a new name stays in its table). */

/* A new node after the parent's last child, in the parent's own chain; a
   new attribute after the element's last attribute.  The new node, or 0
   (quillmar_last_status says why). */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_append_child(uint32_t tree, uint32_t parent, uint8_t type,
                                                          const char *name, const char *value);
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_append_child_bytes(uint32_t tree, uint32_t parent, uint8_t type,
                                                                const char *name, uint32_t length,
                                                                const void *value);
/* A new node right ahead of / behind `node`, in node's chain (the root has
   no siblings).  The new node, or 0. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_before(uint32_t tree, uint32_t node, uint8_t type,
                                                           const char *name, const char *value);
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_before_bytes(uint32_t tree, uint32_t node, uint8_t type,
                                                                 const char *name, uint32_t length,
                                                                 const void *value);
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_after(uint32_t tree, uint32_t node, uint8_t type,
                                                          const char *name, const char *value);
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_after_bytes(uint32_t tree, uint32_t node, uint8_t type,
                                                                const char *name, uint32_t length,
                                                                const void *value);
/* Gives a node (the root too) another name.  0, or a status. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_rename(uint32_t tree, uint32_t node, const char *name);
/* Moves a node, with everything below it, into the chain of `parent`:
   ahead of `before`, a member of that chain, or with before 0 where
   quillmar_append_child would put it.  Not the root, and not below itself
   (QUILLMAR_ERR_CYCLE).  0, or a status. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_move(uint32_t tree, uint32_t node, uint32_t parent, uint32_t before);
/* Copies a node with everything below it into the chain of `parent` of
   to_tree (the same tree or another), placed as quillmar_move places it.
   Between trees of different encodings names and texts are converted (a
   CDATA text goes as it is).  The copy's node, or 0. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_copy(uint32_t tree, uint32_t node, uint32_t to_tree, uint32_t parent,
                                                  uint32_t before);

/* ---- Memory in and out, space ------------------------------------------ */

/* quillmar_load of `size` bytes in memory instead of a file; the file
   routines are not used.  The load report says what became of it. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_memory(const void *bytes, uint32_t size, uint16_t *text_heap_out,
                                                         uint32_t flags);
/* Writes the tree as quillmar_save writes it, with the save flags, into memory
   the library allocates: *bytes_out and *size_out get it (release it with
   quillmar_free).  The file routines are not used.  0, or a status (then
   *bytes_out is null and *size_out 0). */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_save_memory(uint32_t tree, void **bytes_out, uint32_t *size_out,
                                                         uint32_t flags);
/* Releases what quillmar_save_memory gave; null does nothing. */
QUILLMAR_API void QUILLMAR_CALL quillmar_free(void *bytes);

/* Drops from the text heap every text that no node record refers to (the
   old texts of replaced values): the texts that stay move down, so text
   offsets a host holds are void afterwards (node offsets stay).  0, or a
   status (the tree unchanged). */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_compact(uint32_t tree);

/* ---- The load report -------------------------------------------------
   After every XMLLOAD and quillmar_load: why a load gave no tree, or the
   notes of one that did, each a construct of the document that the tree
   does not keep as it was read (and that a save would therefore not write
   back).  The report belongs to the last load, not to a tree, and is there
   after a failed load too. */

/* quillmar_load_report's result: what became of the last load. */
#define QUILLMAR_LOAD_OK 0          /* a tree was loaded; its notes say what it does not keep */
#define QUILLMAR_LOAD_OPEN 1        /* the file could not be opened */
#define QUILLMAR_LOAD_READ 2        /* a read of the file failed */
#define QUILLMAR_LOAD_NO_ROOT 3     /* no root element: `found` says what stands in its place */
#define QUILLMAR_LOAD_NO_MEMORY 4   /* memory ran out */
#define QUILLMAR_LOAD_HEAP_LIMIT 5  /* the tree's text or records would pass 2^32 - 1 bytes */
#define QUILLMAR_LOAD_NAME_LIMIT 6  /* more than 65535 distinct names */
#define QUILLMAR_LOAD_REFUSED 7     /* the call was refused: QUILLMAR_ERR_BUSY, _FILE_NAME or _FLAGS */
#define QUILLMAR_LOAD_NOT_RUN 8     /* no load has run yet */
#define QUILLMAR_LOAD_ENCODING 9    /* the document's declared encoding is not one this machine converts */

/* QUILLMAR_LOAD_NO_ROOT: what the file holds where the root element should begin. */
#define QUILLMAR_FOUND_EMPTY 1     /* nothing: the file is empty */
#define QUILLMAR_FOUND_BLANK 2     /* white space only */
#define QUILLMAR_FOUND_PROLOGUE 3  /* a declaration, comments, processing instructions or a DOCTYPE, then nothing */
#define QUILLMAR_FOUND_TEXT 4      /* text */
#define QUILLMAR_FOUND_END_TAG 5   /* an end tag */
#define QUILLMAR_FOUND_CDATA 6     /* a CDATA section */
#define QUILLMAR_FOUND_UTF16 7     /* not given: UTF-16 documents are read (an older library's code) */
#define QUILLMAR_FOUND_NUL 8       /* a byte 0, which ends a document */

/* The kinds of notes. */
#define QUILLMAR_NOTE_MIXED_TEXT 1      /* text beside child elements, or a child after text: out of the tree's reach */
#define QUILLMAR_NOTE_COMMENT 2         /* a comment, dropped */
#define QUILLMAR_NOTE_INSTRUCTION 3     /* a processing instruction, dropped */
#define QUILLMAR_NOTE_DOCTYPE 4         /* a document type declaration, skipped: its declarations are not read */
#define QUILLMAR_NOTE_REFERENCE 5       /* a reference to an unknown entity, kept as written */
#define QUILLMAR_NOTE_NAME_CUT 6        /* a name cut at 128 bytes; the rest is read as what follows it */
#define QUILLMAR_NOTE_REPLACED 7        /* a character with no single-byte form, stored as '?' ('_' in a name) */
#define QUILLMAR_NOTE_ENCODING 8        /* a declared encoding that is read as another */
#define QUILLMAR_NOTE_AFTER_ROOT 9      /* content after the root element, not read */
#define QUILLMAR_NOTE_CUT_SHORT 10      /* the document ends inside an element */
#define QUILLMAR_NOTE_END_TAG 11        /* an end tag whose name is not its element's */
#define QUILLMAR_NOTE_DUPLICATE_ATTRIBUTE 12 /* an attribute named twice in one tag: both are in the
                                                tree, a save writes the first */
/* Noted by a load with QUILLMAR_KEEP_SOURCE, which has the bytes to tell: */
#define QUILLMAR_NOTE_WHITE_SPACE 13    /* white space before a text, or all an element holds: dropped */
#define QUILLMAR_NOTE_TAB 14            /* a TAB in a text, stored as four spaces */
#define QUILLMAR_NOTE_CDATA_MOVED 15    /* a CDATA section, which a save writes on a line of its own
                                           (into its element's text, for other readers) */

#define QUILLMAR_NOTES_MAX 100        /* notes kept of one load; the report counts them all */
#define QUILLMAR_NOTE_DETAIL_MAX 80   /* bytes of a note's detail, its NUL included */

/* The last load, as quillmar_load_report reads it.  Every field is 4 bytes:
   the layout is the same on every compiler (44 bytes). */
typedef struct quillmar_report {
  uint32_t result;       /* QUILLMAR_LOAD_... */
  uint32_t status;       /* behind a failure: what the open or the read returned (the platform's
                            QUILLMAR_ERR_FILE_..., or a host routine's own), QUILLMAR_ERR_NO_MEMORY,
                            _HEAP, _NAME_TABLE, or the refusal's _BUSY, _FILE_NAME, _FLAGS; else 0 */
  uint32_t system_error; /* the platform's routines: errno (GetLastError on Windows) of the call that
                            failed; 0 when there is none */
  uint32_t found;        /* QUILLMAR_LOAD_NO_ROOT: QUILLMAR_FOUND_...; else 0 */
  uint32_t line;         /* QUILLMAR_LOAD_NO_ROOT: where that stands, line and column from 1 */
  uint32_t column;
  uint32_t offset;       /* and its byte offset from 0 (low 32 bits) */
  uint32_t offset_high;  /* (high 32 bits) */
  uint32_t notes;        /* notes of the load in all (0xFFFFFFFF at most) */
  uint32_t notes_kept;   /* how many quillmar_load_note gives: at most QUILLMAR_NOTES_MAX */
  uint32_t tree;         /* the tree the load gave; 0 when none */
} quillmar_report;

/* One note, as quillmar_load_note reads it (104 bytes). */
typedef struct quillmar_note {
  uint32_t kind;          /* QUILLMAR_NOTE_... */
  uint32_t line;          /* where the construct begins: line and column from 1 (columns count */
  uint32_t column;        /* characters in a document read as UTF-8, bytes in others) */
  uint32_t offset;        /* byte offset from 0 (low 32 bits) */
  uint32_t offset_high;   /* (high 32 bits) */
  uint32_t detail_length; /* bytes of detail */
  char detail[QUILLMAR_NOTE_DETAIL_MAX]; /* what the note is about, NUL-terminated: the construct as
                                            written ("<!-- saved -->"), the name, the character */
} quillmar_note;

/* Reads the report of the last load into *out.  0; QUILLMAR_ERR_LENGTH for
   a null out.  A load refused because another call was running leaves the
   report of the load before it, except to the thread it refused, which
   reads QUILLMAR_LOAD_REFUSED with QUILLMAR_ERR_BUSY. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_report(quillmar_report *out);
/* Reads the index-th note (from 1) of the last load into *out.  Returns the
   note's kind, or 0 (out untouched) when there is no such note. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_note(uint32_t index, quillmar_note *out);
/* The last load in words: index 0 its failure ("cannot open state.xml: No
   such file or directory"; empty after a load that gave a tree), index n its
   n-th note ("comment dropped: <!-- saved -->").  Copies at most
   capacity - 1 bytes and a NUL into buffer (nothing when capacity is 0) and
   returns the text's whole length; 0 for no such text. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_message(uint32_t index, char *buffer, uint32_t capacity);

/* A status in words, as every part of quillmar words it: the failure of a
   file routine names the file ("cannot create state.xml: Permission
   denied", with the system's reason when the platform's routines failed in
   the last load or save; "the file" for a null file_name); any other
   status is a phrase ("out of memory"), after "cannot save F: " when a
   file_name is given (XMLSAVE is the entry that returns statuses about a
   file).  0 gives "success".  Copies as quillmar_load_message does and
   returns the text's whole length. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_status_text(uint32_t status, const char *file_name, char *buffer,
                                                         uint32_t capacity);

/* What the calling thread's last call came to: QUILLMAR_ERR_BUSY when it
   was refused (it came from a host's byte-stream routine, or another
   thread's call was working on the tree it selected); after an extension
   entry that finds or makes a node or reads a text and gave 0, why: 0 when
   there was nothing there to find (quillmar_find_child of a name no child
   bears), else its status (QUILLMAR_ERR_NO_NODE for node 0, ...); else 0.
   It tells a refused find (0) from one that found nothing.  Each thread
   has its own; this call changes it not and is never refused. */
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_last_status(void);

/* The shapes of the host's byte-stream routines.  Every argument is passed
   by pointer; offsets (8 bytes) and counts (4 bytes) are big-endian.
   create: access 2, deny 0, device 0.  open: access 1, deny 1, device 0.
   read with flags 128, offset 0 and count 0 stores the file size in the
   offset field.  Each returns 0 on success. */
typedef uint32_t(QUILLMAR_CALL *quillmar_create_fn)(const char *file_name, uint8_t *access, uint8_t *deny,
                                                    uint8_t *device, uint32_t *handle_out);
typedef quillmar_create_fn quillmar_open_fn;
typedef uint32_t(QUILLMAR_CALL *quillmar_close_fn)(uint32_t *handle);
typedef uint32_t(QUILLMAR_CALL *quillmar_transfer_fn)(uint32_t *handle, uint8_t *offset_be, uint8_t *count_be,
                                                      uint8_t *flags, void *buffer);
typedef quillmar_transfer_fn quillmar_read_fn;
typedef quillmar_transfer_fn quillmar_write_fn;

#ifdef __cplusplus
}
#endif

#endif /* QUILLMAR_H */
