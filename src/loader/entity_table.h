// The general entities a document declares in its internal subset: the
// checker fills the table as it reads the document type declaration, and
// the loader's references expand what it holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

struct Entity;

// A reference in an entity's text, [at, end) with its '&' and ';', and what
// it stands for: a character, another entity, or (neither) itself as written.
struct EntityReference {
  uint32_t at = 0;
  uint32_t end = 0;
  uint32_t character = 0;  // 0: none
  Entity* entity = nullptr;
};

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
  bool tab = false;  // its text holds a TAB
  // Its text was checked as data, or as a value (the checker's, once each).
  bool checked_in_content = false;
  bool checked_in_value = false;
  std::vector<EntityReference> references;  // of its text, in order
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

// Fills in the references of an entity's text and what its expansion
// meets, following them (and theirs) with a stack of its own.
void classify(EntityTable& table, Entity& e);


}  // namespace qm
