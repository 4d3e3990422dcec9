#include "develop/processor/brush_stamps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/stroke_instructions.h"
#include "effects/detail/gaussian_blur.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/pixel.h"
#include "image/row_driver.h"
#include "imaging/composite.h"
#include "imaging/fill.h"
#include "platform/rounding.h"

namespace qor {
namespace {

PixelFormatCode GreyFormat(int bpp) { return bpp == 16 ? PF_Grey16 : PF_Grey8; }

// The hard disc: white where the truncated distance from (centre, centre) is below the radius. The row term is squared
// in 64-bit integers, so that no side overflows it; the sum and its root are single precision.
template <class Pixel>
void DrawDisc(CDIB& stamp, int centre, int radius) {
  const ImageView<Pixel> view = WriteView<Pixel>(stamp);
  ForEachRow(view.Height(), [&](int y) {
    const std::int64_t dy = std::int64_t{y} - centre;
    const auto rowTerm = static_cast<float>(dy * dy);
    const std::span<Pixel> row = view.Row(y);
    for (int x = 0; x < view.Width(); ++x) {
      const auto dx = static_cast<float>(std::int64_t{x} - centre);
      const float distance = std::sqrt(dx * dx + rowTerm);
      row[x] = Truncate<int>(distance) < radius ? static_cast<Pixel>(kMaxLevel<Pixel>) : Pixel{0};
    }
  });
}

bool IsFiniteAtLeast(float value, float lowest) { return std::isfinite(value) && value >= lowest; }

bool IsFinite(const StrokePoint& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

}  // namespace

DIBHandle SoftStampCache::GetStamp(int diameter, int feather, int bpp) {
  if (Stamp && Diameter == diameter && Feather == feather && Stamp->GetBitCount() == bpp) return Stamp;
  if (diameter < 0 || feather < 0 || (bpp != 8 && bpp != 16)) return {};
  const std::int64_t side = std::int64_t{diameter} + 2 * std::int64_t{feather};
  if (side <= 0 || side > std::numeric_limits<int>::max()) return {};
  const int width = static_cast<int>(side);

  DIBHandle stamp = NewDIB(width, width, GreyFormat(bpp));
  if (!stamp) return {};
  const int centre = width / 2;
  const int radius = diameter / 2;
  if (bpp == 16)
    DrawDisc<Grey16>(*stamp, centre, radius);
  else
    DrawDisc<Grey8>(*stamp, centre, radius);

  if (feather > 0) {
    CGaussianBlurParams blur;
    blur.Radius = static_cast<float>(feather);
    blur.Mode = GaussianBlurMode::Fast;
    // A failed blur keeps the cache as it was and hands back nothing: an unblurred or older stamp would be the wrong
    // brush.
    stamp = CGaussianBlur().Apply(stamp, blur);
    if (!stamp) return {};
  }
  Stamp = std::move(stamp);
  Diameter = diameter;
  Feather = feather;
  return Stamp;
}

RasterisedStroke RasteriseStroke(const CRepairToolInstructions& stroke, SIZE source,
                                 const CDevelopCoordinateMapper& mapper, SIZE canvas, bool deep) {
  RasterisedStroke result;
  if (source.cx <= 0 || source.cy <= 0 || canvas.cx <= 0 || canvas.cy <= 0) return result;

  // A text that failed to parse may still carry what it read; such numbers draw nothing.
  result.Outcome = StrokeOutcome::Skipped;
  // Sizes and feathers beyond 1 are real settings: the stamp is held to the canvas below.
  if (!IsFiniteAtLeast(stroke.Size, 0.0f) || stroke.Size == 0.0f || !IsFiniteAtLeast(stroke.Feather, 0.0f) ||
      !IsFinite(stroke.SourcePoint) || !IsFinite(stroke.TargetPoint) || !std::ranges::all_of(stroke.Points, IsFinite)) {
    return result;
  }

  const auto width = static_cast<float>(source.cx);
  const auto height = static_cast<float>(source.cy);
  const auto span = static_cast<float>(std::int64_t{source.cx} + source.cy);
  result.Diameter = RoundHalfUp<int>(span * stroke.Size);
  result.Feather = RoundHalfUp<int>(static_cast<float>(result.Diameter) * stroke.Feather);
  const auto toCanvas = [&](StrokePoint point) {
    return mapper.MapPointForward({RoundHalfUp<int>(point.x * width), RoundHalfUp<int>(point.y * height)});
  };
  result.Source = toCanvas(stroke.SourcePoint);
  result.Target = toCanvas(stroke.TargetPoint);
  if (result.Diameter <= 0) return result;

  std::int64_t left = canvas.cx, top = canvas.cy, right = 0, bottom = 0;
  for (const StrokePoint& point : stroke.Points) {
    const POINT p = toCanvas(point);
    if (p.x < 0 || p.x >= canvas.cx || p.y < 0 || p.y >= canvas.cy) continue;
    result.Points.push_back(p);
    left = std::min<std::int64_t>(left, p.x);
    right = std::max<std::int64_t>(right, p.x);
    top = std::min<std::int64_t>(top, p.y);
    bottom = std::max<std::int64_t>(bottom, p.y);
  }
  // Off the canvas: the rectangle would be inverted and nothing would be painted.
  if (result.Points.empty()) return result;
  const std::int64_t reach = std::int64_t{result.Diameter} + result.Feather;
  result.Affected = {static_cast<int>(std::max<std::int64_t>(left - reach, 0)),
                     static_cast<int>(std::max<std::int64_t>(top - reach, 0)),
                     static_cast<int>(std::min<std::int64_t>(right + reach, canvas.cx)),
                     static_cast<int>(std::min<std::int64_t>(bottom + reach, canvas.cy))};

  result.Outcome = StrokeOutcome::Failed;
  const int bpp = deep ? 16 : 8;
  result.Mask = NewDIB(canvas.cx, canvas.cy, GreyFormat(bpp));
  if (!result.Mask || !IP_FillColor(result.Mask, 0, 0)) return result;

  // The stamp may not outgrow the canvas; the rectangle above keeps the full reach.
  const int shortSide = std::min(canvas.cx, canvas.cy);
  const int diameter = std::min(result.Diameter, shortSide);
  const int feather = std::min(result.Feather, shortSide);
  SoftStampCache cache;
  const DIBHandle stamp = cache.GetStamp(diameter, feather, bpp);
  if (!stamp) return result;
  const DIBHandle layer = NewDIBLike(*stamp);
  if (!layer) return result;
  // Full white at either depth, so that a covered pixel is covered wholly.
  const bool whitened = deep ? IP_FillGrey16(layer, 65535) : IP_FillColor(layer, 0xFFFFFF, 0);
  if (!whitened) return result;

  const int offset = Truncate<int>(diameter * 0.5 + 0.5) + feather;
  for (const POINT p : result.Points) {
    CompositeParams place;
    place.X = p.x - offset;
    place.Y = p.y - offset;
    if (!IP_CompositeInPlace(result.Mask, {}, layer, stamp, place)) return result;
  }
  result.Outcome = StrokeOutcome::Drawn;
  return result;
}

}  // namespace qor
