#include "develop/stages/tuning_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/detail/gaussian_blur.h"
#include "platform/rounding.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Params = CDevelopTuningPartIIIParams;

DIBHandle Tune(const DIBHandle& source, const Params& params) { return CDevelopTuningPartIII().Apply(source, params); }

/// A scene whose 64-bit fourth words differ from pixel to pixel, so that keeping them shows.
DIBHandle Scene(int width, int height, PixelFormatCode format) {
  DIBHandle scene = MakeScene(width, height, format);
  EditPixels<Rgba64>(*scene, [](auto view) {
    for (int y = 0; y < view.Height(); ++y) {
      for (int x = 0; x < view.Width(); ++x) view(x, y).A = static_cast<std::uint16_t>(1000 * x + 7 * y);
    }
    return true;
  });
  return scene;
}

DIBHandle Blurred(const DIBHandle& source, int radius) {
  CGaussianBlurParams blur;
  blur.Radius = static_cast<float>(radius);
  blur.Mode = GaussianBlurMode::Fast;
  return CGaussianBlur().Apply(source, blur);
}

/// The clarity of one channel from its closed forms: the response sin(|d| / M x 3.14), full from the threshold on, and
/// the tone weight e^(-(i / M - 0.5)^2 / 0.045).
int ClarityOf(int c, int blurred, int tone, double clarity, int top) {
  const int d = std::abs(c - blurred);
  const double t = (d < (top == 255 ? 128 : 32767) ? std::sin(d * 3.14 / top) : 1.0) * (c < blurred ? -1 : 1);
  const double x = static_cast<double>(tone) / top - 0.5;
  const double weight = std::exp(-x * x / (2 * 0.15 * 0.15));
  return std::clamp(c + RoundToEven(static_cast<float>(t * clarity * 0.25 * top * weight)), 0, top);
}

TEST(DevelopTuningPartIII, NothingToDoGivesTheSource) {
  for (const PixelFormatCode format : kWorkingFormats) {
    const DIBHandle source = Scene(9, 5, format);
    const DIBHandle result = Tune(source, Params());
    ASSERT_TRUE(result) << format;
    EXPECT_NE(result.Get(), source.Get());
    EXPECT_EQ(BytesOf(result), BytesOf(source)) << format;

    Params inPlace;
    inPlace.m_bInPlace = true;
    EXPECT_EQ(Tune(source, inPlace).Get(), source.Get());
  }
  CDevelopTuningPartIII filter;
  EXPECT_EQ(filter.GetFilterID(), 52);
  EXPECT_FALSE(filter.SupportsMultithreading());
  EXPECT_TRUE(filter.RunWithDefaults(Scene(9, 5, PF_BGR24)));
}

TEST(DevelopTuningPartIII, ClarityPushesAwayFromTheBlurredCopy) {
  // Colour pixels are weighted by their own tone, grey ones by the blurred value; 16-bit pixels get the full response
  // from a difference of 32767 on.
  for (const PixelFormatCode format : kWorkingFormats) {
    for (const double clarity : {0.8, -0.5}) {
      const DIBHandle source = Scene(15, 9, format);
      Params params;
      params.Clarity = clarity;
      params.BlurRadius = 3;
      const DIBHandle result = Tune(source, params);
      const DIBHandle blurred = Blurred(source, 3);
      ASSERT_TRUE(result && blurred) << format;
      int changed = 0;
      if (format == PF_BGR24 || format == PF_RGBA64) {
        const auto check = [&]<class Pixel>(Pixel) {
          const Rows<Pixel> in = RowsOf<Pixel>(source);
          const Rows<Pixel> blur = RowsOf<Pixel>(blurred);
          const Rows<Pixel> out = RowsOf<Pixel>(result);
          constexpr int kTop = kMaxLevel<Pixel>;
          for (std::size_t y = 0; y < in.size(); ++y) {
            for (std::size_t x = 0; x < in[y].size(); ++x) {
              const Pixel& p = in[y][x];
              const int tone = RoundToEven(0.7152f * p.G + 0.2126f * p.R + 0.0722f * p.B);
              const Pixel expected = WithRgb(p, ClarityOf(p.R, blur[y][x].R, tone, clarity, kTop),
                                             ClarityOf(p.G, blur[y][x].G, tone, clarity, kTop),
                                             ClarityOf(p.B, blur[y][x].B, tone, clarity, kTop));
              ASSERT_EQ(out[y][x], expected) << format << " at " << x << ", " << y;
              changed += out[y][x] != p;
            }
          }
        };
        format == PF_BGR24 ? check(Bgr24{}) : check(Rgba64{});
      } else {
        const auto check = [&]<class Pixel>(Pixel) {
          const Rows<Pixel> in = RowsOf<Pixel>(source);
          const Rows<Pixel> blur = RowsOf<Pixel>(blurred);
          const Rows<Pixel> out = RowsOf<Pixel>(result);
          for (std::size_t y = 0; y < in.size(); ++y) {
            for (std::size_t x = 0; x < in[y].size(); ++x) {
              ASSERT_EQ(out[y][x], ClarityOf(in[y][x], blur[y][x], blur[y][x], clarity, kMaxLevel<Pixel>))
                  << format << " at " << x << ", " << y;
              changed += out[y][x] != in[y][x];
            }
          }
        };
        format == PF_Grey8 ? check(Grey8{}) : check(Grey16{});
      }
      EXPECT_GT(changed, 20) << format;
    }
  }
}

