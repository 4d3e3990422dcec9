#include "effects/filters/warp/distortion_correction.h"

#include <array>
#include <climits>
#include <cmath>
#include <tuple>

#include "image/format_conversion.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 9 x 5 pixels that say where they come from, (x, y) with y counted from the bottom; each channel tells both.
Bgr24 Marked(int x, int y) { return Rgb8(10 + 20 * x + 3 * y, 10 + 40 * y + x, 240 - 20 * x - 5 * y); }
Rgba64 Marked64(int x, int y) {
  const Bgr24 p = Marked(x, y);
  return Rgb16(p.R * 256, p.G * 256, p.B * 256, static_cast<std::uint16_t>(100 * x + y));
}

template <class Pixel>
DIBHandle MarkedPicture(int width = 9, int height = 5) {
  return MakeImage<Pixel>(width, height, [&](int x, int top) {
    if constexpr (sizeof(Pixel) == 3) {
      return Marked(x, height - 1 - top);
    } else {
      return Marked64(x, height - 1 - top);
    }
  });
}

// The pixel (x, y from the bottom).
template <class Pixel>
Pixel At(const DIBHandle& image, int x, int y) {
  return PixelAt<Pixel>(image, x, image->GetHeight() - 1 - y);
}

CDistortionCorrectionParams Nearest() {
  CDistortionCorrectionParams params;
  params.Sampling = WarpSampling::Nearest;
  params.Background = MakeColorRef(1, 2, 3);
  return params;
}

TEST(DistortionCorrection, CopiesWhenNothingIsAskedAndKeepsPixelsWithNoDistortion) {
  // All four strengths 0: a copy, also when a destination is given.
  const DIBHandle scene = MakeScene(9, 5);
  CDistortionCorrectionParams params;
  params.Scale = 50;
  params.m_Destination = MakeFlat(9, 5, Rgb8(7, 7, 7));
  const DIBHandle copy = CDistortionCorrection().Apply(scene, params);
  EXPECT_TRUE(SameImage(copy, scene));
  EXPECT_NE(copy, scene);
  EXPECT_NE(copy, params.m_Destination);

  // The fisheye with amount 0 has k = 0: at scale 100 every channel reads the pixel itself, whatever the method and
  // depth; the aberration strength only switches on the per-channel reading, as the fisheye does not apply it.
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    for (const WarpSampling sampling : {WarpSampling::Nearest, WarpSampling::Bilinear, WarpSampling::Bicubic}) {
      for (const int redCyan : {0, 300}) {
        SCOPED_TRACE(testing::Message() << format << " " << static_cast<int>(sampling) << " " << redCyan);
        const DIBHandle source = MakeScene(9, 5, format);
        CDistortionCorrectionParams fisheye;
        fisheye.Mode = LensDistortionMode::Fisheye;
        fisheye.Sampling = sampling;
        fisheye.RedCyan = redCyan;
        fisheye.DefringeAmount = redCyan == 0 ? -1 : 0;  // not 0, so that the pixels are mapped
        EXPECT_TRUE(SameImage(CDistortionCorrection().Apply(source, fisheye), source));
      }
    }
  }
}

