// The debugger's session of debugger_state.c, through the C++ interface.
#include <iostream>

#include "quillmar.hpp"

// The exit code is 2 for a wrong argument count, 1 when the load or the save fails, and 0 only
// once the save has returned status 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " STATE.xml SAVED.xml\n";
    return 2;
  }
  auto tree = quillmar::Tree::load(argv[1]);
  if (!tree) {
    std::cerr << argv[0] << ": " << tree.error() << '\n';
    return 1;
  }
  const quillmar::Node session = tree.root();
  std::cout << "program " << session.attribute("program").text("?") << '\n';

  for (quillmar::Node bp : session.child("breakpoints").children("bp")) {
    std::cout << "breakpoint " << bp.attribute("file").text("?") << ':' << bp.attribute("line").as_int();
    // The node is declared in the condition itself, so a breakpoint whose node tests false ends
    // after its line number, with no "if" part.
    if (quillmar::Node condition = bp.attribute("condition")) std::cout << " if " << condition.text();
    std::cout << '\n';
  }
  for (quillmar::Node watch : session.child("watches").children("watch")) std::cout << "watch " << watch.text() << '\n';
  for (quillmar::Node w : session.child("layout").children("window"))
    std::cout << "window " << w.attribute("name").text("?") << ' ' << w.attribute("width").as_int() << 'x'
              << w.attribute("height").as_int() << '\n';

  // The edits come after the listing, so the new breakpoint and watch are not among the lines
  // printed above; they matter only to the save.
  quillmar::Node bp = session.child("breakpoints").add_child("bp");
  bp.add_attribute("file", "eval.c");
  bp.add_attribute("line", "301");
  session.child("watches").add_child("watch", "depth > 3");
  if (const uint32_t status = tree.save(argv[2]); status != 0) {
    std::cerr << argv[0] << ": " << quillmar::save_error(status, argv[2]) << '\n';
    return 1;
  }
  std::cout << "saved " << argv[2] << '\n';
  return 0;
}
