#include "develop/processor/brush_stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/stroke_instructions.h"
#include "develop/settings/develop_params.h"
#include "image/dib_factory.h"
#include "support/images.h"

namespace qor {
namespace {

bool Inside(int x, int y, const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Every pixel of a grey image is `white` inside one of `blocks` and 0 elsewhere (x, y from the top).
template <class Pixel>
void ExpectBlocks(const DIBHandle& image, const std::vector<RECT>& blocks, int white) {
  ASSERT_TRUE(image);
  for (int y = 0; y < image->GetHeight(); ++y) {
    for (int x = 0; x < image->GetWidth(); ++x) {
      const bool covered = std::ranges::any_of(blocks, [&](const RECT& r) { return Inside(x, y, r); });
      EXPECT_EQ(PixelAt<Pixel>(image, x, y), covered ? white : 0) << "at " << x << ", " << y;
    }
  }
}

TEST(SoftStampCache, HardDiscIsTheBlockWithinTheRadiusAboutTheStoredCentre) {
  // Diameter 4: side 4, centre (2, 2) in stored rows (the bottom one first), radius 2. Truncated distances 0 and 1
  // give columns 1..3 of stored rows 1..3, which are rows 0..2 counted from the top.
  for (const int bpp : {8, 16}) {
    SCOPED_TRACE(bpp);
    SoftStampCache cache;
    const DIBHandle stamp = cache.GetStamp(4, 0, bpp);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->GetPixelFormat(), bpp == 16 ? PF_Grey16 : PF_Grey8);
    EXPECT_EQ(stamp->GetSize(), (SIZE{4, 4}));
    if (bpp == 16)
      ExpectBlocks<Grey16>(stamp, {{1, 0, 4, 3}}, 65535);
    else
      ExpectBlocks<Grey8>(stamp, {{1, 0, 4, 3}}, 255);
  }
}

TEST(SoftStampCache, SharesAMatchingStampAndRemakesOnAnyChange) {
  SoftStampCache cache;
  EXPECT_FALSE(cache.Stamp);
  const DIBHandle first = cache.GetStamp(5, 3, 8);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetSize(), (SIZE{11, 11}));
  EXPECT_EQ(cache.GetStamp(5, 3, 8).Get(), first.Get());

  // The feather softens the disc: the middle stays the brightest, the corners fall towards black, and the picture is
  // symmetric about the stored centre (5, 5).
  const int middle = PixelAt<Grey8>(first, 5, 5);
  EXPECT_LT(middle, 255);
  for (const auto& row : RowsOf<Grey8>(first)) EXPECT_LE(std::ranges::max(row), middle);
  EXPECT_LT(PixelAt<Grey8>(first, 0, 0), middle / 4);
  EXPECT_EQ(PixelAt<Grey8>(first, 5, 2), PixelAt<Grey8>(first, 5, 8));
  EXPECT_EQ(PixelAt<Grey8>(first, 2, 5), PixelAt<Grey8>(first, 8, 5));

  const DIBHandle deep = cache.GetStamp(5, 3, 16);
  ASSERT_TRUE(deep);
  EXPECT_NE(deep.Get(), first.Get());
  EXPECT_EQ(deep->GetPixelFormat(), PF_Grey16);
  EXPECT_EQ(cache.Stamp.Get(), deep.Get());

  // Requests that cannot be a stamp give nothing and leave the cache alone.
  struct Case {
    int diameter, feather, bpp;
  } const refused[] = {{-1, 0, 8}, {4, -2, 8}, {0, 0, 8}, {4, 0, 24}, {std::numeric_limits<int>::max(), 1, 8}};
  for (const Case& c : refused) {
    EXPECT_FALSE(cache.GetStamp(c.diameter, c.feather, c.bpp)) << c.diameter << " " << c.feather << " " << c.bpp;
  }
  EXPECT_EQ(cache.Stamp.Get(), deep.Get());
  EXPECT_EQ(cache.Diameter, 5);
  EXPECT_EQ(cache.Feather, 3);
}

// Lets the factory make `allowed` images' pixels, then refuses every other one until the end of the scope.
class AllocationLimit {
 public:
  explicit AllocationLimit(int allowed) {
    CDIBFactory::GetInstance()->SetAllocationGate([this, allowed](std::size_t) { return m_Made++ < allowed; });
  }
  ~AllocationLimit() {
    CDIBFactory::GetInstance()->SetAllocationGate({});
    CDIBFactory::GetInstance()->ClearAllocationFailed();
  }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

