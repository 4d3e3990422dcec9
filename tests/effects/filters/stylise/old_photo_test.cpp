/*
 * Checks the aged-photo effect against a texture assembled here from the separate cloud, noise,
 * composite and colorize steps. The two ends of the amount range are tested first: one must give
 * that texture, the other a blend that takes its lightness from the picture. Results at those two
 * ends then serve as the inputs from which in-between amounts are predicted byte by byte. The
 * remaining tests cover kept clouds and progress reports.
 */
#include "effects/filters/stylise/old_photo.h"

#include <cmath>

#include "effects/filters/colour/colorize.h"
#include "effects/filters/stylise/add_noise.h"
#include "effects/filters/stylise/clouds.h"
#include "imaging/composite.h"
#include "imaging/fill.h"
#include "imaging/hsl.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

COldParams Aged(int amount) {
  COldParams params;
  params.Amount = amount;
  return params;
}

// The aged texture put together from its parts: clouds, 20 percent of speckled white over them, tinted.
DIBHandle Texture(int width, int height) {
  // These settings have to agree with the ones the effect uses itself, since the result is
  // compared with its output pixel by pixel.
  CCloudParams clouds;
  clouds.Octaves = 10;
  clouds.Persistence = 0.54;
  clouds.BaseFrequency = 0.014;
  clouds.LevelOffset = 62;
  clouds.DensityBase = 0.99;
  const DIBHandle sky = CClouds().Apply(MakeFlat(width, height, Rgb8(0, 0, 0)), clouds);
  const DIBHandle white = MakeFlat(width, height, Rgb8(255, 255, 255));
  CAddNoiseParams noise;
  noise.Density = 900;
  noise.Strength = 100;
  // A fixed seed makes the speckles repeatable, so two textures of one size can be compared
  // exactly.
  noise.Seed = 1;
  const DIBHandle speckles = CAddNoise().Apply(white, noise);
  CompositeParams over;
  over.Opacity = 20;
  const DIBHandle layered = IP_CompositeDIB(sky, {}, speckles, {}, over);
  return CColorize().Apply(layered, CColorizeParams());
}

TEST(OldPhoto, AtFullAmountIsTheTintedTextureAlone) {
  const DIBHandle texture = Texture(33, 21);
  ASSERT_TRUE(texture);
  // The opacity left is 255 - 255 = 0, so nothing of the scene shows and only its size matters.
  EXPECT_TRUE(SameImage(COld().Apply(MakeScene(33, 21), Aged(255)), texture));
  // Beyond 255 the opacity stays at 0.
  EXPECT_TRUE(SameImage(COld().Apply(MakeScene(33, 21), Aged(100000)), texture));
}

TEST(OldPhoto, AtNoAmountGivesThePicturesLightnessTheTexturesColour) {
  // The luminosity blend keeps the texture's hue and saturation and takes the picture's lightness, which the
  // conversion back to bytes moves by at most a level.
  const DIBHandle scene = MakeScene(33, 21);
  const DIBHandle texture = Texture(33, 21);
  const DIBHandle aged = COld().Apply(scene, Aged(0));
  ASSERT_TRUE(aged);
  const Rows<Bgr24> picture = RowsOf<Bgr24>(scene);
  const Rows<Bgr24> result = RowsOf<Bgr24>(aged);
  const Rows<Bgr24> tint = RowsOf<Bgr24>(texture);
  for (std::size_t y = 0; y < picture.size(); ++y) {
    for (std::size_t x = 0; x < picture[y].size(); ++x) {
      const Hsl want = HslOf(picture[y][x]);
      const Hsl got = HslOf(result[y][x]);
      ASSERT_NEAR(got.L, want.L, 1.0 / 255) << x << "," << y;
      const Hsl colour = HslOf(tint[y][x]);
      // Hue is compared only where it is well defined: near grey, black or white, rounding to
      // bytes can swing it far more than 0.02.
      if (!colour.IsGrey() && got.S > 0.2 && want.L > 0.2 && want.L < 0.8) {
        ASSERT_NEAR(got.H, colour.H, 0.02) << x << "," << y;
      }
    }
  }
  EXPECT_FALSE(SameImage(aged, texture));
}

