/*
 * Copies a loaded record just before its first overwrite, then tells from the copies what edits
 * touched. The copy comes from the live heap, so before_write has to run ahead of the store.
 */
#include "store/kept_source.h"

#include <cstring>
#include <new>

namespace qm {

bool KeptSource::before_write(uint32_t offset) {
  const uint32_t count = record_count();
  // A record starts at 1 + 11 * index; a write elsewhere may touch two.
  const uint32_t first = offset == 0 ? 0 : (offset - 1) / kRecordSize;
  // Offset 12 gives 1 for both first and last; offset 15 gives 1 and 24 / 11 = 2.
  const uint64_t last = (uint64_t{offset} + kRecordSize - 2) / kRecordSize;
  try {
    for (uint32_t index = first; index <= last && index < count; ++index) {
      if (is_written(index)) continue;
      if (written_.empty()) written_.assign((size_t{count} + 63) / 64, 0);
      std::array<uint8_t, kRecordSize> record;
      std::memcpy(record.data(), nodes->data + 1 + size_t{index} * kRecordSize, kRecordSize);
      originals_.emplace(index, record);
      // Set only once the copy is stored: loaded_bytes uses the map's entry unchecked wherever the
      // bit is set.
      written_[index >> 6] |= uint64_t{1} << (index & 63);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A record written back to its loaded bytes counts as unchanged here, though written_between still
// reports it.
bool KeptSource::records_unchanged() const {
  for (const auto& [index, record] : originals_)
    if (std::memcmp(record.data(), nodes->data + 1 + size_t{index} * kRecordSize, kRecordSize) != 0) return false;
  return true;
}

bool KeptSource::written_between(uint32_t first, uint32_t end) const {
  if (written_.empty() || first >= end) return false;
  const uint32_t last = end - 1;
  for (uint32_t word = first >> 6; word <= last >> 6; ++word) {
    uint64_t bits = written_[word];
    // For 60 to before 70, word 0 keeps bits 60 to 63 and word 1 bits 0 to 5.
    if (word == first >> 6) bits &= ~uint64_t{0} << (first & 63);
    if (word == last >> 6) bits &= ~uint64_t{0} >> (63 - (last & 63));
    if (bits != 0) return true;
  }
  return false;
}

uint32_t KeptSource::subtree_end(uint32_t index) const {
  // The spans begin in the order of the records.  Most elements hold a
  // few: the bound is found by steps that double before it is halved.
  const uint32_t end = spans[index].end, count = record_count();
  uint32_t low = index + 1, high = low, step = 1;
  // Records after index and before low begin inside the element; the probes go to index + 1, + 2,
  // + 4, + 8, capped at count.
  while (high < count && spans[high].begin < end) {
    low = high + 1;
    high = count - high > step ? high + step : count;
    step *= 2;
  }
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (spans[mid].begin < end) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

}  // namespace qm