TEST(DistortionCorrection, RoundsTheLevelsThatItWeighsDown) {
  // Fisheye with amount 0 at scale 200 on 21 x 9: a pixel reads a quarter of its distance from the centre (10.5, 4.5),
  // so columns 1, 5 and 9 read 8.125, 9.125 and 10.125. Red is 8 k + 20 and green 200 - 10 k at column k, the same in
  // every row, blue 77; at 64 bits the fourth word is red + 1000.
  // Bicubic at the fraction 0.125 weighs the columns b - 1 .. b + 2 by -0.095703125, 0.970703125, 0.138671875 and
  // -0.013671875, which reads the ramps at b + 0.20703125: red 8 b + 21.65625 and green 197.9296875 - 10 b, whose
  // levels go down, not to the nearest. Bilinear per channel reads b + 0.125: red 8 b + 21, green 198.75 - 10 b. The
  // quarter-pixel reading of 24 bits truncates the fraction to 0 quarters, and the nearest pixel is column b.
  const auto ramp = [](int k) { return std::array{8 * k + 20, 200 - 10 * k, 77}; };
  const auto picture = [&](PixelFormatCode format) {
    return format == PF_BGR24 ? MakeImage<Bgr24>(21, 9,
                                                 [&](int k, int) {
                                                   const auto [r, g, b] = ramp(k);
                                                   return Rgb8(r, g, b);
                                                 })
                              : MakeImage<Rgba64>(21, 9, [&](int k, int) {
                                  const auto [r, g, b] = ramp(k);
                                  return Rgb16(r, g, b, static_cast<std::uint16_t>(r + 1000));
                                });
  };
  struct Case {
    WarpSampling Sampling;
    PixelFormatCode Format;
    bool Apart;  // an aberration strength, which the fisheye does not apply, switches on the per-channel samplers
    std::array<int, 3> Red, Green;  // at columns 1, 5 and 9
  };
  constexpr std::array kBicubicRed{85, 93, 101}, kBicubicGreen{117, 107, 97};
  constexpr std::array kBilinearRed{85, 93, 101}, kBilinearGreen{118, 108, 98};
  constexpr std::array kPixelRed{84, 92, 100}, kPixelGreen{120, 110, 100};
  const Case cases[] = {
      {WarpSampling::Bicubic, PF_BGR24, false, kBicubicRed, kBicubicGreen},
      {WarpSampling::Bicubic, PF_BGR24, true, kBicubicRed, kBicubicGreen},
      {WarpSampling::Bicubic, PF_RGBA64, false, kBicubicRed, kBicubicGreen},
      {WarpSampling::Bicubic, PF_RGBA64, true, kBicubicRed, kBicubicGreen},
      {WarpSampling::Bilinear, PF_BGR24, true, kBilinearRed, kBilinearGreen},
      {WarpSampling::Bilinear, PF_RGBA64, false, kBilinearRed, kBilinearGreen},
      {WarpSampling::Bilinear, PF_BGR24, false, kPixelRed, kPixelGreen},
      {WarpSampling::Nearest, PF_RGBA64, true, kPixelRed, kPixelGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.Sampling) << " " << c.Format << " " << c.Apart);
    const DIBHandle source = picture(c.Format);
    CDistortionCorrectionParams params;
    params.Mode = LensDistortionMode::Fisheye;
    params.Sampling = c.Sampling;
    params.RedCyan = c.Apart ? 1 : 0;
    params.DefringeAmount = c.Apart ? 0 : -1;  // not 0, so that the pixels are mapped
    // At scale 100 every position is whole, and each level is the pixel's own, also where the ramp falls.
    EXPECT_TRUE(SameImage(CDistortionCorrection().Apply(source, params), source));
    params.Scale = 200;
    const DIBHandle corrected = CDistortionCorrection().Apply(source, params);
    ASSERT_TRUE(corrected);
    for (int i = 0; i < 3; ++i) {
      const int x = 1 + 4 * i;
      for (int top = 0; top < 9; top += 4) {
        SCOPED_TRACE(testing::Message() << x << ", " << top);
        if (c.Format == PF_BGR24) {
          EXPECT_EQ(PixelAt<Bgr24>(corrected, x, top), Rgb8(c.Red[i], c.Green[i], 77));
        } else {
          EXPECT_EQ(PixelAt<Rgba64>(corrected, x, top),
                    Rgb16(c.Red[i], c.Green[i], 77, static_cast<std::uint16_t>(c.Red[i] + 1000)));
        }
      }
    }
  }
}

TEST(DistortionCorrection, ReadsRedAndBlueAtTheirOwnMagnifications) {
  // Amount 0, red/cyan 2500 and blue/yellow -3750: red at 0.8 and blue at 0.7 of green's distance from the centre
  // (4.5, 2.5), green at its own place. So red reads column floor(0.9 + 0.8 x) and row floor(0.5 + 0.8 y), blue
  // column floor(1.35 + 0.7 x) and row floor(0.75 + 0.7 y).
  constexpr std::array kRedX{0, 1, 2, 3, 4, 4, 5, 6, 7};
  constexpr std::array kRedY{0, 1, 2, 2, 3};
  constexpr std::array kBlueX{1, 2, 2, 3, 4, 4, 5, 6, 6};
  constexpr std::array kBlueY{0, 1, 2, 2, 3};
  CDistortionCorrectionParams params = Nearest();
  params.RedCyan = 2500;
  params.BlueYellow = -3750;
  const DIBHandle narrow = CDistortionCorrection().Apply(MarkedPicture<Bgr24>(), params);
  const DIBHandle deep = CDistortionCorrection().Apply(MarkedPicture<Rgba64>(), params);
  ASSERT_TRUE(narrow && deep);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const Bgr24 expected = Rgb8(Marked(kRedX[x], kRedY[y]).R, Marked(x, y).G, Marked(kBlueX[x], kBlueY[y]).B);
      EXPECT_EQ(At<Bgr24>(narrow, x, y), expected);
      // At 64 bits the fourth word goes with green.
      EXPECT_EQ(At<Rgba64>(deep, x, y), Rgb16(expected.R * 256, expected.G * 256, expected.B * 256, 100 * x + y));
    }
  }
}

