#include "imaging/tone_adjust.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

/// One row whose pixel k is (levels[k], levels[k + 1], levels[k + 2]) counted round, so that every level passes
/// through every channel; 64-bit pixels carry a fourth word of 7.
template <class Pixel>
DIBHandle Rotations(const std::vector<int>& levels) {
  const int n = static_cast<int>(levels.size());
  return MakeImage<Pixel>(n, 1, [&](int x, int) {
    const int red = levels[x], green = levels[(x + 1) % n], blue = levels[(x + 2) % n];
    if constexpr (std::is_same_v<Pixel, Rgba64>) {
      return Rgb16(red, green, blue, 7);
    } else {
      return Rgb8(red, green, blue);
    }
  });
}

struct LevelCase {
  const char* Name;
  ToneAdjustParams Params;
  std::vector<int> In;
  std::vector<int> Out;
};

TEST(ToneAdjust, MapsEachLevelThroughTheCurvesAtBothDepths) {
  const LevelCase eightBit[] = {
      {"default", {}, {0, 7, 128, 255}, {0, 7, 128, 255}},
      // (v - 10) x 255 / 240: 100 gives 95.625.
      {"black and white points", {.Black = 10, .White = 250}, {5, 10, 100, 250, 252}, {0, 0, 96, 255, 255}},
      // The full S-curve: (sin((i - 127.5) pi / 255) + 1) x 127.5.
      {"midtone", {.Midtone = 50}, {0, 64, 127, 200, 255}, {0, 38, 127, 227, 255}},
      {"brightness", {.Brightness = 10}, {0, 100, 255}, {26, 126, 255}},
      // 255 x (64 / 255)^0.5 = 127.75.
      {"gamma", {.Gamma = 2}, {0, 64, 255}, {0, 128, 255}},
      // Below black the square of a negative share would be bright: (0 - 100) / 100 squared is 1.
      {"gamma below black", {.Black = 100, .White = 200, .Gamma = 0.5}, {0, 100, 150, 200, 250}, {0, 0, 64, 255, 255}},
      // ToneCurve500 with a = 2 and 0.5: 128 / 255 gives 184.58 and 71.88.
      {"exposure up", {.Exposure = 1}, {0, 64, 128, 200}, {0, 117, 185, 238}},
      {"exposure down", {.Exposure = -1}, {64, 128, 200, 255}, {32, 72, 148, 223}},
  };
  for (const LevelCase& c : eightBit) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RowsOf<Bgr24>(IP_ToneAdjustDIB(Rotations<Bgr24>(c.In), c.Params)),
              RowsOf<Bgr24>(Rotations<Bgr24>(c.Out)));
  }

  const LevelCase sixteenBit[] = {
      {"default", {.White = 65535}, {0, 1000, 65535}, {0, 1000, 65535}},
      // (38400 - 25600) / 25600 = 0.5, squared and times 65535: 16383.75.
      {"gamma below black",
       {.Black = 25600, .White = 51200, .Gamma = 0.5},
       {0, 25600, 38400, 51200, 65535},
       {0, 0, 16384, 65535, 65535}},
      {"midtone", {.White = 65535, .Midtone = 50}, {0, 16384, 32768, 65535}, {0, 9598, 32768, 65535}},
      {"exposure", {.White = 65535, .Exposure = 1}, {0, 16448, 32896}, {0, 30099, 47436}},
  };
  for (const LevelCase& c : sixteenBit) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RowsOf<Rgba64>(IP_ToneAdjustDIB(InStrips(Rotations<Rgba64>(c.In)), c.Params)),
              RowsOf<Rgba64>(Rotations<Rgba64>(c.Out)));
  }
}

