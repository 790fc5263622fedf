/*
 * Reads through c.tree, so a tree must be current; next_node is a copy that later changes to the
 * tree do not reach.
 */
#include "writer/tree_reader.h"

#include "frame/context.h"
#include "store/tree.h"

namespace qm {

TreeReader tree_reader(const Context& c) {
  return TreeReader{c.nodes, c.texts, c.names, c.tree->next_node,
                    c.tree->attribute_after_child};
}

}  // namespace qm
