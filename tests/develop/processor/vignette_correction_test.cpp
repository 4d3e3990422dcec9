// The vignette correction on a 9 x 7 picture. Its mask, worked out by hand: half diagonal 5 (hw 4, hh 3), five profile
// entries, sigma trunc(25 x 0.01 x 10) = 2, so the profile is A e^(-2 i^2): A, A x 0.1353, then 0. The top and bottom
// rows reach the corner entry at columns 0 to 2 and 6 to 8, and entry 1 at columns 3 to 5; the middle is entry 4.
#include "develop/processor/vignette_correction.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CVignetteCorrectionParams WithStrength(int strength) {
  CVignetteCorrectionParams params;
  params.Strength = strength;
  return params;
}

TEST(VignetteCorrection, BrightensOrDarkensTheCornersAndLeavesTheMiddle) {
  // Expected levels from the tone curve (ln((500^(x^3) - 1) a^3 + 1) / ln 500)^(1/3) at a = 1 + 2 level / 256 or
  // (256 - level) / 256, worked out apart from the code. Strength 100: corner level 255, entry 1 is 35; strength
  // -50: corner level 127, entry 1 is 17.
  struct Case {
    int Strength;
    Bgr24 Corner, Inner, Middle;
  };
  for (const Case& c : {Case{100, Rgb8(190, 59, 255), Rgb8(121, 25, 255), Rgb8(100, 20, 250)},
                        Case{-50, Rgb8(53, 10, 217), Rgb8(94, 19, 247), Rgb8(100, 20, 250)}}) {
    SCOPED_TRACE(c.Strength);
    const DIBHandle result = CVignetteCorrection().Apply(MakeFlat(9, 7, Rgb8(100, 20, 250)), WithStrength(c.Strength));
    ASSERT_TRUE(result);
    for (const int y : {0, 6}) {
      EXPECT_EQ(PixelAt<Bgr24>(result, 0, y), c.Corner);
      EXPECT_EQ(PixelAt<Bgr24>(result, 8, y), c.Corner);
      EXPECT_EQ(PixelAt<Bgr24>(result, 4, y), c.Inner);
    }
    EXPECT_EQ(PixelAt<Bgr24>(result, 4, 3), c.Middle);
  }
}

TEST(VignetteCorrection, InterpolatesTheSixteenBitTablesAndMultipliesOrDividesByTheDirectGain) {
  // Tables at 64 bits: 25728 lies halfway between entries 100 (48799) and 101 (49008); 104.5 rounds to even.
  const DIBHandle tabled =
      CVignetteCorrection().Apply(MakeFlat(9, 7, Rgb16(25600, 25728, 0, 25600)), WithStrength(100));
  ASSERT_TRUE(tabled);
  EXPECT_EQ(PixelAt<Rgba64>(tabled, 0, 0), Rgb16(48799, 48903, 0, 48799));

  // Direct gain: corner level 65280 gives 1 + 65280 / 28160, entry 1 (8835) gives 1 + 8835 / 28160. A negative
  // strength divides, so it darkens as the tables do.
  struct Case {
    int Strength;
    int WhiteLevel;
    std::uint16_t Corner, Inner;
  };
  for (const Case& c :
       {Case{100, 65535, 33181, 13137}, Case{100, 20000, 20000, 13137}, Case{-100, 65535, 3013, 7611}}) {
    SCOPED_TRACE(c.Strength);
    CVignetteCorrectionParams params = WithStrength(c.Strength);
    params.DirectGain = true;
    params.WhiteLevel = c.WhiteLevel;
    const DIBHandle result = CVignetteCorrection().Apply(MakeFlat(9, 7, Rgb16(10000, 10000, 10000, 10000)), params);
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt<Rgba64>(result, 8, 6), Rgb16(c.Corner, c.Corner, c.Corner, c.Corner));
    EXPECT_EQ(PixelAt<Rgba64>(result, 3, 0), Rgb16(c.Inner, c.Inner, c.Inner, c.Inner));
    EXPECT_EQ(PixelAt<Rgba64>(result, 4, 3), Rgb16(10000, 10000, 10000, 10000));
  }
}

