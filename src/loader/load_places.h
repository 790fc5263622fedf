// The block of the input in hand, and the places in it, for the notes.
#pragma once
#include <cstdint>

#include "loader/load_report.h"
#include "loader/load_state.h"

namespace qm {

// The block in the buffer, with the last bytes of the block before it at
// indexes below 0 (down to -carry).
struct InputBlock {
  const uint8_t* bytes;
  uint32_t fill;
  int64_t at;      // the input's place: the index of the next byte it delivers
  uint64_t start;  // file offset of bytes[0]
  const uint8_t* carried;  // the block before's last `carry` bytes
  uint32_t carry;
  bool last;  // no block follows: the document ends at `fill`

  int64_t first() const { return -static_cast<int64_t>(carry); }
  uint8_t operator[](int64_t i) const { return i < 0 ? carried[carry + i] : bytes[i]; }
};

InputBlock input_block(const LoadState& ls);
// The place of p[n], given that of p[0]: line feeds counted, and
// characters (UTF-8 sequences, or bytes) since the last.
Spot spot_after(Spot from, const uint8_t* p, size_t n, bool utf8);
// The file offset of the next byte the input delivers.
uint64_t input_offset(const LoadState& ls);
// The place of bytes[at] (at may stand before the block, or at its end).
Spot spot_in(LoadState& ls, const InputBlock& b, int64_t at);

}  // namespace qm
