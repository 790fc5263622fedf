/*
 * Prints a tree's node records by stepping from offset to offset, without following any links. For
 * each record dump_tree looks up the name and reads the start of the text, format_dump_line lays
 * them out in columns, and the line goes out by its length, as it has no NUL. The helpers that
 * write return the position after their output, so a line is built from left to right.
 */
#include "store/dump.h"

#include <cstdio>
#include <cstring>

#include "platform/heap.h"
#include "store/names.h"
#include "store/records.h"

namespace qm {
namespace {

constexpr size_t kNameColumns = 20;
constexpr size_t kTextColumns = 39;

// Writes n right-aligned in 5 columns (wider when n has more digits).
char* put_number(char* p, uint32_t n) {
  // Ten digits hold the largest uint32_t, 4294967295.
  char digits[10];
  int count = 0;
  // Runs once even for 0, which so prints as "0". The digits come out last first: 42 is stored as
  // 2, 4 and copied backwards after three spaces.
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int pad = 5 - count; pad > 0; --pad) *p++ = ' ';
  while (count > 0) *p++ = digits[--count];
  return p;
}

char type_letter(uint8_t type) {
  switch (type) {
    case kAttribute: return 'A';
    case kElement: return 'E';
    case kData: return 'D';
    case kCdata: return 'C';
    default: return '?';
  }
}

}  // namespace

size_t format_dump_line(uint32_t offset, uint32_t value, uint32_t next, uint8_t type, const uint8_t* name,
                        size_t name_len, const uint8_t* text, size_t text_len, char* line) {
  char* p = put_number(line, offset);
  *p++ = ' ';
  if (name_len > kNameColumns) name_len = kNameColumns;
  std::memcpy(p, name, name_len);
  std::memset(p + name_len, ' ', kNameColumns - name_len);
  p += kNameColumns;
  *p++ = ' ';
  *p++ = type_letter(type);
  *p++ = ' ';
  // For other types the value is where their text lies, not a link, so 0 stands here and the text
  // itself goes in the last column.
  p = put_number(p, type == kElement ? value : 0);
  *p++ = ' ';
  p = put_number(p, next);
  *p++ = ' ';
  if (text_len > kTextColumns) text_len = kTextColumns;
  if (text_len != 0) std::memcpy(p, text, text_len);
  std::memset(p + text_len, ' ', kTextColumns - text_len);
  p += kTextColumns;
  *p++ = '\n';
  return static_cast<size_t>(p - line);
}

uint32_t dump_tree(const Tree& tree, DumpEnd& end) {
  uint32_t status = 0;
  // The columns add up to 80 and the newline; three numbers of ten digits add 15 more, 96 in all.
  char line[128];
  uint32_t at = 1;
  while (at != tree.next_node) {
    NodeRecord scan;
    status = read_node(tree, at, scan);
    end.name_slot = scan.name_slot;
    const NameEntry* name = names_entry(tree.name_slots, scan.name_slot);
    uint8_t text[kTextColumns] = {};
    uint32_t text_len = 0;
    if (scan.type != kElement && scan.value != 0) {
      status = read_text_length(tree, scan.value, &text_len);
      // Clipped before the read because `text` holds only kTextColumns bytes.
      if (text_len > kTextColumns) text_len = kTextColumns;
      status = heap_read(tree.text_heap, scan.value + 4, text_len, text);
    }
    const size_t n = format_dump_line(at, scan.value, scan.next, scan.type, name == nullptr ? nullptr : name->bytes,
                                      name == nullptr ? 0 : name->length, text, text_len, line);
    std::fwrite(line, 1, n, stdout);
    // A record past the written end reads as zeros: stop rather than walk to 2^32.
    if (at > 0xFFFFFFFF - kRecordSize) break;
    at += kRecordSize;
  }
  end.cursor = at;
  std::fflush(stdout);
  return status;
}

}  // namespace qm