TEST(DistortionCorrection, MovesPixelsByTheBarrelModel) {
  // Barrel 50: k = 0.5, diagonal sqrt(106), a table of 100 steps. By hand, (8, 4) lies 0.36985 diagonals out, step
  // 36 solves to 0.34030, so it reads 0.92011 of its distance: (7.72, 3.88). (0, 4): step 46, 0.91668, (0.37, 3.88).
  // (8, 0): step 41, 0.91463, (7.70, 0.21). (4, 2): step 6, 0.87203, (4.06, 2.06).
  const CDistortionCorrectionParams params = [] {
    CDistortionCorrectionParams barrel = Nearest();
    barrel.Amount = 50;
    return barrel;
  }();
  const DIBHandle narrow = CDistortionCorrection().Apply(MarkedPicture<Bgr24>(), params);
  const DIBHandle deep = CDistortionCorrection().Apply(MarkedPicture<Rgba64>(), params);
  ASSERT_TRUE(narrow && deep);
  const struct {
    POINT Pixel, Reads;
  } kCases[] = {{{8, 4}, {7, 3}}, {{0, 4}, {0, 3}}, {{8, 0}, {7, 0}}, {{4, 2}, {4, 2}}, {{1, 0}, {1, 0}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.Pixel.x << ", " << c.Pixel.y);
    EXPECT_EQ(At<Bgr24>(narrow, c.Pixel.x, c.Pixel.y), Marked(c.Reads.x, c.Reads.y));
    EXPECT_EQ(At<Rgba64>(deep, c.Pixel.x, c.Pixel.y), Marked64(c.Reads.x, c.Reads.y));
  }
}

TEST(DistortionCorrection, AppliesTheScaleTwiceInTheFisheyeAndClampsToTheEdgeOnRequest) {
  // Fisheye with amount 0 at scale 50 on 21 x 11: a pixel reads four times as far from the centre (10.5, 5.5). Row 5
  // reads row 3.5, and columns 8 to 13 read 0.5, 4.5, ..., 20.5; column 7 reads -3.5, beyond the source.
  CDistortionCorrectionParams params = Nearest();
  params.Mode = LensDistortionMode::Fisheye;
  params.Scale = 50;
  params.RedCyan = 100;  // not applied by the fisheye, but it lets the pixels be mapped
  const DIBHandle source = MarkedPicture<Bgr24>(21, 11);
  const DIBHandle spread = CDistortionCorrection().Apply(source, params);
  ASSERT_TRUE(spread);
  for (int x = 8; x <= 13; ++x) EXPECT_EQ(At<Bgr24>(spread, x, 5), Marked(4 * x - 32, 3)) << x;
  EXPECT_EQ(At<Bgr24>(spread, 7, 5), Rgb8(1, 2, 3));
  EXPECT_EQ(At<Bgr24>(spread, 10, 4), Rgb8(1, 2, 3));  // reads row -0.5

  // With the edge clamp an axis beyond the source takes the pixel's own coordinate, so nothing is background.
  params.EdgeClamp = true;
  const DIBHandle clamped = CDistortionCorrection().Apply(source, params);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(At<Bgr24>(clamped, 7, 5), Marked(7, 3));
  EXPECT_EQ(At<Bgr24>(clamped, 10, 4), Marked(8, 4));
  EXPECT_EQ(At<Bgr24>(clamped, 0, 0), Marked(0, 0));
  for (const auto& row : RowsOf<Bgr24>(clamped)) {
    for (const Bgr24 pixel : row) EXPECT_NE(pixel, Rgb8(1, 2, 3));
  }
}

