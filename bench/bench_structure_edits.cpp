// The structural edits on one long chain: n children appended to one
// element, n inserted ahead of its first child and n ahead of its last,
// and n moved from one element to another.  Each should take time in
// proportion to n.
#include <benchmark/benchmark.h>

#include <vector>

#include "one_element_tree.h"
#include "quillmar.h"

namespace {

using Tree = qmbench::OneElementTree;

// The tree is made and dropped inside the timed loop, so its fixed cost is part of each result,
// spread over n appends.
void BM_AppendChildren(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    Tree t;
    for (uint32_t i = 0; i < n; ++i) quillmar_append_child(t.tree, t.root, QUILLMAR_DATA, "w", "v");
  }
}
// From 5,000 to 40,000 children the time should grow about 8 times; a walk of the chain for each
// append would push it towards 64 times.
BENCHMARK(BM_AppendChildren)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_InsertBeforeTheFirstChild(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    Tree t;
    uint32_t first = quillmar_append_child(t.tree, t.root, QUILLMAR_ELEMENT, "w", nullptr);
    // Each new element becomes the next reference, so every insertion lands at the front of the
    // chain.
    for (uint32_t i = 0; i < n; ++i) first = quillmar_insert_before(t.tree, first, QUILLMAR_ELEMENT, "w", nullptr);
  }
}
BENCHMARK(BM_InsertBeforeTheFirstChild)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_InsertBeforeTheLastChild(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    Tree t;
    const uint32_t last = quillmar_append_child(t.tree, t.root, QUILLMAR_ELEMENT, "w", nullptr);
    // The reference stays fixed, so the sibling ahead of it changes with every insertion: by the
    // last of 5,000, 4,999 inserted elements already stand before it.
    for (uint32_t i = 0; i < n; ++i) quillmar_insert_before(t.tree, last, QUILLMAR_ELEMENT, "w", nullptr);
  }
}
BENCHMARK(BM_InsertBeforeTheLastChild)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_MoveChildrenToAnotherElement(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    // Only the moves are to be timed, not the building of the chain; the tree's destructor still
    // runs after the clock resumes.
    state.PauseTiming();
    Tree t;
    const uint32_t from = quillmar_append_child(t.tree, t.root, QUILLMAR_ELEMENT, "from", nullptr);
    const uint32_t to = quillmar_append_child(t.tree, t.root, QUILLMAR_ELEMENT, "to", nullptr);
    std::vector<uint32_t> children;
    for (uint32_t i = 0; i < n; ++i) children.push_back(quillmar_append_child(t.tree, from, QUILLMAR_ELEMENT, "w", nullptr));
    state.ResumeTiming();
    // Handles are taken in the order they were appended, so each move unlinks the first child left
    // in the old chain.
    for (uint32_t child : children) quillmar_move(t.tree, child, to, 0);
  }
}
BENCHMARK(BM_MoveChildrenToAnotherElement)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
