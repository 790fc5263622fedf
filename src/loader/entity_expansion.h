// The expansion of the general entities a document declares, into the
// entry the loader is writing, within limits against documents that
// expand without end.
#pragma once
#include "loader/entity_table.h"
#include "loader/load_state.h"

namespace qm {

// Nesting of entities in entities; expansions in one load; and the bytes
// they give, 10 times the document's size and 1 MiB more.
constexpr uint32_t kEntityDepthMax = 40;
constexpr uint64_t kExpansionsMax = uint64_t{1} << 20;
constexpr uint64_t kExpandedSlack = uint64_t{1} << 20;

enum class Expansion : uint8_t {
  kExpanded,
  kKept,    // not expanded: external, unparsed, recursive, or holding markup; the reference stays as written
  kFailed,  // a limit was passed: the load has failed
};

// Appends what the reference to `e` stands for; `in_value` for an
// attribute value, where a TAB stays one, else four spaces as in data.
Expansion expand_entity(LoadState& ls, Entity& e, bool in_value);

}  // namespace qm
