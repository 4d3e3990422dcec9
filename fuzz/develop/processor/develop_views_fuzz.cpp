// The four editing views of the Develop processor on a small RGB or RAW picture from any settings, with a view image,
// view rectangle and the views' own switches from the input; see develop_render_case.h.
#include <array>
#include <cstddef>
#include <cstdint>

#include "develop/processor/develop_render_case.h"
#include "image/dib_factory.h"

using namespace qor;

namespace {

void SetUpView(DevelopRenderSettings& r, const DIBHandle& source, fuzz::FuzzInput& input) {
  r.Mode = input.Pick<DevelopMode>(
      std::array{DevelopMode::ColourTone, DevelopMode::Detail, DevelopMode::Geometry, DevelopMode::Repair});
  r.AllowFullRender = input.Bool();
  r.SubView = input.Bool();
  // The view image: the source itself, or a smaller picture of the same format, as a host's screen copy.
  if (input.Bool()) {
    r.ViewImage = source;
  } else {
    r.ViewImage = NewDIBLike(*source, 2 * input.Int(0, 8) + 1, input.Int(1, 9));
    if (r.ViewImage) {
      for (int y = 0; y < r.ViewImage->GetHeight(); ++y) {
        const auto bytes = input.Take(static_cast<std::size_t>(r.ViewImage->GetStride()));
        std::copy(bytes.begin(), bytes.end(), r.ViewImage->GetRowBits(y));
      }
    }
  }
  if (!r.FirstSource && input.Bool()) r.FirstSource = source;
  if (input.Int(0, 3) == 0) {
    r.ViewRect = {input.Int(-2, 40), input.Int(-2, 20), input.Int(-2, 40), input.Int(-2, 20)};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  return fuzz::develop::RunDevelopRender(input, &SetUpView);
}
