// What a tree loaded with QUILLMAR_KEEP_SOURCE keeps beside its heaps, so
// that a save can write back what the host did not change as it was read:
// the file's bytes, per record where it stands in them, and the records
// that edits wrote over, as they were loaded.  Nothing here is in the node
// heap, the text heap or the name table: the tree is that of the load
// without the flag.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/heap.h"
#include "store/node_record.h"

namespace qm {

// Where a record came from: an element from its '<' to the byte after its
// end tag's '>' (or its "/>"); an attribute from its name to the byte after
// its value's closing quote.
struct SourceSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// An array of many megabytes, written once: its elements are not
// initialised (the pages are first touched where they are written), and
// `slack` bytes of zeros follow them.  Aligned to 64 bytes, as the system's
// copy of a file's blocks into it runs at its full speed only so.
template <typename T>
class LargeArray {
 public:
  LargeArray() = default;
  LargeArray(LargeArray&& other) noexcept { *this = std::move(other); }
  LargeArray& operator=(LargeArray&& other) noexcept {
    block_ = std::move(other.block_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Room for `count` elements, not yet written (or all zeros, `zeroed`:
  // the system gives such pages as they are first touched); false when
  // memory runs out.
  bool allocate(size_t count, size_t slack = 0, bool zeroed = false) {
    release();
    if (count > (SIZE_MAX - slack - kAlignment) / sizeof(T)) return false;
    const size_t bytes = count * sizeof(T);
    const size_t room = bytes + slack + kAlignment - 1;
    block_ = Block(static_cast<uint8_t*>(zeroed ? std::calloc(room, 1) : ::operator new(room, std::nothrow)), Free{zeroed});
    if (block_ == nullptr) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block_.get());
    data_ = reinterpret_cast<T*>(block_.get() + ((kAlignment - at % kAlignment) % kAlignment));
    std::memset(reinterpret_cast<uint8_t*>(data_) + bytes, 0, slack);
    size_ = count;
    return true;
  }
  void release() {
    block_.reset();
    data_ = nullptr;
    size_ = 0;
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  // Its first `count` elements are all it holds from here on.
  void shorten(size_t count) {
    if (count < size_) size_ = count;
  }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  static constexpr size_t kAlignment = 64;
  struct Free {
    bool zeroed = false;
    void operator()(uint8_t* block) const {
      if (zeroed) {
        std::free(block);
      } else {
        ::operator delete(block);
      }
    }
  };
  using Block = std::unique_ptr<uint8_t, Free>;
  Block block_;
  T* data_ = nullptr;
  size_t size_ = 0;
};

// The file's bytes, with room after them that the loader's wide loads may
// read (zeros, never part of the document).
constexpr size_t kSourceSlack = 64;
using SourceBytes = LargeArray<uint8_t>;

class KeptSource {
 public:
  SourceBytes bytes;              // the file, as read
  LargeArray<SourceSpan> spans;   // by record number: (offset - 1) / 11
  const Heap* nodes = nullptr;    // the tree's node heap
  uint32_t next_node = 1;         // the tree's next_node after the load
  uint32_t first_new_text = 1;    // the tree's next_text after the load
  uint32_t start = 0;             // where the document starts: after a byte order mark
  uint32_t root = 0;              // where the loader read the root's start tag: its '<'
  // Whether the bytes are well-formed XML, which a preserving save needs (the
  // dialect reads some malformed documents otherwise than their markup
  // shows): known after a strict load, else found by check_bytes when first
  // asked.  1, 0, or -1 while not known.
  mutable int8_t well_formed = -1;
  bool (*check_bytes)(const KeptSource&) = nullptr;
  uint8_t utf8_flag = 0;          // the tree's utf8 after the load
  bool file_utf8 = false;         // the file's bytes are UTF-8 (else the single-byte set)
  bool links_changed = false;     // a DATA or CDATA element's attribute link was set since the load
  // The text entries an edit wrote over in place since the load: a record
  // that still locates one of them holds another text than it loaded with.
  std::unordered_set<uint32_t> rewritten;

  uint32_t record_count() const { return (next_node - 1) / kRecordSize; }

  // Record number `index` as the load left it.
  const uint8_t* loaded_bytes(uint32_t index) const {
    if (is_written(index)) return originals_.find(index)->second.data();
    return nodes->data + 1 + size_t{index} * kRecordSize;
  }
  NodeRecord loaded(uint32_t index) const { return unpack_record(loaded_bytes(index)); }
  uint8_t loaded_type(uint32_t index) const { return loaded_bytes(index)[kRecordSize - 1]; }
  // The same by offset, for an offset that is_record_offset(at, next_node).
  NodeRecord loaded_at(uint32_t at) const { return loaded((at - 1) / kRecordSize); }

  // Called before the node heap's bytes [offset, offset + 11) are written:
  // the loaded records among them are kept as they are now, the first time.
  // False when memory runs out (nothing is then known of them).
  bool before_write(uint32_t offset);
  // No record of the load differs from the node heap now.
  bool records_unchanged() const;
  // Some record numbered from `first` to before `end` was written over.
  bool written_between(uint32_t first, uint32_t end) const;
  // The number of the first record after the element numbered `index` and
  // all it holds (their spans lie within its span).
  uint32_t subtree_end(uint32_t index) const;

 private:
  bool is_written(uint32_t index) const {
    return !written_.empty() && ((written_[index >> 6] >> (index & 63)) & 1) != 0;
  }
  // One bit a loaded record: set when originals_ holds it.
  std::vector<uint64_t> written_;
  std::unordered_map<uint32_t, std::array<uint8_t, kRecordSize>> originals_;
};

// The kept bytes are well-formed XML (checked once, on first need).
inline bool kept_well_formed(const KeptSource& k) {
  if (k.well_formed < 0) k.well_formed = k.check_bytes != nullptr && k.check_bytes(k) ? 1 : 0;
  return k.well_formed == 1;
}

}  // namespace qm
