#include "loader/input_decoder.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "loader/input_reader.h"
#include "loader/load_report.h"
#include "loader/dialect.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {
namespace {

// A document's bytes are converted this many at a time.
constexpr size_t kDecodedChunk = 64 * 1024;
constexpr size_t kDecodedCapacity = kDecodedChunk * kTranscodeGrowth + kTranscodeSlack;

uint8_t lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<uint8_t>(a[i])) != lower(static_cast<uint8_t>(b[i]))) return false;
  return true;
}

// The declaration at b[i..n) ("<?xml" and a blank), if there is one: sets
// start.declaration and start.encoding.
void read_declaration(const uint8_t* b, size_t n, size_t i, DocumentStart& start) {
  if (n - i < 6 || b[i] != '<' || b[i + 1] != '?' || lower(b[i + 2]) != 'x' || lower(b[i + 3]) != 'm' ||
      lower(b[i + 4]) != 'l' || !ends_name_byte(b[i + 5]))
    return;
  start.declaration = true;
  i += 5;
  // Pseudo-attributes up to "?>": name, '=', a quoted value.
  while (i < n) {
    while (i < n && is_blank(b[i])) ++i;
    if (i >= n || b[i] == '?' || b[i] == '>') return;
    const size_t name = i;
    while (i < n && !is_blank(b[i]) && b[i] != '=' && b[i] != '?') ++i;
    const std::string_view pseudo(reinterpret_cast<const char*>(b + name), i - name);
    while (i < n && is_blank(b[i])) ++i;
    if (i >= n || b[i] != '=') return;
    ++i;
    while (i < n && is_blank(b[i])) ++i;
    if (i >= n || (b[i] != '"' && b[i] != '\'')) return;
    const uint8_t quote = b[i++];
    const size_t value = i;
    while (i < n && b[i] != quote && b[i] != '?' && b[i] != '<') ++i;
    if (i >= n || b[i] != quote) return;
    if (same_letters(pseudo, "encoding")) {
      start.encoding = std::string_view(reinterpret_cast<const char*>(b + value), i - value);
      return;
    }
    ++i;
  }
}

// The start of a UTF-16 document, each unit above 0x7F as 0xFF, for the
// declaration's sake.
size_t narrow_utf16(const uint8_t* b, size_t n, bool big_endian, uint8_t* out, size_t capacity) {
  size_t o = 0;
  for (size_t i = 0; i + 1 < n && o < capacity; i += 2) {
    const uint32_t unit = big_endian ? (uint32_t{b[i]} << 8 | b[i + 1]) : (uint32_t{b[i + 1]} << 8 | b[i]);
    out[o++] = unit < 0x80 ? static_cast<uint8_t>(unit) : 0xFF;
  }
  return o;
}

// A note of how the declared encoding is read, made when the declaration
// is read (load_notes: note_encoding).
constexpr const char* kReadAsUtf8 = "UTF-8";
constexpr const char* kReadAsSingleByte = "windows-1252";
constexpr const char* kReadAsMarked = "UTF-8, as the byte order mark says";
constexpr const char* kReadWithReplacements = "itself, with bytes that are no character of it as U+FFFD";

// A declared encoding that the bytes or its name belie: a UTF-8 tree
// reads UTF-8, XML's default; a single-byte tree the bytes as they stand.
void read_as_default(LoadState& ls) {
  ls.encoding_note = ls.tree_utf8 ? kReadAsUtf8 : kReadAsSingleByte;
}

// The load fails: no converter reads the document.
void refuse_encoding(LoadState& ls, std::string_view encoding) {
  KeptNote& where = ls.report->where;
  const size_t n = encoding.size() < kDetailMax - 1 ? encoding.size() : kDetailMax - 1;
  std::memcpy(where.detail, encoding.data(), n);
  where.detail[n] = 0;
  where.detail_length = static_cast<uint8_t>(n);
  service_failed(QUILLMAR_ERR_ENCODING);
  load_fail(ls);
}

