#pragma once

#include <cstdint>
#include <span>

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the effect reads only the progress fields. The tables have one entry for each input level:
/// 256 for 24-bit pictures and 65536 for 64-bit ones, at the depth that the picture has once Apply has converted it.
/// They stay the caller's, who keeps them alive during the run; copies share them.
struct CCurvesParams : EffectParams<CCurvesParams> {
  /// Applied to every channel, as a shift of each channel's own curve by MasterCurve[v] - v.
  std::span<const std::uint32_t> MasterCurve;
  std::span<const std::uint32_t> RedCurve;
  std::span<const std::uint32_t> GreenCurve;
  std::span<const std::uint32_t> BlueCurve;
  /// Paints pure red the pixels that the curves newly clip at white in any channel, and otherwise pure green those
  /// that they newly clip at black.
  bool ShowClipping = false;
};

/// Maps each channel level v of a 24-bit or 64-bit picture to Curve[v] + MasterCurve[v] - v, held within the
/// channel's range; the fourth word stays. Reports (row done, height) on every 20th row. Empty when a table is
/// missing or shorter than the picture's levels, on cancel, when memory runs out or, without conversion, for another
/// format.
class CCurves : public Effect<CCurves, CCurvesParams> {
 public:
  CCurves();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
