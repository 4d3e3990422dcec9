#include <string_view>

#include "effects/framework/opencl_context.h"

namespace qor {

// Generated from opencl_kernels.cl when the engine is configured.
extern const std::string_view kBuiltInOpenCLKernels;

KernelSourceLoader KernelSourceOf(ResourceModule) {
  return [] { return std::optional<std::string>(kBuiltInOpenCLKernels); };
}

}  // namespace qor
