/*
 * Each warp here works backwards: for a destination pixel it computes the source position to read.
 * The Render methods turn their record into constants and pass WarpRows a maker, which receives
 * the source's measurements once and returns the function that is then called for each pixel. That
 * function usually works in polar coordinates around a centre, lets Resolve settle positions
 * outside the picture, and reads the source by truncation or through SampleBgr24. No pixel depends
 * on another's result, so bands can run side by side. The two CImageFilter methods at the end keep
 * ripple and radial wave results in caches keyed by their settings.
 */
#include "effects/filters/warp/polar_warps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace qor {
namespace {

// Pi rounded to single precision and written out as a double, so it differs from true pi from the
// eighth significant digit on.
constexpr double kSinglePi = 3.1415927410125732;

// What every warp knows of its source.
struct Frame {
  int Width;
  int Height;
  double Diagonal;  // Its squares in 64 bits, so that no size overflows them.

  explicit Frame(const CDIB& source)
      : Width(source.GetWidth()),
        Height(source.GetHeight()),
        Diagonal(std::sqrt(static_cast<double>(std::int64_t{Height} * Height + std::int64_t{Width} * Width))) {}
};

// Where a destination pixel reads its source, or nothing for the background.
using Spot = std::optional<PointD>;

// The range is half open: with size 100, 99.9 passes and truncates to 99, while 100.0 fails. A
// value such as -0.3 fails too, although truncation would bring it to 0.
bool IsInside(double v, int size) { return v >= 0 && v < size; }  // False for NaN.

// The outside rule of the point warps: an axis whose position leaves the picture keeps the pixel's own coordinate
// with the edge clamp, and the pixel takes the background without it.
Spot Resolve(const Frame& frame, int x, int y, double sx, double sy, bool edgeClamp) {
  const bool insideX = IsInside(sx, frame.Width);
  const bool insideY = IsInside(sy, frame.Height);
  if (insideX && insideY) return PointD{sx, sy};
  if (!edgeClamp) return std::nullopt;
  // The axes fall back separately. In a 100 x 80 frame, pixel (10, 20) mapped to (-3, 25.5) reads
  // (10, 25.5), so only the column is its own.
  return PointD{insideX ? sx : x, insideY ? sy : y};
}

Bgr24 Shaded(Bgr24 pixel, int levels) {
  // Holding the shift to one full channel range changes no result, and it keeps the sum below from
  // overflowing an int.
  levels = std::clamp(levels, -255, 255);
  return MapChannels(pixel, [&](int level) { return std::clamp(level + levels, 0, 255); });
}

// The one frame of the five: `makePixelAt(frame)` works out what the warp needs of the source's size, once, and the
// function that it returns gives each destination pixel as `pixelAt(in, x, y)`, row by row in rising order within
// the band.
template <class MakePixelAt>
DIBHandle WarpRows(const DIBHandle& source, const CFilterParams& params, const MakePixelAt& makePixelAt) {
  const Progress progress = params.GetProgress();
  // The frame is that of the whole source even when this run makes only some of the rows, so all
  // bands agree on centre and radius and their rows meet without a seam.
  const auto pixelAt = makePixelAt(Frame(*source));
  return RenderRows<Bgr24>(*source, params, [&](auto in, auto out, RowRange rows) {
    return ForEachRowInOrder(rows, ByRow(progress, in.Height()), [&](int y) {
      const auto row = out.Row(y);
      for (int x = 0; x < out.Width(); ++x) row[x] = pixelAt(in, x, y);
    });
  });
}

// The pixel at a position that Resolve settled, or the background.
Bgr24 Truncated(ImageView<const Bgr24> in, const Spot& spot, Bgr24 background) {
  // A settled position is never negative, so truncation is the floor: 12.9 reads pixel 12.
  return spot ? in(Truncate(spot->x), Truncate(spot->y)) : background;
}

}  // namespace

