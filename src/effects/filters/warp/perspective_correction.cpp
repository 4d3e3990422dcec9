#include "effects/filters/warp/perspective_correction.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "effects/filters/warp/inverse_map.h"
#include "platform/rect.h"

namespace qor {
namespace {

// The literal map puts identity corners a rounding error below whole positions in places, which truncation would
// turn into a pixel; this much is far below any real move.
constexpr double kWholeSlack = 1e-9;

// How destination pixels lie in the frame of the corners, and the source in it.
struct FramePlacement {
  double FrameWidth;
  double FrameHeight;
  std::int64_t CropLeft;   // The destination's first column in the frame.
  std::int64_t RowOffset;  // The destination's bottom row in the frame, counted from the bottom.
  double SourceLeft;       // The source's first column in the frame.
  double SourceBottom;     // The frame's top row as a row of the source, counted from the bottom.
  // The edge clamp of a part: the whole run's result's column and row (from the bottom) of destination pixel (0, 0),
  // and the frame's rows below the source.
  std::optional<POINT> WholeOrigin;
  std::int64_t RowsBelowSource = 0;

  static FramePlacement Of(const CPerspectiveCorrectionParams& params, SIZE source, SIZE output) {
    if (!params.Crop) {
      return {.FrameWidth = static_cast<double>(source.cx),
              .FrameHeight = static_cast<double>(source.cy),
              .CropLeft = 0,
              .RowOffset = std::int64_t{source.cy} - output.cy,
              .SourceLeft = 0,
              .SourceBottom = static_cast<double>(source.cy),
              .WholeOrigin = std::nullopt};
    }
    const SIZE frame = SizeOf(params.FrameRect);
    FramePlacement placement{.FrameWidth = static_cast<double>(frame.cx),
                             .FrameHeight = static_cast<double>(frame.cy),
                             .CropLeft = params.CropRect.left,
                             .RowOffset = std::int64_t{frame.cy} - params.CropRect.bottom,
                             .SourceLeft = static_cast<double>(params.PlacementRect.left),
                             .SourceBottom = static_cast<double>(params.PlacementRect.bottom),
                             .WholeOrigin = std::nullopt};
    if (params.EdgeClamp && params.WholeOutputRect) {
      const RECT& whole = *params.WholeOutputRect;
      placement.WholeOrigin = POINT{Saturate<LONG>(std::int64_t{params.CropRect.left} - whole.left),
                                    Saturate<LONG>(std::int64_t{whole.bottom} - params.CropRect.bottom)};
      placement.RowsBelowSource = std::int64_t{frame.cy} - params.PlacementRect.bottom;
    }
    return placement;
  }
};

class PerspectiveMap {
 public:
  PerspectiveMap(const PerspectiveMatrix& matrix, const FramePlacement& placement, bool edgeClamp)
      : m_Matrix(matrix), m_Placement(placement), m_EdgeClamp(edgeClamp) {}

  template <class Pixel>
  SourceSpot At(ImageView<const Pixel> in, int x, int y) const {
    const auto& m = m_Matrix;
    const double u = static_cast<double>(x + m_Placement.CropLeft) / m_Placement.FrameWidth;
    const double v = static_cast<double>(y + m_Placement.RowOffset) / m_Placement.FrameHeight;
    const double den = u * m[6] + v * m[7] + m[8];
    double sx = (u * m[0] + v * m[1] + m[2]) / den * m_Placement.FrameWidth - m_Placement.SourceLeft + kWholeSlack;
    double sy = m_Placement.SourceBottom - (u * m[3] + v * m[4] + m[5]) / den * m_Placement.FrameHeight + kWholeSlack;
    if (m_EdgeClamp && m_Placement.WholeOrigin) return ClampedAsWhole(in, x, y, sx, sy);
    // Tests that are false for positions that are not numbers too.
    const bool insideX = sx >= 0 && sx < in.Width();
    const bool insideY = sy >= 0 && sy < in.Height();
    if (m_EdgeClamp) {
      if (!insideX) sx = std::clamp(x, 0, in.Width() - 1);
      if (!insideY) sy = std::clamp(y, 0, in.Height() - 1);
    }
    const bool inside = m_EdgeClamp || (insideX && insideY);
    return {.X = sx, .Y = sy, .PixelX = Truncate(sx), .PixelY = Truncate(sy), .Inside = inside};
  }

