#include "develop/processor/repair_brush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "effects/detail/gaussian_blur.h"
#include "effects/filters/warp/crop.h"
#include "support/images.h"

namespace qor {
namespace {

// A 45 x 25 picture of one colour with a red blemish of radius 2 about (30, 12), and the stroke over it: one point
// there, diameter 12, its mask a disc of radius 6 (white), so that the target is (24, 6)-(37, 19). The source area
// lies 22 pixels to the left, where the picture is clean.
constexpr int kWidth = 45;
constexpr int kHeight = 25;
constexpr POINT kCentre{30, 12};
constexpr RECT kTarget{24, 6, 37, 19};
constexpr POINT kOffset{-22, 0};

bool Within(int x, int y, POINT centre, int radius) {
  const int dx = x - centre.x;
  const int dy = y - centre.y;
  return dx * dx + dy * dy <= radius * radius;
}

template <class Pixel>
Pixel Colour(int red, int green, int blue) {
  if constexpr (sizeof(Pixel) == 3)
    return Rgb8(red, green, blue);
  else
    return Rgb16(red * 257, green * 257, blue * 257, 1234);
}

template <class Pixel>
DIBHandle Blemished(const auto& background) {
  return MakeImage<Pixel>(kWidth, kHeight, [&](int x, int y) {
    return Within(x, y, kCentre, 2) ? Colour<Pixel>(250, 20, 20) : background(x, y);
  });
}

template <class MaskPixel>
DIBHandle StrokeMask() {
  return MakeImage<MaskPixel>(kWidth, kHeight, [](int x, int y) {
    return static_cast<MaskPixel>(Within(x, y, kCentre, 6) ? std::numeric_limits<MaskPixel>::max() : 0);
  });
}

struct Stroke {
  RECT rect = kTarget;
  POINT offset = kOffset;
  CRepairBrushParams params;

  explicit Stroke(DIBHandle mask, int feather = 0) {
    params.FeatherPixels = feather;
    params.DiameterPixels = 12;
    params.MaskImage = std::move(mask);
    params.AffectedRect = &rect;
    params.SourceOffset = &offset;
    params.StrokePoints = {kCentre};
  }
};

template <class Pixel, class MaskPixel>
void ExpectBlemishHealed(int feather) {
  const Pixel clean = Colour<Pixel>(60, 120, 200);
  const DIBHandle source = Blemished<Pixel>([&](int, int) { return clean; });
  const DIBHandle before = CopyDIB(source);
  Stroke stroke(StrokeMask<MaskPixel>(), feather);
  const DIBHandle healed = CRepairBrush().Apply(source, stroke.params);
  ASSERT_TRUE(healed);
  EXPECT_NE(healed, source);
  EXPECT_TRUE(SameImage(source, before));
  // The fill from around the stroke is the clean colour, and the clean source area adds mid-grey detail only. (The
  // fourth word of a 64-bit pixel under the stroke is the blurred fill's.)
  for (const auto& row : RowsOf<Pixel>(healed)) {
    for (const Pixel& p : row) ASSERT_EQ(WithRgb(p, clean.R, clean.G, clean.B), p);
  }
}

TEST(RepairBrush, HealsABlemishAtEitherDepthWithAMaskOfEitherDepth) {
  ExpectBlemishHealed<Bgr24, Grey8>(0);
  ExpectBlemishHealed<Bgr24, Grey16>(2);
  ExpectBlemishHealed<Rgba64, Grey8>(2);
  ExpectBlemishHealed<Rgba64, Grey16>(0);
}

TEST(RepairBrush, WorksInPlaceWhenAsked) {
  const DIBHandle source = Blemished<Bgr24>([](int, int) { return Rgb8(60, 120, 200); });
  Stroke stroke(StrokeMask<Grey8>());
  stroke.params.m_bInPlace = true;
  const DIBHandle healed = CRepairBrush().Apply(source, stroke.params);
  ASSERT_EQ(healed, source);
  EXPECT_EQ(PixelAt<Bgr24>(source, kCentre.x, kCentre.y), Rgb8(60, 120, 200));
}

int Level(const Bgr24& p) { return (p.R + p.G + p.B) / 3; }

TEST(RepairBrush, LaysTheSourceAreasDetailOverTheSmoothFill) {
  // The source area carries lopsided stripes: every third column and row 2 are 30 lighter. Under the hard mask the
  // result is the fill (the clean colour) plus texture - 128, with texture = clamp(clamp(level - mean + 128) + mean -
  // level of the source area blurred by 0.6 x 12), the mean taken under the mask; elsewhere the picture stays.
  const auto background = [](int x, int y) {
    const int lift = x < 20 && (x % 3 == 0 || y == 8) ? 30 : 0;
    return Rgb8(60 + lift, 120 + lift, 200 + lift);
  };
  const DIBHandle source = Blemished<Bgr24>(background);
  Stroke stroke(StrokeMask<Grey8>());
  const DIBHandle healed = CRepairBrush().Apply(source, stroke.params);
  ASSERT_TRUE(healed);

  const RECT area{kTarget.left + kOffset.x, kTarget.top, kTarget.right + kOffset.x, kTarget.bottom};
  const DIBHandle patch = CropDIB(source, area);
  CGaussianBlurParams blur;
  blur.Radius = 7.2f;
  blur.Mode = GaussianBlurMode::Fast;
  const DIBHandle blurred = CGaussianBlur().Apply(patch, blur);
  ASSERT_TRUE(patch && blurred);
  std::int64_t sum = 0, count = 0;
  for (int y = kTarget.top; y < kTarget.bottom; ++y) {
    for (int x = kTarget.left; x < kTarget.right; ++x) {
      if (Within(x, y, kCentre, 6)) sum += Level(PixelAt<Bgr24>(source, x + kOffset.x, y)), ++count;
    }
  }
  const int mean = static_cast<int>(sum / count);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Bgr24 expected = PixelAt<Bgr24>(source, x, y);
      if (Within(x, y, kCentre, 6)) {
        const int i = x - kTarget.left;
        const int j = y - kTarget.top;
        const int texture = std::clamp(std::clamp(Level(PixelAt<Bgr24>(patch, i, j)) - mean + 128, 0, 255) + mean -
                                           Level(PixelAt<Bgr24>(blurred, i, j)),
                                       0, 255);
        const int d = texture - 128;
        expected = Rgb8(std::clamp(60 + d, 0, 255), std::clamp(120 + d, 0, 255), std::clamp(200 + d, 0, 255));
      }
      ASSERT_EQ(PixelAt<Bgr24>(healed, x, y), expected) << x << ", " << y;
    }
  }
}