// A warped pixel may read a row far from its own, so every band needs the whole source rather than
// a piece with a few context rows.
CSwirl::CSwirl() : Effect({.FilterID = 19, .NameStringID = 8169, .Bands = Banding::WholeSource}) {}

DIBHandle CSwirl::Render(const DIBHandle& source, const Params& params) {
  const int angle = std::clamp(params.Angle, -200, 200);
  const int falloff = std::clamp(params.Falloff, 1, 100);
  const float centreX = static_cast<float>(std::clamp(params.CentreX, 0, 1000)) * 0.001f;
  const float centreY = static_cast<float>(std::clamp(params.CentreY, 0, 1000)) * 0.001f;
  const int radiusPerMille = std::clamp(params.Radius, 0, 1000);
  const Bgr24 background = FromColorRef<Bgr24>(params.Background);
  const double maxTwist = std::abs(angle) * 0.005 * kSinglePi;
  return WarpRows(source, params, [&](const Frame& frame) {
    // The centre is cut to a whole pixel: the middle of a width of 101 is 50, not 50.5.
    const int cx = Truncate(centreX * static_cast<float>(frame.Width));
    const int cy = Truncate(centreY * static_cast<float>(frame.Height));
    const double radius = frame.Diagonal * radiusPerMille * 0.001;
    const int wholeRadius = Truncate(radius);
    // Captured by value, because the frame and the values derived from it are gone by the time the
    // rows run. The record outlives the whole WarpRows call, so a reference is enough for it.
    return [=, &params](ImageView<const Bgr24> in, int x, int y) {
      const std::int64_t dx = std::int64_t{x} - cx;
      const std::int64_t dy = std::int64_t{y} - cy;
      const auto d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      // These pixels keep their place. The test must come before the division by the radius below:
      // with a radius of 0, every distance satisfies d >= radius and returns here.
      if ((std::abs(dx) >= wholeRadius && std::abs(dy) >= wholeRadius) || d >= radius || angle == 0) return in(x, y);
      const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
      // The quotient runs from 0 at the centre to just under 1 at the edge, so the cosine falls
      // from 1 towards 0 without going negative. Halfway out with a falloff of 6 it is 0.707^6 =
      // 0.125; Angle 100 twists the centre by 90 degrees and this point by 11.25.
      const double twist = std::pow(std::cos(d / radius * 1.570796325), falloff) * maxTwist;
      const double phi = angle >= 1 ? theta + twist : theta - twist;
      // The added half makes the later truncation round to the nearest pixel: 11.7 becomes 12.2
      // and reads 12. An axis that is not mapped is already whole and needs none.
      const double sx = params.MapX ? std::cos(phi) * d + cx + 0.5 : x;
      const double sy = params.MapY ? std::sin(phi) * d + cy + 0.5 : y;
      return Truncated(in, Resolve(frame, x, y, sx, sy, params.EdgeClamp), background);
    };
  });
}

CBulge::CBulge() : Effect({.FilterID = 20, .NameStringID = 8138, .Bands = Banding::WholeSource}) {}