 private:
  // The edge clamp of a part of the whole picture: positions are judged against the frame, which the whole run's
  // source fills, and one beyond it takes the coordinate of the pixel in the whole run's result; a position that the
  // part does not hold is held to its edge.
  template <class Pixel>
  SourceSpot ClampedAsWhole(ImageView<const Pixel> in, int x, int y, double sx, double sy) const {
    const FramePlacement& p = m_Placement;
    const auto inFrame = [](double v, double size) { return v >= 0 && v < size; };
    double fx = sx + p.SourceLeft;
    double fy = sy + static_cast<double>(p.RowsBelowSource);
    if (!inFrame(fx, p.FrameWidth)) fx = std::clamp<double>(std::int64_t{x} + p.WholeOrigin->x, 0, p.FrameWidth - 1);
    if (!inFrame(fy, p.FrameHeight)) fy = std::clamp<double>(std::int64_t{y} + p.WholeOrigin->y, 0, p.FrameHeight - 1);
    sx = fx - p.SourceLeft;
    sy = fy - static_cast<double>(p.RowsBelowSource);
    if (!inFrame(sx, in.Width())) sx = std::clamp<double>(sx, 0, in.Width() - 1);
    if (!inFrame(sy, in.Height())) sy = std::clamp<double>(sy, 0, in.Height() - 1);
    return {.X = sx, .Y = sy, .PixelX = Truncate(sx), .PixelY = Truncate(sy), .Inside = true};
  }

  PerspectiveMatrix m_Matrix;
  FramePlacement m_Placement;
  bool m_EdgeClamp;
};

// The percentage of the progress slice, rounded half away from zero.
RowReporter ByRoundedPercent(const Progress& progress) {
  return [progress](RowsDone done) {
    return progress.Report(RoundHalfAway(progress.At(static_cast<double>(done.Count) / done.Total) * 100), 100);
  };
}

}  // namespace

CPerspectiveCorrection::CPerspectiveCorrection() : Effect({.NameStringID = 8157, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CPerspectiveCorrection::Render(const DIBHandle& source, const Params& params) {
  const SIZE frame = SizeOf(params.FrameRect);
  if (!params.Corners || frame.cx <= 0 || frame.cy <= 0) return {};
  m_Quad = PerspectiveQuad::Normalised(frame, *params.Corners);
  // Corners of no quadrilateral move no point, and so no pixel.
  if (m_Quad.IsDegenerate() || (!params.SkipQuadCheck && !IsValidPerspectiveQuad(m_Quad))) return CopyDIB(source);

  SIZE output = source->GetSize();
  if (params.Crop) {
    output = SizeOf(params.CropRect);
  } else if (params.OutputSize.cx != 0 && params.OutputSize.cy != 0) {
    output = params.OutputSize;
  }
  const PerspectiveMap map(ComputePerspectiveMatrix(m_Quad), FramePlacement::Of(params, source->GetSize(), output),
                           params.EdgeClamp);
  const RowReporter report = ByRoundedPercent(params.GetProgress());
  return Filled(NewDIBLike(*source, output.cx, output.cy), [&](CDIB& result) {
    return TransformPixels<Bgr24, Rgba64>(*source, result, [&](auto in, auto out) {
      using Pixel = typename decltype(out)::Value;
      const bool bicubic = params.Sampling != WarpSampling::Nearest && params.Sampling != WarpSampling::Bilinear;
      const bool taps = bicubic && params.BackgroundTaps && !params.EdgeClamp;
      const SpotReading<Pixel> reading{.Sampling = params.Sampling,
                                       .Background = FromColorRef<Pixel>(params.Background),
                                       .BackgroundTaps = taps ? std::optional(params.Background) : std::nullopt};
      return InverseMap(in, out, reading, report, [&](int x, int y) { return map.At(in, x, y); });
    });
  });
}

}  // namespace qor
