#include "develop/processor/repair_filters.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(ExtractTexture, CentresEachPixelsGreyLevelOnMidGrey) {
  CExtractTextureParams params;
  params.MeanLevel = 50;
  // Levels 60, 250, 0 (2 / 3 rounded down), 0, 50 and 50, less 50 plus 128, clamped.
  const DIBHandle source = MakeImage<Bgr24>(
      {{Rgb8(30, 60, 90), Rgb8(250, 250, 250), Rgb8(0, 0, 2)}, {Rgb8(1, 1, 0), Rgb8(100, 0, 50), Rgb8(50, 50, 50)}});
  EXPECT_EQ(RowsOf<Bgr24>(CExtractTexture().Apply(source, params)),
            (Rows<Bgr24>{{Rgb8(138, 138, 138), Rgb8(255, 255, 255), Rgb8(78, 78, 78)},
                         {Rgb8(78, 78, 78), Rgb8(128, 128, 128), Rgb8(128, 128, 128)}}));
  params.MeanLevel = 200;
  EXPECT_EQ(PixelAt<Bgr24>(CExtractTexture().Apply(source, params), 2, 0), Rgb8(0, 0, 0));

  // At 16 bits mid-grey is 32768, and the fourth word is the source's.
  params.MeanLevel = 1000;
  const DIBHandle deep = MakeImage<Rgba64>({{Rgb16(1000, 2000, 3001, 7), Rgb16(0, 0, 0, 9), Rgb16(9, 9, 9, 1)}});
  EXPECT_EQ(
      RowsOf<Rgba64>(CExtractTexture().Apply(deep, params)),
      (Rows<Rgba64>{{Rgb16(33768, 33768, 33768, 7), Rgb16(31768, 31768, 31768, 9), Rgb16(31777, 31777, 31777, 1)}}));
}

TEST(Repair, AddsTheDetailAroundMidGreyToTheFill) {
  const DIBHandle fill = MakeImage<Bgr24>({{Rgb8(10, 20, 30), Rgb8(250, 128, 5), Rgb8(100, 100, 100)},
                                           {Rgb8(0, 0, 0), Rgb8(255, 255, 255), Rgb8(1, 2, 3)}});
  CRepairParams params;
  params.Fill = fill;
  params.Texture = MakeFlat(3, 2, Rgb8(128, 128, 128));
  EXPECT_TRUE(SameImage(CRepair().Apply(MakeNoise(3, 2, PF_BGR24), params), fill));

  // Only the texture's blue is read: +10 on the top row, -10 on the bottom one.
  params.Texture = MakeImage<Bgr24>(3, 2, [](int, int y) { return Rgb8(0, 255, y == 0 ? 138 : 118); });
  EXPECT_EQ(RowsOf<Bgr24>(CRepair().Apply(MakeNoise(3, 2, PF_BGR24), params)),
            (Rows<Bgr24>{{Rgb8(20, 30, 40), Rgb8(255, 138, 15), Rgb8(110, 110, 110)},
                         {Rgb8(0, 0, 0), Rgb8(245, 245, 245), Rgb8(0, 0, 0)}}));

  CRepairParams deep;
  deep.Fill = MakeImage<Rgba64>({{Rgb16(65000, 100, 40000, 5), Rgb16(1, 2, 3, 6)}});
  deep.Texture = MakeImage<Rgba64>({{Rgb16(0, 0, 33768, 0), Rgb16(0, 0, 32767, 0)}});
  EXPECT_EQ(RowsOf<Rgba64>(CRepair().Apply(MakeNoise(2, 1, PF_RGBA64), deep)),
            (Rows<Rgba64>{{Rgb16(65535, 1100, 41000, 5), Rgb16(0, 1, 2, 6)}}));
}

