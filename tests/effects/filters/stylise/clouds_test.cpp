#include "effects/filters/stylise/clouds.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CCloudParams Clouds(int octaves, double persistence, double base, int offset, double density) {
  CCloudParams params;
  params.Octaves = octaves;
  params.Persistence = persistence;
  params.BaseFrequency = base;
  params.LevelOffset = offset;
  params.DensityBase = density;
  return params;
}

Rows<Bgr24> Grey(const std::vector<std::vector<int>>& levels) {
  Rows<Bgr24> rows;
  for (const auto& row : levels) {
    rows.emplace_back();
    for (const int level : row) rows.back().push_back(Rgb8(level, level, level));
  }
  return rows;
}

TEST(Clouds, ShapesTheNoiseWithTheDensityCurve) {
  // Octaves 1, 4 and 9 of four asked for on 7 x 3, persistence 0.5: norm = 1 + 0.5 + 0.25 + 0.5 / 3 from the four.
  // Level = trunc(255 (n + norm / 2) / norm) - 100, grey = trunc(255 - 255 x 0.95^level); worked out from the hash
  // by hand. Row 0 is the bottom row, where the noise is 0: level 27 and grey 191.
  const Rows<Bgr24> expected = Grey(
      {{191, 136, 172, 153, 194, 222, 212}, {191, 163, 203, 225, 225, 218, 187}, {191, 191, 191, 191, 191, 191, 191}});
  EXPECT_EQ(RowsOf<Bgr24>(CClouds().Apply(MakeScene(7, 3), Clouds(4, 0.5, 1.0, 100, 0.95))), expected);
}

TEST(Clouds, IsUniformWithoutAnOctave) {
  // No octave below the limit: noise 0, so the level is trunc(255 / 2) - offset whatever the normaliser.
  struct Case {
    CCloudParams Params;
    int Grey;
  };
  const Case cases[] = {
      {CCloudParams(), 0},                 // Level 107 of base 99: far below 0, clamped.
      {Clouds(4, 80, 33, 125, 0.5), 191},  // Level 2: 255 - 255 / 4.
      {Clouds(0, 80, 0.01, 200, 0.5), 0},  // A negative level counts as 0: 255 - 255.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Grey);
    EXPECT_EQ(RowsOf<Bgr24>(CClouds().Apply(MakeScene(5, 2), c.Params)),
              Rows<Bgr24>(2, std::vector<Bgr24>(5, Rgb8(c.Grey, c.Grey, c.Grey))));
  }
}

TEST(Clouds, DependOnlyOnTheSizeAndTheSettings) {
  const CCloudParams old = Clouds(10, 0.54, 0.014, 62, 0.99);
  const DIBHandle one = WithThreads(1, [&] { return CClouds().Apply(MakeScene(61, 43), old); });
  ASSERT_TRUE(one);
  EXPECT_TRUE(SameImage(WithThreads(8, [&] { return CClouds().Apply(MakeNoise(61, 43, PF_BGR24), old); }), one));
  EXPECT_FALSE(SameImage(CClouds().Apply(MakeScene(61, 43), Clouds(10, 0.54, 0.02, 62, 0.99)), one));
}

TEST(Clouds, FailWhenCancelledOrGivenAnotherDepth) {
  CCloudParams cancelled = Clouds(10, 0.54, 0.014, 62, 0.99);
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CClouds().Apply(MakeScene(9, 5), cancelled));

  CCloudParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CClouds().Apply(MakeScene(9, 5, PF_RGBA64), unconverted));
  EXPECT_FALSE(CClouds().Apply(MakeScene(9, 5), Clouds(2, 0.5, 1e-9, 0, 0.5)));
}

TEST(CloudsImage, IsKeptWhileTheOwnSettingsStayTheSame) {
  struct User : Effect<User, CCloudParams> {
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params& params) override {
      Seen.push_back(GetCloudsImage(params));
      CCloudParams watched = params;
      watched.SetProgress(ProgressLog().Get());
      Seen.push_back(GetCloudsImage(watched));
      CCloudParams other = params;
      other.Spare2 = 1;
      Seen.push_back(GetCloudsImage(other));
      return source;
    }
  } user;
  const CCloudParams old = Clouds(10, 0.54, 0.014, 62, 0.99);
  user.Apply(MakeScene(9, 7), old);
  ASSERT_EQ(user.Seen.size(), 3u);
  EXPECT_TRUE(SameImage(user.Seen[0], CClouds().Apply(MakeScene(9, 7), old)));
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_NE(user.Seen[2], user.Seen[0]);
}

}  // namespace
}  // namespace qor
