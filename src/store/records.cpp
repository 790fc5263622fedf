#include "store/records.h"

#include <cstring>
#include <new>

#include "platform/heap.h"
#include "quillmar.h"

namespace qm {

uint32_t append_text(Tree& tree, uint32_t length, const void* data, uint32_t* at) {
  if (!text_fits(tree, length)) return QUILLMAR_ERR_HEAP;
  Heap* heap = tree.texts;
  if (heap == nullptr) return QUILLMAR_ERR_HEAP;
  uint8_t* dst = heap_reserve(*heap, tree.next_text, 4 + length);
  if (dst == nullptr) return QUILLMAR_ERR_NO_MEMORY;
  store_le32(dst, length);
  if (length != 0) std::memcpy(dst + 4, data, length);
  *at = tree.next_text;
  tree.next_text += 4 + length;
  return 0;
}

uint32_t replace_text(Tree& tree, uint32_t old, uint32_t length, const void* data, uint32_t* at) {
  uint32_t old_length;
  if (old == 0 || text_bytes(tree, old, &old_length) == nullptr || uint64_t{old} + 4 + old_length > tree.next_text)
    return append_text(tree, length, data, at);
  const auto known = tree.text_room.find(old);
  const uint32_t room = known != tree.text_room.end() && known->second > old_length ? known->second : old_length;
  const bool last = uint64_t{old} + 4 + room == tree.next_text;
  if (length > room && !last) return append_text(tree, length, data, at);
  if (uint64_t{old} + 4 + length > 0xFFFFFFFFull) return QUILLMAR_ERR_HEAP;
  // A kept file's save tells a changed text by its record: one written over
  // in place is remembered, or, without the memory for it, the tree keeps
  // its file no more and is saved as XMLSAVE writes it.
  if (tree.kept != nullptr && old < tree.kept->first_new_text) {
    try {
      tree.kept->rewritten.insert(old);
    } catch (const std::bad_alloc&) {
      tree.kept.reset();
    }
  }
  uint8_t* dst = heap_reserve(*tree.texts, old, 4 + length);
  if (dst == nullptr) return QUILLMAR_ERR_NO_MEMORY;
  store_le32(dst, length);
  if (length != 0) std::memmove(dst + 4, data, length);
  if (last) {
    tree.next_text = old + 4 + length;
    if (known != tree.text_room.end()) tree.text_room.erase(known);
  } else if (length < room) {
    try {
      tree.text_room.insert_or_assign(old, room);
    } catch (const std::bad_alloc&) {
      // The rest of the room goes unused: the entry says its own length.
    }
  }
  *at = old;
  return 0;
}

uint32_t read_text_length(const Tree& tree, uint32_t offset, uint32_t* length) {
  uint8_t bytes[4] = {};
  const uint32_t status = heap_read(tree.text_heap, offset, 4, bytes);
  *length = load_le32(bytes);
  return status;
}

}  // namespace qm
