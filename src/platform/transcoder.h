// Conversion of a document's bytes from the encoding it is written in to
// UTF-8.  UTF-16 (either byte order) is converted here; any other encoding
// by the system's converter: iconv where the C library has it, the code
// pages of MultiByteToWideChar on Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qm {

// The most UTF-8 bytes one input byte can give (a single-byte set's
// character above U+07FF, or a byte that is no character: U+FFFD).
constexpr size_t kTranscodeGrowth = 3;
// Room an output buffer keeps beyond that for one character in full.
constexpr size_t kTranscodeSlack = 16;

class Transcoder {
 public:
  enum class Form : uint8_t { kUtf16Le, kUtf16Be, kSystem };

  // A converter from `encoding` (a name as documents declare it), or
  // nullptr when nothing on this machine reads it.
  static std::unique_ptr<Transcoder> open(std::string_view encoding);
  static std::unique_ptr<Transcoder> utf16(bool big_endian);
  virtual ~Transcoder() = default;

  // Converts bytes of [in, in + length) to UTF-8 at `out`, which has room
  // for `capacity` bytes, and returns how many it wrote; *taken gets the
  // input bytes used.  A sequence cut by the end of the input is left
  // for the next call unless `last`.  Each byte that starts no character
  // of the encoding (and a sequence cut at the last call's end) gives
  // U+FFFD and counts in invalid().
  virtual size_t convert(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, size_t* taken,
                         bool last) = 0;
  uint64_t invalid() const { return invalid_; }

 protected:
  uint64_t invalid_ = 0;
};

// Appends U+FFFD's three bytes at out; returns 3.
size_t put_replacement(uint8_t* out);

}  // namespace qm
