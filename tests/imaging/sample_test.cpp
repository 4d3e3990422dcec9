#include "imaging/sample.h"

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "platform/rounding.h"
#include "platform/wide_kernels.h"
#include "support/images.h"

namespace qor {
namespace {

/// An image whose pixel (x, y) in the samplers' coordinates (rows from the bottom) is f(x, y).
template <class Pixel, class F>
DIBHandle MakeBottomUp(int width, int height, const F& f) {
  return MakeImage<Pixel>(width, height, [&](int x, int yTop) { return f(x, height - 1 - yTop); });
}

template <class Pixel>
ImageView<const Pixel> View(const DIBHandle& image) {
  return ReadView<Pixel>(*image);
}

TEST(CubicKernelWeight, TheKernelAtItsKnots) {
  const std::pair<float, float> cases[] = {{0, 1},          {0.5f, 0.625f},   {-0.5f, 0.625f}, {1, 0},
                                           {1.5f, -0.125f}, {-1.5f, -0.125f}, {2, 0},          {3, 0}};
  for (const auto& [t, w] : cases) EXPECT_EQ(CubicKernelWeight(t), w) << t;
}

TEST(SampleBilinear, TruncatedBaseAndEdges) {
  // Each channel linear in x and y, so that bilinear sampling gives the plane itself.
  const DIBHandle image =
      MakeBottomUp<Bgr24>(5, 3, [](int x, int y) { return Rgb8(10 * x + 50 * y, 200 - 20 * x, 3 * x + 7 * y + 1); });
  const auto view = View<Bgr24>(image);
  struct Case {
    double X, Y;
    Bgr24 Expected;
  };
  const Case cases[] = {
      {1.25, 0.5, Rgb8(37, 175, 8)},     // 37.5, 175, 8.25 truncated
      {4, 2, Rgb8(140, 120, 27)},        // the last pixel exactly
      {4.7, 1, Rgb8(90, 120, 20)},       // beyond the last column: the column itself
      {-0.3, 1, Rgb8(50, 200, 8)},       // just before the first column counts as 0, not as an extrapolation
      {-1000, 1e9, Rgb8(100, 200, 15)},  // far outside: the nearest pixel
      {std::nan(""), 0, Rgb8(0, 200, 1)},
  };
  for (const auto& [x, y, expected] : cases) EXPECT_EQ(IP_SampleBilinear24(view, x, y), expected) << x << ", " << y;

  // Red at (2.5, 0) is 25, blue at (0, 1.5) is 11.5.
  EXPECT_EQ(IP_SampleBilinearRedBlue24(view, {2.5, 0}, {0, 1.5}, 77), Rgb8(25, 77, 11));
  EXPECT_EQ(IP_SampleBilinear24({}, 1, 1), Rgb8(0, 0, 0));
}

TEST(SampleBilinear, PerChannelBasesByEitherRounding) {
  // Blue x^2, green 10 + x + 50 y, red 200 - x^2: curved, so that the pair of columns used shows.
  const DIBHandle image =
      MakeBottomUp<Bgr24>(15, 2, [](int x, int y) { return Rgb8(200 - x * x, 10 + x + 50 * y, x * x); });
  const auto view = View<Bgr24>(image);
  // Red at 10.6: to the nearest, columns 11 and 12 with fraction -0.4 (79 x 1.4 - 56 x 0.4 = 88.2); down, columns
  // 10 and 11 with 0.6 (100 x 0.4 + 79 x 0.6 = 87.4). Blue at 3.5 gives 12 either way (16 x 1.5 - 25 x 0.5 = 11.5 and
  // 9 x 0.5 + 16 x 0.5 = 12.5, both to the even), green at (2, 0.5) the mean of 12 and 62.
  EXPECT_EQ(IP_SampleBilinearPerChannel24(view, {10.6, 0}, {3.5, 0}, {2, 0.5}, BaseRounding::Nearest),
            Rgb8(88, 37, 12));
  EXPECT_EQ(IP_SampleBilinearPerChannel24(view, {10.6, 0}, {3.5, 0}, {2, 0.5}, BaseRounding::Down), Rgb8(87, 37, 12));
  // Callers that round down get the level rounded down too: red at 10.3 is 100 x 0.7 + 79 x 0.3 = 93.7 from the
  // same two columns either way.
  EXPECT_EQ(IP_SampleBilinearPerChannel24(view, {10.3, 0}, {3, 0}, {2, 0}, BaseRounding::Nearest), Rgb8(94, 12, 9));
  EXPECT_EQ(IP_SampleBilinearPerChannel24(view, {10.3, 0}, {3, 0}, {2, 0}, BaseRounding::Down), Rgb8(93, 12, 9));
  // Rounding down from just before the first column would leave the image; it reads column 0. Far beyond: the last.
  EXPECT_EQ(IP_SampleBilinearPerChannel24(view, {-0.3, 0}, {1e6, 1}, {-7, 9}, BaseRounding::Down), Rgb8(200, 60, 196));

  // 64 bits: words R = 100 x^2, G = 1000 + 10 x + 500 y, B = 7 x, A = 3000 + 100 x + 1000 y; the fourth word goes
  // with green at (2, 0.5): (3200 + 4200) / 2, not with blue at (4, 1), where it would be 4400.
  const DIBHandle deep = MakeBottomUp<Rgba64>(15, 2, [](int x, int y) {
    return Rgb16(100 * x * x, 1000 + 10 * x + 500 * y, 7 * x, static_cast<std::uint16_t>(3000 + 100 * x + 1000 * y));
  });
  EXPECT_EQ(IP_SampleBilinearPerChannel64(View<Rgba64>(deep), {10.6, 0}, {4, 1}, {2, 0.5}, BaseRounding::Nearest),
            Rgb16(11180, 1270, 28, 3700));  // 12100 x 1.4 - 14400 x 0.4
}

TEST(SampleBilinear, SixtyFourBitsBetweenTheGivenRows) {
  const DIBHandle image = MakeBottomUp<Rgba64>(5, 3, [](int x, int y) {
    return Rgb16(1000 * x, 5000 * y, 100 * x + 1000 * y, static_cast<std::uint16_t>(60000));
  });
  const auto view = View<Rgba64>(image);
  EXPECT_EQ(IP_SampleBilinear64(view, 2.5, 1.25, 1), Rgb16(2500, 6250, 1500, 60000));
  // At the last row the upper row is that row itself.
  EXPECT_EQ(IP_SampleBilinear64(view, 2.5, 2, 2), Rgb16(2500, 10000, 2250, 60000));
  EXPECT_EQ(IP_SampleBilinear64(view, -0.4, 1, 1), Rgb16(0, 5000, 1000, 60000));
}

TEST(SampleQuarterPel, IntegerWeightsPerPhase) {
  // Blue by the table below (rows from the bottom), green one more, red 255 minus it.
  const int blue[3][5] = {{1, 2, 3, 4, 5}, {6, 10, 200, 8, 9}, {11, 30, 77, 12, 13}};
  const DIBHandle image = MakeBottomUp<Bgr24>(5, 3, [&](int x, int y) {
    const int b = blue[y][x];
    return Rgb8(255 - b, b + 1, b);
  });
  const auto view = View<Bgr24>(image);
  struct Case {
    double X, Y;
    Bgr24 Expected;
  };
  const Case cases[] = {
      // (0.75, 0.25) from (1, 1): (9 p10 + 3 p00 + 3 p11 + p01) >> 4 = 2091 >> 4, 2107 >> 4, 1989 >> 4.
      {1.75, 1.25, Rgb8(124, 131, 130)},
      // (0.5, 0): (p00 + p10) >> 1.
      {1.5, 1, Rgb8(150, 106, 105)},
      {1, 2, Rgb8(225, 31, 30)},
      {4.5, 2, Rgb8(242, 14, 13)},  // the last column is its own neighbour
      {-0.25, 1, Rgb8(249, 7, 6)},  // just before the first column: that column, not nothing
  };
  for (const auto& [x, y, expected] : cases) {
    EXPECT_EQ(IP_SampleQuarterPel24(view, x, y), expected) << x << ", " << y;
  }
}

TEST(SampleBicubic, InsideAndAtTheBorder) {
  const DIBHandle scene = MakeScene(9, 7);
  EXPECT_EQ(IP_SampleBicubic24(View<Bgr24>(scene), 2, 2, std::nullopt), ReadView<Bgr24>(*scene)(2, 2));
  EXPECT_EQ(IP_SampleBicubic24(View<Bgr24>(scene), 0, 0, std::nullopt), ReadView<Bgr24>(*scene)(0, 0));

  // Row 1 is blue 10, 20, 40, 80, 160, green 100 .. 60, red 50; the rows around it carry weight 0 at y = 1.
  const DIBHandle row = MakeBottomUp<Bgr24>(5, 3, [](int x, int y) {
    const int blue[] = {10, 20, 40, 80, 160};
    return y == 1 ? Rgb8(50, 100 - 10 * x, blue[x]) : Rgb8(255, 255, 255);
  });
  const auto view = View<Bgr24>(row);
  // At x = 3.5 the taps are columns 2, 3, 4 and 5, weighted -0.125, 0.625, 0.625 and 0.625: without a background the
  // missing column is column 3 (the base), not column 4: blue (-5 + 50 + 100 + 50) / 1.75, green 115 / 1.75.
  EXPECT_EQ(IP_SampleBicubic24(view, 3.5, 1, std::nullopt), Rgb8(50, 66, 111));
  // Rounded down instead, green's 65.71 gives 65.
  EXPECT_EQ(IP_SampleBicubic24(view, 3.5, 1, std::nullopt, BaseRounding::Down), Rgb8(50, 65, 111));
  // With a background the missing column is the background at its own weight -0.125, and the weights sum to 1:
  // blue -5 + 50 + 100, green -10 + 43.75 + 37.5, red 62.5 - 6.25 - 200 / 8.
  EXPECT_EQ(IP_SampleBicubic24(view, 3.5, 1, MakeColorRef(200, 0, 0)), Rgb8(31, 71, 145));
  // Far outside without a background: the nearest pixel; with one, the background.
  EXPECT_EQ(IP_SampleBicubic24(view, 1e9, -1e9, std::nullopt), Rgb8(255, 255, 255));
  EXPECT_EQ(IP_SampleBicubic24(view, -50, 1, MakeColorRef(1, 2, 3)), Rgb8(1, 2, 3));
}

TEST(SampleBicubic, SixtyFourBitsWeighOuterRowsByTheirOwnDistance) {
  // Rows 1 and 2 of three; at y = 2.5 the rows 1 .. 4 weigh -0.125, 0.625, 0.625 and -0.125, rows 3 and 4 reading
  // row 2: red -0.125 x 1000 + 1.125 x 9000, blue 1.125 x 800, and the fourth word -0.125 x 65535 held at 0.
  const DIBHandle image = MakeBottomUp<Rgba64>(5, 3, [](int, int y) {
    return y == 1 ? Rgb16(1000, 500, 0, 65535) : y == 2 ? Rgb16(9000, 500, 800, 0) : Rgb16(1, 1, 1, 1);
  });
  EXPECT_EQ(IP_SampleBicubic64(View<Rgba64>(image), 2, 2.5, 2, std::nullopt), Rgb16(10000, 500, 900, 0));

  // A background column at x = 3.5 weighs -0.125; its words are red x 256 = 25600, and its fourth word too.
  const DIBHandle row = MakeBottomUp<Rgba64>(5, 3, [](int x, int) {
    const int red[] = {0, 0, 8000, 16000, 32000};
    return Rgb16(red[x], 0, 0, 40000);
  });
  EXPECT_EQ(IP_SampleBicubic64(View<Rgba64>(row), 3.5, 1, 1, MakeColorRef(100, 0, 0)), Rgb16(25800, 0, 0, 41800));
  // Far above the image the rows read the edge row, or, when asked, the background.
  EXPECT_EQ(IP_SampleBicubic64(View<Rgba64>(row), 2, 10, 10, MakeColorRef(100, 0, 0)), Rgb16(8000, 0, 0, 40000));
  EXPECT_EQ(IP_SampleBicubic64(View<Rgba64>(row), 2, 10, 10, MakeColorRef(100, 0, 0), BaseRounding::Nearest,
                               RowsBeyond::Background),
            Rgb16(25600, 0, 0, 25600));
}

// Positions inside, on the knots, near and beyond each border, far away and not a number, on a lopsided picture.
std::vector<PointD> TestPositions(int width, int height) {
  std::vector<PointD> positions;
  for (double y = -2.5; y < height + 2; y += 0.37) {
    for (double x = -2.25; x < width + 2; x += 0.29) positions.push_back({x, y});
  }
  for (int x = 0; x < width; ++x) positions.push_back({double(x), 1.0 + x % 3});
  // Runs whose positions lie inside, by turns at the bottom and the top: on a tall picture, rows far apart.
  for (int i = 0; i < 64; ++i) positions.push_back({2 + i % 7 * 0.9, i % 2 == 0 ? 1.25 : height - 3.5});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double justBelowTwo = std::nextafter(2.0, 0.0);
  for (const PointD p : {PointD{1, 1},
                         {width - 2.0, 1.5},
                         {width - 3.0, height - 3.0},
                         {justBelowTwo, justBelowTwo},
                         {2.5, -0.25},
                         {1e9, 2},
                         {2, -1e9},
                         {nan, 2},
                         {2, nan},
                         {-0.4, 1.5}}) {
    positions.push_back(p);
  }
  return positions;
}

// Positions given as doubles or as floats; `one` reads each at its value as a double.
template <class Pixel, class Position, class One, class Many>
void ExpectManyAsEachAlone(PixelFormatCode format, int width, int height, const One& one, const Many& many) {
  const DIBHandle image = MakeNoise(width, height, format, 7);
  const auto view = View<Pixel>(image);
  std::vector<Position> xs, ys;
  for (const PointD& p : TestPositions(width, height)) {
    xs.push_back(static_cast<Position>(p.x));
    ys.push_back(static_cast<Position>(p.y));
  }
  std::vector<Pixel> wide(xs.size());
  many(view, std::span<const Position>(xs), std::span<const Position>(ys), std::span(wide));
  std::vector<Pixel> plain(xs.size());
  {
    PlainKernelsOnly plainOnly;
    many(view, std::span<const Position>(xs), std::span<const Position>(ys), std::span(plain));
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const Pixel alone = one(view, xs[i], ys[i]);
    EXPECT_EQ(wide[i], alone) << xs[i] << ", " << ys[i];
    EXPECT_EQ(plain[i], alone) << xs[i] << ", " << ys[i];
  }
}

TEST(SampleBicubic, ManyAtOnceGiveWhatEachGivesAlone) {
  const auto one24 = [](auto view, double x, double y) { return IP_SampleBicubic24(view, x, y, std::nullopt); };
  const auto many24 = [](auto view, auto xs, auto ys, auto out) { IP_SampleBicubicMany24(view, xs, ys, out); };
  const auto one64 = [](auto view, double x, double y) {
    return IP_SampleBicubic64(view, x, y, Truncate(y), std::nullopt);
  };
  const auto many64 = [](auto view, auto xs, auto ys, auto out) { IP_SampleBicubicMany64(view, xs, ys, out); };
  // The small picture has no run of positions that all lie inside; on the wider one most runs do, and their last
  // columns and rows are divided by the weights' sum; the tall one has runs across more rows than a run's lanes
  // look up at once.
  for (const SIZE size : {SIZE{13, 8}, SIZE{37, 11}, SIZE{15, 83}}) {
    SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
    ExpectManyAsEachAlone<Bgr24, double>(PF_BGR24, size.cx, size.cy, one24, many24);
    ExpectManyAsEachAlone<Bgr24, float>(PF_BGR24, size.cx, size.cy, one24, many24);
    ExpectManyAsEachAlone<Rgba64, double>(PF_RGBA64, size.cx, size.cy, one64, many64);
    ExpectManyAsEachAlone<Rgba64, float>(PF_RGBA64, size.cx, size.cy, one64, many64);
  }

  // On ramps the half positions weigh to exact halves, which round to the even level: 2.5 gives 2 and 3.5 gives 4 in
  // blue, one more in green; red, twice the column, is 5 and 7 there.
  const DIBHandle ramp = MakeBottomUp<Bgr24>(13, 6, [](int x, int) { return Rgb8(2 * x, x + 1, x); });
  const std::vector<double> halves = {2.5, 3.5};
  const std::vector<double> row = {2, 2};
  std::vector<Bgr24> rounded(2);
  IP_SampleBicubicMany24(View<Bgr24>(ramp), halves, row, rounded);
  EXPECT_EQ(rounded, (std::vector<Bgr24>{Rgb8(5, 4, 2), Rgb8(7, 4, 4)}));

  // Spans of other lengths: only the shortest is worked, and an empty view gives black.
  const DIBHandle image = MakeNoise(13, 8, PF_BGR24, 7);
  const std::vector<double> xs = {2.5, 3.5, 4.5};
  const std::vector<double> ys = {2.5, 2.5};
  std::vector<Bgr24> out(3, Rgb8(1, 2, 3));
  IP_SampleBicubicMany24(View<Bgr24>(image), xs, ys, out);
  EXPECT_EQ(out[1], IP_SampleBicubic24(View<Bgr24>(image), 3.5, 2.5, std::nullopt));
  EXPECT_EQ(out[2], Rgb8(1, 2, 3));
  IP_SampleBicubicMany24(ImageView<const Bgr24>{}, xs, ys, out);
  EXPECT_EQ(out[0], Rgb8(0, 0, 0));
}

TEST(SampleBicubic, PerChannelPositions) {
  const DIBHandle row = MakeBottomUp<Bgr24>(5, 3, [](int x, int y) {
    const int blue[] = {10, 20, 40, 80, 160};
    return y == 1 ? Rgb8(blue[4 - x], 100 - 10 * x, blue[x]) : Rgb8(255, 255, 255);
  });
  const auto view = View<Bgr24>(row);
  // Each channel where the single-position sampler has its own value: green at 3 is 70, blue at 3.5 (base 3 when
  // rounding down) as above, red at 1 (red is blue mirrored) is 80.
  EXPECT_EQ(IP_SampleBicubicPerChannel24(view, {3, 1}, {1, 1}, {3.5, 1}, std::nullopt, BaseRounding::Down),
            Rgb8(80, 70, 111));
  // Rounding to the nearest puts blue's base at 4 (ties to even): columns 3 and 4 weigh 0.625 each, and the missing
  // 5 and 6 are column 4 at the base's weight 0.625: (50 + 3 x 100) / 2.5.
  EXPECT_EQ(IP_SampleBicubicPerChannel24(view, {3, 1}, {1, 1}, {3.5, 1}, std::nullopt, BaseRounding::Nearest),
            Rgb8(80, 70, 140));
  // Blue at 3.4 has the base 3 both ways, columns 2 .. 4 weighing -0.144, 0.744, 0.496 and the missing column 5 the
  // base's 0.744: (-5.76 + 59.52 + 79.36 + 59.52) / 1.84 = 104.7, rounded by the caller's rule.
  EXPECT_EQ(IP_SampleBicubicPerChannel24(view, {3, 1}, {1, 1}, {3.4, 1}, std::nullopt, BaseRounding::Nearest),
            Rgb8(80, 70, 105));
  EXPECT_EQ(IP_SampleBicubicPerChannel24(view, {3, 1}, {1, 1}, {3.4, 1}, std::nullopt, BaseRounding::Down),
            Rgb8(80, 70, 104));
  // With a background, a tap missing for blue is background for all three channels there.
  const Bgr24 withBackground =
      IP_SampleBicubicPerChannel24(view, {3, 1}, {1, 1}, {3.5, 1}, MakeColorRef(0, 0, 0), BaseRounding::Down);
  EXPECT_EQ(withBackground.B, 145);
  EXPECT_EQ(withBackground.G, 70);  // its weight at the background tap (column 5, at distance 2) is 0
  EXPECT_EQ(withBackground.R, 80);

  const DIBHandle deep = MakeBottomUp<Rgba64>(7, 7, [](int x, int y) {
    return Rgb16(1000 * x, 1000 * y, 100 * x + 100 * y, static_cast<std::uint16_t>(x + 10 * y));
  });
  // Integer positions well inside: each word is its own position's pixel; the fourth goes with green.
  EXPECT_EQ(
      IP_SampleBicubicPerChannel64(View<Rgba64>(deep), {2, 2}, {1, 2}, {2, 1}, std::nullopt, BaseRounding::Nearest),
      Rgb16(1000, 2000, 300, 22));
}

TEST(SampleLagrange, SeparableAndExactOnCubics) {
  // Blue x^3 across, green 10 y^2 + 5 up, red flat: four-point Lagrange reproduces cubics.
  const DIBHandle image = MakeBottomUp<Bgr24>(6, 5, [](int x, int y) { return Rgb8(100, 10 * y * y + 5, x * x * x); });
  const auto view = View<Bgr24>(image);
  EXPECT_EQ(IP_SampleLagrange24(view, 2.5, 1.5), Rgb8(100, 27, 15));  // 27.5 and 15.625 truncated
  EXPECT_EQ(IP_SampleLagrange24(view, 3, 2), Rgb8(100, 45, 27));
  // At y = 0.5 the missing row -1 is row 0: 5, 5, 15, 45 through the cubic gives 8.125, not the curve's 7.5.
  EXPECT_EQ(IP_SampleLagrange24(view, 1, 0.5), Rgb8(100, 8, 1));
  EXPECT_EQ(IP_SampleLagrange24(view, -0.2, -0.4), Rgb8(100, 5, 0));
}

}  // namespace
}  // namespace qor
