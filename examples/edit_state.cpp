// Loads a debugger's saved state, reads three values, changes one, adds a
// breakpoint, deletes the second watch and saves: edit_state.c in C++.
#include <iostream>

#include "quillmar.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto tree = quillmar::Tree::load(argv[1]);
  if (!tree) {
    std::cerr << tree.error() << '\n';
    return 1;
  }
  quillmar::Node state = tree.root(), bps = state.child("breakpoints"), watches = state.child("watches");
  std::cout << "program " << state.attribute("program").text() << '\n';
  std::cout << "breakpoint 1 at line " << bps.child("bp").attribute("line").as_int() << '\n';
  std::cout << "watch 2 " << watches.child("watch", 2).text() << '\n';
  bps.child("bp").attribute("line").set_value("90");
  quillmar::Node bp = bps.add_child("bp");
  bp.add_attribute("file", "eval.c");
  bp.add_attribute("line", "301");
  watches.child("watch", 2).remove();
  if (uint32_t status = tree.save(argv[2])) {
    std::cerr << quillmar::save_error(status, argv[2]) << '\n';
    return 1;
  }
  std::cout << "saved " << argv[2] << '\n';
  return 0;
}
