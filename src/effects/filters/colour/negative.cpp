/*
 * Inverts a picture through its colour table where pixels are indices, and through its samples
 * otherwise.
 */
#include "effects/filters/colour/negative.h"

namespace qor {
namespace {

template <class Sample>
Sample Invert(Sample level) {
  return static_cast<Sample>(kMaxLevel<Sample> - level);
}

bool InvertColorTable(CDIB& image, const Progress& progress) {
  // Asking before the loop lets a cancel stop the run while the entries are still untouched.
  if (!progress.Report(0, 1)) return false;
  for (RGBQUAD& entry : image.GetColorTable()) {
    entry = {Invert(entry.rgbBlue), Invert(entry.rgbGreen), Invert(entry.rgbRed), entry.rgbReserved};
  }
  return progress.Report(0, 1);
}

}  // namespace

CNegative::CNegative()
    : Effect({.NameStringID = 8179,
              .Formats = {PF_BGR24, PF_RGBA64, PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8}}) {}

DIBHandle CNegative::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  // Grey images of 1 and 4 bits take this route too; 8-bit grey goes on to the sample loop, where
  // 200 becomes 55.
  if (source->GetBitCount() < 8 || source->GetPixelFormat() == PF_Indexed8) {
    return Filled(CopyDIB(source), [&](CDIB& result) { return InvertColorTable(result, progress); });
  }
  return RenderLike<Grey8, Bgr24, Rgba64>(*source, [&](auto in, auto out) {
    return MapPixels(in.Samples(), out.Samples(), progress, [](auto level) { return Invert(level); });
  });
}

}  // namespace qor
