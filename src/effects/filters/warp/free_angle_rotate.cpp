#include "effects/filters/warp/free_angle_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "effects/filters/warp/inverse_map.h"
#include "imaging/point_geometry.h"
#include "imaging/sample.h"
#include "platform/rect.h"
#include "platform/wide_kernels.h"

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

/// What the positions of a run of one row are worked from: At's terms, the row's distance from the canvas centre, the
/// sides of the source and the run's first column, in 32 bits.
struct RunTerms {
  float Cos, Sin, Dy;
  float FrameHalfWidth, FrameHalfHeight, CanvasHalfWidth;
  float SourceLeft, SourceBottom;
  float Width, Height;
  std::int32_t Column;
};

constexpr std::int32_t kSurelyOutside = 0;
constexpr std::int32_t kAskAt = 1;
constexpr std::int32_t kSurelyInside = 2;

/// The positions of the run's pixels in At's own expressions, and where each lies.
QORFX_KERNEL_BODY void TurnRunBody(RunTerms t, std::span<float> xs, std::span<float> ys,
                                   std::span<std::int32_t> where) {
  const auto count = static_cast<std::int32_t>(where.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const float dx = static_cast<float>(t.Column + i) - t.CanvasHalfWidth;
    const float sx = t.Cos * dx + t.Sin * t.Dy + t.FrameHalfWidth - t.SourceLeft;
    const float sy = t.Cos * t.Dy - t.Sin * dx + t.FrameHalfHeight - t.SourceBottom;
    xs[i] = sx;
    ys[i] = sy;
    // A position in [0, side - 1] rounds to a pixel inside; one at -1 or less, or at the side or beyond, to one
    // outside. Between, At rounds it. In 32-bit integers rather than bools, which the compiler would widen from bytes.
    const std::int32_t inside =
        (sx >= 0 ? 1 : 0) & (sx <= t.Width - 1 ? 1 : 0) & (sy >= 0 ? 1 : 0) & (sy <= t.Height - 1 ? 1 : 0);
    const std::int32_t notFar =
        (sx > -1 ? 1 : 0) & (sx < t.Width ? 1 : 0) & (sy > -1 ? 1 : 0) & (sy < t.Height ? 1 : 0);
    where[i] = inside + notFar;
  }
}

void TurnRunPlain(RunTerms t, std::span<float> xs, std::span<float> ys, std::span<std::int32_t> where) {
  TurnRunBody(t, xs, ys, where);
}

QORFX_WIDE_KERNEL void TurnRunWide(RunTerms t, std::span<float> xs, std::span<float> ys,
                                   std::span<std::int32_t> where) {
  TurnRunBody(t, xs, ys, where);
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

  /// The positions that At gives the pixels of row y from column `left` on, one for each of `xs`, `ys` and `where`,
  /// with where each lies: kSurelyInside, kSurelyOutside, or kAskAt when only At's own rounding can tell.
  template <class Pixel>
  void Run(ImageView<const Pixel> in, int y, int left, std::span<float> xs, std::span<float> ys,
           std::span<std::int32_t> where) const {
    const auto count = static_cast<std::int32_t>(where.size());
    const std::int64_t first = m_FirstColumn + left;
    // The columns are worked as 32-bit integers, whose floats are those of At's 64-bit ones, and the sides of the
    // source as floats, exact up to 2^24.
    constexpr std::int64_t kExactSide = std::int64_t{1} << 24;
    if (first < std::numeric_limits<std::int32_t>::min() ||
        first > std::numeric_limits<std::int32_t>::max() - std::int64_t{count} || in.Width() > kExactSide ||
        in.Height() > kExactSide) {
      for (std::int32_t i = 0; i < count; ++i) {
        const SourceSpot spot = At(in, left + i, y);
        xs[i] = static_cast<float>(spot.X);
        ys[i] = static_cast<float>(spot.Y);
        where[i] = spot.Inside ? kSurelyInside : kSurelyOutside;
      }
      return;
    }
    const RunTerms terms{.Cos = m_Cos,
                         .Sin = m_Sin,
                         .Dy = static_cast<float>(m_FirstRow + y) - m_CanvasHalfHeight,
                         .FrameHalfWidth = m_FrameHalfWidth,
                         .FrameHalfHeight = m_FrameHalfHeight,
                         .CanvasHalfWidth = m_CanvasHalfWidth,
                         .SourceLeft = m_SourceLeft,
                         .SourceBottom = m_SourceBottom,
                         .Width = static_cast<float>(in.Width()),
                         .Height = static_cast<float>(in.Height()),
                         .Column = static_cast<std::int32_t>(first)};
    PickKernel(TurnRunPlain, TurnRunWide)(terms, xs, ys, where);
  }

 private:
  float m_Sin, m_Cos;
  float m_FrameHalfWidth, m_FrameHalfHeight;
  float m_CanvasHalfWidth, m_CanvasHalfHeight;
  std::int64_t m_FirstColumn, m_FirstRow;
  float m_SourceLeft, m_SourceBottom;
};

