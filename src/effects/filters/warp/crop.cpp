/*
 * Refuses an unfit rectangle or depth before any image is allocated, then copies the rectangle's
 * pixels; CropDIB wraps its arguments in a parameter record and takes the same path.
 */
#include "effects/filters/warp/crop.h"

#include <algorithm>

#include "image/copy_rect.h"
#include "platform/rect.h"

namespace qor {

CCrop::CCrop()
    : Effect({.FilterID = 55,
              .NameStringID = 8206,
              .Formats = {PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8, PF_RGB555, PF_BGR24,
                          PF_RGBA64, PF_Grey16}}) {}

DIBHandle CCrop::Render(const DIBHandle& source, const Params& params) {
  const RECT& rect = params.Rect;
  // Right is exclusive: in a source 100 wide, right = 100 passes and 101 yields an empty handle.
  if (IsEmpty(rect) || !Contains(source->GetRect(), rect)) return {};
  // The depths of the accepted formats; another one reaches here only unconverted, and is refused.
  constexpr int kDepths[] = {1, 4, 8, 16, 24, 64};
  // PF_RGB555 and PF_Grey16 share the entry 16; a format of a new depth needs its own.
  if (std::ranges::count(kDepths, source->GetBitCount()) == 0) return {};
  return Filled(params.m_Destination ? params.m_Destination : NewDIBLike(*source, Width(rect), Height(rect)),
                [&](CDIB& result) { return IP_CopyRect(*source, result, rect, params.GetProgress()); });
}

DIBHandle CropDIB(const DIBHandle& source, const RECT& rect, const Progress& progress) {
  CCropParams params;
  params.Rect = rect;
  // Render reads progress from the record, so it must be set before Apply.
  params.SetProgress(progress);
  return CCrop().Apply(source, params);
}

}  // namespace qor
