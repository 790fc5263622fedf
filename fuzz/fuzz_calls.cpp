// The input drives a sequence of entry calls with arbitrary trees (open,
// closed, made up), node offsets (records, inside records, unlinked, past
// the end), names, types and lengths.  Nothing may crash or leak.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "choices.h"
#include "memory_files.h"
#include "store/tree.h"

namespace {

using qmfuzz::Choices;

// Shared by the calls of one input: the pickers draw on the handles and the result that earlier
// calls left. The three long strings are static and serve every input.
struct Session {
  // A close leaves its handle in the slot, so later picks can hand a closed tree to any entry.
  // Until a slot is filled it gives 0.
  std::vector<uint32_t> trees{0, 0, 0, 0};  // handles, open or closed
  // A new tree overwrites its slot, so without this list the old handle would be lost and its tree
  // left open.
  std::vector<uint32_t> made;                // every handle made, to close at the end
  uint32_t last = 0;                         // the last result
  // Built once: a value long enough for any length picked below 2^16.
  static inline const std::string value = std::string(1 << 16, 'v');
  // One byte over QUILLMAR_NAME_MAX, the shortest name that is too long.
  static inline const std::string long_name = std::string(129, 'n');
  static inline const std::string huge_name = std::string(100000, 'h');
};

// The low three bits choose the kind of handle, the next two the slot. Byte 26 gives 26 % 8 = 2
// and 26 / 8 % 4 = 3, so trees[3] + 1.
uint32_t pick_tree(Session& s, Choices& in) {
  const uint8_t b = in.byte();
  switch (b % 8) {
    case 0: return 0;
    case 1: return in.word();
    case 2: return s.trees[b / 8 % 4] + 1;  // a neighbour of a real handle
    default: return s.trees[b / 8 % 4];
  }
}

uint32_t pick_node(Session& s, Choices& in) {
  const uint8_t b = in.byte();
  switch (b % 8) {
    case 0: return 0;
    case 1: return 1;
    case 2: return s.last;
    // Record starts only: 1, 12, 23 and so on up to 2806.
    case 3: return 1 + 11 * uint32_t{in.byte()};
    // Adds 1 to 10 to a record's start, so it never lands on the next one. Byte 76 gives 76 / 8 %
    // 10 = 9, the record's last byte.
    case 4: return 1 + 11 * uint32_t{in.byte()} + 1 + b / 8 % 10;  // inside a record
    // The top 32 offsets, where adding a record's size can wrap in 32 bits.
    case 5: return 0xFFFFFFFFu - b / 8;
    default: return in.word();
  }
}

// The result may point into scratch, so the caller must keep that string alive and unchanged until
// the entry returns.
const char* pick_name(Session& s, Choices& in, std::string& scratch) {
  static const char* const pool[] = {"a", "b", "c", "bp", "x", "watch", "", "tail"};
  const uint8_t b = in.byte();
  switch (b % 8) {
    case 0: return s.long_name.c_str();
    case 1: return s.huge_name.c_str();
    case 2: {
      scratch.clear();
      // Setting the low bit keeps a 0 out of the name, so its C string has all n bytes, 0 to 11.
      for (uint8_t n = in.byte() % 12; n > 0; --n) scratch.push_back(static_cast<char>(in.byte() | 1));
      return scratch.c_str();
    }
    default: return pool[b / 8 % 8];
  }
}

// Lengths are either below 2^16, which Session::value can supply in full, or so near 2^32 that the
// entry has to refuse them before it reads the value.
uint32_t pick_length(Choices& in) {
  const uint8_t b = in.byte();
  switch (b % 4) {
    case 0: return 0;
    case 1: return in.byte();
    case 2: return 0xFFFFFFFFu - b / 4 % 5;  // beyond any text heap (offsets start at 1): nothing read or allocated
    default: return in.word() % (1 << 16);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  qmfuzz::use_memory_files();
  return 0;
}

// Each step takes one byte: op % 24 picks the call and op / 24 % 4 the slot a new tree goes into.
// Byte 49 loads a document into slot 2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t before = qm::trees_open();
  Choices in{data, size};
  Session s;
  std::string n1, n2;
  char name_out[QUILLMAR_NAME_MAX + 1];
  uint8_t record[QUILLMAR_RECORD_SIZE] = {};
  // A dry stream reads as zeros, and op 0 creates a tree, so the loop must stop when the input
  // ends.
  for (int step = 0; step < 64 && in.left > 0; ++step) {
    const uint8_t op = in.byte();
    uint16_t heap;
    switch (op % 24) {
      case 0: s.made.push_back(s.last = s.trees[op / 24 % 4] = XMLCREATE(&heap)); break;
      case 1: {
        // std::min takes in.left by reference and so compares with the count left after the length
        // byte, whichever argument is evaluated first.
        const size_t n = std::min<size_t>(in.byte(), in.left);
        const uint32_t t = qmfuzz::load(std::string_view(reinterpret_cast<const char*>(in.p), n), &heap);
        in.p += n, in.left -= n;
        s.made.push_back(s.last = s.trees[op / 24 % 4] = t);
        break;
      }
      case 2: s.last = XMLCLOSETREE(pick_tree(s, in)); break;
      case 3: s.last = XMLSAVE("out.xml", pick_tree(s, in)); break;
      case 4: s.last = XMLSETUTF8(pick_tree(s, in)); break;
      case 5: s.last = XMLTRAVERSE(pick_tree(s, in)); break;
      // Separate declarations fix the order in which tree and node take their bytes. As arguments
      // of one call, that order would be unspecified.
      case 6: { const uint32_t t = pick_tree(s, in), n = pick_node(s, in); s.last = XMLGETELEMENT(t, n, pick_name(s, in, n1)); break; }
      case 7: { const uint32_t t = pick_tree(s, in), n = pick_node(s, in); s.last = XMLGETCHILD(t, n, pick_name(s, in, n1)); break; }
      case 8: { const uint32_t t = pick_tree(s, in); s.last = XMLCHILDELEMENT(t, pick_node(s, in)); break; }
      case 9: { const uint32_t t = pick_tree(s, in); s.last = XMLNEXTELEMENT(t, pick_node(s, in)); break; }
      case 10: s.last = XMLFINDIT(pick_node(s, in)); break;
      case 11: s.last = XMLFINDITNONAME(pick_node(s, in)); break;
      case 12: { const uint32_t t = pick_tree(s, in); s.last = XMLGETELEMENTNAME(t, pick_node(s, in), name_out); break; }
      case 13: { const uint32_t t = pick_tree(s, in), n = pick_node(s, in); s.last = XMLGETATTRIB(t, n, pick_name(s, in, n1)); break; }
      case 14: { const uint32_t t = pick_tree(s, in), n = pick_node(s, in); s.last = XMLGETELTDATA(t, n, pick_name(s, in, n1)); break; }
      case 15: s.last = XMLGETNEXTELTDATA(pick_tree(s, in)); break;
      case 16: {
        const uint32_t t = pick_tree(s, in), n = pick_node(s, in), len = pick_length(in);
        s.last = XMLADDATTRIBUTE(t, n, len, pick_name(s, in, n1), s.value.data());
        break;
      }
      case 17:
      case 18: {
        const uint32_t t = pick_tree(s, in), n = pick_node(s, in);
        // 0 and 5 are no node types, so the refusal of a bad type is reached too.
        const uint8_t type = in.byte() % 6;
        const uint32_t len = pick_length(in);
        const char* name = pick_name(s, in, n1);
        s.last = op % 24 == 17 ? XMLADDCHILDELMNT(t, n, type, len, name, s.value.data())
                               : XMLINSCHILDELMNT(t, n, type, len, name, s.value.data());
        break;
      }
      case 19: { const uint32_t t = pick_tree(s, in), n = pick_node(s, in); s.last = XMLDELELEMENTS(t, n, pick_name(s, in, n2)); break; }
      case 20: {
        const uint32_t t = pick_tree(s, in);
        for (uint8_t& b : record) b = in.byte();
        s.last = XMLELEMENT(&t, record);
        break;
      }
      case 21: s.last = XMLWRITEELEMENT(pick_node(s, in), in.byte()); break;
      case 22: {
        uint8_t buf[64];
        // At most 64, the size of buf.
        const uint32_t offset = pick_node(s, in), length = in.byte() % 65;
        s.last = quillmar_heap_read(static_cast<uint16_t>(in.byte() % 8), offset, length, buf);
        break;
      }
      default: s.last = QUILLMAR('y'); break;  // the platform's files would touch the disk
    }
  }
  // The list may hold 0 and handles closed during the steps, so the statuses are ignored; the
  // count below is what decides.
  for (uint32_t t : s.made) XMLCLOSETREE(t);
  if (qm::trees_open() != before) __builtin_trap();  // every tree made here is closed again
  return 0;
}
