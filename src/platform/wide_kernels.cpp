#include "platform/wide_kernels.h"

#include <atomic>

namespace qor {
namespace {

bool ProcessorHasAvx2() {
#if QORFX_HAS_WIDE_KERNELS
  // The compiler's own test also asks the system whether it saves the wide registers on a thread switch.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

std::atomic<int> g_plainOnly{0};

}  // namespace

bool UseWideKernels() {
  static const bool hasAvx2 = ProcessorHasAvx2();
  return hasAvx2 && g_plainOnly.load(std::memory_order_relaxed) == 0;
}

PlainKernelsOnly::PlainKernelsOnly() { g_plainOnly.fetch_add(1, std::memory_order_relaxed); }
PlainKernelsOnly::~PlainKernelsOnly() { g_plainOnly.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace qor