TEST(Repair, FailsWithoutBothImagesAtTheSourcesDepthAndSize) {
  const DIBHandle source = MakeNoise(5, 3, PF_BGR24);
  const DIBHandle grey = MakeFlat(5, 3, Rgb8(128, 128, 128));
  const auto repair = [&](DIBHandle texture, DIBHandle fill) {
    CRepairParams params;
    params.Texture = std::move(texture);
    params.Fill = std::move(fill);
    return CRepair().Apply(source, params);
  };
  EXPECT_TRUE(repair(grey, grey));
  EXPECT_TRUE(repair(MakeFlat(6, 4, Rgb8(128, 128, 128)), grey));  // Larger is enough.
  EXPECT_FALSE(repair({}, grey));
  EXPECT_FALSE(repair(grey, {}));
  EXPECT_FALSE(repair(MakeFlat(5, 2, Rgb8(128, 128, 128)), grey));
  EXPECT_FALSE(repair(grey, MakeFlat(4, 3, Rgb8(1, 2, 3))));
  EXPECT_FALSE(repair(grey, MakeFlat(5, 3, Rgb16(1, 2, 3))));
}

TEST(RepairFilters, GiveNothingWhenCancelled) {
  CExtractTextureParams extract;
  extract.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CExtractTexture().Apply(MakeScene(9, 5), extract));
  CRepairParams repair;
  repair.Texture = repair.Fill = MakeScene(9, 5);
  repair.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CRepair().Apply(MakeScene(9, 5), repair));
  COutsideInParams ring;
  ring.SetProgress(CancelAtOnce());
  EXPECT_FALSE(COutsideIn().Apply(MakeScene(9, 5), ring));
}

// A 9 x 3 picture: centre (4, 1), radius trunc(sqrt(90) x 0.4) = 3. Columns 0 and 8 lie beyond it, columns 1 and 7
// at it, and columns 2 to 6 inside.
TEST(OutsideIn, FillsTheCentralDiscWithTheMeanOfWhatLiesBeyondIt) {
  const DIBHandle source = MakeImage<Bgr24>(9, 3, [](int x, int y) {
    if (x == 0) return Rgb8(10, 20, 30);
    if (x == 8) return Rgb8(40, 50, y == 1 ? 63 : 60);
    return Rgb8(200 + x, 100 + y, 7);
  });
  ProgressLog log;
  COutsideInParams params;
  params.SetProgress(log.Get());
  const DIBHandle result = COutsideIn().Apply(source, params);
  ASSERT_TRUE(result);
  // Sums 150, 210 and 273 over six pixels.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 9; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(PixelAt<Bgr24>(result, x, y), x >= 2 && x <= 6 ? Rgb8(25, 35, 45) : PixelAt<Bgr24>(source, x, y));
    }
  }
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 3}, {1, 3}, {2, 3}, {0, 3}, {1, 3}, {2, 3}}));

  // In a 3 x 3 picture every pixel but the centre lies at the radius, 1: there is no border to take a colour from.
  const DIBHandle small = MakeNoise(3, 3, PF_BGR24);
  EXPECT_TRUE(SameImage(COutsideIn().Apply(small, COutsideInParams()), small));
  COutsideInParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(COutsideIn().Apply(MakeScene(9, 3, PF_RGBA64), unconverted));
}

// A red block of radius 1 around the stroke point, on blue; the point is (x, y from the top).
DIBHandle BlockAround(int width, int height, POINT point, PixelFormatCode format) {
  const auto inBlock = [&](int x, int y) { return std::abs(x - point.x) <= 1 && std::abs(y - point.y) <= 1; };
  if (format == PF_RGBA64) {
    return MakeImage<Rgba64>(
        width, height, [&](int x, int y) { return inBlock(x, y) ? Rgb16(65535, 0, 0, 1) : Rgb16(0, 0, 65535, 2); });
  }
  return MakeImage<Bgr24>(width, height,
                          [&](int x, int y) { return inBlock(x, y) ? Rgb8(255, 0, 0) : Rgb8(0, 0, 255); });
}

