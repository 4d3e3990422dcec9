#include "develop/stages/light_curve_processor.h"

#include <gtest/gtest.h>

#include <array>

namespace qor {
namespace {

LevelGains Flat(double gain) {
  LevelGains curve{};
  curve.fill(gain);
  return curve;
}

std::array<int, 3> Rgb8Of(const CLCEProcessor& processor, std::array<int, 3> pixel, int m, int M) {
  processor.ProcessRGB8(pixel[0], pixel[1], pixel[2], static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(M));
  return pixel;
}

std::array<int, 3> Rgb16Of(const CLCEProcessor& processor, std::array<int, 3> pixel, int m, int M) {
  processor.ProcessRGB16(pixel[0], pixel[1], pixel[2], static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(M));
  return pixel;
}

TEST(LightCurveProcessor, FlatCurvesLeaveEveryLevelAsItIs) {
  // With the tone table off, and with it on (a flat brightening curve gives it no weight).
  for (const bool tone : {false, true}) {
    CLCEProcessor processor;
    processor.LogTone = tone;
    processor.SineTone = tone;
    ASSERT_TRUE(processor.SetCurves(FlatGains(), FlatGains(), 1, 255, false));
    for (const int level : {0, 1, 77, 128, 254, 255}) {
      EXPECT_EQ(processor.ProcessGrey8(static_cast<std::uint8_t>(level), 3, 250), level) << tone;
    }
    EXPECT_EQ(Rgb8Of(processor, {200, 101, 50}, 50, 200), (std::array{200, 101, 50})) << tone;
    EXPECT_EQ(Rgb8Of(processor, {255, 0, 9}, 0, 255), (std::array{255, 0, 9})) << tone;
    ASSERT_TRUE(processor.SetCurves(FlatGains(), FlatGains(), 1, 65535, false));
    EXPECT_EQ(processor.ProcessGrey16(51400, 7, 9), 51400) << tone;
    EXPECT_EQ(Rgb16Of(processor, {51400, 25957, 65535}, 0, 255), (std::array{51400, 25957, 65535})) << tone;
  }
}

TEST(LightCurveProcessor, BrighteningIsDampedOutsideTheResponseMode) {
  CLCEProcessor processor;
  processor.LogTone = false;
  processor.SineTone = false;
  // A stored gain of 3 acts as 1.9: 100 x 1.9 = 190. Darkening 1.2 takes 0.2 x 255 x 1.9 more when scaled.
  ASSERT_TRUE(processor.SetCurves(Flat(3), FlatGains(), 1, 255, false));
  EXPECT_EQ(processor.ProcessGrey8(100, 0, 0), 190);
  EXPECT_EQ(processor.ProcessGrey8(200, 0, 0), 255);
  ASSERT_TRUE(processor.SetCurves(Flat(3), Flat(1.2), 1, 255, false));
  // 100 x 1.9 x 1.2 - 96.9 + 0.5 = 131.6.
  EXPECT_EQ(processor.ProcessGrey8(100, 0, 0), 131);
  processor.ScaleDarkeningByBrightening = false;
  ASSERT_TRUE(processor.SetCurves(Flat(3), Flat(1.2), 1, 255, false));
  EXPECT_EQ(processor.ProcessGrey8(100, 0, 0), 177);  // 228 - 51 + 0.5
  // The top level is refused outside 1..65535, and the tables stay.
  EXPECT_FALSE(processor.SetCurves(FlatGains(), FlatGains(), 1, 0, false));
  EXPECT_FALSE(processor.SetCurves(FlatGains(), FlatGains(), 1, 65536, false));
  EXPECT_EQ(processor.ProcessGrey8(100, 0, 0), 177);
}

TEST(LightCurveProcessor, ToneTableBlendsInWithTheBrightening) {
  CLCEProcessor processor;  // Both tone flags on.
  ASSERT_TRUE(processor.SetCurves(Flat(1 + 0.5 / 0.45), FlatGains(), 1, 255, false));
  // Gain 1.5 after damping, so half of the tone table: 100 becomes 150, whose tone is
  // x = ln(1 + 7 x 150 / 255) / ln 8 = 0.78516, then x + 0.6 ((sin(pi (x - 0.5)) + 1) / 2 - x) = 0.84829: 216.
  // (150 + 216) / 2 = 183.
  EXPECT_EQ(processor.ProcessGrey8(100, 0, 0), 183);
}

TEST(LightCurveProcessor, ColourGainsShareTheDarkeningThroughLuminance) {
  CLCEProcessor processor;
  processor.LogTone = false;
  processor.SineTone = false;
  // Brightening 1.5 damped to 1.225, darkening 1.2, 60 % per channel. For (200, 101, 50): Y = 125, g = 1.47,
  // Y' = 183.75; c' = 0.6 (g c - c) + 0.4 (Y' - Y) + c; darkening 51 x 1.225 shared as 40 % through luminance.
  ASSERT_TRUE(processor.SetCurves(Flat(1.5), Flat(1.2), 0.6, 255, false));
  EXPECT_EQ(Rgb8Of(processor, {200, 101, 50}, 50, 200), (std::array{204, 95, 38}));
  ASSERT_TRUE(processor.SetCurves(Flat(1.5), Flat(1.2), 0.6, 65535, false));
  EXPECT_EQ(Rgb16Of(processor, {51400, 25957, 12850}, 50, 200), (std::array{52489, 24315, 9802}));
  // All per channel: g c - T1 x b at 8 bits, g c - T1 at 16 bits.
  ASSERT_TRUE(processor.SetCurves(Flat(1.5), Flat(1.2), 1, 255, false));
  EXPECT_EQ(Rgb8Of(processor, {200, 101, 50}, 50, 200), (std::array{232, 86, 11}));
  ASSERT_TRUE(processor.SetCurves(Flat(1.5), Flat(1.2), 1, 65535, false));
  EXPECT_EQ(Rgb16Of(processor, {51400, 25957, 12850}, 50, 200), (std::array{62451, 25050, 5783}));
}

TEST(LightCurveProcessor, PixelsWithoutLuminanceAreDarkenedWholeAtBothDepths) {
  // (0, 0, 4) has luminance (117 x 4 + 512) >> 10 = 0: nothing to share the darkening by. Darkening by a hair
  // (T1 = 0.065 at 16 bits) leaves the blue 4, at 8 bits as at 16.
  CLCEProcessor processor;
  processor.LogTone = false;
  processor.SineTone = false;
  const LevelGains hair = Flat(1.000001);
  for (const int top : {255, 65535}) {
    ASSERT_TRUE(processor.SetCurves(FlatGains(), hair, 0.5, top, false));
    const auto pixel = top == 255 ? Rgb8Of(processor, {0, 0, 4}, 9, 9) : Rgb16Of(processor, {0, 0, 4}, 9, 9);
    EXPECT_EQ(pixel, (std::array{0, 0, 4})) << top;
  }
  // A real darkening takes a black pixel to black.
  ASSERT_TRUE(processor.SetCurves(FlatGains(), Flat(2), 0.5, 65535, false));
  EXPECT_EQ(Rgb16Of(processor, {0, 0, 0}, 9, 9), (std::array{0, 0, 0}));
}

TEST(LightCurveProcessor, ResponseModeLiftsThroughTheResponseTable) {
  CLCEProcessor processor;
  // A flat brightening curve's response is the level itself. Darkening 2 maps 255 to 255 and 127.5 to 0.
  ASSERT_TRUE(processor.SetCurves(FlatGains(), Flat(2), 1, 255, true));
  EXPECT_EQ(processor.ProcessGrey8(255, 0, 0), 255);
  EXPECT_EQ(processor.ProcessGrey8(127, 0, 0), 0);
  EXPECT_EQ(processor.ProcessGrey8(140, 0, 0), 25);  // 280 - 255 + 0.5
  EXPECT_EQ(Rgb8Of(processor, {255, 127, 140}, 0, 0), (std::array{255, 0, 25}));
  ASSERT_TRUE(processor.SetCurves(FlatGains(), FlatGains(), 1, 255, true));
  EXPECT_EQ(processor.ProcessGrey8(99, 0, 0), 99);

  // Brightening gain 2 at 16 bits, as a gain of the level: 128 x 257 lifts to 197.29 / 128 of itself.
  LevelGains brightening = FlatGains();
  brightening[7] = 2;
  ASSERT_TRUE(processor.SetCurves(brightening, FlatGains(), 1, 65535, true));
  EXPECT_NEAR(processor.ProcessGrey16(32896, 0, 7), 32896 * 197.29 / 128, 4);
  EXPECT_NEAR(processor.ProcessGrey16(32896, 0, 3), 32896, 1);
  // The brightening is not damped here.
  const auto lifted = Rgb16Of(processor, {32896, 0, 70000}, 0, 7);
  EXPECT_NEAR(lifted[0], 32896 * 197.29 / 128, 4);
  EXPECT_EQ(lifted[1], 0);
  EXPECT_EQ(lifted[2], 65535);
}

TEST(LightCurveProcessor, BeforeAnyCurvesEverythingIsBlack) {
  const CLCEProcessor processor;
  EXPECT_EQ(processor.ProcessGrey8(200, 1, 2), 0);
  EXPECT_EQ(processor.ProcessGrey16(60000, 1, 2), 0);
  EXPECT_EQ(Rgb8Of(processor, {200, 100, 50}, 1, 2), (std::array{0, 0, 0}));
  // Channels far out of range do not overflow the luminance.
  EXPECT_EQ(Rgb16Of(processor, {2'000'000'000, -2'000'000'000, 2'000'000'000}, 1, 2), (std::array{0, 0, 0}));
}

}  // namespace
}  // namespace qor