TEST(RepairBrush, ShiftsTheTargetWithASourceAreaBeyondTheLeftOrTopEdge) {
  // The source area starts 3 columns left of and 2 rows above the picture: the target's first 3 columns and first 2
  // rows are not repaired, so a blemish there stays, while the one in the middle is healed.
  const DIBHandle source = MakeImage<Bgr24>(kWidth, kHeight, [](int x, int y) {
    return (x == 24 && y == 12) || (x == 30 && y == 6) || (x == 30 && y == 12) ? Rgb8(250, 20, 20) : Rgb8(60, 120, 200);
  });
  Stroke stroke(MakeFlat<Grey8>(kWidth, kHeight, 255));
  stroke.offset = {-27, -8};
  const DIBHandle healed = CRepairBrush().Apply(source, stroke.params);
  ASSERT_TRUE(healed);
  EXPECT_EQ(PixelAt<Bgr24>(healed, 24, 12), Rgb8(250, 20, 20));
  EXPECT_EQ(PixelAt<Bgr24>(healed, 30, 6), Rgb8(250, 20, 20));
  EXPECT_NE(PixelAt<Bgr24>(healed, 30, 12), Rgb8(250, 20, 20));

  // Wholly beyond the picture, nothing is left to repair: the stroke fails.
  stroke.offset = {-40, 0};
  EXPECT_FALSE(CRepairBrush().Apply(source, stroke.params));
}

TEST(RepairBrush, RepairsOnlyWhatAMaskSmallerThanThePictureCovers) {
  // A white mask of 31 x 15 ends inside the target (24, 6)-(37, 19), and inside the blemish about (30, 12): the part
  // of the blemish left of column 31 and above row 15 is healed, the rest of the picture is read nowhere beyond the
  // mask and stays.
  const Bgr24 clean = Rgb8(60, 120, 200);
  const DIBHandle source = Blemished<Bgr24>([&](int, int) { return clean; });
  Stroke stroke(MakeFlat<Grey8>(31, 15, 255));
  const DIBHandle healed = CRepairBrush().Apply(source, stroke.params);
  ASSERT_TRUE(healed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool covered = x >= kTarget.left && x < 31 && y >= kTarget.top && y < 15;
      EXPECT_EQ(PixelAt<Bgr24>(healed, x, y), covered ? clean : PixelAt<Bgr24>(source, x, y)) << x << ", " << y;
    }
  }
}

