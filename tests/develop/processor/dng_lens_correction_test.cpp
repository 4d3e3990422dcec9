// The lens correction by a rectilinear model. Expected levels come from the model's formula and the cubic kernel
// worked out here; reals are rounded down, so a position that lands a hair below a whole pixel may cost one level.
#include "develop/processor/dng_lens_correction.h"

#include <cmath>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Radial = std::array<double, 4>;

// A model of one radial set per plane, and one tangential pair for all of them.
CDNGLensCorrectionParams Lens(const std::vector<Radial>& planes, std::array<double, 2> tangential = {0, 0},
                              dng_point_real64 centre = {0.5, 0.5}) {
  std::array<dng_vector, kMaxColorPlanes> radial;
  std::array<dng_vector, kMaxColorPlanes> tan;
  for (std::size_t p = 0; p < planes.size(); ++p) {
    radial[p] = dng_vector(4);
    for (std::uint32_t i = 0; i < 4; ++i) radial[p][i] = planes[p][i];
    tan[p] = dng_vector(2);
    tan[p][0] = tangential[0];
    tan[p][1] = tangential[1];
  }
  CDNGLensCorrectionParams params;
  params.WarpParams =
      dng_warp_params_rectilinear(static_cast<std::uint32_t>(planes.size()), radial, tan, {centre.V, centre.H});
  return params;
}

// 21 x 11, centre (10, 5): red falls by 5 a column, green climbs 8 a column and 1 a row, blue 10 a column and 3 a row.
DIBHandle Ramps(PixelFormatCode format = PF_BGR24) {
  if (format == PF_RGBA64) {
    return MakeImage<Rgba64>(21, 11, [](int x, int y) { return Rgb16(200 - 5 * x, 8 * x + y, 10 * x + 3 * y, 4000); });
  }
  return MakeImage<Bgr24>(21, 11, [](int x, int y) { return Rgb8(200 - 5 * x, 8 * x + y, 10 * x + 3 * y); });
}

void ExpectLevel(int actual, double exact) {
  EXPECT_LE(actual, std::floor(exact));
  EXPECT_GE(actual, std::floor(exact) - 1);
}

TEST(DNGLensCorrection, SamplesEachColourWhereItsPlaneSays) {
  // A ratio of 0.5 reads (0.5 x + 5, 0.5 y + 2.5): whole and half positions, where the kernel is exact on ramps.
  // With three planes green reads where it lies and blue reads the centre (ratio 0).
  const DIBHandle one = CDNGLensCorrection().Apply(Ramps(), Lens({{0.5, 0, 0, 0}}));
  const DIBHandle three = CDNGLensCorrection().Apply(Ramps(), Lens({{0.5, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}));
  ASSERT_TRUE(one && three);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 21; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const double sx = 0.5 * x + 5;
      const double sy = 0.5 * y + 2.5;
      const Bgr24 a = PixelAt<Bgr24>(one, x, y);
      ExpectLevel(a.R, 200 - 5 * sx);
      ExpectLevel(a.G, 8 * sx + sy);
      ExpectLevel(a.B, 10 * sx + 3 * sy);
      const Bgr24 b = PixelAt<Bgr24>(three, x, y);
      ExpectLevel(b.R, 200 - 5 * sx);
      ExpectLevel(b.G, 8 * x + y);
      EXPECT_EQ(b.B, 115);
    }
  }
}

TEST(DNGLensCorrection, CountsTheCentreFromTheTopOfThePicture) {
  // Ratio 0 sends every pixel to the centre: column trunc(21 x 0.5) = 10, row trunc(11 x 0.3) = 3 from the top.
  const DIBHandle source = MakeScene(21, 11);
  const DIBHandle result = CDNGLensCorrection().Apply(source, Lens({{0, 0, 0, 0}}, {0, 0}, {0.3, 0.5}));
  ASSERT_TRUE(result);
  EXPECT_TRUE(SameImage(result, MakeFlat(21, 11, PixelAt<Bgr24>(source, 10, 3))));
}

