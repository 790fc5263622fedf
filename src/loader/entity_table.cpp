#include "loader/entity_table.h"

#include <vector>

namespace qm {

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
    for_each_reference(e->text, [&](std::string_view name) {
      if (name.empty() || name[0] == '#' || predefined_entity(name) != 0) return;
      Entity* r = table.find(name);
      if (r == nullptr) {
        e->reaches_undeclared = true;
      } else if (r->external) {
        e->reaches_external = true;
      } else {
        s.refs.push_back(r);
      }
    });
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
      for (Entity* o : open) o->recursive = true;
    } else if (r->classified) {
      take_from(*s.e, *r);
    } else {
      enter(r);
    }
  }
}

}  // namespace qm