TEST(DevelopTuningPartIII, PicturesInStripsGiveTheSameResult) {
  Params params;
  params.Clarity = 0.7;
  params.SoftFocusStrength = 0.5;
  params.VignetteStrength = -0.6;
  params.BlurRadius = 2;
  params.ColorMatrix = dng_matrix_3by3(0.9, 0.1, 0, 0, 1, 0, 0.2, 0, 0.8);
  const DIBHandle source = Scene(13, 7, PF_RGBA64);
  const DIBHandle whole = Tune(source, params);
  ASSERT_TRUE(whole);
  const DIBHandle strips = Tune(InStrips(source), params);
  ASSERT_TRUE(strips);
  EXPECT_EQ(BytesOf(strips), BytesOf(whole));
}

TEST(DevelopTuningPartIII, AReusedFilterBlursEachPicture) {
  Params params;
  params.Clarity = 0.9;
  params.BlurRadius = 4;
  const DIBHandle first = MakeNoise(11, 7, PF_BGR24, 1);
  const DIBHandle second = MakeNoise(11, 7, PF_BGR24, 2);
  CDevelopTuningPartIII filter;
  ASSERT_TRUE(filter.Apply(first, params));
  EXPECT_TRUE(SameImage(filter.Apply(second, params), Tune(second, params)));

  // In place, the second run must see the picture that the first one changed.
  const DIBHandle picture = CopyDIB(second);
  params.m_bInPlace = true;
  ASSERT_TRUE(filter.Apply(picture, params));
  const DIBHandle once = CopyDIB(picture);
  ASSERT_TRUE(filter.Apply(picture, params));
  EXPECT_TRUE(SameImage(picture, Tune(once, params)));
}

TEST(DevelopTuningPartIII, SoftFocusBlendsTowardsScreenAndOverlay) {
  // On a flat picture the blurred copy is the picture: the plain blend changes nothing, and the screen and overlay
  // parts give, by hand, with W = 0.9 and w = e^(-l^2 / 0.405):
  struct Case {
    int Level;
    double Brightness, Contrast;
    int Expected;
  };
  for (const Case& row :
       {Case{100, 0.5, 0, 130}, Case{100, 0, 0.5, 89}, Case{200, 0, 0.5, 214}, Case{100, 0, 0, 100}}) {
    Params params;
    params.SoftFocusStrength = 1;
    params.SoftFocusBrightness = row.Brightness;
    params.SoftFocusContrast = row.Contrast;
    const DIBHandle colour = Tune(MakeFlat(7, 3, Rgb8(row.Level, row.Level, row.Level)), params);
    const DIBHandle grey = Tune(MakeFlat<Grey8>(7, 3, static_cast<Grey8>(row.Level)), params);
    EXPECT_EQ(RowsOf<Bgr24>(colour), Rows<Bgr24>(3, std::vector(7, Rgb8(row.Expected, row.Expected, row.Expected))))
        << row.Level << " " << row.Brightness << " " << row.Contrast;
    EXPECT_EQ(RowsOf<Grey8>(grey), Rows<Grey8>(3, std::vector(7, static_cast<Grey8>(row.Expected))));
  }
}

