// The C++ interface through an installed quillmar.
#include <iostream>

#include "quillmar.hpp"

// Saves a small tree to the path in its only argument, reloads it and exits with 1 unless the
// child's text survived the trip.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto tree = quillmar::Tree::create();
  auto root = tree.make_root("state");
  root.add_child("watch", "x + 1");
  if (tree.save(argv[1]) != 0) return 1;
  auto back = quillmar::Tree::load(argv[1]);
  auto watch = back.root().data("watch");
  if (!watch || *watch != "x + 1") return 1;
  std::cout << "consumer (C++): watch " << *watch << '\n';
  return 0;
}
