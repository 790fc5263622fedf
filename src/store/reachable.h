// What a save of a tree would write, checked before the file is
// created.
#pragma once
#include <cstdint>

namespace qm {

// QUILLMAR_ERR_NAME when a node the save reaches from the root (an element,
// an attribute, an attribute of a DATA or CDATA element) has the empty
// name, which no saved file gives back; QUILLMAR_ERR_CYCLE when the walk
// meets a cycle; QUILLMAR_ERR_NO_MEMORY when its stack cannot grow; else 0.
// Costs one lookup when the tree's name table holds no empty name, as it
// almost never does: only then are the nodes walked.
struct Tree;
uint32_t check_names_writable(const Tree& tree);

}  // namespace qm
