#include "effects/filters/colour/hsl.h"

#include <limits>
#include <vector>

#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CHSLParams Shifts(int hue, int saturation = 0, int lightness = 0) {
  CHSLParams params;
  params.Hue = hue;
  params.Saturation = saturation;
  params.Lightness = lightness;
  return params;
}

TEST(HSL, WithoutShiftsGivesTheSourceBack) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeScene(9, 7, format);
    // Up to the rounding of the way there and back: a level at 8 bits, a few at 16. The fourth words stay.
    EXPECT_TRUE(SameImage(CHSL().ApplyWithDefaults(source), source, format == PF_BGR24 ? 1 : 3));
  }
}

TEST(HSL, TurnsTheHueAroundTheCircleHoweverFar) {
  struct Case {
    Bgr24 In;
    int Hue;
    Bgr24 Out;
  };
  const Bgr24 red = Rgb8(255, 0, 0), green = Rgb8(0, 255, 0), cyan = Rgb8(0, 255, 255), magenta = Rgb8(255, 0, 255);
  const Case cases[] = {
      {red, 50, cyan},        // H 1 + 0.5
      {red, 100, red},        // a whole turn
      {red, -150, cyan},      // 1 - 1.5
      {red, -250, cyan},      // 1 - 2.5: more than one turn back
      {green, 250, magenta},  // 1/3 + 2.5
      {green, -250, magenta},
      {green, -1000, green},
      // Millions of turns keep the hue: -2147483648 is -48 after whole turns, so red (H 1) goes to 0.52, in the
      // sector of cyan to blue: G = (1 - 0.12) x 255 rounds to 224.
      {green, -2147483600, green},
      {red, std::numeric_limits<int>::min(), Rgb8(0, 224, 255)},
      {Rgb8(128, 128, 128), 30, Rgb8(128, 128, 128)},  // grey has no hue to turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Hue);
    EXPECT_EQ(RowsOf<Bgr24>(CHSL().Apply(MakeFlat(3, 2, c.In), Shifts(c.Hue))), Rows<Bgr24>(2, std::vector(3, c.Out)));
  }
  // At 16 bits, with the fourth word kept.
  EXPECT_EQ(PixelAt<Rgba64>(CHSL().Apply(MakeFlat(3, 2, Rgb16(65535, 0, 0, 1234)), Shifts(50)), 2, 1),
            Rgb16(0, 65535, 65535, 1234));
}

