#include <algorithm>
#include <cstdint>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/render_terms.h"
#include "develop/processor/stroke_instructions.h"
#include "imaging/points.h"
#include "platform/rounding.h"

namespace qor {

RECT CDevelopProcessor::WidenRectForCloneSources(const RECT& in, const CDevelopParams& settings, SIZE full) const {
  RECT out = in;
  if (!IsCloneHealActive(settings)) return out;
  // A geometry preview places strokes on the picture as it is, without geometry.
  CDevelopParams placed;
  if (!(m_RenderSettings.Mode == DevelopMode::Geometry && !m_RenderSettings.AllowFullRender)) placed = settings;
  const bool raw = m_RenderSettings.IsRaw;
  CDevelopCoordinateMapper mapper(placed, full, raw ? m_RenderSettings.Raw.OrientationAngle : 0,
                                  raw && m_RenderSettings.Raw.Mirror);
  mapper.ComputeStageSizes();
  const auto toPixels = [&](StrokePoint p) {
    return mapper.MapPointForward({Truncate<LONG>(p.x * static_cast<float>(full.cx) + 0.5f),
                                   Truncate<LONG>(p.y * static_cast<float>(full.cy) + 0.5f)});
  };
  for (const std::string& text : settings.CloneHeal.Strokes) {
    CRepairToolInstructions stroke;
    // A stroke that cannot be read is not drawn, so it needs no room.
    if (!stroke.Parse(text)) continue;
    const float sides = static_cast<float>(std::int64_t{full.cx} + full.cy);
    const std::int64_t diameter = Truncate<int>(sides * stroke.Size + 0.5f);
    const std::int64_t reach = Truncate<int>(static_cast<float>(diameter) * stroke.Feather + 0.5f) + diameter / 2;
    const int k = Saturate<int>(reach);
    const POINT source = toPixels(stroke.SourcePoint);
    const POINT target = toPixels(stroke.TargetPoint);
    const std::int64_t dx = std::int64_t{source.x} - target.x;
    const std::int64_t dy = std::int64_t{source.y} - target.y;
    for (const StrokePoint point : stroke.Points) {
      const POINT p = toPixels(point);
      if (!IP_IsPointNearRect(p, in, k)) continue;
      out.left = Saturate<LONG>(std::min<std::int64_t>({out.left, p.x + dx - k, std::int64_t{p.x} - k}));
      out.right = Saturate<LONG>(std::max<std::int64_t>({out.right, p.x + dx + k, std::int64_t{p.x} + k}));
      out.top = Saturate<LONG>(std::min<std::int64_t>({out.top, p.y + dy - k, std::int64_t{p.y} - k}));
      out.bottom = Saturate<LONG>(std::max<std::int64_t>({out.bottom, p.y + dy + k, std::int64_t{p.y} + k}));
    }
  }
  return out;
}

}  // namespace qor
