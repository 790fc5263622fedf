/*
 * Looks up declared entities and works out, once for each, what its expansion would meet. classify
 * cuts an entity's text into references and walks the entities they name with an explicit stack,
 * passing flags up as each one ends. The classified flag keeps an entity from being entered twice,
 * which would list its references twice.
 */
#include "loader/entity_table.h"

#include <vector>

#include "loader/reference.h"

namespace qm {

// An unordered_map keeps its elements in place as it grows, so the pointer, which EntityReference
// also stores, lasts until the entry is erased.
Entity* EntityTable::find(std::string_view name) {
  const auto it = general.find(std::string(name));
  return it == general.end() ? nullptr : &it->second;
}

int predefined_entity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return 0;
}

void classify(EntityTable& table, Entity& root) {
  if (root.classified) return;
  // A walk in depth over the references, each entity entered once: `open`
  // marks those on the path, and what an entity reaches is added to every
  // entity below which it was met.
  struct Step {
    Entity* e;
    std::vector<Entity*> refs;
    size_t next = 0;
  };
  std::vector<Step> path;
  std::vector<Entity*> open;
  const auto enter = [&](Entity* e) {
    Step s{e, {}, 0};
    const std::string_view text = e->text;
    for (size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
      const size_t semi = text.find(';', i + 1);
      // With no ';' left, no later '&' can form a reference either.
      if (semi == std::string_view::npos) break;
      const std::string_view name = text.substr(i + 1, semi - i - 1);
      // In "a&b;c" the '&' is at 1 and the ';' at 3, giving [1, 4).
      EntityReference ref{static_cast<uint32_t>(i), static_cast<uint32_t>(semi + 1), 0, nullptr};
      const uint32_t cp =
          reference_character(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()));
      if (cp != kNoCharacter) {
        ref.character = cp;
      } else if (Entity* r = table.find(name); r == nullptr) {
        e->reaches_undeclared = true;
      } else if (r->external) {
        e->reaches_external = true;
      } else {
        ref.entity = r;
        s.refs.push_back(r);
      }
      e->references.push_back(ref);
      i = semi;
    }
    // Not passed up by take_from, since each run is written with the flag of the entity whose text
    // it is.
    e->tab = text.find('\t') != std::string_view::npos;
    e->markup = e->text.find('<') != std::string::npos;
    e->classified = true;  // on the path: met again, it is recursive
    path.push_back(std::move(s));
    open.push_back(e);
  };
  const auto take_from = [](Entity& to, const Entity& from) {
    to.recursive |= from.recursive;
    to.markup |= from.markup;
    to.reaches_external |= from.reaches_external;
    to.reaches_undeclared |= from.reaches_undeclared;
  };
  enter(&root);
  while (!path.empty()) {
    Step& s = path.back();
    if (s.next == s.refs.size()) {
      Entity* done = s.e;
      path.pop_back();
      open.pop_back();
      if (!path.empty()) take_from(*path.back().e, *done);
      continue;
    }
    Entity* r = s.refs[s.next++];
    bool on_path = false;
    for (const Entity* o : open) on_path |= o == r;
    if (on_path) {
      // Entities above the cycle are marked too: if a refers to b and b to itself, expanding a
      // would not end either.
      for (Entity* o : open) o->recursive = true;
    } else if (r->classified) {
      // Already walked by another route, so its flags are taken without entering it again.
      take_from(*s.e, *r);
    } else {
      enter(r);
    }
  }
}

}  // namespace qm
