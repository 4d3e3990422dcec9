// The demosaic's kernels on the shared OpenCL device. CDemosaik::RunOpenCL (demosaic.h) runs them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/framework/opencl_context.h"

namespace qor {

/// The kernels of the demosaic, in the order of their names in kDemosaicKernelNames.
enum class DemosaicKernel {
  Green,
  RedAtBlueBlueAtRed,
  RedAndBlueAtGreen,
  EnhanceGreen,
  Median,
  ColourBalance,
  Border,
};

/// Their names in program 0 of the context.
inline constexpr std::array<const char*, 7> kDemosaicKernelNames = {
    "InterpolateGreen",
    "InterpolateInterpolateRedAtBlueBlueAtRed",
    "InterpolateRedAndBlueAtGreen",
    "EnhanceGreen",
    "Median",
    "ColorBalance",
    "InterpolateBorder",
};

/// The global width of a launch over `width` columns in work groups of `groupSize` columns: `width` rounded up to a
/// whole number of groups. A group size of 0 counts as 1; a width of 0 or below gives 0.
std::size_t PaddedGlobalWidth(int width, std::size_t groupSize);

/// Whether the kernels give a pattern word's demosaic: every red or blue site has the other of the two on all four
/// diagonals, and every green site has red or blue beside it, above and below. That holds for every Bayer phase; in
/// other patterns a pass would read values that the same pass writes, which the kernels cannot order.
bool DemosaicKernelsHandle(std::uint32_t pattern);

/// The seven kernels, made from program 0 of one context. They hold the context, and with it the runtime that
/// releases them, until they go.
class DemosaicKernels {
 public:
  /// Makes every kernel; IsReady tells whether all were made. Traces the time it took.
  explicit DemosaicKernels(OpenCLContextHandle context);
  ~DemosaicKernels();
  DemosaicKernels(const DemosaicKernels&) = delete;
  DemosaicKernels& operator=(const DemosaicKernels&) = delete;

  bool IsReady() const { return m_bReady; }
  const OpenCLContextHandle& Context() const { return m_Context; }
  cl_kernel operator[](DemosaicKernel kernel) const { return m_Kernels[static_cast<std::size_t>(kernel)]; }

 private:
  OpenCLContextHandle m_Context;
  std::array<cl_kernel, kDemosaicKernelNames.size()> m_Kernels{};
  bool m_bReady = false;
};

}  // namespace qor