TEST(RepairBrush, KeepsTheOffsetWhenTheTargetStartsBeyondTheLeftEdge) {
  // Stripes lift every third column by 40. The target starts 4 columns left of the picture and the source area lies
  // 20 columns to its right: both are cut by those 4 columns, so that target column x still takes the detail of
  // column x + 20, whose stripe phase is x % 3 == 1 (with the source area cut alone it would be x + 16: x % 3 == 2).
  const DIBHandle source = MakeImage<Bgr24>(kWidth, kHeight, [](int x, int) {
    const int lift = x % 3 == 0 ? 40 : 0;
    return Rgb8(60 + lift, 100 + lift, 140 + lift);
  });
  Stroke stroke(MakeImage<Grey8>(kWidth, kHeight, [](int x, int y) { return Within(x, y, {2, 12}, 6) ? 255 : 0; }));
  stroke.rect = {-4, 6, 9, 19};
  stroke.offset = {20, 0};
  stroke.params.StrokePoints = {{2, 12}};
  const DIBHandle healed = CRepairBrush().Apply(source, stroke.params);
  ASSERT_TRUE(healed);
  for (const int x : {1, 4, 7}) {
    EXPECT_GT(PixelAt<Bgr24>(healed, x, 12).G, PixelAt<Bgr24>(healed, x + 1, 12).G + 15) << x;
  }
}

TEST(RepairBrush, FailsOnBadStrokesAndSkipsStrokesOfNoSize) {
  const DIBHandle source = Blemished<Bgr24>([](int, int) { return Rgb8(60, 120, 200); });
  const DIBHandle grey = MakeFlat<Grey8>(kWidth, kHeight, 0);
  struct Case {
    const char* what;
    void (*edit)(Stroke&);
    bool fails;
  } const cases[] = {
      {"no rectangle", [](Stroke& s) { s.params.AffectedRect = nullptr; }, true},
      {"no offset", [](Stroke& s) { s.params.SourceOffset = nullptr; }, true},
      {"no mask", [](Stroke& s) { s.params.MaskImage = {}; }, true},
      {"target beyond the picture",
       [](Stroke& s) {
         s.rect = {50, 30, 60, 40};
       },
       true},
      {"diameter 0", [](Stroke& s) { s.params.DiameterPixels = 0; }, false},
      {"negative diameter", [](Stroke& s) { s.params.DiameterPixels = -4; }, false},
      {"negative feather", [](Stroke& s) { s.params.FeatherPixels = -1; }, false},
      {"empty mask", [](Stroke& s) { s.params.MaskImage = MakeFlat<Grey8>(kWidth, kHeight, 0); }, false},
  };
  for (const Case& c : cases) {
    Stroke stroke(StrokeMask<Grey8>());
    c.edit(stroke);
    const DIBHandle result = CRepairBrush().Apply(source, stroke.params);
    if (c.fails) {
      EXPECT_FALSE(result) << c.what;
    } else {
      ASSERT_TRUE(result) << c.what;
      EXPECT_TRUE(SameImage(result, source)) << c.what;
    }
  }
  // Without format conversion, other depths are refused.
  Stroke stroke(StrokeMask<Grey8>());
  stroke.params.m_bConvertFormat = false;
  EXPECT_FALSE(CRepairBrush().Apply(grey, stroke.params));
}

TEST(RepairBrush, ACancelInAnyBlurGivesNothingAndLeavesThePicture) {
  // The feather and the smooth fill are blurred with the record's callback. Counted once, then cancelled at the first,
  // a middle and the last call: each time the result is empty and the picture, worked on in place, is as it was.
  struct Calls {
    int Made = 0;
    int CancelAt = 0;
  };
  const ProgressCallback count = [](void* context, int, int) {
    Calls& calls = *static_cast<Calls*>(context);
    return ++calls.Made == calls.CancelAt ? 0 : 1;
  };
  Calls calls;
  const auto run = [&](const DIBHandle& source) {
    Stroke stroke(StrokeMask<Grey8>(), 3);
    stroke.params.m_pfnProgress = count;
    stroke.params.m_pProgressContext = &calls;
    stroke.params.m_bInPlace = true;
    return CRepairBrush().Apply(source, stroke.params);
  };
  ASSERT_TRUE(run(Blemished<Bgr24>([](int, int) { return Rgb8(60, 120, 200); })));
  const int total = calls.Made;
  ASSERT_GT(total, 2);
  for (const int at : {1, total / 2, total}) {
    calls = {.Made = 0, .CancelAt = at};
    const DIBHandle source = Blemished<Bgr24>([](int, int) { return Rgb8(60, 120, 200); });
    const DIBHandle before = CopyDIB(source);
    EXPECT_FALSE(run(source)) << at;
    EXPECT_TRUE(SameImage(source, before)) << at;
  }
}

