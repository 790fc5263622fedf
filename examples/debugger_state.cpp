// The debugger's session of debugger_state.c, through the C++ interface.
#include <iostream>
#include <string_view>

#include "quillmar.hpp"

namespace {

// The child elements of `list` that are called `name`.
template <typename Fn>
void each(quillmar::Node list, std::string_view name, Fn fn) {
  for (quillmar::Node node : list.children()) {
    if (node.name() == name) fn(node);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " STATE.xml SAVED.xml\n";
    return 2;
  }
  auto tree = quillmar::Tree::load(argv[1]);
  if (!tree) {
    std::cerr << argv[0] << ": cannot load " << argv[1] << '\n';
    return 1;
  }
  const quillmar::Node session = tree.root();
  std::cout << "program " << session.attribute("program").value_or("?") << '\n';

  each(session.child("breakpoints"), "bp", [](quillmar::Node bp) {
    std::cout << "breakpoint " << bp.attribute("file").value_or("?") << ':' << bp.attribute("line").value_or("?");
    if (auto condition = bp.attribute("condition")) std::cout << " if " << *condition;
    std::cout << '\n';
  });
  for (std::string_view watch : session.child("watches").data_all("watch")) std::cout << "watch " << watch << '\n';
  each(session.child("layout"), "window", [](quillmar::Node w) {
    std::cout << "window " << w.attribute("name").value_or("?") << ' ' << w.attribute("width").value_or("?") << 'x'
              << w.attribute("height").value_or("?") << '\n';
  });

  quillmar::Node bp = session.child("breakpoints").add_child("bp");
  bp.add_attribute("file", "eval.c");
  bp.add_attribute("line", "301");
  session.child("watches").add_child("watch", "depth > 3");
  tree.set_utf8();
  if (const uint32_t status = tree.save(argv[2]); status != 0) {
    std::cerr << argv[0] << ": cannot save " << argv[2] << " (status " << status << ")\n";
    return 1;
  }
  std::cout << "saved " << argv[2] << '\n';
  return 0;
}