TEST(HSL, ClampsSaturationAndLightness) {
  struct Case {
    int Saturation, Lightness;
    Bgr24 Out;
  };
  // (200, 100, 50) has L = 250 / 510, which is 125 of 255.
  const Case cases[] = {
      {-100, 0, Rgb8(125, 125, 125)},
      {-300, 0, Rgb8(125, 125, 125)},
      {50, 100, Rgb8(255, 255, 255)},
      {0, -100, Rgb8(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Saturation << " " << c.Lightness);
    EXPECT_EQ(
        PixelAt<Bgr24>(CHSL().Apply(MakeFlat(3, 2, Rgb8(200, 100, 50)), Shifts(0, c.Saturation, c.Lightness)), 1, 1),
        c.Out);
  }
  // Grey stays grey when it gains saturation: it has no hue to show.
  EXPECT_EQ(PixelAt<Bgr24>(CHSL().Apply(MakeFlat(3, 2, Rgb8(90, 90, 90)), Shifts(20, 80)), 0, 0), Rgb8(90, 90, 90));
}

TEST(HSL, ShowsEachNewPictureWhenUsedAgain) {
  CHSL hsl;
  EXPECT_EQ(PixelAt<Bgr24>(hsl.Apply(MakeFlat(5, 3, Rgb8(255, 0, 0)), Shifts(50)), 4, 2), Rgb8(0, 255, 255));
  EXPECT_EQ(PixelAt<Bgr24>(hsl.Apply(MakeFlat(5, 3, Rgb8(0, 255, 0)), Shifts(50)), 4, 2), Rgb8(255, 0, 255));

  // A kept HSL image is not used for a picture of another size.
  hsl.SetKeepCache(true);
  EXPECT_EQ(PixelAt<Bgr24>(hsl.Apply(MakeFlat(5, 3, Rgb8(0, 0, 255)), Shifts(0)), 4, 2), Rgb8(0, 0, 255));
  EXPECT_EQ(PixelAt<Bgr24>(hsl.Apply(MakeFlat(7, 4, Rgb8(0, 255, 0)), Shifts(0)), 6, 3), Rgb8(0, 255, 0));
}

TEST(HSL, GivesTheSamePictureInBands) {
  const DIBHandle source = MakeScene(33, 41);
  CHSL one;
  one.SetMaxThreads(1);
  const DIBHandle alone = WithThreads(1, [&] { return one.Apply(source, Shifts(17, -20, 10)); });
  ASSERT_TRUE(alone);
  CHSL many;
  many.SetMaxThreads(8);
  EXPECT_TRUE(SameImage(WithThreads(8, [&] { return many.Apply(source, Shifts(17, -20, 10)); }), alone));
}

TEST(HSL, FailsWhenCancelled) {
  // Keeping the HSL image, the run first makes it (5 rows), then shifts the picture; without, it does both a row at a
  // time.
  for (const bool keep : {true, false}) {
    for (const int cancelAt : {0, 4, 5}) {
      if (!keep && cancelAt == 5) continue;
      ProgressLog log(cancelAt);
      CHSLParams params = Shifts(10);
      params.SetProgress(log.Get());
      params.m_bAllowMultithreading = false;
      CHSL effect;
      effect.SetKeepCache(keep);
      EXPECT_FALSE(WithThreads(1, [&] { return effect.Apply(MakeScene(9, 5), params); })) << keep << cancelAt;
      EXPECT_EQ(log.Calls().size(), static_cast<std::size_t>(cancelAt + 1));
    }
  }
  ProgressLog rows;
  CHSLParams params = Shifts(10);
  params.SetProgress(rows.Get());
  ASSERT_TRUE(WithThreads(1, [&] { return CHSL().Apply(MakeScene(9, 5), params); }));
  EXPECT_EQ(rows.Calls(), (std::vector<ProgressLog::Call>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
}

TEST(HSL, ShiftsTheSameInOnePassAsThroughAKeptHSLImage) {
  // The kept image goes through the scalar conversions, the one pass through the row kernels, wide and plain.
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(37, 23, format);
    for (const CHSLParams& params : {Shifts(10, 20, 5), Shifts(-73, -40, 30), Shifts(250, 100, -100)}) {
      CHSL keeping;
      keeping.SetKeepCache(true);
      const DIBHandle kept = keeping.Apply(source, params);
      ASSERT_TRUE(kept);
      EXPECT_TRUE(SameImage(CHSL().Apply(source, params), kept));
      const PlainKernelsOnly plain;
      EXPECT_TRUE(SameImage(CHSL().Apply(source, params), kept));
    }
  }
}

TEST(HSLImage, IsMadeAgainAfterACancel) {
  struct User : Effect<User, CHSLParams> {
    std::vector<std::shared_ptr<const Plane<Hsl>>> Seen;
    DIBHandle Render(const DIBHandle& source, const Params&) override {
      Seen.push_back(GetHSLImage(CancelAtOnce()));
      Seen.push_back(GetHSLImage());
      Seen.push_back(GetHSLImage(CancelAtOnce()));  // Kept: nothing to cancel.
      return source;
    }
  } user;
  user.ApplyWithDefaults(MakeImage<Bgr24>({{Rgb8(255, 0, 0), Rgb8(128, 128, 128), Rgb8(0, 0, 255)}}));
  ASSERT_EQ(user.Seen.size(), 3u);
  EXPECT_FALSE(user.Seen[0]);
  ASSERT_TRUE(user.Seen[1]);
  EXPECT_EQ(user.Seen[2], user.Seen[1]);
  const Plane<Hsl>& hsl = *user.Seen[1];
  EXPECT_EQ(hsl(0, 0), RGBToHSL8(255, 0, 0));
  EXPECT_EQ(hsl(1, 0).H, Hsl::kGreyHue);
  EXPECT_EQ(hsl(2, 0), RGBToHSL8(0, 0, 255));
}

TEST(HSLAdjustedImage, IsKeptForTheSameThreeShifts) {
  struct User : Effect<User, CHSLParams> {
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params&) override {
      Seen.push_back(GetHSLAdjustedImage(50, 0, 0));
      Seen.push_back(GetHSLAdjustedImage(50, 0, 0));
      Seen.push_back(GetHSLAdjustedImage(50, 0, -100));
      return source;
    }
  } user;
  user.ApplyWithDefaults(MakeFlat(3, 2, Rgb8(255, 0, 0)));
  ASSERT_EQ(user.Seen.size(), 3u);
  EXPECT_EQ(PixelAt<Bgr24>(user.Seen[0], 1, 1), Rgb8(0, 255, 255));
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_EQ(PixelAt<Bgr24>(user.Seen[2], 1, 1), Rgb8(0, 0, 0));
}

}  // namespace
}  // namespace qor
