// Any kernel text, as a host's settings carry it. A text that is refused leaves the kernel as it was; one that is
// read is written again and reads back to the same kernel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "effects/framework/params/convolution_kernel.h"
#include "fuzz_input.h"

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::string text = input.RestAsText();

  ConvolutionKernel kernel = *GetKernelPreset(5);
  const ConvolutionKernel before = kernel;
  if (!KernelFromString(text, kernel)) {
    if (!(kernel == before)) std::abort();
    return 0;
  }
  if (kernel.Size < 1 || kernel.Size > ConvolutionKernel::kMaxSize || kernel.Size % 2 == 0) std::abort();
  ConvolutionKernel again = before;
  if (!KernelFromString(KernelToString(kernel), again) || !(again == kernel)) std::abort();
  return 0;
}
