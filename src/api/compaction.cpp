// quillmar_compact: the text heap rewritten with only the texts that node
// records refer to, in their order, each moved down over the space of the
// texts dropped before it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/context.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/tree.h"

using namespace qm;

namespace {

struct TextUse {
  uint32_t text;
  uint32_t record;
};

// Every record that holds a text (all but ELEMENTs, whatever the type byte
// a host stored), removed ones included: their texts stay readable.
std::vector<TextUse> text_uses() {
  std::vector<TextUse> uses;
  const uint32_t next_node = ctx().tree->next_node;
  for (uint32_t at = 1; uint64_t{at} + kRecordSize <= next_node; at += kRecordSize) {
    NodeRecord r;
    read_node(at, r);
    if (r.type != kElement && r.value != 0) uses.push_back({r.value, at});
  }
  std::sort(uses.begin(), uses.end(), [](const TextUse& a, const TextUse& b) { return a.text < b.text; });
  return uses;
}

// True when each text lies whole below next_text and none overlaps the
// one before it: what records written by hand may not give.
bool texts_are_entries(const std::vector<TextUse>& uses) {
  const uint32_t next_text = ctx().tree->next_text;
  uint64_t end = 1;
  for (size_t i = 0; i < uses.size(); ++i) {
    if (i != 0 && uses[i].text == uses[i - 1].text) continue;
    uint32_t length;
    if (uses[i].text < end || text_bytes(uses[i].text, &length) == nullptr) return false;
    end = uint64_t{uses[i].text} + 4 + length;
    if (end > next_text) return false;
  }
  return true;
}

uint32_t compact(uint32_t tree) {
  if (!select_tree(tree)) return tree_refusal();
  Context& c = ctx();
  if (c.texts == nullptr) return QUILLMAR_ERR_HEAP;
  std::vector<TextUse> uses;
  try {
    uses = text_uses();
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
  if (!texts_are_entries(uses)) return QUILLMAR_ERR_HEAP;
  uint8_t* heap = c.texts->data;
  uint32_t to = 1;
  uint32_t moved_from = 0, moved_to = 0;
  for (const TextUse& use : uses) {
    if (use.text != moved_from) {
      const uint32_t size = 4 + load_le32(heap + use.text);
      std::memmove(heap + to, heap + use.text, size);
      moved_from = use.text;
      moved_to = to;
      to += size;
    }
    NodeRecord r;
    read_node(use.record, r);
    r.value = moved_to;
    write_node(use.record, r);
  }
  c.tree->next_text = to;
  c.tree->text_room.clear();
  return 0;
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_compact(uint32_t tree) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  return compact(tree);
}

}  // extern "C"
