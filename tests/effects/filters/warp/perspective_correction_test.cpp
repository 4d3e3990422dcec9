#include "effects/filters/warp/perspective_correction.h"

#include <cstdlib>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Corners = std::array<POINT, 4>;

Corners FrameCorners(SIZE size) { return {{{0, 0}, {size.cx, 0}, {size.cx, size.cy}, {0, size.cy}}}; }

CPerspectiveCorrectionParams Correction(const Corners& corners, SIZE frame,
                                        WarpSampling sampling = WarpSampling::Nearest) {
  CPerspectiveCorrectionParams params;
  params.Corners = corners;
  params.FrameRect = {0, 0, frame.cx, frame.cy};
  params.Sampling = sampling;
  params.Background = MakeColorRef(1, 2, 3);
  return params;
}

// 20 x 10 pixels that say where they come from: red 10 + 10x, green 10 + 20y, y counted from the top.
Bgr24 Marked(int x, int y) { return Rgb8(10 + 10 * x, 10 + 20 * y, 200); }
DIBHandle MarkedPicture() { return MakeImage<Bgr24>(20, 10, Marked); }

TEST(PerspectiveCorrection, CopiesWithTheFrameCorners) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    for (const SIZE size : {SIZE{9, 5}, SIZE{37, 23}, SIZE{1, 1}}) {
      SCOPED_TRACE(testing::Message() << format << " " << size.cx << " x " << size.cy);
      const DIBHandle source = MakeScene(size.cx, size.cy, format);
      EXPECT_TRUE(SameImage(CPerspectiveCorrection().Apply(source, Correction(FrameCorners(size), size)), source));
    }
  }
}

TEST(PerspectiveCorrection, NarrowsTheTopOfATrapezoid) {
  // Top corners moved in by 4 of 20. By hand the map back is u = (-0.6 u + 0.12 v) / (0.24 v - 0.6) and
  // v' = (0.6 v - 0.6) / (0.24 v - 0.6), with v = 0.9 for the top row: its middle reads (10, 8.44) from the bottom,
  // the second row from the top; its first column reads x = -4.06, beyond the source.
  const CPerspectiveCorrectionParams params = Correction({{{4, 0}, {16, 0}, {20, 10}, {0, 10}}}, {20, 10});
  const DIBHandle corrected = CPerspectiveCorrection().Apply(MarkedPicture(), params);
  ASSERT_TRUE(corrected);
  EXPECT_EQ(PixelAt<Bgr24>(corrected, 10, 0), Marked(10, 1));
  EXPECT_EQ(PixelAt<Bgr24>(corrected, 1, 0), Rgb8(1, 2, 3));
  EXPECT_EQ(PixelAt<Bgr24>(corrected, 18, 0), Rgb8(1, 2, 3));
  EXPECT_EQ(PixelAt<Bgr24>(corrected, 0, 9), Marked(0, 9));
  EXPECT_EQ(PixelAt<Bgr24>(corrected, 19, 9), Marked(19, 9));

  // With the edge clamp the wedges keep the pixel's own column.
  CPerspectiveCorrectionParams clamped = params;
  clamped.EdgeClamp = true;
  EXPECT_EQ(PixelAt<Bgr24>(CPerspectiveCorrection().Apply(MarkedPicture(), clamped), 1, 0), Marked(1, 1));

  // Bicubic with background taps blends the background into the wedges' edges; the edge clamp switches that off.
  CPerspectiveCorrectionParams tapped = Correction(params.Corners.value(), {20, 10}, WarpSampling::Bicubic);
  const DIBHandle white = MakeFlat(20, 10, Rgb8(255, 255, 255));
  const DIBHandle plain = CPerspectiveCorrection().Apply(white, tapped);
  tapped.BackgroundTaps = true;
  const DIBHandle blended = CPerspectiveCorrection().Apply(white, tapped);
  // (3, 0) reads x = -0.94.
  EXPECT_EQ(PixelAt<Bgr24>(plain, 3, 0), Rgb8(1, 2, 3));
  EXPECT_GT(PixelAt<Bgr24>(blended, 3, 0).G, 2);
  EXPECT_LT(PixelAt<Bgr24>(blended, 3, 0).G, 255);
  tapped.EdgeClamp = true;
  EXPECT_EQ(PixelAt<Bgr24>(CPerspectiveCorrection().Apply(white, tapped), 3, 0), Rgb8(255, 255, 255));
}

