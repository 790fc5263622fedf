// The XML declaration and the document type declaration, each read whole
// once the checker has found its end: what they declare, or where they
// break.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "loader/entity_table.h"

namespace qm {

enum class DeclaredEncoding : uint8_t { kUtf8, kSingleByte, kOther };

struct DeclarationFacts {
  DeclaredEncoding encoding = DeclaredEncoding::kUtf8;
  bool standalone = false;
};

// The declaration's body, after "<?xml" and before "?>".  The index of the
// byte where it breaks, or std::string::npos when it is well-formed.
size_t read_xml_declaration(const std::string& body, DeclarationFacts* facts);

struct DoctypeProblem {
  uint8_t kind = 0;
  size_t index = 0;  // of the byte in the declaration where it breaks
  std::string message;
};

// The whole declaration, from "<!DOCTYPE" to its '>': its general entities
// go into `table`.  False, with the problem, when it is not well-formed.
bool read_doctype(const std::string& text, bool utf8, EntityTable& table, DoctypeProblem* problem);

}  // namespace qm
