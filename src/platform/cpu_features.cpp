#include "platform/cpu_features.h"

#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qor {
namespace {

enum class Register { Ecx, Edx };

struct FeatureBit {
  bool Extended;  // leaf 0x80000001 rather than leaf 1
  Register Where;
  int Bit;
};

// By CPUFeature index.
constexpr FeatureBit kFeatureBits[] = {
    {false, Register::Edx, 23},  // MMX
    {false, Register::Edx, 25},  // SSE
    {false, Register::Edx, 26},  // SSE2
    {false, Register::Ecx, 0},   // SSE3
    {false, Register::Ecx, 9},   // SSSE3
    {false, Register::Ecx, 19},  // SSE4.1
    {false, Register::Ecx, 20},  // SSE4.2
    {true, Register::Ecx, 6},    // SSE4a
    {false, Register::Ecx, 28},  // AVX
    {true, Register::Ecx, 11},   // XOP
    {false, Register::Ecx, 12},  // FMA
    {true, Register::Ecx, 16},   // FMA4
    {true, Register::Edx, 29},   // long mode
};

struct Leaf {
  unsigned Ecx = 0;
  unsigned Edx = 0;
};

// A leaf beyond the highest one the processor offers reads as all zero.
Leaf ReadLeaf([[maybe_unused]] unsigned leaf) {
  Leaf result;
#if defined(__x86_64__) || defined(__i386__)
  const unsigned highest = __get_cpuid_max(leaf & 0x80000000u, nullptr);
  if (highest >= leaf) {
    unsigned eax = 0, ebx = 0;
    __cpuid(leaf, eax, ebx, result.Ecx, result.Edx);
  }
#endif
  return result;
}

}  // namespace

std::uint32_t HasCPUFeature(std::uint32_t feature) {
  if (feature >= std::size(kFeatureBits)) return 0;
  const FeatureBit& bit = kFeatureBits[feature];
  const Leaf leaf = ReadLeaf(bit.Extended ? 0x80000001u : 1u);
  const unsigned word = bit.Where == Register::Ecx ? leaf.Ecx : leaf.Edx;
  return word >> bit.Bit & 1u;
}

}  // namespace qor