TEST(DevelopTuningPartIII, VignetteFadesTowardsWhiteOrBlack) {
  // A flat 9 x 5 picture of level 100, worked out by hand from the shape (radius 0.5, feathering 0.5).
  struct Case {
    double Strength;
    double Roundness;
    RECT Region;
    Rows<Grey8> Expected;
  };
  for (const Case& row : {
           Case{1.0,
                0.0,
                {},
                {{216, 149, 116, 106, 104, 106, 116, 149, 216},
                 {128, 103, 100, 100, 100, 100, 100, 103, 128},
                 {112, 101, 100, 100, 100, 100, 100, 101, 112},
                 {128, 103, 100, 100, 100, 100, 100, 103, 128},
                 {216, 149, 116, 106, 104, 106, 116, 149, 216}}},
           Case{-1.0,
                0.0,
                {},
                {{25, 69, 90, 96, 97, 96, 90, 69, 25},
                 {82, 98, 100, 100, 100, 100, 100, 98, 82},
                 {92, 100, 100, 100, 100, 100, 100, 100, 92},
                 {82, 98, 100, 100, 100, 100, 100, 98, 82},
                 {25, 69, 90, 96, 97, 96, 90, 69, 25}}},
           // Centred on the region, and nothing outside it changes.
           Case{1.0,
                0.0,
                {1, 0, 9, 4},
                {{100, 180, 114, 101, 100, 100, 100, 101, 114},
                 {100, 135, 102, 100, 100, 100, 100, 100, 102},
                 {100, 180, 114, 101, 100, 100, 100, 101, 114},
                 {100, 255, 237, 180, 145, 135, 145, 180, 237},
                 {100, 100, 100, 100, 100, 100, 100, 100, 100}}},
           // A rounded rectangle reaches further into the corners.
           Case{0.5,
                -1.0,
                {},
                {{107, 100, 100, 100, 100, 100, 100, 100, 107},
                 {107, 100, 100, 100, 100, 100, 100, 100, 107},
                 {107, 100, 100, 100, 100, 100, 100, 100, 107},
                 {107, 100, 100, 100, 100, 100, 100, 100, 107},
                 {107, 100, 100, 100, 100, 100, 100, 100, 107}}},
       }) {
    Params params;
    params.VignetteStrength = row.Strength;
    params.VignetteRoundness = row.Roundness;
    params.Region = row.Region;
    EXPECT_EQ(RowsOf<Grey8>(Tune(MakeFlat<Grey8>(9, 5, 100), params)), row.Expected) << row.Strength;
    Rows<Bgr24> colour;
    for (const auto& levels : row.Expected) {
      colour.emplace_back();
      for (const int level : levels) colour.back().push_back(Rgb8(level, level, level));
    }
    EXPECT_EQ(RowsOf<Bgr24>(Tune(MakeFlat(9, 5, Rgb8(100, 100, 100)), params)), colour) << row.Strength;
  }
}

TEST(DevelopTuningPartIII, VignetteDistanceIsZeroOnTheEdge) {
  Params params;
  params.VignetteRoundness = -1;
  // fe = 0.051 and s = 0.501, so a = 4.509, b = 2.505 and the inner rectangle is 0.847 of them.
  const VignetteShape box = VignetteShape::Of(params, 9, 5);
  EXPECT_NEAR(box.A, 4.509, 1e-12);
  EXPECT_NEAR(box.InnerB, 2.505 * 0.847, 1e-12);
  EXPECT_NEAR(CDevelopTuningPartIII::GetVignetteDistance(4.509, 0, box), 0, 1e-12);
  EXPECT_NEAR(CDevelopTuningPartIII::GetVignetteDistance(0, -2.505, box), 0, 1e-12);
  EXPECT_NEAR(CDevelopTuningPartIII::GetVignetteDistance(0, 0, box), -1, 1e-12);
  // On the rounded corner, at 40 degrees round it.
  const double cornerX = box.InnerA + (box.A - box.InnerA) * std::cos(0.7);
  const double cornerY = box.InnerB + (box.B - box.InnerB) * std::sin(0.7);
  EXPECT_NEAR(CDevelopTuningPartIII::GetVignetteDistance(cornerX, -cornerY, box), 0, 1e-12);

  params.VignetteRoundness = 1;
  // A circle of radius (9 + 5) / 2 x 0.676.
  const VignetteShape circle = VignetteShape::Of(params, 9, 5);
  EXPECT_NEAR(CDevelopTuningPartIII::GetVignetteDistance(7 * 0.676, 0, circle), 0, 1e-12);
  EXPECT_NEAR(CDevelopTuningPartIII::GetVignetteDistance(0, 14 * 0.676, circle), 1, 1e-12);
}

