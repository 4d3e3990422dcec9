#include "effects/filters/warp/free_angle_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/filters/warp/inverse_map.h"
#include "imaging/point_geometry.h"
#include "platform/rect.h"

namespace qor {
namespace {

// The turn that the canvas is laid out for, so that a huge angle turns the pixels as its canvas says.
double OneTurn(double degrees) {
  const double turn = std::fmod(degrees, 360.0);
  return turn < 0 ? turn + 360.0 : turn;
}

// RoundToEven, step for step, with its last tests joined by | and & rather than || and &&: the fraction of a turned
// position is as good as random from pixel to pixel, and a branch on it would be mispredicted every other time.
int RoundPosition(float v) {
  const int below = Floor(v);
  const float fraction = v - static_cast<float>(below);
  const bool up = (fraction > 0.5f) | ((fraction == 0.5f) & ((below & 1) != 0));
  return below + static_cast<int>(up & (below != std::numeric_limits<int>::max()));
}

// The inverse rotation in single precision, which is what places the pixels. Positions are in source pixels, rows
// counted from the bottom.
class RotationMap {
 public:
  RotationMap(const CFreeAngleRotateParams& params, SIZE frame, SIZE canvas, const RECT& sourceRect,
              const RECT& outputRect) {
    const auto phi = static_cast<float>(-(OneTurn(params.Angle) * 0.0174532925));
    m_Sin = std::sin(phi);
    m_Cos = std::cos(phi);
    m_FrameHalfWidth = static_cast<float>(frame.cx) * 0.5f;
    m_FrameHalfHeight = static_cast<float>(frame.cy) * 0.5f;
    m_CanvasHalfWidth = static_cast<float>(canvas.cx) * 0.5f;
    m_CanvasHalfHeight = static_cast<float>(canvas.cy) * 0.5f;
    m_FirstColumn = outputRect.left;
    m_FirstRow = std::int64_t{canvas.cy} - outputRect.bottom;
    m_SourceLeft = static_cast<float>(sourceRect.left);
    m_SourceBottom = static_cast<float>(std::int64_t{frame.cy} - sourceRect.bottom);
  }

  template <class Pixel>
  SourceSpot At(ImageView<const Pixel> in, int x, int y) const {
    const float dx = static_cast<float>(m_FirstColumn + x) - m_CanvasHalfWidth;
    const float dy = static_cast<float>(m_FirstRow + y) - m_CanvasHalfHeight;
    const float sx = m_Cos * dx + m_Sin * dy + m_FrameHalfWidth - m_SourceLeft;
    const float sy = m_Cos * dy - m_Sin * dx + m_FrameHalfHeight - m_SourceBottom;
    SourceSpot spot{.X = sx, .Y = sy, .PixelX = RoundPosition(sx), .PixelY = RoundPosition(sy)};
    spot.Inside = !std::isnan(sx) && !std::isnan(sy) && in.Contains(spot.PixelX, spot.PixelY);
    return spot;
  }

 private:
  float m_Sin, m_Cos;
  float m_FrameHalfWidth, m_FrameHalfHeight;
  float m_CanvasHalfWidth, m_CanvasHalfHeight;
  std::int64_t m_FirstColumn, m_FirstRow;
  float m_SourceLeft, m_SourceBottom;
};

}  // namespace

CFreeAngleRotate::CFreeAngleRotate()
    : Effect({.FilterID = 21, .NameStringID = 8151, .Formats = {PF_BGR24, PF_RGBA64}}) {}

SIZE CFreeAngleRotate::GetOutputSize(const DIBHandle& source, const CFilterParams& params) const {
  const Params* own = OwnParams(params);
  if (!source || !own) return CImageFilter::GetOutputSize(source, params);
  return RotatedBoundingSize(source->GetSize(), own->Angle);
}

DIBHandle CFreeAngleRotate::Render(const DIBHandle& source, const Params& params) {
  const SIZE frame = params.UseSourceRect ? params.FrameSize : source->GetSize();
  const SIZE canvas = RotatedBoundingSize(frame, params.Angle);
  const RECT sourceRect = params.UseSourceRect ? params.SourceRect : RectOf(frame);
  const RECT outputRect = params.UseOutputRect ? params.OutputRect : RectOf(canvas);
  const SIZE outputSize = SizeOf(outputRect);
  // The output rectangle and the frame are the caller's: like a resample, a rotation makes no image beyond 2 GiB.
  const std::uint64_t bytesPerPixel = source->GetBitCount() == 64 ? 8 : 3;
  if (std::uint64_t(std::max<int>(outputSize.cx, 0)) * std::uint64_t(std::max<int>(outputSize.cy, 0)) >
      0x7FFFFFFFu / bytesPerPixel) {
    return {};
  }
  const RotationMap map(params, frame, canvas, sourceRect, outputRect);
  const RowReporter report = ByCount(params.GetProgress());
  DIBHandle target = params.m_Destination ? params.m_Destination : NewDIBLike(*source, outputSize.cx, outputSize.cy);
  return Filled(std::move(target), [&](CDIB& result) {
    return result.GetSize() == outputSize && TransformPixels<Bgr24, Rgba64>(*source, result, [&](auto in, auto out) {
             using Pixel = typename decltype(out)::Value;
             const bool bicubic = params.Sampling != WarpSampling::Nearest && params.Sampling != WarpSampling::Bilinear;
             const SpotReading<Pixel> reading{
                 .Sampling = params.Sampling,
                 .Background = FromColorRef<Pixel>(params.Background),
                 .BackgroundTaps = bicubic && params.BackgroundTaps ? std::optional(params.Background) : std::nullopt};
             return InverseMap(in, out, reading, report, [&](int x, int y) { return map.At(in, x, y); });
           });
  });
}

}  // namespace qor
