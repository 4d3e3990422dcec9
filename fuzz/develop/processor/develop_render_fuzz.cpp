// A full Develop render of a small RGB or RAW picture from any settings; see develop_render_case.h.
#include <cstddef>
#include <cstdint>

#include "develop/processor/develop_render_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::fuzz::FuzzInput input(data, size);
  return qor::fuzz::develop::RunDevelopRender(input, nullptr);
}
