#include "effects/filters/stylise/oil_paint.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 7 x 5 with every pixel told apart; y counts rows from the bottom.
DIBHandle Picture() {
  return MakeImage<Bgr24>(7, 5, [](int x, int top) {
    const int y = 4 - top;
    return Rgb8((y * y * 23 + x * 11) % 256, (x * x * 7 + y * 41 + 30) % 256, (x * 53 + y * 29) % 256);
  });
}

COilPaintParams Brush(int radius, int levels, int boost) {
  COilPaintParams params;
  params.Radius = radius;
  params.Levels = levels;
  params.ColourBoost = boost;
  return params;
}

TEST(OilPaint, PaintsTheMeanOfTheCommonestBrightness) {
  // Worked out window by window: brightness (B + 5 G + 2 R) >> 3 in bins of 2 (levels 2), 32 (levels 20) or 256
  // (levels 200), the lowest of the fullest bins winning, then the boost of the strongest channel, clamped.
  struct Case {
    COilPaintParams Params;
    Rows<Bgr24> Expected;
  };
  const Case cases[] = {
      {Brush(1, 2, 0),
       {{Rgb8(165, 177, 128), Rgb8(170, 185, 154), Rgb8(188, 196, 194), Rgb8(184, 20, 44), Rgb8(139, 33, 57),
         Rgb8(107, 70, 90), Rgb8(11, 110, 122)},
        {Rgb8(165, 177, 128), Rgb8(162, 178, 155), Rgb8(169, 185, 193), Rgb8(163, 193, 176), Rgb8(141, 32, 59),
         Rgb8(122, 69, 91), Rgb8(82, 90, 108)},
        {Rgb8(63, 95, 70), Rgb8(59, 95, 83), Rgb8(185, 174, 192), Rgb8(151, 186, 179), Rgb8(129, 208, 151),
         Rgb8(111, 72, 94), Rgb8(83, 85, 104)},
        {Rgb8(43, 74, 55), Rgb8(41, 75, 71), Rgb8(43, 88, 119), Rgb8(40, 105, 160), Rgb8(92, 206, 103),
         Rgb8(100, 74, 110), Rgb8(115, 58, 85)},
        {Rgb8(17, 54, 41), Rgb8(22, 62, 67), Rgb8(33, 83, 120), Rgb8(40, 105, 160), Rgb8(44, 123, 186),
         Rgb8(66, 78, 121), Rgb8(77, 46, 76)}}},
      {Brush(2, 20, 2),
       {{Rgb8(92, 118, 58), Rgb8(118, 184, 166), Rgb8(203, 29, 57), Rgb8(203, 29, 57), Rgb8(203, 29, 57),
         Rgb8(203, 29, 57), Rgb8(203, 29, 57)},
        {Rgb8(23, 77, 29), Rgb8(118, 184, 166), Rgb8(101, 184, 191), Rgb8(102, 54, 74), Rgb8(171, 42, 68),
         Rgb8(171, 42, 68), Rgb8(171, 42, 68)},
        {Rgb8(22, 64, 87), Rgb8(90, 19, 36), Rgb8(101, 184, 191), Rgb8(90, 19, 36), Rgb8(171, 42, 68),
         Rgb8(171, 42, 68), Rgb8(171, 42, 68)},
        {Rgb8(22, 64, 87), Rgb8(22, 64, 87), Rgb8(22, 64, 87), Rgb8(102, 54, 74), Rgb8(86, 128, 183),
         Rgb8(86, 128, 183), Rgb8(176, 38, 67)},
        {Rgb8(22, 64, 87), Rgb8(22, 64, 87), Rgb8(22, 64, 87), Rgb8(102, 54, 74), Rgb8(86, 128, 183),
         Rgb8(86, 128, 183), Rgb8(101, 125, 176)}}},
      {Brush(1, 200, -3),
       {{Rgb8(189, 153, 87), Rgb8(189, 153, 87), Rgb8(127, 1, 19), Rgb8(127, 1, 19), Rgb8(127, 1, 19), Rgb8(6, 72, 81),
         Rgb8(6, 72, 81)},
        {Rgb8(92, 103, 58), Rgb8(92, 103, 58), Rgb8(127, 1, 19), Rgb8(127, 1, 19), Rgb8(127, 1, 19), Rgb8(6, 72, 81),
         Rgb8(6, 72, 81)},
        {Rgb8(23, 68, 29), Rgb8(23, 68, 29), Rgb8(34, 78, 67), Rgb8(233, 9, 43), Rgb8(6, 72, 81), Rgb8(6, 72, 81),
         Rgb8(6, 72, 81)},
        {Rgb8(0, 30, 0), Rgb8(0, 30, 0), Rgb8(11, 37, 53), Rgb8(22, 58, 76), Rgb8(129, 31, 67), Rgb8(57, 26, 62),
         Rgb8(57, 26, 62)},
        {Rgb8(0, 30, 0), Rgb8(0, 30, 0), Rgb8(11, 37, 53), Rgb8(22, 58, 76), Rgb8(33, 93, 129), Rgb8(57, 26, 62),
         Rgb8(57, 26, 62)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params.Levels);
    EXPECT_EQ(RowsOf<Bgr24>(COilPaint().Apply(Picture(), c.Params)), c.Expected);
  }
}

TEST(OilPaint, TellsApartTheLevelsOfEachRange) {
  // Levels choose the bins: 2 up to 2, 4 for 3 and 4, then 8, 16, 32, 64 and 128 up to that many, 256 for 129 to 255,
  // and 8 again above 255. Levels of one range give one picture; the first of the next range another.
  const DIBHandle source = MakeNoise(31, 17, PF_BGR24, 5);
  const auto paint = [&](int levels) { return COilPaint().Apply(source, Brush(2, levels, 0)); };
  struct Case {
    int Levels, Other;
    bool Same;
  };
  const Case cases[] = {{-5, 2, true},     {2, 3, false},   {3, 4, true},        {4, 5, false},     {5, 8, true},
                        {8, 9, false},     {9, 16, true},   {16, 17, false},     {17, 32, true},    {32, 33, false},
                        {33, 64, true},    {64, 65, false}, {65, 128, true},     {128, 129, false}, {129, 255, true},
                        {255, 256, false}, {256, 8, true},  {INT32_MAX, 5, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(bool(SameImage(paint(c.Levels), paint(c.Other))), c.Same) << c.Levels << " and " << c.Other;
  }
}

TEST(OilPaint, BoostsTheStrongestChannel) {
  // Radius 0 keeps each pixel, so only the boost acts.
  struct Case {
    Bgr24 Pixel;
    int Boost;
    Bgr24 Expected;
  };
  const Case cases[] = {
      {Rgb8(50, 60, 100), 2, Rgb8(50, 60, 120)},      // Blue below 140: + 10 b.
      {Rgb8(150, 50, 20), 2, Rgb8(156, 50, 20)},      // Red from 140 to 179: + 3 b.
      {Rgb8(20, 200, 30), 2, Rgb8(20, 200, 30)},      // Green from 180 on: unchanged.
      {Rgb8(100, 100, 100), 2, Rgb8(100, 106, 100)},  // No channel above the others: green, + 3 b.
      {Rgb8(20, 90, 30), -1, Rgb8(20, 89, 30)},       // Green from 61 to 100 with b < 0: + b.
      {Rgb8(10, 10, 100), 30, Rgb8(10, 10, 255)},     // Clamped.
      {Rgb8(10, 10, 100), 0, Rgb8(10, 10, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Boost);
    EXPECT_EQ(PixelAt<Bgr24>(COilPaint().Apply(MakeFlat(3, 1, c.Pixel), Brush(0, 20, c.Boost)), 2, 0), c.Expected);
  }
  // A radius below 0 acts as 0.
  EXPECT_TRUE(SameImage(COilPaint().Apply(Picture(), Brush(-4, 20, 0)), Picture()));
}

TEST(OilPaint, OverlapsItsBandsByTheRadius) {
  EXPECT_EQ(COilPaint().GetOverlapRows(100, Brush(3, 20, 2)), 3);
  EXPECT_EQ(COilPaint().GetOverlapRows(100, Brush(-3, 20, 2)), 0);
  const DIBHandle source = MakeScene(33, 41);
  COilPaint one;
  one.SetMaxThreads(1);
  const DIBHandle alone = one.Apply(source, Brush(3, 40, 2));
  ASSERT_TRUE(alone);
  COilPaint many;
  many.SetMaxThreads(8);
  EXPECT_TRUE(SameImage(many.Apply(source, Brush(3, 40, 2)), alone));
}

TEST(OilPaint, FailsWhenCancelledOrGivenAnotherDepth) {
  ProgressLog log(2);
  COilPaintParams cancelled;
  cancelled.SetProgress(log.Get());
  EXPECT_FALSE(COilPaint().Apply(Picture(), cancelled));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 5}, {1, 5}, {2, 5}}));

  COilPaintParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(COilPaint().Apply(MakeScene(7, 5, PF_Grey8), unconverted));
  // A brush larger than the picture takes the whole picture.
  EXPECT_TRUE(COilPaint().Apply(MakeScene(7, 5), Brush(INT32_MAX, 20, 2)));
}

}  // namespace
}  // namespace qor
