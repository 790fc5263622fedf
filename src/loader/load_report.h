// What a thread's last load did: why it gave no tree, or the notes of what the
// tree does not keep as the document had it.  Written by the load driver
// and the notes, read by the report's entries; it needs no tree.
#pragma once
#include <cstdint>

#include "platform/native_files.h"
#include "platform/system_error.h"
#include "quillmar.h"

namespace qm {

// A place in the document: its byte offset from 0, its line from 1 and its
// column from 1 (in characters when the document is read as UTF-8, else in
// bytes; lines end at LF).
struct Spot {
  uint64_t offset = 0;
  uint64_t line = 0;
  uint64_t column = 0;
};

// The first well-formedness error of a document: its kind, where it
// stands, the message and the document's bytes from there.
struct XmlError {
  uint8_t kind = 0;      // a QUILLMAR_XML_... code; 0 while none was found
  bool checked = false;  // the whole document was checked
  Spot spot;
  uint8_t message_length = 0;
  uint8_t quote_length = 0;
  char message[QUILLMAR_XML_MESSAGE_MAX] = {};
  char quote[QUILLMAR_XML_QUOTE_MAX] = {};
};

constexpr uint32_t kNotesKept = QUILLMAR_NOTES_MAX;
constexpr uint32_t kDetailMax = QUILLMAR_NOTE_DETAIL_MAX;

struct KeptNote {
  uint8_t kind = 0;  // a QUILLMAR_NOTE_... code
  uint8_t detail_length = 0;
  Spot spot;
  char detail[kDetailMax];
};

// How far a detail quotes a construct from where it began: up to and
// including `end` (nullptr: to the end of its line), or up to and not
// including `stop`; `then` follows the quote.  A quote never runs past a
// line end.
struct Quote {
  const char* end = nullptr;
  char stop = 0;
  const char* then = nullptr;
};

// A quote being taken from the document, block by block.
struct QuoteRun {
  Quote quote;
  uint32_t max = 0;  // bytes of the document at most
  uint32_t n = 0;
  enum State : uint8_t { kOpen, kWhole, kCut } state = kOpen;
  char text[kDetailMax];
};

// A kept note whose quote reached the end of the block in hand: the next
// block, once read, takes it on.
struct OpenQuote {
  KeptNote* note = nullptr;  // nullptr: none open
  uint64_t resume_at = 0;    // file offset of the byte it goes on with
  QuoteRun run;
};

struct LoadReport {
  uint32_t result = QUILLMAR_LOAD_NOT_RUN;
  uint32_t status = 0;  // behind a failure: a file routine's, a service's, or the refusal's
  FileFailure file;     // the file call that failed, with the reason its routine gave
  uint32_t found = 0;   // QUILLMAR_LOAD_NO_ROOT: what stands where the root should
  KeptNote where;       // QUILLMAR_LOAD_NO_ROOT: where that is, and what (its kind unused)
  uint32_t flags = 0;   // QUILLMAR_ERR_FLAGS: the flags refused
  uint32_t tree = 0;
  uint32_t sequence = 0;  // of the load among all loads, refused ones included

  char file_name[kFileNameField] = {};  // as the load was given it, up to its NUL
  uint32_t file_name_length = 0;

  uint64_t notes = 0;  // in all
  uint32_t kept = 0;
  uint64_t last_name_noted = UINT64_MAX;  // offset of the last name a replaced character was noted in
  bool cut_short_noted = false;
  OpenQuote open_quote;
  KeptNote kept_notes[kNotesKept];
  XmlError xml_error;  // the document's first well-formedness error
};

// The order of loads, refused ones included (report_entries.cpp): each load
// takes the next number when it begins.  A load refused by the busy flag,
// while a call of another thread ran, is remembered with atomics alone, and
// is the last load that thread knows of until it loads again.
uint32_t next_load_sequence();
void remember_refused_load();

// The calling thread's report of its last load; nullptr before its first.
const LoadReport* this_thread_report();
// Whether the calling thread is inside a load.
bool load_running();

}  // namespace qm