 private:
  int m_Made = 0;
};

TEST(SoftStampCache, AFailedBlurGivesNothingAndKeepsTheCache) {
  SoftStampCache cache;
  const DIBHandle hard = cache.GetStamp(4, 0, 8);
  ASSERT_TRUE(hard);
  {
    const AllocationLimit discOnly(1);
    EXPECT_FALSE(cache.GetStamp(5, 3, 8));
  }
  EXPECT_EQ(cache.Stamp.Get(), hard.Get());
  EXPECT_EQ(cache.Diameter, 4);
  EXPECT_EQ(cache.Feather, 0);
}

CRepairToolInstructions Stroke(std::vector<StrokePoint> points, float size, float feather) {
  CRepairToolInstructions stroke;
  stroke.Points = std::move(points);
  stroke.Size = size;
  stroke.Feather = feather;
  return stroke;
}

// A 61 x 40 source turned a quarter clockwise onto a 40 x 61 canvas: source pixel (x, y) lands on (39 - y, x).
class RasteriseStrokeTest : public testing::Test {
 protected:
  RasteriseStrokeTest() {
    m_Settings.Rotation.Active = 1;
    m_Settings.Rotation.Rotate90 = 1;
    m_Mapper.ComputeStageSizes();
  }

  static constexpr SIZE kSource{61, 40};
  static constexpr SIZE kCanvas{40, 61};
  CDevelopParams m_Settings;
  CDevelopCoordinateMapper m_Mapper{m_Settings, kSource, 0, false};
};

TEST_F(RasteriseStrokeTest, StampsEveryPointOnTheCanvasThroughTheMapper) {
  // Size 0.05 of 61 + 40 gives d = trunc(5.05 + 0.5) = 5, f = 0. Source pixels (10, 7) and (50, 30) land on (32, 10)
  // and (9, 50); (92, 20) lands on (19, 92), below the canvas. The 5 x 5 stamp (centre 2, radius 2) is white in columns
  // and rows 1..3 from the top, and its corner is placed at p - (trunc(2.5 + 0.5) + 0) = p - 3: white from p - 2 to p.
  CRepairToolInstructions stroke =
      Stroke({{10.0f / 61, 7.0f / 40}, {92.0f / 61, 0.5f}, {50.0f / 61, 30.0f / 40}}, 0.05f, 0);
  stroke.SourcePoint = {0.5f, 0.25f};  // (31, 10) -> (29, 31)
  stroke.TargetPoint = {0.0f, 0.0f};   // (0, 0) -> (39, 0)
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep);
    const RasterisedStroke r = RasteriseStroke(stroke, kSource, m_Mapper, kCanvas, deep);
    ASSERT_EQ(r.Outcome, StrokeOutcome::Drawn);
    EXPECT_EQ(r.Points, (std::vector<POINT>{{32, 10}, {9, 50}}));
    EXPECT_EQ(r.Diameter, 5);
    EXPECT_EQ(r.Feather, 0);
    EXPECT_EQ(r.Affected, (RECT{4, 5, 37, 55}));
    EXPECT_EQ(r.Source, (POINT{29, 31}));
    EXPECT_EQ(r.Target, (POINT{39, 0}));
    ASSERT_TRUE(r.Mask);
    EXPECT_EQ(r.Mask->GetSize(), kCanvas);
    EXPECT_EQ(r.Mask->GetPixelFormat(), deep ? PF_Grey16 : PF_Grey8);
    const std::vector<RECT> blocks{{30, 8, 33, 11}, {7, 48, 10, 51}};
    // The normal blend moves by (layer - base) x coverage >> 8 (>> 16 when deep): full coverage of black reaches
    // 255 x 255 >> 8 = 254, or 65535 x 65535 >> 16 = 65534.
    if (deep)
      ExpectBlocks<Grey16>(r.Mask, blocks, 65534);
    else
      ExpectBlocks<Grey8>(r.Mask, blocks, 254);
  }
}

TEST_F(RasteriseStrokeTest, ABrushWiderThanTheCanvasIsStampedAtTheShortSideAndReachesEverywhere) {
  // Size 1 gives d = 101 and Feather 0.5 gives f = trunc(50.5 + 0.5) = 51; the stamp is made for 40 and 40.
  const RasterisedStroke r = RasteriseStroke(Stroke({{0.5f, 0.5f}}, 1.0f, 0.5f), kSource, m_Mapper, kCanvas, false);
  ASSERT_EQ(r.Outcome, StrokeOutcome::Drawn);
  EXPECT_EQ(r.Diameter, 101);
  EXPECT_EQ(r.Feather, 51);
  EXPECT_EQ(r.Affected, (RECT{0, 0, 40, 61}));
  const POINT p = r.Points.at(0);
  EXPECT_EQ(p, (POINT{19, 31}));
  // The stamp, 120 pixels wide, covers the canvas and is brightest under its middle.
  const int middle = PixelAt<Grey8>(r.Mask, p.x, p.y);
  EXPECT_GT(middle, 0);
  for (const auto& row : RowsOf<Grey8>(r.Mask)) EXPECT_LE(std::ranges::max(row), middle);
}

