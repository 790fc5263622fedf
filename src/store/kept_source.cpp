#include "store/kept_source.h"

#include <cstring>
#include <new>

namespace qm {

bool KeptSource::before_write(uint32_t offset) {
  const uint32_t count = record_count();
  // A record starts at 1 + 11 * index; a write elsewhere may touch two.
  const uint32_t first = offset == 0 ? 0 : (offset - 1) / kRecordSize;
  const uint64_t last = (uint64_t{offset} + kRecordSize - 2) / kRecordSize;
  try {
    for (uint32_t index = first; index <= last && index < count; ++index) {
      if (is_written(index)) continue;
      if (written_.empty()) written_.assign((size_t{count} + 63) / 64, 0);
      std::array<uint8_t, kRecordSize> record;
      std::memcpy(record.data(), nodes->data + 1 + size_t{index} * kRecordSize, kRecordSize);
      originals_.emplace(index, record);
      written_[index >> 6] |= uint64_t{1} << (index & 63);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool KeptSource::records_unchanged() const {
  for (const auto& [index, record] : originals_)
    if (std::memcmp(record.data(), nodes->data + 1 + size_t{index} * kRecordSize, kRecordSize) != 0) return false;
  return true;
}

}  // namespace qm