TEST(DistortionCorrection, BlendsTheBackgroundIntoTheEdgeWithBackgroundTaps) {
  // Fisheye with amount 0 at scale 50 on a white 21 x 15: a pixel reads four times as far from the centre (10.5, 7.5).
  // The bottom-left corner reads (-31.5, -22.5) and the bottom row's middle (8.5, -22.5), where every tap is the
  // background, rows and columns alike, at either depth and with the channels read together or apart; the middle
  // reads (8.5, 5.5), all white. Column 13 reads 20.5, whose taps 21 and 22 blend the background in.
  const DIBHandle white = MakeFlat(21, 15, Rgb8(255, 255, 255));
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    for (const bool apart : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << " " << apart);
      CDistortionCorrectionParams params;
      params.Mode = LensDistortionMode::Fisheye;
      params.Scale = 50;
      params.RedCyan = apart ? 1 : 0;
      params.DefringeAmount = apart ? 0 : -1;  // not 0, so that the pixels are mapped
      params.BackgroundTaps = true;
      params.Background = MakeColorRef(10, 20, 30);
      const DIBHandle corrected = CDistortionCorrection().Apply(IP_ConvertDIB(white, format), params);
      ASSERT_TRUE(corrected);
      const DIBHandle narrow = IP_ConvertDIB(corrected, PF_BGR24);
      EXPECT_EQ(PixelAt<Bgr24>(narrow, 0, 14), Rgb8(10, 20, 30));
      EXPECT_EQ(PixelAt<Bgr24>(narrow, 10, 14), Rgb8(10, 20, 30));
      EXPECT_EQ(PixelAt<Bgr24>(narrow, 10, 7), Rgb8(255, 255, 255));
      const Bgr24 between = PixelAt<Bgr24>(narrow, 13, 7);
      EXPECT_GT(between.G, 20);
      EXPECT_LT(between.G, 255);
      if (format == PF_RGBA64) {
        EXPECT_EQ(PixelAt<Rgba64>(corrected, 0, 14), Rgb16(2560, 5120, 7680, 2560));
      }
    }
  }
}

TEST(DistortionCorrection, RendersAPartOfAFrameAsTheSameCutOfTheWhole) {
  // A part of the frame, corrected with the frame's centre and diagonal, shows what the whole corrected frame shows
  // there wherever its readings stay inside the part; the rest takes the background. One part reaches the frame's
  // bottom edge.
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    const DIBHandle frame = MakeScene(23, 17, format);
    CDistortionCorrectionParams params = Nearest();
    params.Amount = 30;
    params.RedCyan = 400;
    params.BlueYellow = -300;
    params.Background = MakeColorRef(255, 0, 255);
    const DIBHandle whole = CDistortionCorrection().Apply(frame, params);
    ASSERT_TRUE(whole);
    for (const RECT cut : {RECT{5, 6, 19, 17}, RECT{2, 1, 15, 9}}) {
      SCOPED_TRACE(testing::Message() << format << " " << cut.left << ", " << cut.top);
      const int width = cut.right - cut.left;
      const int height = cut.bottom - cut.top;
      CDistortionCorrectionParams framed = params;
      framed.UseFrame = true;
      framed.FrameSize = {23, 17};
      framed.SourceRect = cut;
      const DIBHandle part = CDistortionCorrection().Apply(
          IP_ConvertDIB(MakeImage<Bgr24>(width, height,
                                         [&](int x, int y) {
                                           return PixelAt<Bgr24>(IP_ConvertDIB(frame, PF_BGR24), x + cut.left,
                                                                 y + cut.top);
                                         }),
                        format),
          framed);
      ASSERT_TRUE(part);
      const DIBHandle wholeCut = IP_ConvertDIB(whole, PF_BGR24);
      const DIBHandle partCut = IP_ConvertDIB(part, PF_BGR24);
      int same = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const Bgr24 pixel = PixelAt<Bgr24>(partCut, x, y);
          if (pixel == Rgb8(255, 0, 255)) continue;
          EXPECT_EQ(pixel, PixelAt<Bgr24>(wholeCut, x + cut.left, y + cut.top)) << x << ", " << y;
          ++same;
        }
      }
      EXPECT_GE(same, width * height / 2);
    }
  }
}

