// Saving a tree of about 100 MB of output: through the platform's file
// routines (a temporary file, synced and renamed over the target), and
// through host routines that only take the lines (the serialiser alone);
// beside it, pugixml saving the same document to a file and to a writer
// that drops the bytes.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/context.h"
#include "platform/bytes.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "writer/save_state.h"

namespace {

using qm::ctx;

constexpr int kEntries = 560000;  // about 100 MB saved

// The document: a root with kEntries entries, each with two attributes and
// two data children, one of them holding a character to escape.
uint32_t append(uint8_t type, const char* name, uint32_t value, uint32_t next) {
  qm::names_intern(reinterpret_cast<const uint8_t*>(name), static_cast<uint16_t>(std::strlen(name)));
  const uint32_t at = ctx().tree->next_node;
  qm::write_node(at, qm::NodeRecord{value, next, ctx().lookup_slot, type});
  ctx().tree->next_node += qm::kRecordSize;
  return at;
}
uint32_t text(const std::string& s) {
  qm::append_text(static_cast<uint32_t>(s.size()), s.data());
  return ctx().text_cursor;
}

uint32_t quillmar_tree() {
  static uint32_t tree = 0;
  if (tree != 0) return tree;
  QUILLMAR('n');
  uint16_t heap;
  tree = XMLCREATE(&heap);
  append(QUILLMAR_ELEMENT, "session", 12, 0);
  for (int i = 0; i < kEntries; ++i) {
    const uint32_t entry = ctx().tree->next_node;
    const uint32_t next = i + 1 < kEntries ? entry + 5 * 11 : 0;
    append(QUILLMAR_ELEMENT, "watch", entry + 11, next);
    append(QUILLMAR_ATTRIBUTE, "id", text(std::to_string(i)), entry + 22);
    append(QUILLMAR_ATTRIBUTE, "kind", text(i % 3 == 0 ? "memory" : "register"), entry + 33);
    append(QUILLMAR_DATA, "expression", text("frame[" + std::to_string(i % 97) + "].locals->buffer + offset"),
           entry + 44);
    append(QUILLMAR_DATA, "condition", text("count > " + std::to_string(i) + " && mode"), 0);
  }
  return tree;
}

// Host routines that take the lines and drop them: the serialiser alone.
uint32_t QUILLMAR_CALL host_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  *handle = 1;
  return 0;
}
uint32_t QUILLMAR_CALL host_close(uint32_t*) { return 0; }
uint32_t QUILLMAR_CALL host_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void* buffer) {
  benchmark::DoNotOptimize(buffer);
  return 0;
}

uint64_t size_of(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return static_cast<uint64_t>(n);
}

const char kPath[] = "/tmp/quillmar-bench-save.xml";

void save_with(benchmark::State& state, uint8_t flag, const char* path) {
  const uint32_t tree = quillmar_tree();
  quillmar_register_routine("create-bs-file", reinterpret_cast<void*>(host_create));
  quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(host_close));
  quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(host_write));
  QUILLMAR(flag);
  uint64_t bytes = 0;
  for (auto _ : state) {
    if (XMLSAVE(path, tree) != 0) state.SkipWithError("save failed");
    bytes = qm::load_be64(qm::save_state().file.offset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  QUILLMAR('n');
}

void BM_SavePlatformFiles(benchmark::State& state) { save_with(state, 'n', kPath); }
void BM_SaveHostDropsLines(benchmark::State& state) { save_with(state, 'y', "dropped"); }
BENCHMARK(BM_SavePlatformFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveHostDropsLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same document, read by pugixml from a file quillmar saved.
pugi::xml_document& pugi_document() {
  static pugi::xml_document doc;
  static bool loaded = false;
  if (!loaded) {
    QUILLMAR('n');
    XMLSAVE(kPath, quillmar_tree());
    doc.load_file(kPath);
    loaded = true;
  }
  return doc;
}

struct DropWriter : pugi::xml_writer {
  uint64_t bytes = 0;
  void write(const void*, size_t size) override { bytes += size; }
};

void BM_PugixmlSaveFile(benchmark::State& state) {
  pugi::xml_document& doc = pugi_document();
  for (auto _ : state) {
    if (!doc.save_file(kPath, "    ", pugi::format_default, pugi::encoding_utf8)) state.SkipWithError("save failed");
  }
  const uint64_t bytes = size_of(kPath);
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
void BM_PugixmlSaveDropped(benchmark::State& state) {
  pugi::xml_document& doc = pugi_document();
  uint64_t bytes = 0;
  for (auto _ : state) {
    DropWriter w;
    doc.save(w, "    ", pugi::format_default, pugi::encoding_utf8);
    bytes = w.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PugixmlSaveFile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PugixmlSaveDropped)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
