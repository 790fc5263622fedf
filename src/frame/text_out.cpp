/*
 * Builds text in a fixed buffer; the digits of add_number and add_hex go through add, so the
 * overflow rule sits in one place. In the counting form length_ may run past capacity_, so it must
 * be bounded before it is used as an index.
 */
#include "frame/text_out.h"

#include <cstring>

namespace qm {

TextOut& TextOut::add(std::string_view text) {
  // A plain difference would wrap once length_ has passed capacity_. With capacity 8 and length 6,
  // adding 5 bytes copies 2 and makes the length 11; from then on room is 0.
  const size_t room = length_ < capacity_ ? capacity_ - length_ : 0;
  const size_t n = text.size() < room ? text.size() : room;
  if (n != 0) std::memcpy(buffer_ + length_, text.data(), n);
  if (form_.cut_with_dots) {
    length_ += n;
    if (n < text.size()) cut();
  } else {
    length_ += text.size();
  }
  return *this;
}

TextOut& TextOut::add_number(uint64_t value) {
  // The largest uint64_t has 20 digits.
  char digits[20];
  size_t n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return add(std::string_view(digits + n, sizeof digits - n));
}

TextOut& TextOut::add_hex(uint32_t value, int digits) {
  const char* hex = form_.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
  char out[8];
  int n = 0;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const uint32_t digit = (value >> shift) & 0xF;
    // 0xE9 gives 00e9 with 4 digits and e9 with 0; the test for shift 0 lets a zero value still
    // write one digit.
    const bool wanted = digits != 0 ? shift < 4 * digits : n != 0 || digit != 0 || shift == 0;
    if (wanted) out[n++] = hex[digit];
  }
  return add(std::string_view(out, static_cast<size_t>(n)));
}

void TextOut::cut() {
  // Leaves room for the dots: a full buffer of 10 keeps at most 7 bytes.
  const size_t keep = capacity_ < 3 ? 0 : length_ < capacity_ - 3 ? length_ : capacity_ - 3;
  length_ = cut_between_characters(text(), keep);
  const size_t dots = capacity_ - length_ < 3 ? capacity_ - length_ : 3;
  std::memcpy(buffer_ + length_, "...", dots);
  length_ += dots;
}

size_t cut_between_characters(std::string_view text, size_t n) {
  if (n >= text.size()) return text.size();
  // Back to the lead byte of the sequence text[n] goes on, when there is
  // one and its sequence reaches text[n]; bytes that begin no sequence are
  // cut between like characters.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // For E2 82 AC and n = 2, the second step back finds E2, whose length 3 is more than 2, so the
  // cut moves to 0.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    if ((byte(n - back + 1) & 0xC0) != 0x80) return n;
    const uint8_t lead = byte(n - back);
    if ((lead & 0xC0) == 0x80) continue;
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

}  // namespace qm