TEST(OldPhoto, MovesTheTextureTowardsTheBlendByTheOpacityThatTheAmountLeaves) {
  // Amount 255 gives the texture t and amount 0 the luminosity blend b at full opacity; in between each byte is
  // t + ((b - t) x (255 - amount) >> 8): 75 for the default 180, 135 for 120.
  const DIBHandle scene = MakeScene(33, 21);
  const Rows<Bgr24> texture = RowsOf<Bgr24>(COld().Apply(scene, Aged(255)));
  const Rows<Bgr24> blend = RowsOf<Bgr24>(COld().Apply(scene, Aged(0)));
  // The loops below index both pictures by the texture's size, so a failed or short result has to
  // stop the test here.
  ASSERT_EQ(texture.size(), 21u);
  ASSERT_EQ(blend.size(), 21u);
  for (const auto& [amount, opacity] : {std::pair{180, 75}, std::pair{120, 135}}) {
    // The init-capture is needed because C++17 lambdas cannot capture a structured binding by
    // name.
    const auto mix = [opacity = opacity](int t, int b) {
      // The shift rounds negative products down: t = 100, b = 50 at opacity 75 gives -3750 >> 8 =
      // -15, hence 85, where a division would give 86.
      return static_cast<std::uint8_t>(t + ((b - t) * opacity >> 8));
    };
    Rows<Bgr24> expected = texture;
    for (std::size_t y = 0; y < expected.size(); ++y) {
      for (std::size_t x = 0; x < expected[y].size(); ++x) {
        const Bgr24 t = texture[y][x];
        const Bgr24 b = blend[y][x];
        expected[y][x] = {mix(t.B, b.B), mix(t.G, b.G), mix(t.R, b.R)};
      }
    }
    // Amount 180 runs through the defaults, which pins the default amount as well.
    const DIBHandle aged = amount == 180 ? COld().ApplyWithDefaults(scene) : COld().Apply(scene, Aged(amount));
    EXPECT_EQ(RowsOf<Bgr24>(aged), expected) << amount;
  }
}

TEST(OldPhoto, CloudsKeptFromAnotherPictureSizeAreMadeAgain) {
  COld effect;
  effect.SetKeepCache(true);
  // This first run leaves clouds for 9 x 5 in the effect; reusing them for 13 x 7 would make the
  // result differ from that of a fresh object.
  ASSERT_TRUE(effect.Apply(MakeScene(9, 5), Aged(120)));
  const DIBHandle scene = MakeScene(13, 7);
  EXPECT_TRUE(SameImage(effect.Apply(scene, Aged(120)), COld().Apply(scene, Aged(120))));
}

TEST(OldPhoto, ReportsTheCloudsThenTheRowsAndStopsWhenCancelled) {
  ProgressLog log;
  COldParams watched;
  watched.SetProgress(log.Get());
  ASSERT_TRUE(COld().Apply(MakeScene(9, 3), watched));
  // At least one report must come before the three of the row pass; how many the clouds make is
  // left open.
  ASSERT_GE(log.Calls().size(), 4u);
  const std::vector<ProgressLog::Call> last(log.Calls().end() - 3, log.Calls().end());
  EXPECT_EQ(last, (std::vector<ProgressLog::Call>{{0, 3}, {1, 3}, {2, 3}}));
  // Cancels at the first report, during the clouds, and at the last one, in the final row.
  for (const int at : {0, static_cast<int>(log.Calls().size()) - 1}) {
    ProgressLog stop(at);
    COldParams cancelled;
    cancelled.SetProgress(stop.Get());
    EXPECT_FALSE(COld().Apply(MakeScene(9, 3), cancelled)) << at;
  }
}

}  // namespace
}  // namespace qor
