// A tree made for a benchmark: one root element, closed at the end.
#pragma once
#include <cstdint>

#include "quillmar.h"

namespace qmbench {

struct OneElementTree {
  uint32_t tree = 0;
  uint32_t root = 0;
  OneElementTree() {
    uint16_t heap;
    tree = XMLCREATE(&heap);
    root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", nullptr);
  }
  ~OneElementTree() { XMLCLOSETREE(tree); }
  OneElementTree(const OneElementTree&) = delete;
  OneElementTree& operator=(const OneElementTree&) = delete;
};

}  // namespace qmbench
