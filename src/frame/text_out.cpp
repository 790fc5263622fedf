#include "frame/text_out.h"

#include <cstring>

namespace qm {

TextOut& TextOut::add(std::string_view text) {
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
    const bool wanted = digits != 0 ? shift < 4 * digits : n != 0 || digit != 0 || shift == 0;
    if (wanted) out[n++] = hex[digit];
  }
  return add(std::string_view(out, static_cast<size_t>(n)));
}

void TextOut::cut() {
  const size_t keep = capacity_ < 3 ? 0 : length_ < capacity_ - 3 ? length_ : capacity_ - 3;
  length_ = cut_between_characters(text(), keep);
  const size_t dots = capacity_ - length_ < 3 ? capacity_ - length_ : 3;
  std::memcpy(buffer_ + length_, "...", dots);
  length_ += dots;
}

size_t cut_between_characters(std::string_view text, size_t n) {
  if (n >= text.size()) return text.size();
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace qm
