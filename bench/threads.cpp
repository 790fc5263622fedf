// Loads on many threads at once, one process a measurement:
//   quillmar_threads make DIR MB      writes DIR/t1.xml .. DIR/t8.xml of MB each
//   quillmar_threads load DIR N       N threads each load their own file
//                                     (rounds times), then "ms=... mbps=..."
// scripts/threads.sh runs them interleaved and prints the curve.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "documents.h"
#include "quillmar.h"

namespace {

constexpr int kRounds = 3;

std::string file_of(const std::string& dir, int i) { return dir + "/t" + std::to_string(i + 1) + ".xml"; }

int make(const std::string& dir, double mb) {
  const std::string doc = qmbench::state_document(static_cast<size_t>(mb * 1e6));
  for (int i = 0; i < 8; ++i) {
    std::ofstream out(file_of(dir, i), std::ios::binary);
    out << doc;
    if (!out) return 1;
  }
  return 0;
}

int load(const std::string& dir, int threads) {
  std::ifstream probe(file_of(dir, 0), std::ios::binary | std::ios::ate);
  const double bytes = static_cast<double>(probe.tellg());
  QUILLMAR('n');
  std::vector<int> failed(threads, 0);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      const std::string path = file_of(dir, t);
      for (int round = 0; round < kRounds; ++round) {
        uint16_t heap;
        const uint32_t tree = XMLLOAD(path.c_str(), &heap);
        if (tree == 0) failed[t] = 1;
        XMLCLOSETREE(tree);
      }
    });
  }
  for (std::thread& t : running) t.join();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (int f : failed)
    if (f != 0) {
      std::fprintf(stderr, "a load failed\n");
      return 1;
    }
  std::printf("ms=%.1f mbps=%.1f\n", ms, bytes * threads * kRounds / 1e6 / (ms / 1e3));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) return make(argv[2], std::atof(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "load") == 0) {
    const int n = std::atoi(argv[3]);
    if (n >= 1 && n <= 8) return load(argv[2], n);
  }
  std::fprintf(stderr, "usage: quillmar_threads make DIR MB | load DIR THREADS(1-8)\n");
  return 2;
}
