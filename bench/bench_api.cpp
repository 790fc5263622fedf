// Navigation, attribute reads and building through the editing entries, on
// a debugger-state document: sections of 100 breakpoint elements, each with
// three attributes.  Sizes are element counts; the largest, 1,600,000
// elements, is a document of about 100 MB when saved.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "quillmar.h"
#include "store/tree.h"

namespace {

constexpr uint32_t kPerSection = 100;

struct Document {
  uint32_t tree = 0;
  uint16_t heap = 0;
  uint64_t saved_bytes = 0;  // the size XMLSAVE gives it: one line a tag, CR LF ends
};

uint64_t attribute_bytes(const std::string& name, const std::string& value) { return name.size() + value.size() + 4; }

// Builds root / section x (elements / 100) / bp x 100, each bp with file,
// line and enabled, through the editing entries alone.
Document build(uint32_t elements) {
  Document d;
  d.tree = XMLCREATE(&d.heap);
  XMLINSCHILDELMNT(d.tree, 0, QUILLMAR_ELEMENT, 0, "state", nullptr);
  d.saved_bytes = 24 + 9 + 10;  // declaration, <state>, </state>
  uint32_t section = 0;
  for (uint32_t i = 0; i < elements; ++i) {
    if (i % kPerSection == 0) {
      section = XMLADDCHILDELMNT(d.tree, 0, QUILLMAR_ELEMENT, 0, "section", nullptr);
      d.saved_bytes += 2 * 4 + 11 + 12;
    }
    const uint32_t bp = XMLADDCHILDELMNT(d.tree, section, QUILLMAR_ELEMENT, 0, "bp", nullptr);
    const std::string file = "src/module_" + std::to_string(i % 9973) + ".c";
    const std::string line = std::to_string(i % 5000 + 1);
    const std::string enabled = i % 3 == 0 ? "n" : "y";
    XMLADDATTRIBUTE(d.tree, bp, static_cast<uint32_t>(file.size()), "file", file.data());
    XMLADDATTRIBUTE(d.tree, bp, static_cast<uint32_t>(line.size()), "line", line.data());
    XMLADDATTRIBUTE(d.tree, bp, 1, "enabled", enabled.data());
    d.saved_bytes += 8 + 3 + 4 + attribute_bytes("file", file) + attribute_bytes("line", line) +
                     attribute_bytes("enabled", enabled);
  }
  return d;
}

// One tree for each size, built once and kept for the whole run.
const Document& document(uint32_t elements) {
  static std::map<uint32_t, Document> built;
  auto it = built.find(elements);
  if (it == built.end()) it = built.emplace(elements, build(elements)).first;
  return it->second;
}

// Every bp, found by name from the root: each section from the one before,
// each bp from its section, then from the bp before it.
template <typename Visit>
uint32_t find_every_bp(uint32_t tree, Visit&& visit) {
  uint32_t found = 0;
  for (uint32_t s = XMLGETCHILD(tree, 0, "section"); s != 0; s = XMLGETELEMENT(tree, s, "section")) {
    for (uint32_t bp = XMLGETCHILD(tree, s, "bp"); bp != 0; bp = XMLGETELEMENT(tree, bp, "bp")) {
      visit(bp);
      ++found;
    }
  }
  return found;
}

void report(benchmark::State& state, const Document& d, uint32_t elements) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * elements);
  state.counters["MB"] = static_cast<double>(d.saved_bytes) / 1e6;
}

void BM_FindEveryElementByName(benchmark::State& state) {
  QUILLMAR('n');
  const auto elements = static_cast<uint32_t>(state.range(0));
  const Document& d = document(elements);
  for (auto _ : state) {
    const uint32_t found = find_every_bp(d.tree, [](uint32_t bp) { benchmark::DoNotOptimize(bp); });
    if (found != elements) state.SkipWithError("not every element was found");
  }
  report(state, d, elements);
}
BENCHMARK(BM_FindEveryElementByName)->Arg(10000)->Arg(100000)->Arg(1600000)->Unit(benchmark::kMillisecond);