TEST_F(RasteriseStrokeTest, SkipsStrokesThatCannotBeDrawnAndFailsWithoutASize) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const StrokePoint on{0.5f, 0.5f};
  struct Case {
    const char* what;
    std::vector<StrokePoint> points;
    float size, feather;
    StrokePoint source{};
  } const cases[] = {
      {"size NaN", {on}, kNaN, 0},
      {"size negative", {on}, -0.1f, 0},
      {"size 0", {on}, 0, 0},
      {"size below a pixel", {on}, 0.004f, 0},
      {"feather infinite", {on}, 0.1f, kInf},
      {"feather negative", {on}, 0.1f, -0.5f},
      {"point NaN", {on, {kNaN, 0.5f}}, 0.1f, 0},
      {"source point infinite", {on}, 0.1f, 0, {-kInf, 0}},
      {"no points", {}, 0.1f, 0},
      {"every point off the canvas", {{-0.5f, 0.5f}, {0.5f, 1.2f}}, 0.1f, 0},
  };
  for (const Case& c : cases) {
    CRepairToolInstructions stroke = Stroke(c.points, c.size, c.feather);
    stroke.SourcePoint = c.source;
    const RasterisedStroke r = RasteriseStroke(stroke, kSource, m_Mapper, kCanvas, false);
    EXPECT_EQ(r.Outcome, StrokeOutcome::Skipped) << c.what;
    EXPECT_FALSE(r.Mask) << c.what;
  }

  // A size or feather beyond 1 is a real setting, stored and read back as it is: such a stroke is drawn, its stamp
  // held to the canvas.
  for (const auto& [size, feather] : {std::pair{1.5f, 0.0f}, std::pair{0.1f, 2.0f}}) {
    EXPECT_EQ(RasteriseStroke(Stroke({on}, size, feather), kSource, m_Mapper, kCanvas, false).Outcome,
              StrokeOutcome::Drawn)
        << size << " " << feather;
  }

  const CRepairToolInstructions good = Stroke({on}, 0.1f, 0);
  for (const auto& [source, canvas] :
       {std::pair{SIZE{0, 40}, kCanvas}, std::pair{SIZE{61, -40}, kCanvas}, std::pair{kSource, SIZE{40, 0}}}) {
    EXPECT_EQ(RasteriseStroke(good, source, m_Mapper, canvas, false).Outcome, StrokeOutcome::Failed);
  }
}

TEST_F(RasteriseStrokeTest, FailsWheneverAnImageCannotBeMade) {
  // The mask, the disc, its blur and the layer each need pixels; refusing any of them fails the stroke.
  const CRepairToolInstructions stroke = Stroke({{0.5f, 0.5f}}, 0.05f, 0.5f);
  int allowed = 0;
  for (;; ++allowed) {
    const AllocationLimit limit(allowed);
    const RasterisedStroke r = RasteriseStroke(stroke, kSource, m_Mapper, kCanvas, true);
    if (r.Outcome == StrokeOutcome::Drawn) break;
    ASSERT_EQ(r.Outcome, StrokeOutcome::Failed) << allowed;
    ASSERT_LT(allowed, 20);
  }
  EXPECT_GE(allowed, 4);
}

TEST_F(RasteriseStrokeTest, HugeFiniteCoordinatesSaturateAndAreDropped) {
  // Finite but far beyond any picture: the pixel positions saturate instead of overflowing, and only the one point on
  // the canvas is stamped.
  const RasterisedStroke r = RasteriseStroke(
      Stroke({{1e30f, -1e30f}, {-3e38f, 3e38f}, {10.0f / 61, 7.0f / 40}}, 0.05f, 0), kSource, m_Mapper, kCanvas, false);
  ASSERT_EQ(r.Outcome, StrokeOutcome::Drawn);
  EXPECT_EQ(r.Points, (std::vector<POINT>{{32, 10}}));
  EXPECT_EQ(r.Affected, (RECT{27, 5, 37, 15}));
}

}  // namespace
}  // namespace qor