void SampleBicubicMany(ImageView<const Bgr24> in, std::span<const float> xs, std::span<const float> ys,
                       std::span<Bgr24> out) {
  IP_SampleBicubicMany24(in, xs, ys, out);
}

void SampleBicubicMany(ImageView<const Rgba64> in, std::span<const float> xs, std::span<const float> ys,
                       std::span<Rgba64> out) {
  IP_SampleBicubicMany64(in, xs, ys, out);
}

/// One thread's work space for the runs of a bicubic rotation.
template <class Pixel>
struct RunSpace {
  explicit RunSpace(int width)
      : X(width), Y(width), Where(width), InsideX(width), InsideY(width), Columns(width), Read(width) {}

  std::vector<float> X, Y;
  std::vector<std::int32_t> Where;
  std::vector<float> InsideX, InsideY;  // of the pixels inside, when some are not
  std::vector<int> Columns;
  std::vector<Pixel> Read;
};

/// Bicubic reading without background taps, run by run: where the whole run lies inside, which is most of the
/// canvas, its positions go to the sampler as they are; otherwise those inside are picked out first.
template <class Pixel>
void ReadRun(ImageView<const Pixel> in, std::span<Pixel> run, int y, int left, const RotationMap& map, Pixel background,
             RunSpace<Pixel>& space) {
  const std::size_t count = run.size();
  const std::span xs = std::span(space.X).first(count);
  const std::span ys = std::span(space.Y).first(count);
  const std::span where = std::span(space.Where).first(count);
  map.Run(in, y, left, xs, ys, where);
  std::int32_t allInside = 1;
  for (const std::int32_t w : where) allInside &= w == kSurelyInside ? 1 : 0;
  if (allInside != 0) {
    SampleBicubicMany(in, xs, ys, run);
    return;
  }
  std::size_t inside = 0;
  for (std::size_t i = 0; i < count; ++i) {
    run[i] = background;
    space.InsideX[inside] = xs[i];
    space.InsideY[inside] = ys[i];
    space.Columns[inside] = static_cast<int>(i);
    const bool taken =
        where[i] == kSurelyInside || (where[i] == kAskAt && map.At(in, left + static_cast<int>(i), y).Inside);
    inside += taken ? 1 : 0;
  }
  const std::span read = std::span(space.Read).first(inside);
  SampleBicubicMany(in, std::span(space.InsideX).first(inside), std::span(space.InsideY).first(inside), read);
  for (std::size_t i = 0; i < inside; ++i) run[space.Columns[i]] = read[i];
}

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
             if (bicubic && !reading.BackgroundTaps) {
               return MapInTiles(
                   out, report, [&] { return RunSpace<Pixel>(std::min(out.Width(), kMapTileColumns)); },
                   [&](std::span<Pixel> run, int y, int left, RunSpace<Pixel>& space) {
                     ReadRun(in, run, y, left, map, reading.Background, space);
                   });
             }
             return InverseMap(in, out, reading, report, [&](int x, int y) { return map.At(in, x, y); });
           });
  });
}

}  // namespace qor
