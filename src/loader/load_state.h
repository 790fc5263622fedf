// A load's state: the input reader, the lexer and the text-entry writer,
// shared by XMLLOAD and every element parse it runs.  Each thread has its
// own (load_entries.cpp), made by its first load.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "loader/dialect.h"
#include "loader/entity_table.h"
#include "loader/name_cache.h"
#include "loader/xml_check.h"
#include "platform/file_provider.h"
#include "platform/transcoder.h"
#include "store/kept_source.h"

namespace qm {

struct Context;
struct Heap;
struct LoadReport;
struct Tree;

// Blocks of a load: the host's routines are asked for 4096 bytes at a time,
// the platform's own for 256 KiB.  Each buffer has room after its block,
// so that the scanners may load a few words past the last byte.
constexpr uint32_t kHostBlock = 4096;
constexpr uint32_t kNativeBlock = 256 * 1024;
constexpr uint32_t kInputSlack = 64;

enum Token : uint8_t {
  kTokenEnd,
  kTokenName,
  kTokenSlash,
  kTokenGt,
  kTokenQuote,
  kTokenEquals,
  kTokenOther,
  kTokenCdata,
};

// A processing instruction or XML declaration part way through: what it
// does with the next significant character.  They nest (a "<?" met while
// one is read), so they wait on a stack instead of the machine's.
enum class Awaiting : uint8_t {
  kTarget,         // the first character of a processing instruction's target
  kPseudoName,     // a declaration's next pseudo-attribute, or its "?"
  kEqualsToken,    // the first token before a pseudo-attribute's value
  kEqualsSkip,     // the character after a "/" taken as that token
  kQuoteToken,     // the second token, the value's opening quote
  kQuoteSkip,      // the character after a "/" taken as that token
  kClosingGt,      // the character after the declaration's "?"
  kFollowing,      // the character after that: the declaration's result
};

struct FileRoutines;

// A document in an encoding other than UTF-8 and the single-byte sets is
// read through a converter: each block read goes into the reader's block,
// and its UTF-8 form into `out`, which is then the input the loader sees.
struct Decoding {
  std::unique_ptr<Transcoder> transcoder;  // null: the bytes are the input as they stand
  std::vector<uint8_t> out;
  uint32_t raw_pos = 0, raw_fill = 0;  // the bytes of the block not yet converted
  uint64_t raw_offset = 0;             // the file offset of the next block
};

struct LoadState {
  bool active = false;       // a load is running: XMLELEMENT means something only then
  bool failed = false;       // a read, a heap write or a name failed: the load gives 0
  bool at_end = false;       // the input is exhausted (or abandoned after a failure)
  bool file_closed = false;  // the reader closed the file after its last block
  int look_ahead = kEmptySlot;
  int cur_char = kEndOfInput;
  uint8_t token = kTokenEnd;
  uint32_t name_hash = 0;  // hash of the name in name_buf, as scanned
  bool name_ascii = true;  // and whether it has only ASCII bytes, which convert to themselves
  uint64_t file_size = 0;
  uint64_t file_remaining = 0;
  uint64_t file_pos = 0;  // offset of the next block (of a converted document: its UTF-8 form's)
  uint32_t input_fill = 0;  // valid bytes in the I/O buffer
  uint32_t input_pos = 0;   // index of the next byte to deliver
  const uint8_t* input = nullptr;
  uint8_t* block = nullptr;  // where reads go: one of the two buffers below
  uint32_t block_size = kHostBlock;
  Context* context = nullptr;  // the registers of the thread the load runs on
  LoadReport* report = nullptr;  // the thread's load report, which this load writes
  FileStream file;
  Tree* tree = nullptr;
  uint32_t handle = 0;  // the tree's, while the load runs
  Heap* text = nullptr;
  Heap* nodes = nullptr;
  uint32_t entry_start = 0;  // text offset of the entry being written
  std::vector<Awaiting> awaiting;
  NameCache name_cache;  // the names met by the plain-markup loop, this load
  NameSequence name_sequence;  // and the order it met them in
  uint16_t last_name_slot = 0;  // the name it met last
  uint8_t names_form = 0;       // how the texts and names of the document read when it met them

  bool in_prologue = false;  // the root's start tag has not been read yet

  // The well-formedness checker, fed every block as it is taken in, and the
  // entities of the internal subset it reads.
  XmlCheck check;
  EntityTable entities;
  // What the expansion of entities has cost this load, against its limits.
  uint64_t expanded_bytes = 0;
  uint64_t expansions = 0;
  bool entity_limit = false;  // a limit was passed: the load fails for it
  // By name slot, the element whose start tag had an attribute of the name
  // last (its first attribute's offset), to tell an attribute named twice.
  std::vector<uint32_t> attribute_owner;
  // QUILLMAR_KEEP_SOURCE: the file's bytes, read block by block into
  // `source` (its first `source_fill`), where the loader reads them.
  bool keeping_source = false;
  uint64_t root_name_read_at = 0;  // a kept-source load: the input offset once the root's name was read
  SourceBytes source;
  uint64_t source_fill = 0;
  uint32_t element_at = 0;   // offset of the record XMLELEMENT reads for (0: not known)

  // How the document's bytes become the tree's.  A single-byte tree converts
  // a UTF-8 document's texts and names when it has read them; a UTF-8 tree
  // keeps UTF-8 (mended where a byte starts no sequence) and converts a
  // single-byte document's bytes as they are stored.
  bool tree_utf8 = false;           // the tree holds UTF-8 (quillmar_load's flag)
  bool declared_single_byte = false;  // ISO-8859-1, US-ASCII or windows-1252 declared
  bool byte_order_mark = false;       // the document starts with UTF-8's
  bool encoding_chosen = false;       // the first block was looked at: the checker reads from here on
  bool declaration_pending = false;   // the document starts with an XML declaration, not yet read
  const char* encoding_note = nullptr;  // how its declared encoding is read, when not as declared
  Decoding decoding;
  uint32_t convert_from = 0;  // text offset from which the open entry is still as read

  // Where the block in the buffer stands among the document's lines, for
  // the load report (account_block): the line feeds before it and the
  // characters of its first line that came before it; and how far into the
  // block places were counted (line feeds, and characters since the last).
  // The last bytes of the block before, for what began there.
  uint64_t lines_before = 0;
  uint64_t column_before = 0;
  uint32_t counted_to = 0;
  uint32_t counted_lines = 0;
  uint64_t counted_chars = 0;
  uint32_t carry_length = 0;
  uint8_t carry[256] = {};

  // Bytes put back in front of the input (see input_unread): while they are
  // read, `input` points at replay and the buffer's place is kept here.
  bool replaying = false;
  const uint8_t* saved_input = nullptr;
  uint32_t saved_pos = 0, saved_fill = 0;
  uint8_t replay[1024] = {};

  // Aligned: the system's copy into a block runs at its full speed only
  // into an aligned buffer (a misaligned one cost a 100 MB load 25%).  Not
  // cleared: only the bytes a read delivered are read (the slack past them
  // holds what an earlier block left), so a thread's first load touches
  // only the pages its file fills, not all 260 KiB.
  alignas(64) uint8_t host_block[kHostBlock + kInputSlack];
  alignas(64) uint8_t native_block[kNativeBlock + kInputSlack];
};

}  // namespace qm
