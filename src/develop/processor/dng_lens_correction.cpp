#include "develop/processor/dng_lens_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/sample.h"
#include "platform/rect.h"
#include "platform/trace.h"

namespace qor {
namespace {

// The optical centre in whole pixels of the full picture, rows from the top, and the distance from it to the farthest
// corner, which normalises every offset. Warp and SourceRect share it, so that both measure from one centre.
struct LensFrame {
  LensFrame(int fullWidth, int fullHeight, const dng_point_real64& centre)
      : CentreX(Truncate(fullWidth * centre.H)), CentreY(Truncate(fullHeight * centre.V)) {
    const double across = std::max(std::abs(1.0 * fullWidth - CentreX), std::abs(1.0 * CentreX));
    const double down = std::max(std::abs(1.0 * fullHeight - CentreY), std::abs(1.0 * CentreY));
    Reach = std::sqrt(across * across + down * down);
  }

  int CentreX;
  int CentreY;
  double Reach;
};

// Where a destination pixel's colours come from, in source pixels.
struct ChannelSpots {
  PointD Red, Green, Blue;
};

// The planes that the model moves colours by: one moves all three, a second green and a third blue.
int PlanesOf(const dng_warp_params_rectilinear& model) {
  return static_cast<int>(std::clamp<std::uint32_t>(model.Planes, 1, 3));
}

// Where the pixel at normalised offset (nx, ny) from the centre comes from by one plane, in full-picture pixels.
PointD SpotOf(const dng_warp_params_rectilinear& model, const LensFrame& frame, int plane, double nx, double ny,
              bool radial, bool tangential) {
  const auto p = static_cast<std::uint32_t>(plane);
  const double r2 = std::min(nx * nx + ny * ny, 1.0);
  const double ratio = radial ? model.EvaluateRatio(p, r2) : 1.0;
  const dng_point_real64 shift =
      tangential ? model.EvaluateTangential(p, r2, {ny, nx}, {ny * ny, nx * nx}) : dng_point_real64{};
  return {(shift.H + ratio * nx) * frame.Reach + frame.CentreX, (shift.V + ratio * ny) * frame.Reach + frame.CentreY};
}

}  // namespace

CDNGLensCorrection::CDNGLensCorrection() : Effect({.FilterID = 0, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CDNGLensCorrection::Render(const DIBHandle& source, const Params& params) {
  const DeltaTimer timer("**************************************************************CDNGLensCorrection");
  if (params.WarpParams.IsNOPAll()) return CopyDIB(source);
  const DIBHandle& given = params.m_Destination;
  DIBHandle destination = given ? given : NewDIBLike(*source);
  if (!given && destination && destination->GetBitCount() == 64) FillPixels(WriteView<Rgba64>(*destination), {});
  return Filled(std::move(destination), [&](CDIB& out) { return Warp(out, *source, params); });
}

bool CDNGLensCorrection::Warp(CDIB& destination, const CDIB& source, const Params& params) {
  const int bitCount = source.GetBitCount();
  if ((bitCount != 24 && bitCount != 64) || destination.GetBitCount() != bitCount) return false;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const int fullWidth = params.FullWidth > 0 ? params.FullWidth : width;
  const int fullHeight = params.FullHeight > 0 ? params.FullHeight : height;
  const dng_warp_params_rectilinear model = params.WarpParams;
  const LensFrame frame(fullWidth, fullHeight, model.Center);
  const double reach = frame.Reach;
  // Destination and source pixel (0, 0) lie here in the full picture.
  const int offsetX = params.Area.left;
  const int offsetY = params.Area.top;
  const bool radial = !model.IsRadNOPAll();
  const bool tangential = !model.IsTanNOPAll();
  const int planes = PlanesOf(model);

  const auto spotsAt = [&](int x, double ny) {
    const double nx = (1.0 * offsetX - frame.CentreX + x) / reach;
    ChannelSpots spots;
    for (int plane = 0; plane < planes; ++plane) {
      const PointD inFull = SpotOf(model, frame, plane, nx, ny, radial, tangential);
      const PointD spot{inFull.x - offsetX, inFull.y - offsetY};
      if (plane == 0) spots = {spot, spot, spot};
      if (plane == 1) spots.Green = spot;
      if (plane == 2) spots.Blue = spot;
    }
    return spots;
  };
  const auto inside = [&](const PointD& spot) {
    return spot.x >= 0 && spot.x < width && spot.y >= 0 && spot.y < height;
  };

  const Progress progress = params.GetProgress();
  const int rows = destination.GetHeight();
  const RowReporter report([&](RowsDone done) { return done.Row % 100 != 0 || progress.Report(done.Count, rows); });
  const auto run = [&](auto in, auto out) {
    // Rows from the top, as the model counts them.
    in = in.Flipped();
    out = out.Flipped();
    return ForEachRow(rows, report, [&](int y) {
      const double ny = (1.0 * offsetY - frame.CentreY + y) / reach;
      const auto row = out.Row(y);
      for (int x = 0; x < out.Width(); ++x) {
        const ChannelSpots spots = spotsAt(x, ny);
        auto& pixel = row[x];
        if (!inside(spots.Red) || !inside(spots.Green) || !inside(spots.Blue)) {
          pixel = WithRgb(pixel, 0, 0, 0);
        } else if constexpr (std::is_same_v<std::remove_reference_t<decltype(pixel)>, Bgr24>) {
          pixel =
              IP_SampleBicubicPerChannel24(in, spots.Green, spots.Red, spots.Blue, std::nullopt, BaseRounding::Down);
        } else {
          pixel =
              IP_SampleBicubicPerChannel64(in, spots.Green, spots.Red, spots.Blue, std::nullopt, BaseRounding::Down);
        }
      }
    });
  };
  if (bitCount == 24) return run(ReadView<Bgr24>(source), WriteView<Bgr24>(destination));
  return run(ReadView<Rgba64>(source), WriteView<Rgba64>(destination));
}

RECT CDNGLensCorrection::SourceRect(const RECT& destination, const Params& params) {
  const int fullWidth = params.FullWidth > 0 ? params.FullWidth : Width(destination);
  const int fullHeight = params.FullHeight > 0 ? params.FullHeight : Height(destination);
  const dng_warp_params_rectilinear& model = params.WarpParams;
  const LensFrame frame(fullWidth, fullHeight, model.Center);
  const DeltaTimer timer("SourceRect Calc");

  RECT out = destination;
  const std::int64_t stepX = std::max<std::int64_t>(1, (std::int64_t{destination.right} - destination.left) / 2);
  const std::int64_t stepY = std::max<std::int64_t>(1, (std::int64_t{destination.bottom} - destination.top) / 2);
  // Every plane and the tangential part count: a colour whose plane moves further than the first one's would
  // otherwise read beyond the rectangle, and a region would not match the same pixels of the whole picture.
  const bool radial = !model.IsRadNOPAll();
  const bool tangential = !model.IsTanNOPAll();
  for (std::int64_t y = destination.top; y <= destination.bottom; y += stepY) {
    for (std::int64_t x = destination.left; x <= destination.right; x += stepX) {
      const double nx = (x - frame.CentreX) / frame.Reach;
      const double ny = (y - frame.CentreY) / frame.Reach;
      for (int plane = 0; plane < PlanesOf(model); ++plane) {
        const PointD spot = SpotOf(model, frame, plane, nx, ny, radial, tangential);
        const int sx = Truncate(spot.x);
        const int sy = Truncate(spot.y);
        out = {std::min<LONG>(out.left, sx), std::min<LONG>(out.top, sy), std::max<LONG>(out.right, sx),
               std::max<LONG>(out.bottom, sy)};
      }
    }
  }
  constexpr int kMargin = 5;
  return {std::max<LONG>(Saturate<LONG>(std::int64_t{out.left} - kMargin), 0),
          std::max<LONG>(Saturate<LONG>(std::int64_t{out.top} - kMargin), 0),
          std::min<LONG>(Saturate<LONG>(std::int64_t{out.right} + kMargin), fullWidth),
          std::min<LONG>(Saturate<LONG>(std::int64_t{out.bottom} + kMargin), fullHeight)};
}

}  // namespace qor