void BM_ReadEveryAttribute(benchmark::State& state) {
  QUILLMAR('n');
  const auto elements = static_cast<uint32_t>(state.range(0));
  const Document& d = document(elements);
  std::vector<uint32_t> bps;
  find_every_bp(d.tree, [&](uint32_t bp) { bps.push_back(bp); });
  char value[64];
  for (auto _ : state) {
    uint64_t bytes = 0;
    for (uint32_t bp : bps) {
      for (const char* name : {"file", "line", "enabled"}) {
        const uint32_t at = XMLGETATTRIB(d.tree, bp, name);
        uint8_t prefix[4];
        quillmar_heap_read(d.heap, at, 4, prefix);
        const uint32_t n = prefix[0] | prefix[1] << 8;
        quillmar_heap_read(d.heap, at + 4, n, value);
        bytes += n;
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  report(state, d, elements * 3);
}
BENCHMARK(BM_ReadEveryAttribute)->Arg(10000)->Arg(100000)->Arg(1600000)->Unit(benchmark::kMillisecond);

void BM_BuildWithEditingEntries(benchmark::State& state) {
  QUILLMAR('n');
  const auto elements = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    Document d = build(elements);
    state.PauseTiming();
    XMLCLOSETREE(d.tree);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * elements);
}
BENCHMARK(BM_BuildWithEditingEntries)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// All children of one name under one parent, added one after the other:
// elements (each goes behind the run of its name), data elements (each goes
// at the end of the chain, past a search that finds no element of the name),
// and elements that each get two attributes and a data child before the next
// is added.  Each add takes its place from where the last one went, so the
// time per child stays flat; walking the run or chain every time, 100,000
// children took 13 s, 84 s and 12 s.
enum class Run { kElements, kData, kElementsWithContent };

void BM_BuildOneLongRun(benchmark::State& state, Run run) {
  QUILLMAR('n');
  const auto children = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    uint16_t heap;
    const uint32_t tree = XMLCREATE(&heap);
    XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", nullptr);
    for (uint32_t i = 0; i < children; ++i) {
      if (run == Run::kData) {
        XMLADDCHILDELMNT(tree, 0, QUILLMAR_DATA, 4, "path", "/tmp");
        continue;
      }
      const uint32_t bp = XMLADDCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "bp", nullptr);
      if (run == Run::kElementsWithContent) {
        XMLADDATTRIBUTE(tree, bp, 6, "file", "main.c");
        XMLADDATTRIBUTE(tree, bp, 2, "line", "42");
        XMLADDCHILDELMNT(tree, bp, QUILLMAR_DATA, 5, "cond", "i > 3");
      }
    }
    state.PauseTiming();
    XMLCLOSETREE(tree);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * children);
}
BENCHMARK_CAPTURE(BM_BuildOneLongRun, elements, Run::kElements)
    ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildOneLongRun, data, Run::kData)
    ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildOneLongRun, elements_with_content, Run::kElementsWithContent)
    ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One attribute's value replaced a million times, two values in turn, with
// texts of 1 to 7 digits: how long an update takes, how much the text heap
// grows ("heap_growth", bytes), and what appending each text would take
// ("appended_bytes"), as the library did before a value took its old place.
void BM_UpdateTwoValuesAMillionTimes(benchmark::State& state) {
  QUILLMAR('n');
  constexpr uint32_t kUpdates = 1000000;
  uint64_t growth = 0, appended = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const char doc[] = "<state><bp line=\"1\"/><bp line=\"2\"/></state>";
    const uint32_t tree = quillmar_load_memory(doc, sizeof doc - 1, nullptr, 0);
    const uint32_t line = quillmar_find_attribute(tree, quillmar_find_child(tree, 1, "bp", 1), "line");
    const uint32_t other = quillmar_find_attribute(tree, quillmar_find_child(tree, 1, "bp", 2), "line");
    const uint32_t start = qm::tree_of(tree)->next_text;
    char number[16];
    appended = 0;
    state.ResumeTiming();
    for (uint32_t i = 0; i < kUpdates; ++i) {
      const int n = std::snprintf(number, sizeof number, "%u", i * 7919u % 1000003u);
      quillmar_set_text(tree, i % 2 == 0 ? line : other, number);
      appended += 4 + static_cast<uint64_t>(n);
    }
    state.PauseTiming();
    growth = qm::tree_of(tree)->next_text - start;
    XMLCLOSETREE(tree);
    state.ResumeTiming();
  }
  state.counters["heap_growth"] = static_cast<double>(growth);
  state.counters["appended_bytes"] = static_cast<double>(appended);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kUpdates);
}
BENCHMARK(BM_UpdateTwoValuesAMillionTimes)->Unit(benchmark::kMillisecond);

}  // namespace