TEST(RepairBrush, TakesStrokesOfAnySize) {
  // The largest numbers a stroke can carry: the rectangle is held to the picture, the brush's fill and blurs to what
  // a picture can hold, and an offset that leads off the picture leaves nothing to repair.
  const DIBHandle source = Blemished<Bgr24>([](int, int) { return Rgb8(60, 120, 200); });
  Stroke stroke(StrokeMask<Grey8>());
  stroke.params.DiameterPixels = INT32_MAX;
  stroke.params.FeatherPixels = INT32_MAX;
  stroke.rect = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  stroke.offset = {INT32_MAX, INT32_MIN};
  EXPECT_FALSE(CRepairBrush().Apply(source, stroke.params));
  stroke.offset = {0, 0};
  EXPECT_TRUE(CRepairBrush().Apply(source, stroke.params));
}

TEST(RepairBrush, LevelsTheTextureByTheBlurredSourcesGreyAtEitherDepth) {
  // A flat source patch blurs to itself: level (30 + 60 + 90) / 3 = 60. A mean of 100 lifts every channel by 40,
  // a mean of 20 lowers it by 40, each held to the levels; the fourth word stays.
  const DIBHandle patch8 = MakeFlat<Bgr24>(5, 2, Rgb8(30, 60, 90));
  const auto texture8 = [] {
    return MakeImage<Bgr24>(
        Rows<Bgr24>{{Rgb8(10, 128, 250), Rgb8(0, 20, 255), Rgb8(1, 2, 3), Rgb8(215, 216, 39), Rgb8(40, 41, 42)},
                    {Rgb8(5, 6, 7), Rgb8(100, 0, 60), Rgb8(9, 9, 9), Rgb8(255, 255, 0), Rgb8(128, 128, 128)}});
  };
  DIBHandle lifted = texture8();
  EXPECT_TRUE(CRepairBrush::LevelTexture(patch8, lifted, 100, 5));
  EXPECT_EQ(
      RowsOf<Bgr24>(lifted),
      (Rows<Bgr24>{{Rgb8(50, 168, 255), Rgb8(40, 60, 255), Rgb8(41, 42, 43), Rgb8(255, 255, 79), Rgb8(80, 81, 82)},
                   {Rgb8(45, 46, 47), Rgb8(140, 40, 100), Rgb8(49, 49, 49), Rgb8(255, 255, 40), Rgb8(168, 168, 168)}}));
  DIBHandle lowered = texture8();
  EXPECT_TRUE(CRepairBrush::LevelTexture(patch8, lowered, 20, 5));
  EXPECT_EQ(PixelAt<Bgr24>(lowered, 0, 0), Rgb8(0, 88, 210));
  EXPECT_EQ(PixelAt<Bgr24>(lowered, 1, 1), Rgb8(60, 0, 20));

  const DIBHandle patch16 = MakeFlat<Rgba64>(3, 1, Rgb16(3000, 6000, 9000));
  DIBHandle texture16 =
      MakeImage<Rgba64>(Rows<Rgba64>{{Rgb16(100, 65000, 7, 77), Rgb16(0, 0, 0, 0), Rgb16(1, 2, 3, 9)}});
  EXPECT_TRUE(CRepairBrush::LevelTexture(patch16, texture16, 1000, 4));  // Level 6000, so 5000 darker.
  EXPECT_EQ(RowsOf<Rgba64>(texture16), (Rows<Rgba64>{{Rgb16(0, 60000, 0, 77), Rgb16(0, 0, 0, 0), Rgb16(0, 0, 0, 9)}}));

  // Another size leaves the texture as it was.
  DIBHandle other = texture8();
  EXPECT_FALSE(CRepairBrush::LevelTexture(MakeFlat<Bgr24>(4, 2, Rgb8(30, 60, 90)), other, 100, 5));
  EXPECT_TRUE(SameImage(other, texture8()));
}

}  // namespace
}  // namespace qor
