// Texts written into fixed buffers without allocating: the messages of the
// status and load-report entries, and the details of the load's notes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

// How a text meets the end of its buffer, and how it writes hex digits.
struct TextForm {
  // False: what does not fit is left out but counted in length().  True:
  // the text ends with "..." where it went on, cut on a character's
  // boundary, and later adds go on after the dots.
  bool cut_with_dots = false;
  bool upper_hex = false;
};
inline constexpr TextForm kMessageForm{};            // "0x1f", the overflow counted
inline constexpr TextForm kDetailForm{true, true};   // "U+00E9", cut with "..."

class TextOut {
 public:
  TextOut(char* buffer, size_t capacity, TextForm form = kMessageForm)
      : buffer_(buffer), capacity_(capacity), form_(form) {}
  TextOut& add(std::string_view text);
  TextOut& add_number(uint64_t value);
  // `value` in hex digits, without a prefix: its lowest `digits` of them,
  // or with 0 as many as it takes.
  TextOut& add_hex(uint32_t value, int digits = 0);
  // Ends the text with "..." to say that it went on (a text cut with dots).
  void cut();
  // The whole text's length: with a counted overflow, what was left out too.
  size_t length() const { return length_; }
  std::string_view text() const { return {buffer_, length_ < capacity_ ? length_ : capacity_}; }

 private:
  char* buffer_;
  size_t capacity_;
  TextForm form_;
  size_t length_ = 0;
};

// The longest start of `text` that is at most `n` bytes and does not end
// inside a UTF-8 sequence it holds.
size_t cut_between_characters(std::string_view text, size_t n);

}  // namespace qm
