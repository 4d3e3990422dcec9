// Any stroke text of the settings, read as a painted stroke and as a clone or heal stroke. A stroke that was read
// holds what the reader promises, and its text is read again. That text need not read back: a brush below 5e-7 of
// the picture's width plus height is written as 0.000000, which reads as no brush.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "develop/processor/stroke_instructions.h"
#include "fuzz_input.h"

using namespace qor;

namespace {

template <class Instructions>
void ReadAndWrite(const std::string& text) {
  Instructions stroke;
  if (!stroke.Parse(text)) return;
  if (!stroke.Invert && (!(stroke.Size > 0) || !(stroke.Feather >= 0))) std::abort();
  for (const StrokePoint& point : stroke.Points) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) std::abort();
  }
  Instructions again;
  again.Parse(stroke.Serialize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool repair = input.Bool();
  const std::string text = input.RestAsText();
  if (repair) {
    ReadAndWrite<CRepairToolInstructions>(text);
  } else {
    ReadAndWrite<CAirbrushInstructions>(text);
  }
  return 0;
}
