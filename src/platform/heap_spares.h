// The blocks of the heaps of the last tree a thread closed, kept for that
// thread's next load: a large load then writes into memory the process
// already has, instead of faulting in fresh pages while it runs and handing
// them back when its tree is closed, and loads on many threads do not meet
// over them; a small load skips the allocator's work for its two blocks.
// No more than 256 MiB are kept by all threads together; the next load
// takes what fits it and frees the rest, so kept blocks never outlive it,
// nor the thread.  The functions below work on the calling thread's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/heap.h"

namespace qm {

constexpr size_t kSpareMax = size_t{256} << 20;
// A block of at most this many bytes serves any smaller need: its unused
// part costs little, and small loads reuse their blocks whatever their size.
constexpr size_t kSmallSpare = size_t{64} << 10;

// Keeps a closed heap's block (`capacity` bytes and the slack, whose pages
// below `written` were written or prefaulted), or frees it.
void keep_or_free_block(uint8_t* data, size_t capacity, size_t written);

// A heap that has no block yet takes the smallest kept one of at least
// `needed` bytes, and not more than four times that (or than kSmallSpare).
// False when none fits.
bool take_spare_block(Heap& heap, uint64_t needed);

// Frees every kept block.
void free_spare_blocks();

// The bytes kept, for tests.
size_t spare_block_bytes();

}  // namespace qm
