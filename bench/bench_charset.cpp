// Conversion between the single-byte character set and UTF-8, per byte of input.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/charset.h"

namespace {

std::string mixed_text(size_t n) {
  std::string s;
  // Eight pieces make a cycle of 7 + 7 * 17 = 126 bytes, two of them above 0x7F, so ASCII runs
  // dominate but are regularly broken.
  for (size_t i = 0; s.size() < n; ++i) s += (i % 8 == 0) ? "caf\xE9 \x80 " : "plain ascii text ";
  // The last piece may overshoot: for n = 4096 the loop stops at 4107. With one byte per
  // character, the cut cannot split one.
  s.resize(n);
  return s;
}

void BM_SingleByteToUtf8(benchmark::State& state) {
  const std::string in = mixed_text(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> out(qm::utf8_capacity(in.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qm::sbcs_to_utf8(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SingleByteToUtf8)->Arg(4096)->Arg(1 << 20);

void BM_Utf8ToSingleByte(benchmark::State& state) {
  const std::string src = mixed_text(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> utf8(qm::utf8_capacity(src.size()));
  // Trimmed to the length written; otherwise the unused capacity, zero bytes, would be converted
  // and counted too.
  utf8.resize(qm::sbcs_to_utf8(reinterpret_cast<const uint8_t*>(src.data()), src.size(), utf8.data()));
  std::vector<uint8_t> out(utf8.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(qm::utf8_to_sbcs(utf8.data(), utf8.size(), out.data(), '?'));
  }
  // Counts UTF-8 bytes, which outnumber the benchmark's argument.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToSingleByte)->Arg(4096)->Arg(1 << 20);

}  // namespace
