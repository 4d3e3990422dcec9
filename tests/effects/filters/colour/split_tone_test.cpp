#include "effects/filters/colour/split_tone.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Red shadows and green highlights, both at full saturation: 75 % of each tint is mixed in.
CSplitToningParams RedAndGreen(int balance) {
  CSplitToningParams params;
  params.ShadowsHue = 0;
  params.ShadowsSaturation = 100;
  params.HighlightsHue = 120;
  params.HighlightsSaturation = 100;
  params.Balance = balance;
  return params;
}

TEST(SplitTone, GivesEveryPixelOneTintAtTheEndsOfTheBalance) {
  // Grey 100 has lightness 100 / 255; its tints are (200, 0, 0) and (0, 200, 0): 0.75 x 200 + 0.25 x 100 = 175.
  // Grey 51 has lightness 0.2; its tints are 102 high: 76.5 + 12.75 = 89.25, and 12.75 rounds to 13.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(100, 100, 100), Rgb8(51, 51, 51), Rgb8(0, 0, 0)}});
  EXPECT_EQ(RowsOf<Bgr24>(CSplitTone().Apply(source, RedAndGreen(-50))),
            (Rows<Bgr24>{{Rgb8(175, 25, 25), Rgb8(89, 13, 13), Rgb8(0, 0, 0)}}));
  EXPECT_EQ(RowsOf<Bgr24>(CSplitTone().Apply(source, RedAndGreen(50))),
            (Rows<Bgr24>{{Rgb8(25, 175, 25), Rgb8(13, 89, 13), Rgb8(0, 0, 0)}}));
}

TEST(SplitTone, MirrorsTheCurveFromBalanceZeroOn) {
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(51, 51, 51), Rgb8(230, 230, 230)}});
  // -1: the shadow weight is held at 1 below lightness 0.265, so grey 51 takes the shadow tint alone.
  EXPECT_EQ(PixelAt<Bgr24>(CSplitTone().Apply(source, RedAndGreen(-1)), 0, 0), Rgb8(89, 13, 13));
  // 0: the shadow weight at lightness 0.2 is 1 - e^(-(0.8 - 0.25)^2 / (2 x 0.216^2)) = 0.96091, which gives
  // 89.25 x 0.96091 + 12.75 x 0.03909 = 86.26 of red and 12.75 x 0.96091 + 89.25 x 0.03909 = 15.74 of green.
  // Above lightness 0.75 the highlight tint is held: grey 230 takes the green tint alone.
  const DIBHandle mirrored = CSplitTone().Apply(source, RedAndGreen(0));
  EXPECT_EQ(PixelAt<Bgr24>(mirrored, 0, 0), Rgb8(86, 16, 13));
  const Bgr24 bright = PixelAt<Bgr24>(mirrored, 1, 0);
  EXPECT_EQ(bright.R, bright.B);
  EXPECT_GT(bright.G, bright.R);
  EXPECT_EQ(bright, PixelAt<Bgr24>(CSplitTone().Apply(source, RedAndGreen(50)), 1, 0));
}

TEST(SplitTone, WorksDeepPicturesAndKeepsTheirFourthWord) {
  // Grey 25700 (lightness 0.392...) has the red tint 51400: 0.75 x 51400 + 0.25 x 25700 = 44975.
  const DIBHandle source = MakeImage<Rgba64>({{Rgb16(25700, 25700, 25700, 321), Rgb16(0, 0, 0, 5)}});
  EXPECT_EQ(RowsOf<Rgba64>(CSplitTone().Apply(source, RedAndGreen(-50))),
            (Rows<Rgba64>{{Rgb16(44975, 6425, 6425, 321), Rgb16(0, 0, 0, 5)}}));
}

TEST(SplitTone, WithoutSaturationReturnsTheSourceItself) {
  const DIBHandle source = MakeScene(5, 3);
  CSplitToningParams none;
  none.ShadowsHue = 200;
  none.Balance = -30;
  const FailingAllocation noMemory;
  EXPECT_EQ(CSplitTone().Apply(source, none), source);
  EXPECT_EQ(CSplitTone().ApplyWithDefaults(source), source);
}

}  // namespace
}  // namespace qor
