/*
 * Turns UTF-16 of either byte order into UTF-8, a code unit or a surrogate pair at a time. The
 * factory at the end fixes the byte order for the object's life. Between calls only the count of
 * invalid input is kept, so the caller passes again whatever *taken left unused.
 */
#include "platform/transcoder.h"

#include "platform/charset.h"

namespace qm {

size_t put_replacement(uint8_t* out) {
  out[0] = 0xEF, out[1] = 0xBF, out[2] = 0xBD;
  return 3;
}

namespace {

class Utf16Transcoder final : public Transcoder {
 public:
  explicit Utf16Transcoder(bool big_endian) : big_(big_endian) {}

  size_t convert(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, size_t* taken, bool last) override {
    size_t i = 0, o = 0;
    // Four bytes are the most one character takes in UTF-8, so this one check of the room serves
    // each branch below.
    while (i + 2 <= length && o + 4 <= capacity) {
      const uint32_t unit = unit_at(in + i);
      if (unit < 0xD800 || unit > 0xDFFF) {
        o += utf8_encode(unit, out + o);
        i += 2;
        continue;
      }
      if (unit <= 0xDBFF) {
        if (i + 4 > length && !last) break;  // its low half comes with the next bytes
        const uint32_t low = i + 4 <= length ? unit_at(in + i + 2) : 0;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          o += utf8_encode(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out + o);
          i += 4;
          continue;
        }
      }
      // A half of a pair without the other.
      o += put_replacement(out + o);
      ++invalid_;
      // Passes the lone half only: the unit after it may be a character itself.
      i += 2;
    }
    if (last && i + 1 == length && o + 3 <= capacity) {  // an odd byte at the very end
      o += put_replacement(out + o);
      ++invalid_;
      i = length;
    }
    *taken = i;
    return o;
  }

 private:
  uint32_t unit_at(const uint8_t* p) const {
    return big_ ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
  }
  bool big_;
};

}  // namespace

std::unique_ptr<Transcoder> Transcoder::utf16(bool big_endian) {
  return std::make_unique<Utf16Transcoder>(big_endian);
}

}  // namespace qm