TEST(DNGLensCorrection, MovesByTheTangentialTermAloneWhenTheRadialOneIsANoOp) {
  // On the centre row dv = 0: the shift is across only, t1 (r2 + 2 dh^2) = 3 t1 dh^2, with dh = -8 / sqrt(11^2 +
  // 6^2) at column 2. Blue there is the cubic sum across the ramp at that position.
  const DIBHandle result = CDNGLensCorrection().Apply(Ramps(), Lens({{1, 0, 0, 0}}, {0, 0.05}));
  ASSERT_TRUE(result);
  const double reach = std::sqrt(157.0);
  const double dh = -8 / reach;
  const double sx = (3 * 0.05 * dh * dh + dh) * reach + 10;
  const auto weight = [](double t) {
    t = std::abs(t);
    return t < 1 ? 1 - 2 * t * t + t * t * t : t < 2 ? 4 - 8 * t + 5 * t * t - t * t * t : 0.0;
  };
  const int base = static_cast<int>(std::floor(sx));
  double blue = 0;
  for (int i = -1; i <= 2; ++i) blue += weight(sx - (base + i)) * (10 * (base + i) + 3 * 5);
  ExpectLevel(PixelAt<Bgr24>(result, 2, 5).B, blue);
  EXPECT_EQ(PixelAt<Bgr24>(result, 10, 5), PixelAt<Bgr24>(Ramps(), 10, 5));
}

TEST(DNGLensCorrection, BlacksOutWhatComesFromOutsideAndWritesIntoAGivenDestination) {
  // Ratio 2 reads column 2 x - 10: columns below 5 and above 14 come from outside.
  const DIBHandle source = Ramps(PF_RGBA64);
  CDNGLensCorrectionParams params = Lens({{2, 0, 0, 0}});
  const DIBHandle fresh = CDNGLensCorrection().Apply(source, params);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(PixelAt<Rgba64>(fresh, 4, 5), Rgb16(0, 0, 0, 0));
  EXPECT_EQ(PixelAt<Rgba64>(fresh, 10, 5), PixelAt<Rgba64>(source, 10, 5));

  params.m_Destination = MakeFlat(21, 11, Rgb16(1, 2, 3, 777));
  const DIBHandle given = CDNGLensCorrection().Apply(source, params);
  EXPECT_EQ(given.Get(), params.m_Destination.Get());
  EXPECT_EQ(PixelAt<Rgba64>(given, 15, 0), Rgb16(0, 0, 0, 777));
  EXPECT_EQ(PixelAt<Rgba64>(given, 10, 5), PixelAt<Rgba64>(source, 10, 5));

  // A model that changes nothing copies the source, destination or not.
  CDNGLensCorrectionParams nothing = Lens({{1, 0, 0, 0}});
  nothing.m_Destination = params.m_Destination;
  const DIBHandle copy = CDNGLensCorrection().Apply(source, nothing);
  EXPECT_NE(copy.Get(), nothing.m_Destination.Get());
  EXPECT_NE(copy.Get(), source.Get());
  EXPECT_TRUE(SameImage(copy, source));
}

