// Growable byte stores addressed by offset and named by a non-zero u16 id.
// The tree store keeps its node and text heaps here; hosts read text entries
// through quillmar_heap_read.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm {

// Every heap's block has this many bytes past its capacity, zero and never
// written: scans may load whole words over the end of the last text.
constexpr size_t kHeapSlack = 16;

// One heap: `extent` bytes have been written (or zero-filled as a gap);
// reads beyond it fail.
struct Heap {
  uint8_t* data = nullptr;
  size_t extent = 0;
  size_t capacity = 0;
  size_t prefaulted = 0;  // the pages below this offset have been written or prefaulted
};

uint32_t heap_open(uint16_t* id_out, uint16_t* unused_out);
uint32_t heap_write(uint16_t id, uint32_t offset, uint32_t length, const void* src);
// Copies nothing, and fails, unless the whole range was written.
uint32_t heap_read(uint16_t id, uint32_t offset, uint32_t length, void* dst);
uint32_t heap_close(uint16_t id);

// The heap behind an id, or nullptr when it is not open: the hot paths copy
// spans in and out of it directly.
Heap* heap_get(uint16_t id);

// Grows the capacity to at least `needed` bytes (to exactly that many when
// `exactly`, else by doubling as writes do), failing as a write that needs
// them would: memory, an injected fault, more than 2^32 - 1 bytes.  The
// extent is not changed.  For writers that reserve ahead and then write
// through `data` themselves.
bool heap_make_room(Heap& heap, uint64_t needed, bool exactly = false);

// Makes room for a write of `length` bytes at `offset` (growing and filling
// any gap with zeros) and returns where they go, or nullptr when the range
// passes 2^32 - 1 bytes or memory runs out; `extent` covers the range after.
uint8_t* heap_reserve(Heap& heap, uint32_t offset, uint32_t length);

// Prefaults the pages of the next `ahead` bytes past the extent (within the
// capacity) when fewer than half of them are, so that a writer filling the
// heap meets few page faults; nothing for less than kPrefaultStep bytes, so
// small heaps never make the call.
constexpr size_t kPrefaultStep = size_t{256} << 10;
void heap_prefault_ahead(Heap& heap, size_t ahead);

// The first failure of a heap's growth on the calling thread since
// begin_service_failures (the name table reports its own here too), for
// the load report: returns `status`.
uint32_t service_failed(uint32_t status);
uint32_t first_service_failure();
void begin_service_failures();

}  // namespace qm
