#include "develop/processor/develop_queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "develop/processor/develop_processor.h"
#include "develop/settings/develop_params.h"
#include "support/images.h"

namespace qor {
namespace {

using Edit = std::function<void(CDevelopParams&)>;

CDevelopParams Plain() {
  CDevelopParams s;
  s.Sharpening.Active = 0;
  s.NoiseReduction.Active = 0;
  return s;
}

CDevelopParams With(const Edit& edit) {
  CDevelopParams s = Plain();
  edit(s);
  return s;
}

TEST(DevelopQueries, TheDevelopedSizeIsTheSizeOfTheFullRender) {
  const struct {
    const char* what;
    Edit edit;
    bool raw;
    bool mirror;
  } cases[] = {
      {"nothing", [](CDevelopParams&) {}, false, false},
      {"turned right", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 1; }, false, false},
      {"half turn", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 2; }, false, false},
      {"RAW mirrored and turned", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = -1; }, true,
       true},
      {"straighten", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.StraightenAngle = -8.25; }, false,
       false},
      {"perspective",
       [](CDevelopParams& s) { s.Perspective.Active = 1, s.Perspective.Vertical = 30, s.Perspective.TrapezoidH = -12; },
       false, false},
      {"perspective and straighten",
       [](CDevelopParams& s) {
         s.Perspective.Active = 1, s.Perspective.Horizontal = 20;
         s.Rotation.Active = 1, s.Rotation.StraightenAngle = 4;
       },
       false, false},
      {"crop",
       [](CDevelopParams& s) {
         s.Crop.Active = 1;
         s.Crop.Left = 0.1, s.Crop.Top = 0.2, s.Crop.Right = 0.73, s.Crop.Bottom = 0.9;
       },
       false, false},
      {"lens", [](CDevelopParams& s) { s.LensDistortion.bActive = 1, s.LensDistortion.nCorrection = 40; }, false,
       false},
      {"everything",
       [](CDevelopParams& s) {
         s.Rotation.Active = 1, s.Rotation.Rotate90 = 1, s.Rotation.StraightenAngle = 3;
         s.LensDistortion.bActive = 1, s.LensDistortion.nCorrection = -25;
         s.Crop.Active = 1;
         s.Crop.Left = 0.05, s.Crop.Top = 0.1, s.Crop.Right = 0.9, s.Crop.Bottom = 0.8;
       },
       false, false},
  };
  for (const auto& c : cases) {
    const CDevelopParams s = With(c.edit);
    DevelopRenderSettings r;
    const DIBHandle source = c.raw ? MakeScene(61, 37, PF_RGBA64) : MakeScene(61, 37);
    r.FirstSource = source;
    r.IsRaw = c.raw;
    r.Raw.Mirror = c.mirror;
    r.Raw.OrientationAngle = c.raw ? 180 : 0;
    CDevelopProcessor p;
    p.SetRenderSettings(r);
    const DIBHandle full = p.Apply(source, s);
    ASSERT_TRUE(full) << c.what;
    EXPECT_EQ(GetDevelopedSize({61, 37}, DevelopMode::Full, s, r), full->GetSize()) << c.what;
  }
}

TEST(DevelopQueries, TheDevelopedSizeByHand) {
  const CDevelopParams right = With([](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 1; });
  const DevelopRenderSettings r;
  EXPECT_EQ(GetDevelopedSize({3000, 2000}, DevelopMode::Full, right, r), (SIZE{2000, 3000}));
  EXPECT_EQ(GetDevelopedSize({3000, 2000}, DevelopMode::Geometry, right, r), (SIZE{2000, 3000}));
  // Only the full render and the geometry view develop the geometry.
  EXPECT_EQ(GetDevelopedSize({3000, 2000}, DevelopMode::ColourTone, right, r), (SIZE{3000, 2000}));
  // A RAW source turned by its orientation too: 90 + 90.
  DevelopRenderSettings raw;
  raw.IsRaw = true;
  raw.Raw.OrientationAngle = 90;
  EXPECT_EQ(GetDevelopedSize({3000, 2000}, DevelopMode::Full, right, raw), (SIZE{3000, 2000}));
  // (0.73 - 0.1) x 61 + 0.5 = 38.93 and (0.9 - 0.2) x 37 + 0.5 = 26.4.
  const CDevelopParams crop = With([](CDevelopParams& s) {
    s.Crop.Active = 1;
    s.Crop.Left = 0.1, s.Crop.Top = 0.2, s.Crop.Right = 0.73, s.Crop.Bottom = 0.9;
  });
  EXPECT_EQ(GetDevelopedSize({61, 37}, DevelopMode::Full, crop, r), (SIZE{38, 26}));
}

