// The fuzzer's bytes read as a stream of choices; zeros once it runs dry.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qmfuzz {

struct Choices {
  const uint8_t* p;
  size_t left;
  uint8_t byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  uint32_t word() { return uint32_t{byte()} | uint32_t{byte()} << 8 | uint32_t{byte()} << 16 | uint32_t{byte()} << 24; }
};

}  // namespace qmfuzz