TEST(DevelopTuningPartIII, RefusesARegionOutsideTheSource) {
  for (const RECT region : {RECT{0, 0, 10, 5}, RECT{-1, 0, 4, 5}, RECT{0, 2, 9, 6}, RECT{6, 0, 2, 5}}) {
    Params params;
    params.Region = region;
    params.VignetteStrength = 1;
    EXPECT_FALSE(Tune(MakeFlat<Grey8>(9, 5, 100), params));
  }
}

/// Levels of the transfer tables, as BuildTransferTable makes them: trunc(n x curve(i / n)).
int Decoded(int level, int n) {
  const double v = static_cast<double>(level) / n;
  return Truncate(n * (v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92));
}
int Encoded(int level, int n) {
  const double v = static_cast<double>(level) / n;
  return Truncate(n * (v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v));
}

TEST(DevelopTuningPartIII, ColourStepRunsThroughLinearLevels) {
  // Red and green swapped and blue halved, in linear levels.
  Params params;
  params.ColorMatrix = dng_matrix_3by3(0, 1, 0, 1, 0, 0, 0, 0, 0.5);
  const Rows<Bgr24> in = {{Rgb8(200, 50, 120), Rgb8(0, 255, 7), Rgb8(30, 60, 90)},
                          {Rgb8(255, 255, 255), Rgb8(1, 2, 3), Rgb8(128, 64, 32)}};
  const auto expected8 = [](Bgr24 p) {
    const auto out = [](double linear) {
      return Encoded(std::clamp(RoundToEven(static_cast<float>(linear)), 0, 255), 256);
    };
    return Rgb8(out(Decoded(p.G, 256)), out(Decoded(p.R, 256)), out(0.5 * Decoded(p.B, 256)));
  };
  const Rows<Bgr24> out = RowsOf<Bgr24>(Tune(MakeImage(in), params));
  ASSERT_EQ(out.size(), 2u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out[y][x], expected8(in[y][x])) << x << ", " << y;
  }

  const DIBHandle deep =
      MakeImage<Rgba64>(3, 1, [](int x, int) { return Rgb16(51400 - 9000 * x, 12850, 30840 + x, 77); });
  const Rows<Rgba64> deepOut = RowsOf<Rgba64>(Tune(deep, params));
  ASSERT_EQ(deepOut.size(), 1u);
  for (int x = 0; x < 3; ++x) {
    const Rgba64 p = PixelAt<Rgba64>(deep, x, 0);
    const auto out16 = [](double linear) {
      return Encoded(std::clamp(RoundToEven(static_cast<float>(linear)), 0, 65535), 65536);
    };
    EXPECT_EQ(deepOut[0][x],
              Rgb16(out16(Decoded(p.G, 65536)), out16(Decoded(p.R, 65536)), out16(0.5 * Decoded(p.B, 65536)), 77));
  }

  // Grey pictures have no colour step; a smaller matrix reads 0 beyond its entries; unknown curves fail.
  EXPECT_TRUE(SameImage(Tune(MakeFlat<Grey8>(5, 3, 90), params), MakeFlat<Grey8>(5, 3, 90)));
  params.ColorMatrix = dng_matrix(2, 2);
  params.ColorMatrix[0][0] = 1;
  params.ColorMatrix[1][1] = 1;
  EXPECT_EQ(PixelAt<Bgr24>(Tune(MakeFlat(3, 1, Rgb8(200, 50, 120)), params), 0, 0),
            Rgb8(Encoded(Decoded(200, 256), 256), Encoded(Decoded(50, 256), 256), 0));
  params.TransferOut = static_cast<TransferType>(6);
  EXPECT_FALSE(Tune(MakeFlat(3, 1, Rgb8(200, 50, 120)), params));
}