TEST(ToneAdjust, ContrastBendsTheCurveAndMovesColoursFromTheirLuminance) {
  // Contrast 0.5: X = 6, so 51 becomes 255 ln(0.2 x 5 + 1) / ln 6 = 98.65, i.e. 99; s = 1.2 and the weights are
  // -15, -31, -4. Grey 99: L = (-50 x 99 + 127) >> 8 = -19, and 99 x 1.2 - 19 + 0.5 gives 100. For (255, 99, 0):
  // L = (-3825 - 3069 + 127) >> 8 = -27, so red 279.5 clips, green 92.3 and blue -26.5 clips.
  const DIBHandle colours = MakeImage<Bgr24>({{Rgb8(51, 51, 51), Rgb8(255, 51, 0), Rgb8(0, 0, 0)}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_ToneAdjustDIB(colours, {.Contrast = 0.5})),
            (Rows<Bgr24>{{Rgb8(100, 100, 100), Rgb8(255, 92, 0), Rgb8(0, 0, 0)}}));
  // No channel was newly clipped: red and blue were at their ends already.
  EXPECT_EQ(RowsOf<Bgr24>(IP_ToneAdjustDIB(colours, {.Contrast = 0.5}, true))[0][1], Rgb8(255, 92, 0));

  // Contrast -0.5: 51 moves 0.15 of the way to ln(1 - 0.99 x 0.2) / ln 0.01, to 45.18; s = 1.1, weights -7, -15, -2:
  // L = (-24 x 45 + 127) >> 8 = -4, and 45 x 1.1 - 4 + 0.5 gives 46.
  EXPECT_EQ(PixelAt<Bgr24>(IP_ToneAdjustDIB(colours, {.Contrast = -0.5}), 0, 0), Rgb8(46, 46, 46));

  // At 16 bits 13107 becomes 65535 ln 2 / ln 6 = 25352.4, L = (256 x -50 x 25352 + 32767) >> 16 = -4952, and
  // 25352 x 1.2 - 4952 + 0.5 gives 25470. The fourth word stays.
  const DIBHandle deep = MakeImage<Rgba64>({{Rgb16(13107, 13107, 13107, 9)}});
  EXPECT_EQ(PixelAt<Rgba64>(IP_ToneAdjustDIB(deep, {.White = 65535, .Contrast = 0.5}), 0, 0),
            Rgb16(25470, 25470, 25470, 9));
}

TEST(ToneAdjust, ShowsNewlyClippedPixelsInRedThenGreen) {
  // White 200 pushes red 200 to 255, black 50 pulls blue 30 to 0; (255, 80, 40) was white in red already.
  const DIBHandle colours =
      MakeImage<Bgr24>({{Rgb8(200, 250, 100), Rgb8(100, 100, 30), Rgb8(255, 80, 80), Rgb8(120, 120, 120)}});
  const ToneAdjustParams params{.Black = 50, .White = 200};
  // (80 - 50) x 255 / 150 = 51 and (120 - 50) x 255 / 150 = 119.
  EXPECT_EQ(RowsOf<Bgr24>(IP_ToneAdjustDIB(colours, params, true)),
            (Rows<Bgr24>{{Rgb8(255, 0, 0), Rgb8(0, 255, 0), Rgb8(255, 51, 51), Rgb8(119, 119, 119)}}));
  const DIBHandle deep = MakeImage<Rgba64>({{Rgb16(60000, 20000, 20000, 3), Rgb16(30000, 30000, 1000, 4)}});
  EXPECT_EQ(RowsOf<Rgba64>(IP_ToneAdjustDIB(deep, {.Black = 2000, .White = 50000}, true)),
            (Rows<Rgba64>{{Rgb16(65535, 0, 0, 3), Rgb16(0, 65535, 0, 4)}}));
}

TEST(ToneAdjust, GivesPaletteImagesTheLevelOfEachEntrysGreenAndTheGreyRamp) {
  // A short table of three colours: index 7 lies beyond it and takes the last entry.
  const std::vector<RGBQUAD> palette = {{0, 10, 255, 0}, {0, 200, 0, 0}, {90, 128, 10, 0}};
  const DIBHandle indexed = MakeFromBytes(5, 8, {{0, 1, 2, 7, 1}, {2, 2, 0, 0, 0}}, palette);
  const DIBHandle result = IP_ToneAdjustDIB(indexed, {.Black = 10, .White = 250});
  ASSERT_TRUE(result);
  // (g - 10) x 255 / 240: 10 gives 0, 200 gives 201.875, 128 gives 125.375.
  EXPECT_EQ(BytesOf(result), (ByteRows{{0, 202, 125, 125, 202}, {125, 125, 0, 0, 0}}));
  ASSERT_EQ(result->GetColorCount(), 256);
  EXPECT_EQ(result->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(result->GetColorTable()[200].rgbGreen, 200);
}

TEST(ToneAdjust, RefusesBadRecordsDepthsAndTargetsAndStopsWhenCancelled) {
  const DIBHandle scene = MakeScene(5, 3);
  EXPECT_FALSE(IP_ToneAdjustDIB(scene, {.Black = 100, .White = 100}));
  EXPECT_FALSE(IP_ToneAdjustDIB(MakeScene(5, 3, PF_Grey16), {}));
  EXPECT_FALSE(IP_ToneAdjustDIB(MakeNoise(5, 3, PF_Indexed4), {}));
  EXPECT_FALSE(IP_ToneAdjustDIB({}, {}));
  EXPECT_FALSE(IP_ToneAdjust(*scene, *MakeScene(5, 4), {}));
  EXPECT_FALSE(IP_ToneAdjust(*scene, *MakeScene(5, 3, PF_RGBA64), {}));
  EXPECT_FALSE(IP_ToneAdjustDIB(scene, {}, false, CancelAtOnce()));
  {
    const FailingAllocation failing;
    EXPECT_FALSE(IP_ToneAdjustDIB(scene, {}));
  }

  // In place, row by row: a 3-row image reports 33, 66 and 100.
  const DIBHandle copy = CopyDIB(scene);
  ProgressLog log;
  ASSERT_TRUE(WithThreads(1, [&] { return IP_ToneAdjust(*copy, *copy, {.Gamma = 2}, false, log.Get()); }));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{33, 100}, {66, 100}, {100, 100}}));
  EXPECT_TRUE(SameImage(copy, IP_ToneAdjustDIB(scene, {.Gamma = 2})));
}

