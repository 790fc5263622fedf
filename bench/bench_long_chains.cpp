// Work on one long chain, each step of which used to walk the chain or the
// tree again: n attributes added to one element and to one DATA element,
// the i-th child found for i = 1..n, and the last child removed n times.
// Each should take time in proportion to n.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "one_element_tree.h"
#include "quillmar.h"

namespace {

using Tree = qmbench::OneElementTree;

std::vector<std::string> names(uint32_t n) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back("a" + std::to_string(i));
  return out;
}

void BM_AddAttributesToOneElement(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<std::string> attribute = names(n);
  for (auto _ : state) {
    Tree t;
    for (uint32_t i = 0; i < n; ++i) XMLADDATTRIBUTE(t.tree, t.root, 1, attribute[i].c_str(), "v");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AddAttributesToOneElement)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_AddAttributesToOneDataElement(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<std::string> attribute = names(n);
  for (auto _ : state) {
    Tree t;
    const uint32_t data = XMLADDCHILDELMNT(t.tree, t.root, QUILLMAR_DATA, 1, "d", "x");
    for (uint32_t i = 0; i < n; ++i) XMLADDATTRIBUTE(t.tree, data, 1, attribute[i].c_str(), "v");
  }
}
BENCHMARK(BM_AddAttributesToOneDataElement)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_FindEveryChildByIndex(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  Tree t;
  for (uint32_t i = 0; i < n; ++i) XMLADDCHILDELMNT(t.tree, t.root, QUILLMAR_ELEMENT, 0, "watch", nullptr);
  for (auto _ : state) {
    uint32_t found = 0;
    for (uint32_t i = 1; i <= n; ++i) found += quillmar_find_child(t.tree, t.root, "watch", i) != 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindEveryChildByIndex)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_RemoveTheLastChildOverAndOver(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Tree t;
    std::vector<uint32_t> children;
    for (uint32_t i = 0; i < n; ++i) children.push_back(XMLADDCHILDELMNT(t.tree, t.root, QUILLMAR_ELEMENT, 0, "w", nullptr));
    state.ResumeTiming();
    for (uint32_t i = n; i > 0; --i) quillmar_remove(t.tree, children[i - 1]);
  }
}
BENCHMARK(BM_RemoveTheLastChildOverAndOver)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