TEST(PerspectiveCorrection, KeepsTheSourcesFourthWordAndGivesTheBackgroundNone) {
  const CPerspectiveCorrectionParams params = Correction({{{4, 0}, {16, 0}, {20, 10}, {0, 10}}}, {20, 10});
  for (const WarpSampling sampling : {WarpSampling::Nearest, WarpSampling::Bilinear, WarpSampling::Bicubic}) {
    CPerspectiveCorrectionParams sampled = params;
    sampled.Sampling = sampling;
    const DIBHandle corrected = CPerspectiveCorrection().Apply(MakeFlat(20, 10, Rgb16(500, 600, 700, 777)), sampled);
    ASSERT_TRUE(corrected);
    EXPECT_EQ(PixelAt<Rgba64>(corrected, 1, 0), Rgb16(256, 512, 768, 0));
    EXPECT_NEAR(PixelAt<Rgba64>(corrected, 10, 5).A, 777, 1);
  }
}

TEST(PerspectiveCorrection, CopiesForCornersItCannotUse) {
  const DIBHandle source = MakeScene(20, 10);
  // A reflex corner: a copy unless the check is skipped.
  CPerspectiveCorrectionParams concave = Correction({{{0, 0}, {20, 0}, {8, 4}, {0, 10}}}, {20, 10});
  const DIBHandle copy = CPerspectiveCorrection().Apply(source, concave);
  EXPECT_TRUE(SameImage(copy, source));
  EXPECT_NE(copy, source);
  concave.SkipQuadCheck = true;
  EXPECT_FALSE(SameImage(CPerspectiveCorrection().Apply(source, concave), source));

  // Three corners on a line move no point, and so no pixel, checked or not.
  CPerspectiveCorrectionParams collinear = Correction({{{0, 0}, {10, 0}, {20, 0}, {0, 10}}}, {20, 10});
  collinear.SkipQuadCheck = true;
  EXPECT_TRUE(SameImage(CPerspectiveCorrection().Apply(source, collinear), source));

  // Without corners or a frame there is nothing to correct by.
  CPerspectiveCorrectionParams none = Correction(FrameCorners({20, 10}), {20, 10});
  none.Corners.reset();
  EXPECT_FALSE(CPerspectiveCorrection().Apply(source, none));
  CPerspectiveCorrectionParams noFrame = Correction(FrameCorners({20, 10}), {0, 10});
  EXPECT_FALSE(CPerspectiveCorrection().Apply(source, noFrame));
}

TEST(PerspectiveCorrection, MakesTheOutputSizeOrTheCropOfTheFrame) {
  const DIBHandle source = MakeScene(23, 17);
  CPerspectiveCorrectionParams params = Correction({{{3, 1}, {21, 0}, {23, 17}, {1, 15}}}, {23, 17});
  params.Sampling = WarpSampling::Bicubic;
  const DIBHandle whole = CPerspectiveCorrection().Apply(source, params);
  ASSERT_TRUE(whole);

  // An output size with a side 0 is ignored; another one gives the top-left part of the frame.
  params.OutputSize = {0, 480};
  EXPECT_TRUE(SameImage(CPerspectiveCorrection().Apply(source, params), whole));
  params.OutputSize = {7, 3};
  const DIBHandle small = CPerspectiveCorrection().Apply(source, params);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->GetSize(), (SIZE{7, 3}));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt<Bgr24>(small, x, y), PixelAt<Bgr24>(whole, x, y));
  }

  // The crop of the frame is the same cut of the whole.
  params.OutputSize = {};
  params.Crop = true;
  params.PlacementRect = {0, 0, 23, 17};
  params.CropRect = {3, 2, 10, 6};
  const DIBHandle cut = CPerspectiveCorrection().Apply(source, params);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->GetSize(), (SIZE{7, 4}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt<Bgr24>(cut, x, y), PixelAt<Bgr24>(whole, x + 3, y + 2));
  }

  // A source that is a part of the frame, placed where it lies, reads as the frame does there.
  const DIBHandle part = MakeImage<Bgr24>(12, 9, [&](int x, int y) { return PixelAt<Bgr24>(source, x + 8, y + 5); });
  params.PlacementRect = {8, 5, 20, 14};
  params.CropRect = {9, 6, 18, 12};
  params.Sampling = WarpSampling::Nearest;
  const DIBHandle fromPart = CPerspectiveCorrection().Apply(part, params);
  params.PlacementRect = {0, 0, 23, 17};
  const DIBHandle fromWhole = CPerspectiveCorrection().Apply(source, params);
  ASSERT_TRUE(fromPart && fromWhole);
  int same = 0;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) same += PixelAt<Bgr24>(fromPart, x, y) == PixelAt<Bgr24>(fromWhole, x, y);
  }
  EXPECT_GE(same, 40);  // all but where the part's edge cuts off what the frame still has
}

