// Loading a generated document of about 100 MB from disk: throughput of
// XMLLOAD, next to pugixml parsing the same file, and
// the peak memory of each, measured in a child process of its own.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "documents.h"
#include "quillmar.h"

namespace {

constexpr size_t kDocumentBytes = 100u << 20;

const std::string& document_path() {
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() /
                      ("quillmar-bench-" + std::to_string(std::random_device{}()) + ".xml");
    const std::string doc = qmbench::state_document(kDocumentBytes);
    std::ofstream out(file, std::ios::binary);
    out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
    if (!out) std::abort();
    // Removed at exit through a copy of its own: the handler runs after
    // this static string is gone.
    static char to_remove[4096];
    std::snprintf(to_remove, sizeof to_remove, "%s", file.string().c_str());
    std::atexit([] { std::remove(to_remove); });
    return file.string();
  }();
  return path;
}

size_t document_size() {
  static const size_t size = [] {
    FILE* f = std::fopen(document_path().c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return static_cast<size_t>(n);
  }();
  return size;
}

// Peak resident memory, in MiB, of a child process that runs `work` once
// (0 where there is no fork).
double peak_rss_mib(const std::function<void()>& work) {
#if defined(_WIN32)
  (void)work;
  return 0;
#else
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
#endif
}

void load_once() {
  uint16_t heap = 0;
  const uint32_t tree = XMLLOAD(document_path().c_str(), &heap);
  if (tree == 0) std::abort();
  XMLCLOSETREE(tree);
}

void BM_Load100MB(benchmark::State& state) {
  QUILLMAR('n');
  const size_t bytes = document_size();
  for (auto _ : state) load_once();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["peak_rss_MiB"] = peak_rss_mib(load_once);
  state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Load100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void pugixml_once() {
  pugi::xml_document doc;
  if (!doc.load_file(document_path().c_str())) std::abort();
}

void BM_Pugixml100MB(benchmark::State& state) {
  const size_t bytes = document_size();
  for (auto _ : state) pugixml_once();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["peak_rss_MiB"] = peak_rss_mib(pugixml_once);
  state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Pugixml100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