TEST(DistortionCorrection, PutsPixelsWhereTheLensPointsGo) {
  // A white 3 x 3 dot on black has its middle, after the correction, where LensDistortPoints puts its centre, within
  // a pixel; and LensUndistortPoints takes that place back to the dot.
  const struct {
    LensDistortionMode Mode;
    int Amount, Scale;
  } kLenses[] = {{LensDistortionMode::Barrel, 40, 100},
                 {LensDistortionMode::Barrel, 25, 80},
                 {LensDistortionMode::Pincushion, 20, 100},
                 {LensDistortionMode::Fisheye, 30, 100}};
  for (const auto& lens : kLenses) {
    for (const POINT dot : {POINT{10, 6}, POINT{45, 30}, POINT{30, 20}, POINT{52, 9}}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(lens.Mode) << " " << lens.Amount << " " << lens.Scale
                                      << " at " << dot.x << ", " << dot.y);
      const DIBHandle source = MakeDot(61, 41, dot);
      CDistortionCorrectionParams params;
      params.Mode = lens.Mode;
      params.Amount = lens.Amount;
      params.Scale = lens.Scale;
      const DIBHandle corrected = CDistortionCorrection().Apply(source, params);
      ASSERT_TRUE(corrected);
      double sumX = 0, sumY = 0, total = 0;
      const Rows<Bgr24> rows = RowsOf<Bgr24>(corrected);
      for (int y = 0; y < std::ssize(rows); ++y) {
        for (int x = 0; x < std::ssize(rows[y]); ++x) {
          const double weight = rows[y][x].G;
          sumX += weight * x, sumY += weight * y, total += weight;
        }
      }
      ASSERT_GT(total, 0);
      std::array<POINT, 1> point{dot};
      LensDistortPoints({61, 41}, lens.Amount, lens.Mode, lens.Scale, point);
      EXPECT_NEAR(sumX / total, point[0].x, 1.0);
      EXPECT_NEAR(sumY / total, point[0].y, 1.0);
      std::array<POINT, 1> back{{{Truncate(sumX / total + 0.5), Truncate(sumY / total + 0.5)}}};
      LensUndistortPoints({61, 41}, lens.Amount, lens.Mode, lens.Scale, back);
      EXPECT_LE(std::abs(back[0].x - dot.x), 1);
      EXPECT_LE(std::abs(back[0].y - dot.y), 1);
    }
  }
}

// 21 x 5: grey on the left, purple of hue 0.8 (204, 0, 255) from column 10 on.
template <class Pixel>
DIBHandle GreyAndPurple() {
  return MakeImage<Pixel>(21, 5, [](int x, int) {
    const Bgr24 colour = x < 10 ? Rgb8(128, 128, 128) : Rgb8(204, 0, 255);
    if constexpr (sizeof(Pixel) == 3) {
      return colour;
    } else {
      return Rgb16(colour.R * 257, colour.G * 257, colour.B * 257, 1234);
    }
  });
}

TEST(DistortionCorrection, DesaturatesTheFringeHueAlongEdges) {
  CDistortionCorrectionParams params = Nearest();
  params.DefringeAmount = 10;
  CDistortionCorrection correction;
  const DIBHandle source = GreyAndPurple<Bgr24>();
  const DIBHandle result = correction.Apply(source, params);
  ASSERT_TRUE(result);
  const DIBHandle& guide = correction.GetFringeGuide();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(guide->GetSize(), (SIZE{21, 5}));

  for (int x = 0; x < 21; ++x) {
    SCOPED_TRACE(x);
    const int g = PixelAt<Grey8>(guide, x, 2);
    const Bgr24 pixel = PixelAt<Bgr24>(result, x, 2);
    if (x < 10 || g == 0) {
      // Grey has no hue, and a purple pixel without an edge nearby is left as it was read.
      EXPECT_EQ(pixel, PixelAt<Bgr24>(source, x, 2));
      continue;
    }
    // By hand: hue 0.8 is the target, so the weight is 1 (or exp(-1/128) one step off); F = 10 x 0.1 x
    // ((1.5 - 1) x 0.1 + 1) = 1.05 with the guide radius 1.5; a = 2 g x 1.05 / 256 takes off that share of the
    // saturation 1 at lightness 0.5. In the hue's sector red = p + 0.8 (q - p), green = p, blue = q, with
    // q = (1 + S') / 2 and p = 1 - q.
    const double saturation = std::clamp(1 - 2.0 * g * 1.05 / 256, 0.0, 1.0);
    const double q = (1 + saturation) / 2;
    const double p = 1 - q;
    EXPECT_NEAR(pixel.R, (p + 0.8 * (q - p)) * 255, 2);
    EXPECT_NEAR(pixel.G, p * 255, 2);
    EXPECT_NEAR(pixel.B, q * 255, 2);
  }
  EXPECT_NE(PixelAt<Bgr24>(result, 10, 2), PixelAt<Bgr24>(source, 10, 2));

  // Another target hue far from purple leaves every pixel as it was, also at the ends of the int.
  for (const int hue : {0, INT_MIN, INT_MAX}) {
    params.DefringeHue = hue;
    EXPECT_TRUE(SameImage(correction.Apply(source, params), source)) << hue;
  }
}