// The first block's bytes, converted on trial: true when each is part of
// a character of the encoding.
bool converts_cleanly(Transcoder& t, const uint8_t* b, size_t n) {
  std::vector<uint8_t> scratch(kDecodedCapacity);
  size_t at = 0;
  while (at < n) {
    const size_t chunk = n - at < kDecodedChunk ? n - at : kDecodedChunk;
    size_t taken = 0;
    t.convert(b + at, chunk, scratch.data(), scratch.size(), &taken, false);
    if (taken == 0) break;
    at += taken;
  }
  return t.invalid() == 0;
}

bool has_high_bytes(const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (b[i] >= 0x80) return true;
  return false;
}

// UTF-8 throughout, but for a sequence that the block's end cuts when
// more of the file follows.
bool is_utf8(const uint8_t* b, size_t n, bool more) {
  if (more) {
    size_t lead = n;
    while (lead > 0 && n - lead < 4 && (b[lead - 1] & 0xC0) == 0x80) --lead;
    if (lead > 0 && b[lead - 1] >= 0xC0) n = lead - 1;
  }
  return utf8_valid(b, n);
}

// Hands the bytes of the block from `skip` on to the converter, which
// makes the input from here on.
void start_decoding(LoadState& ls, std::unique_ptr<Transcoder> t, uint32_t skip) {
  Decoding& d = ls.decoding;
  try {
    d.out.resize(kDecodedCapacity + kInputSlack);
  } catch (const std::bad_alloc&) {
    load_fail(ls);
    return;
  }
  d.transcoder = std::move(t);
  d.raw_pos = skip;
  d.raw_fill = ls.input_fill;
  d.raw_offset = ls.file_pos;
  ls.file_pos = 0;  // offsets count the UTF-8 form from here on
  ls.input_pos = ls.input_fill = 0;
  ls.tree->utf8 = 1;
}

}  // namespace

DocumentStart look_at_document_start(const uint8_t* b, size_t n) {
  DocumentStart start;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    start.bytes = DocumentStart::Bytes::kUtf8Mark;
    start.mark = 3;
  } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    start.bytes = b[0] == 0xFE ? DocumentStart::Bytes::kUtf16Be : DocumentStart::Bytes::kUtf16Le;
    start.mark = 2;
  } else if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] != 0 && b[2] < 0x80 && b[3] == 0) {
    start.bytes = DocumentStart::Bytes::kUtf16Le;  // "<" and an ASCII character, a unit each
  } else if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] != 0 && b[3] < 0x80) {
    start.bytes = DocumentStart::Bytes::kUtf16Be;
  }
  if (start.bytes == DocumentStart::Bytes::kUtf16Le || start.bytes == DocumentStart::Bytes::kUtf16Be) {
    uint8_t narrow[512];
    const size_t k = narrow_utf16(b + start.mark, n - start.mark, start.bytes == DocumentStart::Bytes::kUtf16Be,
                                  narrow, sizeof narrow);
    size_t i = 0;
    while (i < k && is_blank(narrow[i])) ++i;
    read_declaration(narrow, k, i, start);
    start.encoding = {};  // it named the bytes of `narrow`, and UTF-16 is what they are
    return start;
  }
  size_t i = start.mark;
  while (i < n && is_blank(b[i])) ++i;
  read_declaration(b, n, i, start);
  return start;
}

EncodingFamily encoding_family(std::string_view name) {
  if (name.empty()) return EncodingFamily::kNone;
  for (const char* utf8 : {"UTF-8", "UTF8"})
    if (same_letters(name, utf8)) return EncodingFamily::kUtf8;
  for (const char* single : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1", "L1", "US-ASCII", "ASCII",
                             "WINDOWS-1252", "CP1252"})
    if (same_letters(name, single)) return EncodingFamily::kSingleByte;
  for (const char* wide : {"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE", "UCS-2", "ISO-10646-UCS-2", "UTF-32", "UTF32",
                           "UTF-32LE", "UTF-32BE", "UCS-4", "ISO-10646-UCS-4"})
    if (same_letters(name, wide)) return EncodingFamily::kWide;
  // XML's shape of an encoding's name: a letter, then letters, digits, . _ -
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0]) || name.size() > 40) return EncodingFamily::kMisnamed;
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return EncodingFamily::kMisnamed;
  return EncodingFamily::kOther;
}

