// Documents whose entities expand without end, each refused for its limit:
// how long the refusal takes (the billion laughs, 10^9 "lol" in a document
// of under 1 KB, and the quadratic blow-up, 50,000 references to an entity
// of 50,000 bytes in one of 300 KB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "quillmar.h"

namespace {

std::string billion_laughs() {
  std::string doc = "<!DOCTYPE r [\n<!ENTITY l0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doc += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  return doc + "]>\n<r>&l9;</r>\n";
}

std::string quadratic_blowup() {
  std::string doc = "<!DOCTYPE r [<!ENTITY big \"" + std::string(50000, 'x') + "\">]>\n<r>";
  for (int i = 0; i < 50000; ++i) doc += "&big;";
  return doc + "</r>\n";
}

// The document in a file of its own, removed when the benchmark ends.
struct DocumentFile {
  std::string path;
  explicit DocumentFile(const std::string& doc)
      : path((std::filesystem::temp_directory_path() /
              ("quillmar-bomb-" + std::to_string(std::random_device{}()) + ".xml"))
                 .string()) {
    std::ofstream(path, std::ios::binary) << doc;
  }
  ~DocumentFile() { std::remove(path.c_str()); }
};

void refuse(benchmark::State& state, const std::string& doc) {
  QUILLMAR('n');
  const DocumentFile file(doc);
  for (auto _ : state) {
    uint16_t heap;
    if (quillmar_load(file.path.c_str(), &heap, QUILLMAR_UTF8_TREE) != 0) std::abort();
    quillmar_report r;
    quillmar_load_report(&r);
    if (r.result != QUILLMAR_LOAD_ENTITY_LIMIT) std::abort();
  }
}

void BM_RefuseBillionLaughs(benchmark::State& state) { refuse(state, billion_laughs()); }
BENCHMARK(BM_RefuseBillionLaughs)->Unit(benchmark::kMillisecond);

void BM_RefuseQuadraticBlowup(benchmark::State& state) { refuse(state, quadratic_blowup()); }
BENCHMARK(BM_RefuseQuadraticBlowup)->Unit(benchmark::kMillisecond);

}  // namespace