TEST(PerspectiveCorrection, PutsPixelsWhereTheMappedPointsGo) {
  // A white 3 x 3 dot on black has its middle, after the correction, where PerspectiveMapPoints puts its centre,
  // within a pixel; and PerspectiveUnmapPoints takes that place back to the dot.
  const Corners corners{{{6, 2}, {55, 0}, {61, 41}, {2, 37}}};
  for (const POINT dot : {POINT{10, 5}, POINT{45, 30}, POINT{30, 20}, POINT{55, 8}}) {
    SCOPED_TRACE(testing::Message() << dot.x << ", " << dot.y);
    const DIBHandle source = MakeDot(61, 41, dot);
    const DIBHandle corrected = CPerspectiveCorrection().Apply(source, Correction(corners, {61, 41}));
    ASSERT_TRUE(corrected);
    double sumX = 0, sumY = 0;
    int count = 0;
    const Rows<Bgr24> rows = RowsOf<Bgr24>(corrected);
    for (int y = 0; y < std::ssize(rows); ++y) {
      for (int x = 0; x < std::ssize(rows[y]); ++x) {
        if (rows[y][x].G == 255) sumX += x, sumY += y, ++count;
      }
    }
    ASSERT_GT(count, 0);
    std::array<POINT, 1> point{dot};
    PerspectiveMapPoints({61, 41}, corners, point);
    EXPECT_NEAR(sumX / count, point[0].x, 1.0);
    EXPECT_NEAR(sumY / count, point[0].y, 1.0);
    std::array<POINT, 1> back{{{Truncate(sumX / count + 0.5), Truncate(sumY / count + 0.5)}}};
    PerspectiveUnmapPoints({61, 41}, corners, back);
    EXPECT_LE(std::abs(back[0].x - dot.x), 1);
    EXPECT_LE(std::abs(back[0].y - dot.y), 1);
  }
}

TEST(PerspectiveCorrection, ReportsPercentagesAndFailsWhenCancelledOrGivenAnotherDepth) {
  for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{9, 5}}) {
    for (const int threads : {1, 8}) {
      for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << " on " << threads << ", " << format);
        const DIBHandle source = MakeScene(size.cx, size.cy, format);
        CPerspectiveCorrectionParams params = Correction(FrameCorners(size), size, WarpSampling::Bicubic);
        ProgressLog log;
        params.SetProgress(log.Get(0.2, 0.6));
        const DIBHandle corrected =
            WithThreads(threads, [&] { return CPerspectiveCorrection().Apply(source, params); });
        ASSERT_TRUE(corrected);
        EXPECT_EQ(corrected->GetPixelFormat(), format);
        ASSERT_FALSE(log.Calls().empty());
        if (threads == 1) {
          EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{60, 100}));
        }
        params.SetProgress(CancelAtOnce());
        EXPECT_FALSE(WithThreads(threads, [&] { return CPerspectiveCorrection().Apply(source, params); }));
      }
    }
  }
  CPerspectiveCorrectionParams unconverted = Correction(FrameCorners({9, 5}), {9, 5});
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CPerspectiveCorrection().Apply(MakeScene(9, 5, PF_Grey8), unconverted));
  EXPECT_TRUE(CPerspectiveCorrection().Apply(MakeScene(9, 5, PF_Grey8), Correction(FrameCorners({9, 5}), {9, 5})));
  // The defaults have no corners, so they correct nothing.
  const CPerspectiveCorrectionParams defaults;
  EXPECT_FALSE(defaults.Corners.has_value());
  EXPECT_EQ(defaults.Sampling, WarpSampling::Bicubic);
  EXPECT_FALSE(CPerspectiveCorrection().ApplyWithDefaults(MakeScene(9, 5)));
  EXPECT_EQ(CPerspectiveCorrection().GetFilterID(), 0);
}

}  // namespace
}  // namespace qor
