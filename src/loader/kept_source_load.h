// The part of a load with QUILLMAR_KEEP_SOURCE: the file's bytes read into
// one buffer, where the loader reads them, and what the tree keeps of them
// at the end.
#pragma once
#include "loader/load_state.h"

namespace qm {

// Starts keeping the file's bytes for the load.
void keep_source_begin(LoadState& ls);
// Where the reader puts its next block: the kept buffer at the file's
// position once the document is known to be read as it is (no converter),
// else the reader's own block.
uint8_t* keep_source_place(LoadState& ls);
// Takes in a block the reader has read (at keep_source_place).
void keep_source_block(LoadState& ls, const uint8_t* bytes, uint32_t count);
// After a load that gave a tree: reads what the load left unread, and gives
// the tree its kept source when every record was found in the bytes.
// Memory that runs out costs the tree its kept source, not the load.
void keep_source_end(LoadState& ls);
// Drops what was gathered (a load that failed, or one without the flag).
void keep_source_drop(LoadState& ls);

}  // namespace qm
