#include "effects/resize/thumbnail.h"

#include <algorithm>

#include "effects/resize/resample_effect.h"
#include "image/dib_factory.h"
#include "imaging/box_shrink.h"
#include "imaging/resample.h"

namespace qor {
namespace {

// The depth that the filtered resampler reads a source at when the result is to be 24-bit: 64 bits and 16-bit grey
// have no way there but their own depth.
DIBLayout ResampledLayout(const CDIB& source, SIZE size) {
  if (source.GetBitCount() == 64) return {size.cx, size.cy, 64};
  if (source.GetBitCount() == 16 && source.IsGrey()) return {size.cx, size.cy, 16, {}, true};
  return {size.cx, size.cy, 24};
}

bool ShrinkInto(const CDIB& source, CDIB& destination, bool keepOrientation) {
  return source.GetBitCount() == 64 ? IP_ShrinkBox64(source, destination, keepOrientation)
                                    : IP_ShrinkBox(source, destination, keepOrientation);
}

}  // namespace

bool IP_EnlargeResample(const DIBHandle& source, DIBHandle& destination) {
  if (!source || !destination) return false;
  const SIZE size = destination->GetSize();
  DIBHandle result;
  if (std::min<int>({source->GetWidth(), source->GetHeight(), size.cx, size.cy}) >= 3) {
    CResampleParams params;
    params.m_NewSize = size;
    result = CResample().Apply(source, params);
  } else {
    // The effect would hand such sizes back here as a thumbnail, so the resampler does the work itself. Deep and
    // 16-bit grey results are then brought to 24 bits by a shrink that keeps the size: one sample per pixel.
    result = Filled(NewDIB(ResampledLayout(*source, size)),
                    [&](CDIB& image) { return IP_Resample(*source, image, CResampleParams().m_Method); });
    if (result && result->GetBitCount() != 24) {
      const DIBHandle deep = std::move(result);
      result = Filled(NewDIB({size.cx, size.cy, 24}), [&](CDIB& image) { return ShrinkInto(*deep, image, true); });
    }
  }
  if (!result) return false;
  destination = std::move(result);
  return true;
}

bool IP_ResizeTo24(const DIBHandle& source, DIBHandle& destination, bool keepOrientation) {
  if (!source || !destination) return false;
  const bool wider = destination->GetWidth() > source->GetWidth();
  const bool taller = destination->GetHeight() > source->GetHeight();
  if (wider && taller) return IP_EnlargeResample(source, destination);
  if (!wider && !taller) return ShrinkInto(*source, *destination, keepOrientation);
  DIBHandle between = NewDIBLike(*source, std::max(source->GetWidth(), destination->GetWidth()),
                                 std::max(source->GetHeight(), destination->GetHeight()));
  return between && IP_EnlargeResample(source, between) && ShrinkInto(*between, *destination, keepOrientation);
}

bool IP_MakeThumbnail(const DIBHandle& source, DIBHandle& out, SIZE target, bool force24) {
  out.Release();
  if (!source || target.cx < 1 || target.cy < 1) return false;
  if (!force24 && IP_IsLargerGrey(source, target)) {
    out = NewDIB(target.cx, target.cy, PF_Grey8);
    return out && IP_ShrinkBoxGrey(*source, *out, true);
  }
  out = NewDIB(target.cx, target.cy, PF_BGR24);
  return out && IP_ResizeTo24(source, out, true);
}

DIBHandle IP_MakeThumbnailDIB(const DIBHandle& source, SIZE target, bool force24) {
  DIBHandle out;
  return IP_MakeThumbnail(source, out, target, force24) ? out : DIBHandle{};
}

}  // namespace qor
