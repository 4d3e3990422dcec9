/*
 * Compiles one loop body twice, as a plain and as a wide function, and checks that PickKernel's
 * choice gives the same bytes as the plain copy. RunPicked runs whichever is picked at that
 * moment, so the same call serves both sides of the comparison.
 */
#include "platform/wide_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace qor {
namespace {

// A loop that the compiler widens: a weighted sum of bytes into 32-bit lanes, then rounded division.
QORFX_KERNEL_BODY void WeightRowBody(const std::uint8_t* in, std::uint8_t* out, int count) {
  // Both neighbours are needed, so the first and last bytes of `out` are left alone, and a count
  // below 3 writes nothing.
  for (int i = 1; i + 1 < count; ++i) {
    const std::uint32_t sum = in[i - 1] + 2u * in[i] + in[i + 1];
    // The largest sum is 4 * 255 = 1020, and (1020 + 2) / 4 = 255 still fits a byte.
    out[i] = static_cast<std::uint8_t>((sum + 2) / 4);
  }
}
void WeightRowPlain(const std::uint8_t* in, std::uint8_t* out, int count) { WeightRowBody(in, out, count); }
QORFX_WIDE_KERNEL void WeightRowWide(const std::uint8_t* in, std::uint8_t* out, int count) {
  WeightRowBody(in, out, count);
}

std::vector<std::uint8_t> RunPicked(const std::vector<std::uint8_t>& in) {
  // The zeros give the two unwritten end bytes a fixed value, so whole vectors can be compared.
  std::vector<std::uint8_t> out(in.size(), 0);
  PickKernel(WeightRowPlain, WeightRowWide)(in.data(), out.data(), static_cast<int>(in.size()));
  return out;
}

TEST(WideKernels, PlainOnlyPicksThePlainCopyAndBothAgree) {
  std::vector<std::uint8_t> in(1001);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  const auto wide = RunPicked(in);
  {
    PlainKernelsOnly plain;
    EXPECT_FALSE(UseWideKernels());
    EXPECT_EQ(PickKernel(WeightRowPlain, WeightRowWide), &WeightRowPlain);
    EXPECT_EQ(RunPicked(in), wide);
  }
  // (1*in[0] + 2*in[1] + in[2] + 2) / 4 with in = 0, 37, 74: 150 / 4 = 37.
  EXPECT_EQ(wide[1], 37);
}

}  // namespace
}  // namespace qor