TEST(DistortionCorrection, CarriesTheWhiteBalancedChangeBackRelativeToGreen) {
  // With the multiplier flag at 64 bits green stays and red and blue follow their change relative to green's. A
  // pure purple has no green to relate to: its channels keep the change itself instead of turning black.
  CDistortionCorrectionParams params = Nearest();
  params.DefringeAmount = 10;
  params.UseChannelMultipliers = true;
  params.RedMultiplier = 1.0;
  params.GreenMultiplier = 1.0;
  params.BlueMultiplier = 1.0;
  const DIBHandle source = GreyAndPurple<Rgba64>();
  const DIBHandle result = CDistortionCorrection().Apply(source, params);
  ASSERT_TRUE(result);
  const Rgba64 before = PixelAt<Rgba64>(source, 10, 2);
  const Rgba64 after = PixelAt<Rgba64>(result, 10, 2);
  EXPECT_EQ(after.G, 0);
  EXPECT_EQ(after.A, 1234);
  EXPECT_GT(after.R, 0);
  EXPECT_GT(after.B, 0);
  EXPECT_NE(after, before);

  // A purple with some green: green is kept, and red and blue fall towards it as the saturation drops, to green's
  // own level when it is all gone.
  const DIBHandle tinted = MakeFlat(21, 5, Rgb16(52428, 6553, 65535, 9));
  const DIBHandle withEdge = MakeImage<Rgba64>(
      21, 5, [&](int x, int y) { return x < 10 ? Rgb16(32768, 32768, 32768, 9) : PixelAt<Rgba64>(tinted, x, y); });
  const Rgba64 moved = PixelAt<Rgba64>(CDistortionCorrection().Apply(withEdge, params), 10, 2);
  EXPECT_EQ(moved.G, 6553);
  EXPECT_LT(moved.R, 52428);
  EXPECT_LT(moved.B, 65535);
  EXPECT_GE(moved.R, 6553);
  EXPECT_GE(moved.B, moved.R);
}