TEST(DevelopTuningPartIII, ClippedPixelsAreTinted) {
  Params params;
  params.ShowClipping = true;
  const DIBHandle image = MakeImage<Bgr24>({{Rgb8(255, 255, 10), Rgb8(0, 0, 100), Rgb8(10, 20, 30)}});
  EXPECT_EQ(RowsOf<Bgr24>(Tune(image, params)), Rows<Bgr24>({{Rgb8(255, 85, 3), Rgb8(0, 170, 33), Rgb8(10, 20, 30)}}));
  params.ClipHigh = 65535;
  const DIBHandle deep = MakeImage<Rgba64>({{Rgb16(65535, 65535, 2570, 5), Rgb16(100, 200, 300, 6)}});
  EXPECT_EQ(RowsOf<Rgba64>(Tune(deep, params)), Rows<Rgba64>({{Rgb16(65535, 21845, 857, 5), Rgb16(100, 200, 300, 6)}}));
}

/// Settings whose tuning brushes hold the given records, each (mask, clarity, shown), Enabled and Active.
struct Brush {
  DIBHandle Mask;
  int Clarity = 0;
  int Shown = 0;
};

CDevelopParams WithBrushes(const std::vector<Brush>& brushes) {
  CDevelopParams develop;
  develop.Exposure.Active = 1;
  develop.TuningBrushes.Active = 1;
  for (int i = 0; i < std::ssize(brushes); ++i) {
    OverlayValues values;
    values.Clarity = brushes[i].Clarity;
    values.ShowMask = brushes[i].Shown;
    develop.TuningBrushes.SetRecord(i, brushes[i].Mask, values, 1, 1);
  }
  return develop;
}

TEST(DevelopTuningPartIII, LocalClarityAddsTheMasksClarity) {
  // A full mask of clarity 60 is a global clarity of 0.6. The masks differ in size and the source lies partly beyond
  // the full picture, so that reads must be kept inside each mask.
  const DIBHandle source = Scene(15, 9, PF_BGR24);
  const CDevelopParams develop = WithBrushes({{MakeFlat<Grey8>(4, 3, 255), 60}, {MakeFlat<Grey8>(30, 20, 0), 90}});
  Params local;
  local.BlurRadius = 5;
  local.DevelopParams = &develop;
  local.FullSize = {15, 9};
  local.Placement = {20, 5, 35, 14};
  Params global;
  global.BlurRadius = 5;
  global.Clarity = 0.6;
  const DIBHandle expected = Tune(source, global);
  ASSERT_TRUE(expected);
  EXPECT_FALSE(SameImage(expected, source));
  EXPECT_TRUE(SameImage(Tune(source, local), expected));

  // Added to the global amount...
  local.Clarity = 0.2;
  global.Clarity = 0.8;
  EXPECT_TRUE(SameImage(Tune(source, local), Tune(source, global)));
  // ...which an inactive Exposure group switches off, but not the brushes.
  CDevelopParams inactive = develop;
  inactive.Exposure.Active = 0;
  local.DevelopParams = &inactive;
  EXPECT_TRUE(SameImage(Tune(source, local), expected));
  // Without a full size there are no brushes.
  local.FullSize = {};
  EXPECT_TRUE(SameImage(Tune(source, local), source));
}