TEST(OutsideIn, PullsTheSurroundingsOfAStrokeInwards) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const POINT point{7, 6};
    const DIBHandle source = BlockAround(15, 11, point, format);
    COutsideInParams params;
    params.FollowStroke = true;
    // Radius 3: targets up to 2 away cover the block, one row off would miss its top row; samples 3 to 4 away are
    // all blue.
    params.BrushDiameter = 6;
    params.StrokePoints = {point};
    const DIBHandle result = COutsideIn().Apply(source, params);
    ASSERT_TRUE(result);
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 15; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        // Nothing red is left, and the fourth word came along with the blue.
        EXPECT_EQ(result->GetPixel(x, y), Rgb8(0, 0, 255));
        if (format == PF_RGBA64) {
          EXPECT_EQ(PixelAt<Rgba64>(result, x, y).A, 2);
        }
      }
    }
  }
}

// A horizontal stroke at y = 6 from the top of a 21 x 13 picture whose colour changes only from row to row. Its
// points lie on stored row 13 - 1 - 6 = 6, which is row 6 from the top. With radius 4 the rays reach 3 pixels and
// sample at 4, 4.5, 5 and 5.5. Between the ends each point's fan spans 15 degrees about the vertical, where a ray of
// sine s, 0.966 <= |s| < 1, moves trunc(i s) = 0, 0, 1, 2 rows and samples trunc(T s) = 3, 4, 4, 5 rows away, and never
// leaves its column; the side below comes first, the one above last. So in the columns that the end points' full turns
// cannot reach, rows 4 to 8 from the top take rows 1, 2, 2, 10 and 11.
TEST(OutsideIn, FansAboutThePerpendicularBetweenTheEndsOfAStroke) {
  const auto rowColour = [](int y) { return Rgb8(10 + 15 * y, 200 - 13 * y, 3 * y + 1); };
  const DIBHandle source = MakeImage<Bgr24>(21, 13, [&](int, int y) { return rowColour(y); });
  COutsideInParams params;
  params.FollowStroke = true;
  params.BrushDiameter = 8;
  for (int x = 3; x <= 17; ++x) params.StrokePoints.push_back({x, 6});
  const DIBHandle result = COutsideIn().Apply(source, params);
  ASSERT_TRUE(result);
  const int takenFrom[13] = {0, 1, 2, 3, 1, 2, 2, 10, 11, 9, 10, 11, 12};
  for (int y = 0; y < 13; ++y) {
    for (int x = 7; x <= 13; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(PixelAt<Bgr24>(result, x, y), rowColour(takenFrom[y]));
    }
  }
}

TEST(OutsideIn, LeavesACopyWhereNoRayCanStart) {
  const POINT point{7, 6};
  const DIBHandle source = BlockAround(15, 11, point, PF_BGR24);
  const auto fill = [&](int diameter, std::vector<POINT> points) {
    COutsideInParams params;
    params.FollowStroke = true;
    params.BrushDiameter = diameter;
    params.StrokePoints = std::move(points);
    return COutsideIn().Apply(source, params);
  };
  EXPECT_TRUE(SameImage(fill(0, {point}), source));
  EXPECT_TRUE(SameImage(fill(-8, {point}), source));
  EXPECT_TRUE(SameImage(fill(8, {}), source));
  EXPECT_TRUE(SameImage(fill(8, {{7, -1}, {-3, 5}, {7, 100}}), source));  // Row 11 lies above the picture.
  EXPECT_TRUE(SameImage(fill(1 << 30, {point}), source));                 // Every sample lies outside.
}

TEST(OutsideIn, StopsEachRayAtItsFirstSampleOutsideThePicture) {
  const DIBHandle source =
      MakeImage<Bgr24>(9, 9, [](int x, int) { return x == 0 ? Rgb8(255, 0, 0) : Rgb8(0, 0, 255); });
  COutsideInParams params;
  params.FollowStroke = true;
  params.BrushDiameter = 20;  // Radius 10: every first sample lies outside a 9 x 9 picture, so no ray fills a pixel.
  params.StrokePoints = {{4, 5}};
  EXPECT_TRUE(SameImage(COutsideIn().Apply(source, params), source));
}

}  // namespace
}  // namespace qor