TEST(DistortionCorrection, MakesTheGuideAgainOnlyForAnotherPictureFrameOrRadius) {
  CDistortionCorrectionParams params = Nearest();
  params.DefringeAmount = 10;
  CDistortionCorrection correction;
  const DIBHandle source = GreyAndPurple<Bgr24>();
  ASSERT_TRUE(correction.Apply(source, params));
  const DIBHandle first = correction.GetFringeGuide();
  // The same picture in another object, the same key: kept.
  ASSERT_TRUE(correction.Apply(CopyDIB(source), params));
  EXPECT_EQ(correction.GetFringeGuide(), first);

  // Another picture of the same size has other edges.
  const DIBHandle other = MakeImage<Bgr24>(21, 5, [](int x, int) { return x < 4 ? Rgb8(0, 0, 0) : Rgb8(204, 0, 255); });
  ASSERT_TRUE(correction.Apply(other, params));
  EXPECT_NE(correction.GetFringeGuide(), first);
  EXPECT_NE(PixelAt<Grey8>(correction.GetFringeGuide(), 4, 2), PixelAt<Grey8>(first, 4, 2));

  const DIBHandle second = correction.GetFringeGuide();
  params.m_fSizeScale = 2;  // radius 2.5
  ASSERT_TRUE(correction.Apply(other, params));
  EXPECT_NE(correction.GetFringeGuide(), second);
  const DIBHandle third = correction.GetFringeGuide();
  params.UseFrame = true;
  params.FrameSize = {21, 5};
  params.SourceRect = {0, 0, 21, 5};
  ASSERT_TRUE(correction.Apply(other, params));
  EXPECT_NE(correction.GetFringeGuide(), third);

  // A guide that cannot be made fails the run and keeps nothing.
  {
    const FailingAllocation failing;
    EXPECT_FALSE(correction.Apply(source, params));
  }
  EXPECT_FALSE(correction.GetFringeGuide());

  EXPECT_FLOAT_EQ(CDistortionCorrection::GetGuideRadius(1, 1.0f), 1.5f);
  EXPECT_FLOAT_EQ(CDistortionCorrection::GetGuideRadius(4, 0.5f), 2.5f);
  EXPECT_FLOAT_EQ(CDistortionCorrection::GetGuideRadius(0, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(CDistortionCorrection::GetGuideRadius(1, std::nanf("")), 1.0f);
}

TEST(DistortionCorrection, WritesIntoTheDestinationAndRefusesWhatItCannotMap) {
  CDistortionCorrectionParams params = Nearest();
  params.Amount = 30;
  const DIBHandle source = MakeScene(9, 5);
  const DIBHandle expected = CDistortionCorrection().Apply(source, params);
  ASSERT_TRUE(expected);

  CDistortionCorrectionParams into = params;
  into.m_Destination = MakeFlat(9, 5, Rgb8(7, 7, 7));
  const DIBHandle written = CDistortionCorrection().Apply(source, into);
  EXPECT_EQ(written, into.m_Destination);
  EXPECT_TRUE(SameImage(written, expected));
  // The source as its own destination reads from a copy.
  const DIBHandle own = CopyDIB(source);
  into.m_Destination = own;
  EXPECT_TRUE(SameImage(CDistortionCorrection().Apply(own, into), expected));
  // A destination of another size, a scale of 0 or a frame without area are refused.
  into.m_Destination = MakeFlat(8, 5, Rgb8(7, 7, 7));
  EXPECT_FALSE(CDistortionCorrection().Apply(source, into));
  CDistortionCorrectionParams zero = params;
  zero.Scale = 0;
  EXPECT_FALSE(CDistortionCorrection().Apply(source, zero));
  CDistortionCorrectionParams empty = params;
  empty.UseFrame = true;
  empty.SourceRect = {0, 0, 9, 5};
  EXPECT_FALSE(CDistortionCorrection().Apply(source, empty));
}

TEST(DistortionCorrection, ReportsRowsAndFailsWhenCancelledOrGivenAnotherDepth) {
  for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{9, 5}}) {
    for (const int threads : {1, 8}) {
      for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << " on " << threads << ", " << format);
        const DIBHandle source = MakeScene(size.cx, size.cy, format);
        CDistortionCorrectionParams params;
        params.Amount = 20;
        params.RedCyan = 50;
        params.DefringeAmount = 5;
        ProgressLog log;
        params.SetProgress(log.Get());
        const TraceLog trace;
        const DIBHandle corrected = WithThreads(threads, [&] { return CDistortionCorrection().Apply(source, params); });
        ASSERT_TRUE(corrected);
        EXPECT_EQ(corrected->GetPixelFormat(), format);
        EXPECT_THAT(trace.Text(), testing::HasSubstr("CDistortionCorrection::IP_DistortionCorrection: "));
        if (threads == 1) {
          EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{size.cy, size.cy}));
        }
        params.SetProgress(CancelAtOnce());
        EXPECT_FALSE(WithThreads(threads, [&] { return CDistortionCorrection().Apply(source, params); }));
      }
    }
  }
  CDistortionCorrectionParams unconverted;
  unconverted.Amount = 10;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CDistortionCorrection().Apply(MakeScene(9, 5, PF_Grey8), unconverted));
  EXPECT_TRUE(CDistortionCorrection().ApplyWithDefaults(MakeScene(9, 5, PF_Grey8)));
  // The record's 2 is its resample method; the lens model starts as barrel, the scale at 100 and the guide's
  // radius and hue at 1 and 50.
  const CDistortionCorrectionParams defaults;
  EXPECT_EQ(std::tuple(defaults.Sampling, defaults.Mode, defaults.Scale, defaults.CentreX, defaults.CentreY),
            std::tuple(WarpSampling::Bicubic, LensDistortionMode::Barrel, 100, 500, 500));
  EXPECT_EQ(std::tuple(defaults.DefringeRadius, defaults.DefringeHue, defaults.Amount), std::tuple(1, 50, 0));
  EXPECT_EQ(CDistortionCorrection().GetFilterID(), 22);
  EXPECT_EQ(CDistortionCorrection().GetNameStringID(), 8149u);
}

}  // namespace
}  // namespace qor
