// What the processor can do, for choosing between code paths at run time.
#pragma once

#include <cstdint>

namespace qor {

/// The features that HasCPUFeature can test, by their index.
enum class CPUFeature : std::uint32_t {
  MMX = 0,
  SSE = 1,
  SSE2 = 2,
  SSE3 = 3,
  SSSE3 = 4,
  SSE41 = 5,
  SSE42 = 6,
  SSE4a = 7,
  AVX = 8,
  XOP = 9,
  FMA = 10,
  FMA4 = 11,
  LongMode = 12,
};

/// 1 when the processor reports the feature of index `feature` (see CPUFeature), else 0; 0 for any other index and on
/// processors without the identification instruction. Asks the processor on every call.
std::uint32_t HasCPUFeature(std::uint32_t feature);
inline std::uint32_t HasCPUFeature(CPUFeature feature) { return HasCPUFeature(static_cast<std::uint32_t>(feature)); }

}  // namespace qor