DIBHandle CBulge::Render(const DIBHandle& source, const Params& params) {
  const Bgr24 background = FromColorRef<Bgr24>(params.Background);
  // The sign is dropped here and only selects the profile later; 100 and -100 both give k = 0.03.
  const double k = std::abs(params.Strength * 0.0003);
  return WarpRows(source, params, [&](const Frame& frame) {
    const double cx = params.CentreX * 0.001 * frame.Width;
    const double cy = params.CentreY * 0.001 * frame.Height;
    const double radius = frame.Diagonal * params.Radius * 0.001;
    // Centre and radius are not held to a range in this warp, so their whole parts are kept in 64
    // bits.
    const std::int64_t wholeRadius = Truncate<std::int64_t>(radius);
    const std::int64_t wholeCx = Truncate<std::int64_t>(cx);
    const std::int64_t wholeCy = Truncate<std::int64_t>(cy);
    // Both profiles give the radius itself at the disc's edge, which therefore stays in place.
    const double c = radius / std::log(k * radius + 1);
    return [=, &params](ImageView<const Bgr24> in, int x, int y) {
      if (std::abs(x - wholeCx) >= wholeRadius && std::abs(y - wholeCy) >= wholeRadius) return in(x, y);
      const double dx = x - cx;
      const double dy = y - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      // At Strength 0, k is 0 and c is a division by zero; returning here keeps both out of the
      // profile.
      if (d >= radius || params.Strength == 0) return in(x, y);
      const double theta = std::atan2(dy, dx);
      // The two profiles are inverses of each other. With radius 100 and k = 0.03, c is 100 / ln 4
      // = 72.1. At d = 50 a positive strength reads from 33.3, nearer the centre, which magnifies;
      // a negative one reads from 66.1, which pinches.
      const double rho = params.Strength < 0 ? std::log(d * k + 1) * c : (std::pow(2.7182818, d / c) - 1) / k;
      // No half is added here, since the fraction is what the sampler blends by.
      const double sx = params.MapX ? std::cos(theta) * rho + cx : x;
      const double sy = params.MapY ? std::sin(theta) * rho + cy : y;
      const Spot spot = Resolve(frame, x, y, sx, sy, params.EdgeClamp);
      return spot ? SampleBgr24(in, spot->x, spot->y, params.Sampling) : background;
    };
  });
}

CRipple::CRipple() : Effect({.FilterID = 6, .NameStringID = 8164, .Bands = Banding::WholeSource}) {}

DIBHandle CRipple::Render(const DIBHandle& source, const Params& params) {
  const Bgr24 background = FromColorRef<Bgr24>(params.Background);
  const int shading = std::clamp(params.Shading, 0, 100);
  return WarpRows(source, params, [&](const Frame& frame) {
    const double cx = std::clamp(params.CentreX, 0, 1000) * 0.001 * frame.Width;
    const double cy = std::clamp(params.CentreY, 0, 1000) * 0.001 * frame.Height;
    // The lower bound of 1 keeps this divisor above 0. For a diagonal of 1000, the default 20
    // gives 8 pixels per radian, so crests lie about 50 pixels apart; the default amplitude of 8
    // gives a shift of up to 16 pixels.
    const double wavelength = std::clamp(params.Wavelength, 1, 100) * frame.Diagonal * 0.0004;
    const double amplitude = std::clamp(params.Amplitude, 1, 100) * frame.Diagonal * 0.002;
    return [=, &params](ImageView<const Bgr24> in, int x, int y) {
      const double dx = x - cx;
      const double dy = y - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double theta = std::atan2(dy, dx);
      const double wave = std::sin(d / wavelength);
      const double moved = d + wave * amplitude;
      const double sx = params.MapX ? std::cos(theta) * moved + cx + 0.5 : x;
      const double sy = params.MapY ? std::sin(theta) * moved + cy + 0.5 : y;
      const Spot spot = Resolve(frame, x, y, sx, sy, params.EdgeClamp);
      // Shading runs against the wave: at 30, a crest loses 30 levels and a wave of -0.5 gains 15.
      // The background is not shaded.
      return spot ? Shaded(Truncated(in, spot, background), Truncate(-shading * wave)) : background;
    };
  });
}

CRadialWaves::CRadialWaves() : Effect({.FilterID = 23, .NameStringID = 8161, .Bands = Banding::WholeSource}) {}

