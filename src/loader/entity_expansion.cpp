/*
 * Writes out the text an entity reference stands for, following the references nested in it with a
 * stack of its own instead of recursion. Each round copies the run up to the next reference, then
 * appends a character, pushes an expandable entity or keeps the reference as written. The counts
 * in LoadState are not reset here, so many small expansions add up against the same limits as one
 * large one.
 */
#include "loader/entity_expansion.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "loader/input_reader.h"
#include "loader/load_notes.h"
#include "loader/text_entry.h"

namespace qm {
namespace {

bool expandable(const Entity& e) { return !e.external && !e.unparsed && !e.recursive && !e.markup; }

// A 1000-byte document may yield 10 * 1000 + 1048576 = 1058576 bytes; one more fails.
bool over_limit(LoadState& ls) {
  const uint64_t most_bytes = 10 * ls.file_size + kExpandedSlack;
  return ls.expanded_bytes > most_bytes || ls.expansions > kExpansionsMax + ls.file_size;
}

Expansion fail_for_limit(LoadState& ls) {
  ls.entity_limit = true;
  keep_failure(ls, last_of("&", 64), through(";"));
  load_fail(ls);
  return Expansion::kFailed;
}

// Bytes of an entity's text as the document's own: a TAB in data is four
// spaces.
void append_run(LoadState& ls, const uint8_t* p, size_t n, bool tabs) {
  while (tabs && n != 0) {
    const void* tab = std::memchr(p, '\t', n);
    if (tab == nullptr) break;
    const size_t k = static_cast<size_t>(static_cast<const uint8_t*>(tab) - p);
    append_input(ls, p, k);
    append_tab(ls);
    p += k + 1, n -= k + 1;
  }
  append_input(ls, p, n);
}

}  // namespace

Expansion expand_entity(LoadState& ls, Entity& e, bool in_value) {
  classify(ls.entities, e);
  if (!expandable(e)) return Expansion::kKept;
  // The entities being expanded, innermost last, each with how far its text
  // and its references are read.
  struct Open {
    const Entity* entity;
    size_t at;
    size_t reference;
  };
  std::vector<Open> open;
  open.push_back(Open{&e, 0, 0});
  ++ls.expansions;
  while (!open.empty()) {
    Open& o = open.back();
    const Entity& x = *o.entity;
    const auto* bytes = reinterpret_cast<const uint8_t*>(x.text.data());
    const bool last = o.reference == x.references.size();
    const size_t run_end = last ? x.text.size() : x.references[o.reference].at;
    ls.expanded_bytes += run_end - o.at;
    // Tested before the copy, so a run that passes the limit is not appended. This also covers the
    // bytes counted for the reference before it, since a run, perhaps empty, follows each one.
    if (over_limit(ls)) return fail_for_limit(ls);
    append_run(ls, bytes + o.at, run_end - o.at, x.tab && !in_value);
    if (last) {
      open.pop_back();
      continue;
    }
    const EntityReference& r = x.references[o.reference++];
    // Moved past the reference before any push, which may reallocate the stack and leave o
    // dangling.
    o.at = r.end;
    if (r.character != 0) {
      append_character(ls, r.character);
      ++ls.expanded_bytes;
    } else if (r.entity == nullptr || !expandable(*r.entity)) {
      append_input(ls, bytes + r.at, r.end - r.at);  // kept as written
      ls.expanded_bytes += r.end - r.at;
    } else {
      // The outermost entity counts too: with 40 open, one more nested entity fails.
      if (open.size() == kEntityDepthMax) return fail_for_limit(ls);
      ++ls.expansions;
      if (over_limit(ls)) return fail_for_limit(ls);
      open.push_back(Open{r.entity, 0, 0});  // o and x are not used past this point
    }
  }
  return ls.failed ? Expansion::kFailed : Expansion::kExpanded;
}

}  // namespace qm