TEST(ToneAdjust, MapsEveryByteOfOddRowsBesideTheirPadding) {
  // 13 pixels are 39 bytes a row: four words of eight and a tail of seven, then a byte of padding. Brightness 20
  // adds 51 levels, an integer, so each byte becomes min(level + 51, 255) with no half to round.
  const auto level = [](int x, int y, int channel) { return (x * 37 + y * 101 + channel * 59) % 256; };
  const auto scene = [&](int shift) {
    return MakeImage<Bgr24>(13, 5, [&](int x, int y) {
      const auto moved = [&](int channel) { return std::min(level(x, y, channel) + shift, 255); };
      return Rgb8(moved(0), moved(1), moved(2));
    });
  };
  const DIBHandle expected = scene(51);
  EXPECT_TRUE(SameImage(IP_ToneAdjustDIB(scene(0), {.Brightness = 20}), expected));
  const DIBHandle inPlace = scene(0);
  ASSERT_TRUE(IP_ToneAdjust(*inPlace, *inPlace, {.Brightness = 20}));
  EXPECT_TRUE(SameImage(inPlace, expected));
  EXPECT_EQ(BytesOf(inPlace), BytesOf(expected));  // The padding too.
}

TEST(ToneAdjust, GivesTheSameBytesWithAnyNumberOfThreads) {
  const ToneAdjustParams params{.Black = 3000, .White = 60000, .Midtone = 20, .Gamma = 1.4, .Contrast = 0.3};
  const DIBHandle scene = InStrips(MakeScene(33, 41, PF_RGBA64));
  const DIBHandle alone = WithThreads(1, [&] { return IP_ToneAdjustDIB(scene, params, true); });
  EXPECT_TRUE(SameImage(WithThreads(4, [&] { return IP_ToneAdjustDIB(scene, params, true); }), alone));
}

TEST(ChannelLevels, StretchesEachChannelByItsOwnRecord) {
  // Red 0..200; green 50..255; blue 100..200 with gamma 0.5, whose squares must not lift levels below black.
  const ToneAdjustParams red{.Black = 0, .White = 200};
  const ToneAdjustParams green{.Black = 50, .White = 255};
  const ToneAdjustParams blue{.Black = 100, .White = 200, .Gamma = 0.5};
  // 100 x 255 / 200 = 127.5; (150 - 100) / 100 squared x 255 = 63.75; 10 x 255 / 200 = 12.75;
  // (152 - 50) x 255 / 205 = 126.88.
  const DIBHandle colours = MakeImage<Bgr24>({{Rgb8(100, 50, 150), Rgb8(200, 255, 0), Rgb8(10, 152, 200)},
                                              {Rgb8(201, 60, 150), Rgb8(0, 0, 0), Rgb8(255, 255, 255)}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_ChannelLevelsDIB(colours, red, green, blue)),
            (Rows<Bgr24>{{Rgb8(128, 0, 64), Rgb8(255, 255, 0), Rgb8(13, 127, 255)},
                         {Rgb8(255, 12, 64), Rgb8(0, 0, 0), Rgb8(255, 255, 255)}}));

  // Tested on the source: above a white point is red, else below a black point green.
  const DIBHandle clipping = MakeImage<Bgr24>({{Rgb8(201, 60, 150), Rgb8(100, 40, 150), Rgb8(200, 255, 200)}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_ChannelLevelsDIB(clipping, red, green, blue, true)),
            (Rows<Bgr24>{{Rgb8(255, 0, 0), Rgb8(0, 255, 0), Rgb8(255, 255, 255)}}));

  // At 16 bits: 25600 of 0..51200 is 32767.5; the fourth word stays.
  const DIBHandle deep = InStrips(MakeImage<Rgba64>({{Rgb16(25600, 65535, 0, 11), Rgb16(0, 0, 65535, 12)}}));
  const ToneAdjustParams full{.White = 65535};
  EXPECT_EQ(RowsOf<Rgba64>(IP_ChannelLevelsDIB(deep, {.White = 51200}, full, full)),
            (Rows<Rgba64>{{Rgb16(32768, 65535, 0, 11), Rgb16(0, 0, 65535, 12)}}));
}