DIBHandle CRadialWaves::Render(const DIBHandle& source, const Params& params) {
  const Bgr24 background = FromColorRef<Bgr24>(params.Background);
  // Subtracted in 64 bits, so that no setting overflows. The count is whole, which lets the
  // pattern close where the angle jumps from pi to -pi.
  const auto waves = static_cast<float>(500 - std::int64_t{params.WaveSetting});
  const auto shading = static_cast<float>(params.Shading);
  // In single precision, which is what places the waves.
  return WarpRows(source, params, [&](const Frame& frame) {
    const auto cx = static_cast<float>(params.CentreX * 0.001 * frame.Width);
    const auto cy = static_cast<float>(params.CentreY * 0.001 * frame.Height);
    const auto diagonal = static_cast<float>(frame.Diagonal);
    const auto amplitude = static_cast<float>(params.Amplitude * 0.0001 * diagonal);
    return [=, &params](ImageView<const Bgr24> in, int x, int y) {
      const float dx = static_cast<float>(x) - cx;
      const float dy = static_cast<float>(y) - cy;
      const auto d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy)));
      const float theta = std::atan2(dy, dx);
      const float wave = std::sin(waves * theta);
      // The distance as a share of the diagonal scales both shift and shading, so the centre stays
      // still. With a diagonal of 1000 and Amplitude 200, the full shift is 20 pixels, and half of
      // that at the corners around a middle centre.
      const float r = d / diagonal;
      const float moved = d + amplitude * wave * r;
      // Truncated twice, and the order shows: -29.9 becomes -29, which at r = 0.47 gives -13.63
      // and so -13, where a single cut would give -14.
      const int shade = Truncate(static_cast<float>(Truncate(-shading * wave)) * r);
      const float sx = params.MapX ? std::cos(theta) * moved + cx + 0.5f : static_cast<float>(x);
      const float sy = params.MapY ? std::sin(theta) * moved + cy + 0.5f : static_cast<float>(y);
      const Spot spot = Resolve(frame, x, y, sx, sy, params.EdgeClamp);
      return spot ? Shaded(Truncated(in, spot, background), shade) : background;
    };
  });
}

CShear::CShear() : Effect({.FilterID = 24, .NameStringID = 8166, .Bands = Banding::WholeSource}) {}

DIBHandle CShear::Render(const DIBHandle& source, const Params& params) {
  const Bgr24 background = FromColorRef<Bgr24>(params.Background);
  // A factor on half the side: 0 puts the pivot in the middle, 100 gives 1.2 and so 60 percent of
  // the side, and -500 puts it at 0.
  const double pivot = params.PivotScale * 0.002 + 1;
  const double slant = params.Amount * 0.002 * 1.5;
  return WarpRows(source, params, [&](const Frame& frame) {
    const std::int64_t pivotX = Truncate<std::int64_t>(pivot * frame.Width * 0.5);
    const std::int64_t pivotY = Truncate<std::int64_t>(pivot * frame.Height * 0.5);
    return [=, &params](ImageView<const Bgr24> in, int x, int y) {
      // With Amount 200 the slant is 0.6. Ten rows above the pivot, a pixel reads 6 columns
      // further right, so the content there moves 6 to the left; below the pivot it moves the
      // other way.
      const double sx = params.Vertical ? x : x + (y - pivotY) * slant;
      const double sy = params.Vertical ? y + (x - pivotX) * slant : y;
      const Spot spot = Resolve(frame, x, y, sx, sy, false);
      return spot ? SampleBgr24(in, spot->x, spot->y, params.Sampling) : background;
    };
  });
}

DIBHandle CImageFilter::GetRippleImage(const CRippleParams& params) {
  const DIBHandle from = m_Source;
  // The key must name every setting that the ripple's Render reads, or a change to the omitted one
  // would return the image made before it. A new field of the record belongs here too.
  const CacheKey key(params.CentreX, params.CentreY, params.Amplitude, params.Wavelength, params.Shading, params.MapX,
                     params.MapY, params.EdgeClamp, params.Background);
  return m_Caches.RippleImage.Get(key, [&] { return CRipple().Apply(from, params); });
}

DIBHandle CImageFilter::GetRadialWavesImage(const CRadialWavesParams& params) {
  const DIBHandle from = m_Source;
  // The same rule holds for the radial waves: each field that shapes the image is in the key.
  const CacheKey key(params.CentreX, params.CentreY, params.Amplitude, params.WaveSetting, params.Shading, params.MapX,
                     params.MapY, params.EdgeClamp, params.Background);
  return m_Caches.RadialWavesImage.Get(key, [&] { return CRadialWaves().Apply(from, params); });
}

}  // namespace qor
