#include "loader/entity_expansion.h"

#include <string_view>
#include <vector>

#include "loader/input_reader.h"
#include "loader/load_notes.h"
#include "loader/text_entry.h"
#include "loader/text_reader.h"

namespace qm {
namespace {

bool expandable(const Entity& e) { return !e.external && !e.unparsed && !e.recursive && !e.markup; }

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

}  // namespace

Expansion expand_entity(LoadState& ls, Entity& e, bool in_value) {
  classify(ls.entities, e);
  if (!expandable(e)) return Expansion::kKept;
  // The texts being expanded, innermost last, each with how far it is read.
  struct Open {
    std::string_view text;
    size_t at;
  };
  std::vector<Open> open;
  open.push_back(Open{e.text, 0});
  ++ls.expansions;
  while (!open.empty()) {
    Open& o = open.back();
    if (o.at == o.text.size()) {
      open.pop_back();
      continue;
    }
    const size_t stop = o.text.find_first_of(in_value ? "&" : "&\t", o.at);
    const size_t run_end = stop == std::string_view::npos ? o.text.size() : stop;
    const auto* bytes = reinterpret_cast<const uint8_t*>(o.text.data());
    ls.expanded_bytes += run_end - o.at;
    if (over_limit(ls)) return fail_for_limit(ls);
    if (!append_input(ls, bytes + o.at, run_end - o.at)) return Expansion::kFailed;
    o.at = run_end;
    if (stop == std::string_view::npos) continue;
    if (o.text[stop] == '\t') {
      append_tab(ls);
      o.at = stop + 1;
      continue;
    }
    // A reference: the declaration kept each as "&name;" (or a character
    // reference it could not give in the document's set).
    const size_t semi = o.text.find(';', stop + 1);
    if (semi == std::string_view::npos) {  // a '&' of a character reference, as it stands
      append_byte(ls, '&');
      ++ls.expanded_bytes;
      o.at = stop + 1;
      continue;
    }
    const std::string_view name = o.text.substr(stop + 1, semi - stop - 1);
    const size_t after = semi + 1;
    const uint32_t cp = reference_character(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()));
    Entity* inner = cp == kNoCharacter ? ls.entities.find(name) : nullptr;
    if (inner != nullptr) classify(ls.entities, *inner);
    if (cp != kNoCharacter) {
      append_character(ls, cp);
      ++ls.expanded_bytes;
    } else if (inner == nullptr || !expandable(*inner)) {
      append_input(ls, bytes + stop, after - stop);  // kept as written
      ls.expanded_bytes += after - stop;
    } else {
      o.at = after;
      if (open.size() == kEntityDepthMax) return fail_for_limit(ls);
      ++ls.expansions;
      if (over_limit(ls)) return fail_for_limit(ls);
      open.push_back(Open{inner->text, 0});  // o is not used past this point
      continue;
    }
    o.at = after;
  }
  return ls.failed ? Expansion::kFailed : Expansion::kExpanded;
}

}  // namespace qm
