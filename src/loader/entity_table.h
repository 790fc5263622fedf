// The general entities a document declares in its internal subset: the
// checker fills the table as it reads the document type declaration, and
// the loader's references expand what it holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

struct Entity {
  std::string text;        // the replacement text: references to ASCII characters expanded, the rest as written
  bool external = false;   // SYSTEM or PUBLIC: never read
  bool unparsed = false;   // external with NDATA
  // Worked out once, over every entity the text refers to (classify).
  bool classified = false;
  bool recursive = false;  // its expansion reaches itself again
  bool markup = false;     // its expansion holds a '<'
  bool reaches_external = false;  // or a reference to an external or unparsed entity
  bool reaches_undeclared = false;
};

struct EntityTable {
  std::unordered_map<std::string, Entity> general;
  // The subset refers to parameter entities, or the document has an
  // external subset: an undeclared entity may be declared where the loader
  // does not read, and is then no error of the document (unless it says
  // it stands alone).
  bool declarations_unread = false;
  bool standalone = false;

  void clear() {
    general.clear();
    declarations_unread = false;
    standalone = false;
  }
  // The first declaration of a name binds; later ones are ignored.
  void declare(std::string name, Entity e) { general.emplace(std::move(name), std::move(e)); }
  Entity* find(std::string_view name);
  // An undeclared name is an error of the document only when every
  // declaration was read.
  bool undeclared_is_error() const { return standalone || !declarations_unread; }
};

// The five entities every document has: the character, or 0 for another name.
int predefined_entity(std::string_view name);

// Fills in what an entity's expansion meets, following the references of
// its text (and theirs) with a stack of its own.
void classify(EntityTable& table, Entity& e);

// Calls `each(name)` for the entity references in a replacement text, in
// order; the text's character references were expanded when it was declared.
template <typename Each>
void for_each_reference(std::string_view text, Each each) {
  for (size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
    const size_t semi = text.find(';', i + 1);
    if (semi == std::string_view::npos) return;
    each(text.substr(i + 1, semi - i - 1));
  }
}

}  // namespace qm
