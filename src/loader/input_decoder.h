// How a document's bytes are read: what its first bytes and its XML
// declaration say of its encoding, and the conversion of a document in any
// encoding but UTF-8 and the single-byte sets to UTF-8 as it is read, so
// that the rest of the loader sees UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loader/load_state.h"

namespace qm {

// What the start of a document says.
struct DocumentStart {
  enum class Bytes : uint8_t { kAsciiBased, kUtf8Mark, kUtf16Le, kUtf16Be } bytes = Bytes::kAsciiBased;
  uint32_t mark = 0;         // bytes of a byte order mark
  bool declaration = false;  // the document begins with an XML declaration (white space may come first)
  std::string_view encoding;  // its encoding's value as written (in the bytes looked at); empty: none
};
DocumentStart look_at_document_start(const uint8_t* bytes, size_t length);

// The families of declared encodings: kWide is UTF-16's and UTF-32's, whose
// bytes are never ASCII's; kMisnamed a value no encoding's name has the
// shape of.
enum class EncodingFamily : uint8_t { kNone, kUtf8, kSingleByte, kWide, kOther, kMisnamed };
EncodingFamily encoding_family(std::string_view name);

// After the first block: decides how the document is read, and readies the
// converter when it needs one.  A document in an encoding nothing on this
// machine converts fails the load (QUILLMAR_ERR_ENCODING).
void choose_encoding(LoadState& ls);
// The next block of a converted document in UTF-8; false at its end.
bool decoded_refill(LoadState& ls);

}  // namespace qm
