#include "effects/filters/stylise/add_noise.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 5 x 3, y counted from the bottom.
DIBHandle Picture() {
  return MakeImage<Bgr24>(5, 3, [](int x, int top) { return Rgb8(250 - 30 * x, 60 * (2 - top) + 10, 20 * x + 7); });
}

CAddNoiseParams Noise(int density, int strength, int seed) {
  CAddNoiseParams params;
  params.Density = density;
  params.Strength = strength;
  params.Seed = seed;
  return params;
}

// Each row's generator starts from the seed and the row number, mixed: h = seed x 0x9E3779B1 ^ (row + 1) x 0x85EBCA77,
// then h ^= h >> 16, h *= 0x7FEB352D, h ^= h >> 15, h *= 0x846CA68B, h ^= h >> 16; draws are bits 16 to 30 of
// state = state x 214013 + 2531011. The pictures below were worked out draw by draw from that.
TEST(AddNoise, ScattersSeededNoise) {
  CAddNoiseParams tinted = Noise(600, 30, 5);
  tinted.Monochrome = 0;
  tinted.Tint = 1;
  tinted.TintRed = 40;
  tinted.TintBlue = 200;
  CAddNoiseParams matched = Noise(1000, 10, 1);
  matched.Monochrome = 0;
  matched.ColourMatch = 1;
  matched.MatchColour = 27 << 16 | 70 << 8 | 220;
  struct Case {
    CAddNoiseParams Params;
    Rows<Bgr24> Expected;
  };
  const Case cases[] = {
      // Grey noise from red, of up to +-200, on nearly every pixel.
      {Noise(1000, 200, 97),
       {{Rgb8(75, 75, 75), Rgb8(255, 255, 255), Rgb8(226, 226, 226), Rgb8(102, 102, 102), Rgb8(0, 0, 0)},
        {Rgb8(93, 93, 93), Rgb8(255, 255, 255), Rgb8(26, 26, 26), Rgb8(255, 255, 255), Rgb8(255, 255, 255)},
        {Rgb8(255, 255, 255), Rgb8(90, 90, 90), Rgb8(20, 20, 20), Rgb8(0, 0, 0), Rgb8(0, 0, 0)}}},
      // Colour noise of up to +-30 with a tint of up to 40 red and 200 blue, on about 60 % of the pixels.
      {tinted,
       {{Rgb8(255, 135, 109), Rgb8(217, 134, 236), Rgb8(234, 142, 99), Rgb8(160, 130, 67), Rgb8(156, 153, 96)},
        {Rgb8(233, 66, 23), Rgb8(251, 83, 141), Rgb8(190, 70, 47), Rgb8(160, 70, 67), Rgb8(163, 46, 159)},
        {Rgb8(255, 0, 58), Rgb8(220, 10, 27), Rgb8(190, 10, 47), Rgb8(160, 10, 67), Rgb8(169, 33, 183)}}},
      // Pixels far from (220, 70, 27) are spared: the bottom right one, 630 away, keeps its colour; the matching one
      // in the middle does not.
      {matched,
       {{Rgb8(242, 130, 16), Rgb8(215, 136, 20), Rgb8(197, 128, 40), Rgb8(160, 130, 67), Rgb8(120, 125, 93)},
        {Rgb8(250, 70, 7), Rgb8(218, 70, 21), Rgb8(199, 63, 39), Rgb8(167, 79, 68), Rgb8(125, 77, 77)},
        {Rgb8(250, 10, 7), Rgb8(221, 3, 26), Rgb8(190, 10, 47), Rgb8(160, 10, 67), Rgb8(130, 10, 87)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params.Strength);
    EXPECT_EQ(RowsOf<Bgr24>(CAddNoise().Apply(Picture(), c.Params)), c.Expected);
  }
}

TEST(AddNoise, TouchesTheDensityShareOfThePixels) {
  // Density 1: a draw below 64 of 32768, one pixel in 512; about 118 of 301 x 201.
  const DIBHandle source = MakeFlat(301, 201, Rgb8(100, 150, 200));
  const DIBHandle result = CAddNoise().Apply(source, Noise(1, 50, 3));
  int touched = 0;
  for (const auto& row : RowsOf<Bgr24>(result)) {
    for (const Bgr24 pixel : row) {
      if (pixel != Rgb8(100, 150, 200)) {
        ++touched;
        EXPECT_EQ(pixel.R, pixel.G);
        EXPECT_EQ(pixel.G, pixel.B);
        EXPECT_LE(std::abs(pixel.R - 100), 50);
      }
    }
  }
  EXPECT_GT(touched, 60);
  EXPECT_LT(touched, 180);
}

TEST(AddNoise, GivesTheSamePictureForTheSameSeedAtAnyThreadCount) {
  const DIBHandle source = MakeScene(33, 41);
  CAddNoise one;
  one.SetMaxThreads(1);
  const DIBHandle alone = one.Apply(source, Noise(700, 90, 12));
  ASSERT_TRUE(alone);
  CAddNoise many;
  many.SetMaxThreads(8);
  EXPECT_TRUE(SameImage(many.Apply(source, Noise(700, 90, 12)), alone));
  EXPECT_FALSE(SameImage(one.Apply(source, Noise(700, 90, 13)), alone));

  // Seeds are taken within 1 to 999.
  EXPECT_TRUE(SameImage(one.Apply(source, Noise(700, 90, 0)), one.Apply(source, Noise(700, 90, 1))));
  EXPECT_TRUE(SameImage(one.Apply(source, Noise(700, 90, 5000)), one.Apply(source, Noise(700, 90, 999))));
}

TEST(AddNoise, FailsWhenCancelledOrGivenAnotherDepth) {
  ProgressLog log(1);
  CAddNoiseParams cancelled;
  cancelled.SetProgress(log.Get());
  EXPECT_FALSE(CAddNoise().Apply(Picture(), cancelled));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 3}, {1, 3}}));

  CAddNoiseParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CAddNoise().Apply(MakeScene(5, 3, PF_RGBA64), unconverted));
}

}  // namespace
}  // namespace qor