TEST(VignetteCorrection, StrengthZeroCopiesAndInPlaceChangesTheSource) {
  const DIBHandle source = MakeNoise(9, 7, PF_BGR24);
  const DIBHandle copied = CVignetteCorrection().Apply(source, WithStrength(0));
  ASSERT_TRUE(copied);
  EXPECT_NE(copied.Get(), source.Get());
  EXPECT_TRUE(SameImage(copied, source));

  CVignetteCorrectionParams inPlace = WithStrength(100);
  inPlace.m_bInPlace = true;
  const DIBHandle flat = MakeFlat(9, 7, Rgb8(100, 20, 250));
  EXPECT_EQ(CVignetteCorrection().Apply(flat, inPlace).Get(), flat.Get());
  EXPECT_EQ(PixelAt<Bgr24>(flat, 0, 0), Rgb8(190, 59, 255));
}

TEST(VignetteCorrection, ARegionMatchesTheSameRectangleOfTheFullPicture) {
  const DIBHandle picture = MakeScene(31, 19);
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    const DIBHandle full = wide ? MakeScene(31, 19, PF_RGBA64) : picture;
    CVignetteCorrectionParams params = WithStrength(-80);
    params.DirectGain = wide;
    CVignetteCorrection filter;
    const DIBHandle whole = filter.Apply(full, params);
    ASSERT_TRUE(whole);
    const RECT region{3, 2, 20, 14};  // Rows from the top.
    const auto part = [&](const DIBHandle& image) {
      return wide ? MakeImage<Rgba64>(17, 12, [&](int x, int y) { return PixelAt<Rgba64>(image, x + 3, y + 2); })
                  : MakeImage<Bgr24>(17, 12, [&](int x, int y) { return PixelAt<Bgr24>(image, x + 3, y + 2); });
    };
    params.Region = region;
    params.FullSize = {31, 19};
    EXPECT_TRUE(SameImage(filter.Apply(part(full), params), part(whole)));
  }
}

TEST(VignetteCorrection, FailsOnARegionThatDoesNotFitAndOnCancel) {
  const DIBHandle image = MakeScene(7, 5);
  for (const RECT region : {RECT{0, 0, 6, 5}, RECT{2, 0, 9, 5}, RECT{-1, 0, 6, 5}, RECT{0, 1, 7, 6}}) {
    CVignetteCorrectionParams params = WithStrength(40);
    params.Region = region;
    params.FullSize = {8, 5};
    EXPECT_FALSE(CVignetteCorrection().Apply(image, params)) << region.left << " " << region.right;
  }
  CVignetteCorrectionParams cancelled = WithStrength(40);
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CVignetteCorrection().Apply(image, cancelled));
  EXPECT_TRUE(NothingWhenAnyAllocationFails([&] { return CVignetteCorrection().Apply(image, WithStrength(40)); }));
}

TEST(VignetteCorrection, HandlesOnePixelAndStrengthsBeyondTheRange) {
  // One pixel is its own corner: the whole amplitude.
  EXPECT_EQ(PixelAt<Bgr24>(CVignetteCorrection().Apply(MakeFlat(1, 1, Rgb8(100, 20, 250)), WithStrength(100)), 0, 0),
            Rgb8(190, 59, 255));
  const DIBHandle image = MakeScene(9, 7);
  EXPECT_TRUE(SameImage(CVignetteCorrection().Apply(image, WithStrength(250)),
                        CVignetteCorrection().Apply(image, WithStrength(100))));
  EXPECT_TRUE(SameImage(CVignetteCorrection().Apply(image, WithStrength(-1000)),
                        CVignetteCorrection().Apply(image, WithStrength(-100))));
}

TEST(VignetteCorrection, DithersTheMaskTheSameWayWhateverTheThreads) {
  // Wide enough for long runs between the steps of the profile, which the dither breaks up.
  const DIBHandle image = MakeScene(401, 301);
  const auto run = [&] { return CVignetteCorrection().Apply(image, WithStrength(30)); };
  const DIBHandle one = WithThreads(1, run);
  EXPECT_TRUE(SameImage(WithThreads(7, run), one));
  CVignetteCorrection filter;
  ASSERT_TRUE(filter.Apply(image, WithStrength(30)));
  // Mask levels are the profile's levels, dithered: along a row from the edge inwards they would only fall, and the
  // dither makes some rise.
  const auto mask = ReadView<Grey8>(*filter.GetMask());
  int changes = 0;
  for (int y = 0; y < mask.Height(); ++y) {
    const auto row = mask.Row(y);
    for (int x = 1; x <= mask.Width() / 2; ++x) changes += row[x] > row[x - 1];
  }
  EXPECT_GT(changes, 0);
}

}  // namespace
}  // namespace qor