TEST(DevelopQueries, FitsTheSourceSizeToATargetByWholePercents) {
  const CDevelopParams right = With([](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 1; });
  const DevelopRenderSettings r;
  // No geometry: the target itself.
  EXPECT_EQ(FitSourceSizeToTarget({50, 100}, {100, 60}, Plain(), r), (SIZE{50, 100}));
  // A start that fits is kept.
  EXPECT_EQ(FitSourceSizeToTarget({50, 100}, {40, 30}, right, r), (SIZE{40, 30}));
  // Turned, p % of 100 x 60 develops to trunc(0.6 p) x p: 85 % gives 51 x 85, too wide; 84 % gives 50 x 84.
  const SIZE fitted = FitSourceSizeToTarget({50, 100}, {100, 60}, right, r);
  EXPECT_EQ(fitted, (SIZE{84, 50}));
  const SIZE developed = GetDevelopedSize(fitted, DevelopMode::Full, right, r);
  EXPECT_LE(developed.cx, 50);
  EXPECT_LE(developed.cy, 100);
  // Nothing down to 2 % fits 1 x 1: the 3 % size.
  EXPECT_EQ(FitSourceSizeToTarget({1, 1}, {1000, 1000}, right, r), (SIZE{30, 30}));
}

TEST(DevelopQueries, TheOutlineOfAStraightFrame) {
  const DevelopRenderSettings r;
  DevelopedOutline plain = GetDevelopedOutline({61, 41}, Plain(), r, 1.0);
  EXPECT_EQ(plain.Points, (std::vector<POINT>{{0, 0}, {60, 0}, {60, 40}, {0, 40}, {0, 0}}));
  EXPECT_EQ(plain.Centre, (POINT{31, 21}));
  EXPECT_EQ(plain.Size, (SIZE{61, 41}));

  // Turned right, (x, y) goes to (40 - y, x).
  const CDevelopParams right = With([](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 1; });
  const DevelopedOutline turned = GetDevelopedOutline({61, 41}, right, r, 1.0);
  EXPECT_EQ(turned.Points, (std::vector<POINT>{{40, 0}, {40, 60}, {0, 60}, {0, 0}, {40, 0}}));
  EXPECT_EQ(turned.Centre, (POINT{19, 31}));
  EXPECT_EQ(turned.Size, (SIZE{41, 61}));

  // At half size the corners are scaled to (0, 0), (30, 0), (30, 20), (0, 20) on a 30 x 20 picture, and each is moved
  // along the sum u + v of the unit vectors to its neighbours, stretched to sqrt((dx^2 + dy^2) / 2), where dx, dy
  // are what the scale moved it by as a fraction of the side: corner 1 has dx = (30 / 29 - 1) x 60 = 2.069, dy = 0,
  // b = (-1, 1) x 1.0343, giving (28.97, 1.03); corner 2 dx = 2.069, dy = (20 / 19 - 1) x 40 = 2.105 towards the
  // moved corner 1, giving (28.48, 18.56); corner 3 dy = 2.105, giving (1.03, 18.92).
  const DevelopedOutline half = GetDevelopedOutline({61, 41}, Plain(), r, 0.5);
  EXPECT_EQ(half.Points, (std::vector<POINT>{{0, 0}, {28, 1}, {28, 18}, {1, 18}, {0, 0}}));
  EXPECT_EQ(half.Centre, (POINT{15, 10}));
  EXPECT_EQ(half.Size, (SIZE{30, 20}));

  EXPECT_TRUE(GetDevelopedOutline({0, 41}, Plain(), r, 1.0).Points.empty());
}

TEST(DevelopQueries, AStretchingLensTracesTheRingInsideTheScaledFrame) {
  const CDevelopParams lens =
      With([](CDevelopParams& s) { s.LensDistortion.bActive = 1, s.LensDistortion.nCorrection = -40; });
  const DevelopRenderSettings r;
  // 21 x 16 at half size is traced as 10 x 8: 2 x (10 + 6) points, each inside the picture.
  const DevelopedOutline ring = GetDevelopedOutline({21, 16}, lens, r, 0.5);
  ASSERT_EQ(ring.Points.size(), 32u);
  EXPECT_EQ(ring.Size, (SIZE{10, 8}));
  for (const POINT p : ring.Points) {
    EXPECT_TRUE(p.x >= 0 && p.x < 10 && p.y >= 0 && p.y < 8) << p.x << "," << p.y;
  }
}