TEST(ChannelLevels, RefusesBadRecordsAndDepthsAndStopsWhenCancelled) {
  const DIBHandle scene = MakeScene(5, 3);
  EXPECT_FALSE(IP_ChannelLevelsDIB(scene, {}, {.Black = 255}, {}));
  EXPECT_FALSE(IP_ChannelLevelsDIB(MakeScene(5, 3, PF_Grey8), {}, {}, {}));
  EXPECT_FALSE(IP_ChannelLevels(*scene, *MakeScene(4, 3), {}, {}, {}));
  EXPECT_FALSE(IP_ChannelLevelsDIB(scene, {}, {}, {}, false, CancelAtOnce()));
  const DIBHandle deep = MakeScene(31, 17, PF_RGBA64);
  const ToneAdjustParams params{.Black = 900, .White = 50000, .Gamma = 0.7};
  EXPECT_TRUE(SameImage(WithThreads(4, [&] { return IP_ChannelLevelsDIB(deep, params, params, params, true); }),
                        WithThreads(1, [&] { return IP_ChannelLevelsDIB(deep, params, params, params, true); })));
}

TEST(ToneAdjust, SurvivesAnyRecord) {
  constexpr double kHuge = 1e300;
  const ToneAdjustParams records[] = {
      {.Black = INT_MIN, .White = INT_MAX, .Midtone = INT_MAX, .Brightness = INT_MIN},
      {.Gamma = 0},
      {.Gamma = -1, .Contrast = -kHuge},
      {.Exposure = kHuge, .Contrast = kHuge},
      {.Exposure = -kHuge, .Gamma = kHuge, .Contrast = 1e9},
      {.Exposure = std::nan(""), .Gamma = std::nan(""), .Contrast = std::nan("")},
  };
  for (const PixelFormatCode format : {PF_Grey8, PF_BGR24, PF_RGBA64}) {
    const DIBHandle scene = MakeScene(5, 4, format);
    for (const ToneAdjustParams& params : records) {
      EXPECT_TRUE(IP_ToneAdjustDIB(scene, params, true));
      if (format != PF_Grey8) {
        EXPECT_TRUE(IP_ChannelLevelsDIB(scene, params, params, params, true));
      }
    }
  }
}

TEST(ToneCurve, IsTheIdentityAtOneAndBendsElsewhere) {
  for (const double x : {0.0, 0.1, 0.5, 0.93, 1.0}) {
    EXPECT_NEAR(ToneCurve(x, 1, 500, 3), x, 1e-12);
    EXPECT_NEAR(ToneCurve(x, 1, 10, 2), x, 1e-12);
  }
  EXPECT_EQ(ToneCurve500(0, 3.0), 0.0);
  EXPECT_NEAR(ToneCurve500(1, 1), 1.0, 1e-15);
  // (ln((500^(0.5^3) - 1) x 8 + 1) / ln 500)^(1/3) = 0.72364..., as the exposure table works it out.
  EXPECT_NEAR(ToneCurve500(128.0 / 255, 2), 184.5758187 / 255, 1e-9);
  EXPECT_LT(ToneCurve500(0.5, 0.5), 0.5);
}

TEST(ToneAdjust, BuildsAgainWhenAnySettingDiffersByABit) {
  // Each call's table holds for the next with the same settings only. A gamma of 0 sends every level below white to
  // 0 (x^inf), one of -0 sends all of them to white (x^-inf, clipped): the two compare equal as numbers.
  const DIBHandle levels = Rotations<Bgr24>({0, 1, 128, 254, 255});
  const auto adjusted = [&](double gamma) { return RowsOf<Bgr24>(IP_ToneAdjustDIB(levels, {.Gamma = gamma})); };
  const Rows<Bgr24> towardsBlack = RowsOf<Bgr24>(Rotations<Bgr24>({0, 0, 0, 0, 255}));
  const Rows<Bgr24> white = RowsOf<Bgr24>(Rotations<Bgr24>({255, 255, 255, 255, 255}));
  EXPECT_EQ(adjusted(0.0), towardsBlack);
  EXPECT_EQ(adjusted(-0.0), white);
  EXPECT_EQ(adjusted(0.0), towardsBlack);
  // Settings of another depth do not disturb those of this one; a gamma of 1 changes nothing.
  EXPECT_EQ(RowsOf<Rgba64>(IP_ToneAdjustDIB(Rotations<Rgba64>({0, 300, 65535}), {.White = 65535})),
            RowsOf<Rgba64>(Rotations<Rgba64>({0, 300, 65535})));
  EXPECT_EQ(adjusted(1.0), RowsOf<Bgr24>(levels));
}

}  // namespace
}  // namespace qor