void choose_encoding(LoadState& ls) {
  const uint8_t* b = ls.input;
  const DocumentStart start = look_at_document_start(b, ls.input_fill);
  ls.declaration_pending = start.declaration;
  const EncodingFamily family = encoding_family(start.encoding);
  switch (start.bytes) {
    case DocumentStart::Bytes::kUtf8Mark:
      ls.input_pos = start.mark;
      ls.byte_order_mark = true;
      ls.tree->utf8 = 1;
      if (family != EncodingFamily::kNone && family != EncodingFamily::kUtf8) ls.encoding_note = kReadAsMarked;
      return;
    case DocumentStart::Bytes::kUtf16Le:
    case DocumentStart::Bytes::kUtf16Be: {
      std::unique_ptr<Transcoder> t;
      try {
        t = Transcoder::utf16(start.bytes == DocumentStart::Bytes::kUtf16Be);
      } catch (const std::bad_alloc&) {
        return load_fail(ls);
      }
      start_decoding(ls, std::move(t), start.mark);
      return;
    }
    case DocumentStart::Bytes::kAsciiBased:
      break;
  }
  switch (family) {
    case EncodingFamily::kNone:
      return;
    case EncodingFamily::kUtf8:
      ls.tree->utf8 = 1;
      return;
    case EncodingFamily::kSingleByte:
      ls.declared_single_byte = true;
      return;
    case EncodingFamily::kWide:     // its bytes are not UTF-16's (nor UTF-32's)
    case EncodingFamily::kMisnamed:
      read_as_default(ls);
      return;
    case EncodingFamily::kOther:
      break;
  }
  std::unique_ptr<Transcoder> t;
  try {
    t = Transcoder::open(start.encoding);
    if (t == nullptr) return refuse_encoding(ls, start.encoding);
    // A document that is UTF-8 but declares another encoding (one saved
    // again by an editor that kept the declaration): read as UTF-8.  Text
    // in another set is next to never UTF-8 throughout once it has bytes
    // above 0x7F.
    if (has_high_bytes(b, ls.input_fill) && is_utf8(b, ls.input_fill, ls.file_remaining != 0)) {
      ls.tree->utf8 = 1;
      ls.encoding_note = kReadAsUtf8;
      return;
    }
    if (!converts_cleanly(*t, b, ls.input_fill)) ls.encoding_note = kReadWithReplacements;
    t = Transcoder::open(start.encoding);  // afresh: the trial moved its state
  } catch (const std::bad_alloc&) {
    return load_fail(ls);
  }
  if (t == nullptr) return load_fail(ls);
  start_decoding(ls, std::move(t), 0);
}

bool decoded_refill(LoadState& ls) {
  Decoding& d = ls.decoding;
  for (;;) {
    const bool last_bytes = ls.file_remaining == 0;
    if (d.raw_pos < d.raw_fill) {
      const size_t left = d.raw_fill - d.raw_pos;
      const size_t chunk = left < kDecodedChunk ? left : kDecodedChunk;
      size_t taken = 0;
      const size_t produced = d.transcoder->convert(ls.block + d.raw_pos, chunk, d.out.data(), kDecodedCapacity,
                                                    &taken, last_bytes && chunk == left);
      d.raw_pos += static_cast<uint32_t>(taken);
      if (produced > 0) {
        ls.input = d.out.data();
        ls.input_pos = 0;
        ls.input_fill = static_cast<uint32_t>(produced);
        ls.file_pos += produced;
        return true;
      }
      if (taken == 0 && last_bytes) d.raw_pos = d.raw_fill;  // nothing more comes of them
      if (taken != 0) continue;
    }
    if (last_bytes) {
      ls.at_end = true;
      ls.input_fill = ls.input_pos = 0;
      return false;
    }
    // The bytes of a cut sequence go first, then the next block.
    const uint32_t kept = d.raw_fill - d.raw_pos;
    std::memmove(ls.block, ls.block + d.raw_pos, kept);
    const uint32_t count = read_file_block(ls, ls.block + kept, ls.block_size - kept, d.raw_offset);
    if (ls.failed) return false;
    d.raw_offset += count;
    d.raw_pos = 0;
    d.raw_fill = kept + count;
  }
}

}  // namespace qm