TEST(DevelopQueries, TheStrongestStretchingLensStillTracesARingInsideThePicture) {
  // The most negative correction has no magnitude of its own type: it is taken as the largest one, as in the render.
  const CDevelopParams lens = With([](CDevelopParams& s) {
    s.LensDistortion.bActive = 1, s.LensDistortion.nCorrection = std::numeric_limits<std::int32_t>::min();
  });
  const DevelopedOutline ring = GetDevelopedOutline({21, 16}, lens, DevelopRenderSettings{}, 1.0);
  ASSERT_EQ(ring.Points.size(), 2u * (21 + 14));
  for (const POINT p : ring.Points) EXPECT_TRUE(p.x >= 0 && p.x < 21 && p.y >= 0 && p.y < 16) << p.x << "," << p.y;
}

TEST(DevelopQueries, ARectangleRelativeToAnother) {
  EXPECT_EQ(GetRelativeRect({10, 20, 90, 80}, {15, 22, 40, 70}), (RECT{5, 2, 30, 50}));
}

struct RawPixelCase {
  const char* what;
  std::uint32_t colours;
  bool asShot;
  std::array<std::uint16_t, 4> raw;
  std::array<std::uint8_t, 3> bgr;
};

TEST(DevelopQueries, TheRawPixelOfAGreyCamera) {
  // 4095 is white: 1000 x 65535 / 4095 = 16003.7 gives (16003 + 128) / 256 = 63; with the as-shot 2, 32007 gives 125;
  // a sample above white is white.
  const RawPixelCase cases[] = {
      {"grey", 1, false, {1000, 0, 0, 0}, {63, 63, 63}},
      {"as shot", 1, true, {1000, 0, 0, 0}, {125, 125, 125}},
      {"above white", 1, false, {9000, 0, 0, 0}, {255, 255, 255}},
  };
  for (const RawPixelCase& c : cases) {
    DevelopRenderSettings r;
    r.IsRaw = true;
    r.Raw.ColourCount = c.colours;
    r.Raw.MaxSampleValue = 4095;
    r.AsShotWhiteBalance = {2.0, 2.0, 2.0, 2.0};
    CDevelopProcessor p;
    p.SetRenderSettings(r);
    std::array<std::uint8_t, 3> bgr{};
    EXPECT_TRUE(p.PreviewRawPixel(c.raw.data(), bgr.data(), c.asShot)) << c.what;
    EXPECT_EQ(bgr, c.bgr) << c.what;
  }
}

TEST(DevelopQueries, TheRawPixelOfAColourCameraNeedsItsCameraColour) {
  DevelopRenderSettings r;
  r.IsRaw = true;
  CDevelopProcessor p;
  p.SetRenderSettings(r);
  const std::uint16_t raw[4] = {100, 200, 300, 200};
  std::array<std::uint8_t, 3> bgr{7, 8, 9};
  EXPECT_FALSE(p.PreviewRawPixel(raw, bgr.data(), true));
  EXPECT_EQ(bgr, (std::array<std::uint8_t, 3>{7, 8, 9}));
}

TEST(DevelopQueries, TheRawPixelAgreesWithTheFullRenderOfAOneColourRaw) {
  // A demosaiced camera picture of one colour, developed with neutral settings; the preview of its sample quad must
  // give the colour of its pixels.
  const std::array<std::uint16_t, 4> quad{900, 1700, 1300, 1700};
  const DIBHandle source = MakeFlat(9, 5, Rgba64{quad[0], quad[1], quad[2], quad[3]});
  DevelopRenderSettings r;
  r.FirstSource = source;
  r.IsRaw = true;
  r.EightBitOutput = true;
  r.Raw.MaxSampleValue = 4095;
  r.AsShotWhiteBalance = {1.8, 1.0, 1.4, 1.0};
  CDevelopProcessor p;
  p.SetRenderSettings(r);
  CDevelopParams s(true);
  s.Sharpening.Active = 0, s.NoiseReduction.Active = 0;
  const DIBHandle full = p.Apply(source, s);
  ASSERT_TRUE(full);
  const Bgr24 rendered = PixelAt<Bgr24>(full, 4, 2);
  std::array<std::uint8_t, 3> bgr{};
  ASSERT_TRUE(p.PreviewRawPixel(quad.data(), bgr.data(), true));
  EXPECT_NEAR(bgr[0], rendered.B, 2);
  EXPECT_NEAR(bgr[1], rendered.G, 2);
  EXPECT_NEAR(bgr[2], rendered.R, 2);
}

}  // namespace
}  // namespace qor