TEST(DNGLensCorrection, ARegionOfItsSourceRectangleMatchesTheFullRun) {
  // 1: an even height, a centre off the middle and a strong barrel along the top rows: a warp that counted the centre
  // from the other end than the source rectangle would read rows 6 to 9, below the rectangle that it was given.
  // 2: the first plane does nothing and blue is drawn from 1.3 times as far out, so pixel (64, 8) reads blue at
  // (71.2, 3.2), beyond the first plane's rectangle (50 to 70) and its margin.
  // 3: the radial part does nothing and the tangential one moves (64, 8) across by t1 (r2 + 2 dh^2) x 47.5 = 8.4.
  struct Case {
    int Width, Height;
    CDNGLensCorrectionParams Params;
    RECT Wanted;
  };
  const Case cases[] = {
      {41, 24, Lens({{1, -0.4, 0.02, 0}, {1, -0.38, 0, 0}, {1, -0.42, 0, 0.01}}, {0.002, -0.001}, {0.3, 0.55}),
       RECT{2, 0, 16, 3}},
      {81, 48, Lens({{1, 0, 0, 0}, {1, 0, 0, 0}, {1.3, 0, 0, 0}}), RECT{55, 8, 65, 14}},
      {81, 48, Lens({{1, 0, 0, 0}}, {0, 0.2}), RECT{55, 8, 65, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Width);
    const DIBHandle full = MakeScene(c.Width, c.Height);
    CDNGLensCorrectionParams params = c.Params;
    const DIBHandle whole = CDNGLensCorrection().Apply(full, params);
    ASSERT_TRUE(whole);

    params.FullWidth = c.Width;
    params.FullHeight = c.Height;
    const RECT& wanted = c.Wanted;
    const RECT needed = CDNGLensCorrection::SourceRect(wanted, params);
    ASSERT_TRUE(needed.left <= wanted.left && needed.top <= wanted.top && needed.right >= wanted.right &&
                needed.bottom >= wanted.bottom);
    const int width = needed.right - needed.left;
    const int height = needed.bottom - needed.top;
    params.Area = needed;
    const DIBHandle part = CDNGLensCorrection().Apply(
        MakeImage<Bgr24>(width, height,
                         [&](int x, int y) { return PixelAt<Bgr24>(full, x + needed.left, y + needed.top); }),
        params);
    ASSERT_TRUE(part);
    for (int y = wanted.top; y < wanted.bottom; ++y) {
      for (int x = wanted.left; x < wanted.right; ++x) {
        ASSERT_EQ(PixelAt<Bgr24>(part, x - needed.left, y - needed.top), PixelAt<Bgr24>(whole, x, y)) << x << ", " << y;
      }
    }
  }
}

TEST(DNGLensCorrection, SourceRectSpansTheMappedGridAndAMargin) {
  // 4000 x 3000 about (2000, 1500): the corner lies at distance 2500, r2 = 1, ratio 1 - 0.2 = 0.8, so it maps to
  // (400, 300).
  CDNGLensCorrectionParams params = Lens({{1, -0.2, 0, 0}});
  params.FullWidth = 4000;
  params.FullHeight = 3000;
  EXPECT_EQ(CDNGLensCorrection::SourceRect({2000, 1500, 2000, 1500}, params), (RECT{1995, 1495, 2005, 1505}));
  const RECT corner = CDNGLensCorrection::SourceRect({0, 0, 0, 0}, params);
  EXPECT_EQ(corner.left, 0);
  EXPECT_EQ(corner.top, 0);
  EXPECT_NEAR(corner.right, 405, 1);
  EXPECT_NEAR(corner.bottom, 305, 1);
  // One pixel wide: the grid still steps across, and the margin is held inside the picture.
  CDNGLensCorrectionParams still = Lens({{1, 0, 0, 0}});
  still.FullWidth = 4000;
  still.FullHeight = 3000;
  const RECT thin = CDNGLensCorrection::SourceRect({3999, 10, 4000, 2990}, still);
  EXPECT_NEAR(thin.left, 3994, 1);
  EXPECT_EQ(thin.right, 4000);
}

TEST(DNGLensCorrection, FailsOnOtherDepthsAndWhenCancelled) {
  const CDNGLensCorrectionParams params = Lens({{0.9, 0, 0, 0}});
  CDNGLensCorrection filter;
  const DIBHandle grey = MakeFlat<Grey8>(5, 3, 7);
  EXPECT_FALSE(filter.Warp(*MakeFlat<Grey8>(5, 3, 0), *grey, params));
  EXPECT_FALSE(filter.Warp(*MakeFlat(5, 3, Rgb8(0, 0, 0)), *Ramps(PF_RGBA64), params));
  CDNGLensCorrectionParams cancelled = params;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(filter.Apply(Ramps(), cancelled));
}

}  // namespace
}  // namespace qor
