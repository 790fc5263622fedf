// The platform's create in a folder of N other files: it lists the folder
// for temporaries that killed saves of the same target left, so its cost
// grows with the folder.  Each iteration creates a save's temporary and
// discards it (no write, no sync), which is all that the listing adds to.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_provider.h"

namespace {

// A folder of `files` empty files, made once per size.
std::string folder_of(int64_t files) {
  const auto dir = std::filesystem::temp_directory_path() / ("quillmar-bench-files-" + std::to_string(files));
  if (!std::filesystem::exists(dir / "state.xml")) {
    std::filesystem::create_directories(dir);
    for (int64_t i = 0; i < files; ++i) std::ofstream(dir / ("other-" + std::to_string(i) + ".xml"));
    std::ofstream(dir / "state.xml");
  }
  return (dir / "state.xml").string();
}

void BM_CreateBesideFiles(benchmark::State& state) {
  const std::string target = folder_of(state.range(0));
  const qm::FileRoutines r = qm::native_routines();
  for (auto _ : state) {
    uint32_t handle = 0;
    if (qm::file_create(r, target.c_str(), &handle) != 0) state.SkipWithError("create failed");
    qm::file_discard(r, &handle);
  }
}
BENCHMARK(BM_CreateBesideFiles)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
