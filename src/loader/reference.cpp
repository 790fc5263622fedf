/*
 * Sorts the bytes after an '&' into a character, a reference kept as written, a literal '&' or a
 * case still undecided. read_any_reference_at looks for the byte that ends the name and hands a
 * name closed by ';' to reference_character, which tries the five named ones and then
 * numeric_reference. Nothing here keeps state, so the same bytes can be tried again once more of
 * them have arrived.
 */
#include "loader/reference.h"

#include <cstring>

namespace qm {

bool is_document_character(uint32_t cp) {
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  return (cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

namespace {

// "#65" or "#x41": the character, or kNoCharacter for anything else.
uint32_t numeric_reference(const uint8_t* name, int length) {
  if (length < 2 || name[0] != '#') return kNoCharacter;
  const bool hex = name[1] == 'x';
  int i = hex ? 2 : 1;
  if (i == length) return kNoCharacter;
  uint32_t value = 0;
  for (; i < length; ++i) {
    const uint8_t d = name[i];
    uint32_t digit;
    if (d >= '0' && d <= '9') {
      digit = d - '0';
    } else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f') {
      digit = (d | 0x20) - 'a' + 10;
    } else {
      return kNoCharacter;
    }
    // "#x41" gives 4, then 4 * 16 + 1 = 65. The limit is checked after each digit, so the next
    // multiplication cannot overflow 32 bits however many digits follow.
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x10FFFF) return kNoCharacter;
  }
  return is_document_character(value) ? value : kNoCharacter;
}

}  // namespace

uint32_t reference_character(const uint8_t* name, int length) {
  // By length first: most references in documents are the named ones.
  switch (length) {
    case 2:
      if (name[1] == 't' && (name[0] == 'l' || name[0] == 'g')) return name[0] == 'l' ? '<' : '>';
      break;
    case 3:
      if (std::memcmp(name, "amp", 3) == 0) return '&';
      break;
    case 4:
      if (std::memcmp(name, "quot", 4) == 0) return '"';
      if (std::memcmp(name, "apos", 4) == 0) return '\'';
      break;
    default:
      break;
  }
  // Numeric names come here from every length: "#9" passes through case 2.
  return numeric_reference(name, length);
}

ReferenceRead read_any_reference_at(const uint8_t* name, const uint8_t* end) {
  const ptrdiff_t available = end - name;
  const int reach = available < kReferenceNameMax ? static_cast<int>(available) : kReferenceNameMax;
  for (int i = 0; i < reach; ++i) {
    if (!ends_reference_reach(name[i])) continue;
    if (name[i] != ';') return {ReferenceRead::kLiteral, static_cast<uint32_t>(i), kNoCharacter};
    const uint32_t cp = reference_character(name, i);
    return {cp == kNoCharacter ? ReferenceRead::kAsWritten : ReferenceRead::kCharacter, static_cast<uint32_t>(i) + 1,
            cp};
  }
  if (reach == kReferenceNameMax) return {ReferenceRead::kLiteral, kReferenceNameMax, kNoCharacter};
  // Fewer than kReferenceNameMax bytes were there and none ended the name, so the default
  // kUnfinished stands.
  return {};
}

}  // namespace qm
