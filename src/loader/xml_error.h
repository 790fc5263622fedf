// The first well-formedness error of a document: its kind, where it
// stands, the message and the document's bytes from there.
#pragma once
#include <cstdint>

#include "quillmar.h"

namespace qm {

struct XmlSpot {
  uint64_t offset = 0;
  uint64_t line = 1;
  uint64_t column = 1;
};

struct XmlError {
  uint8_t kind = 0;      // a QUILLMAR_XML_... code; 0 while none was found
  bool checked = false;  // the whole document was checked
  XmlSpot spot;
  uint8_t message_length = 0;
  uint8_t quote_length = 0;
  char message[QUILLMAR_XML_MESSAGE_MAX] = {};
  char quote[QUILLMAR_XML_QUOTE_MAX] = {};
};

}  // namespace qm
