/*
 * Compares HasCPUFeature with the compiler's run-time detection on 64-bit x86, then checks how it
 * answers raw indexes. On other architectures only the two out-of-range checks run.
 */
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// The compiler's own run-time test is the independent reference. Both read the same bits for these features.
TEST(CpuFeatures, AgreeWithTheCompilersOwnTestAndRefuseUnknownIndexes) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const struct {
    CPUFeature Feature;
    // The builtin may return any non-zero value for yes, hence the != 0 in each row.
    bool Reference;
  } features[] = {
      {CPUFeature::MMX, __builtin_cpu_supports("mmx") != 0},
      {CPUFeature::SSE, __builtin_cpu_supports("sse") != 0},
      {CPUFeature::SSE2, __builtin_cpu_supports("sse2") != 0},
      {CPUFeature::SSE3, __builtin_cpu_supports("sse3") != 0},
      {CPUFeature::SSSE3, __builtin_cpu_supports("ssse3") != 0},
      {CPUFeature::SSE41, __builtin_cpu_supports("sse4.1") != 0},
      {CPUFeature::SSE42, __builtin_cpu_supports("sse4.2") != 0},
      {CPUFeature::SSE4a, __builtin_cpu_supports("sse4a") != 0},
      {CPUFeature::XOP, __builtin_cpu_supports("xop") != 0},
      {CPUFeature::FMA4, __builtin_cpu_supports("fma4") != 0},
  };
  for (const auto& [feature, reference] : features) {
    SCOPED_TRACE(static_cast<int>(feature));
    // The answer must be exactly 1 or 0, so another non-zero value fails here.
    EXPECT_EQ(HasCPUFeature(feature), reference ? 1u : 0u);
  }
  EXPECT_EQ(HasCPUFeature(2), 1u) << "every 64-bit processor has SSE2";
  EXPECT_EQ(HasCPUFeature(12), 1u) << "and long mode";
#endif
  // Index 12 is still answered above, so 13 pins the upper end. 0xFFFFFFFF is what -1 becomes as a
  // 32-bit unsigned index.
  EXPECT_EQ(HasCPUFeature(13), 0u);
  EXPECT_EQ(HasCPUFeature(0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace qor