TEST(DevelopTuningPartIII, TheShownMaskIsOverlaid) {
  // Columns of mask levels 255, 0, 128, 0, 255 over grey 100, in the brushes' colour (red). Each row of the picture
  // shows the mask row under it, so the bottom row, whose mask row lies past the mask, shows none.
  const DIBHandle mask = MakeImage<Grey8>(5, 3, [](int x, int) { return std::array{255, 0, 128, 0, 255}[x]; });
  const CDevelopParams develop = WithBrushes({{mask, 0, 1}});
  Params params;
  params.ShowOverlayMask = true;
  params.DevelopParams = &develop;
  params.FullSize = {5, 3};
  const Bgr24 full = Rgb8(190, 41, 41);
  const Bgr24 half = Rgb8(145, 70, 70);
  const Bgr24 none = Rgb8(100, 100, 100);
  const std::vector<Bgr24> plain(5, none);
  EXPECT_EQ(RowsOf<Bgr24>(Tune(MakeFlat(5, 3, none), params)),
            Rows<Bgr24>({{full, none, half, none, full}, {full, none, half, none, full}, plain}));
  const Rgba64 deepNone = Rgb16(25700, 25700, 25700, 9);
  const Rgba64 deepFull = Rgb16(48981, 10582, 10582, 9);
  const Rgba64 deepHalf = Rgb16(37386, 18111, 18111, 9);
  const std::vector<Rgba64> deepMasked = {deepFull, deepNone, deepHalf, deepNone, deepFull};
  EXPECT_EQ(RowsOf<Rgba64>(Tune(MakeFlat(5, 3, deepNone), params)),
            Rows<Rgba64>({deepMasked, deepMasked, std::vector(5, deepNone)}));

  // A placement two columns into the full picture reads mask columns 2 to 6, of which 5 and 6 lie past the mask.
  params.Placement = {2, 0, 7, 3};
  EXPECT_EQ(RowsOf<Bgr24>(Tune(MakeFlat(5, 3, none), params)),
            Rows<Bgr24>({{half, none, full, none, none}, {half, none, full, none, none}, plain}));
  params.Placement = {};

  params.FullSize = {};
  EXPECT_EQ(RowsOf<Bgr24>(Tune(MakeFlat(5, 3, none), params)), Rows<Bgr24>(3, std::vector(5, none)));

  // With a region, the mask is still read where each pixel lies: here only the mask's bottom row is empty, and the
  // region is the top three of five rows.
  const DIBHandle rows = MakeImage<Grey8>(5, 5, [](int, int y) { return y < 4 ? 255 : 0; });
  const CDevelopParams rowBrush = WithBrushes({{rows, 0, 1}});
  params.DevelopParams = &rowBrush;
  params.FullSize = {5, 5};
  params.Region = {0, 0, 5, 3};
  Rows<Bgr24> expected(5, std::vector(5, none));
  for (int y = 0; y < 3; ++y) expected[y] = std::vector(5, full);
  EXPECT_EQ(RowsOf<Bgr24>(Tune(MakeFlat(5, 5, none), params)), expected);
}

TEST(DevelopTuningPartIII, ReportsTheBlurAndThePassAndCanBeCancelled) {
  const DIBHandle source = Scene(9, 31, PF_BGR24);
  Params params;
  params.Clarity = 0.5;
  params.SoftFocusStrength = 0.4;
  params.BlurRadius = 3;
  // Only the thread that started the pass reports, so one thread shows every report.
  const ScopedThreads oneThread(1);
  ProgressLog log;
  params.SetProgress(log.Get(0.2, 0.7));
  ASSERT_TRUE(Tune(source, params));
  ASSERT_FALSE(log.Calls().empty());
  // The blur from 25 % to 55 %, the pass on rows 0, 10, 20 and 30 from 55 % on; percentages are truncated, and
  // 0.2 + 0.7 x 0.5 lies just below 0.55 in binary.
  for (const auto& [done, total] : log.Calls()) {
    EXPECT_EQ(total, 100);
    EXPECT_GE(done, 25);
    EXPECT_LE(done, 70);
  }
  const auto pass = std::vector<ProgressLog::Call>(log.Calls().end() - 4, log.Calls().end());
  EXPECT_EQ(pass, (std::vector<ProgressLog::Call>{{54, 100}, {59, 100}, {64, 100}, {69, 100}}));
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(log.Calls(), [&](const Progress& progress) {
    Params cancelled = params;
    cancelled.SetProgress(progress);
    return static_cast<bool>(Tune(source, cancelled));
  }));
}

}  // namespace
}  // namespace qor
