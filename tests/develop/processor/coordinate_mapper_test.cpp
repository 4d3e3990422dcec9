#include "develop/processor/coordinate_mapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "develop/processor/mapped_dot.h"
#include "develop/processor/perspective_quad.h"
#include "develop/settings/develop_params.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/distortion_correction.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "imaging/flip.h"
#include "imaging/rotate.h"
#include "support/images.h"

namespace qor {
namespace {

CDevelopCoordinateMapper Computed(const CDevelopParams& s, SIZE source, int orientation = 0, bool mirror = false) {
  CDevelopCoordinateMapper mapper(s, source, orientation, mirror);
  mapper.ComputeStageSizes();
  return mapper;
}

TEST(DevelopCoordinateMapper, WithoutGeometryEverySizeIsTheSourceAndPointsStay) {
  CDevelopParams s;
  s.Rotation.Active = 1;  // Active with nothing to do, as are the others.
  s.Crop.Active = 1;
  s.Perspective.Active = 1;
  s.LensDistortion.bActive = 1;
  const SIZE source{61, 40};
  const CDevelopCoordinateMapper mapper = Computed(s, source);
  const DevelopStageSizes& z = mapper.StageSizes();
  for (const SIZE size : {z.QuarterTurnInput, z.QuarterTurnOutput, z.PerspectiveInput, z.PerspectiveOutput,
                          z.StraightenInput, z.StraightenOutput, z.CropInput, z.CropOutput, z.Final}) {
    EXPECT_EQ(size, source);
  }
  for (const POINT p : {POINT{0, 0}, POINT{60, 39}, POINT{17, 3}, POINT{-5, 100}}) {
    EXPECT_EQ(mapper.MapPointForward(p), p);
    EXPECT_EQ(mapper.MapPointBackward(p), p);
  }
}

TEST(DevelopCoordinateMapper, TurnsAndMirrorsRawSourcesExactlyBothWays) {
  // A 7 x 4 source: 90 degrees takes (x, y) to (h - 1 - y, x); the mirror first flips the rows; Rotate90 -1 with an
  // orientation of 90 adds up to no turn; 180 from Rotate90 2.
  struct Case {
    int rotate90, orientation;
    bool mirror;
    POINT in, out;
    SIZE final;
  } const cases[] = {
      {0, 90, false, {5, 1}, {2, 5}, {4, 7}},  {0, 90, true, {5, 1}, {1, 5}, {4, 7}},
      {-1, 90, false, {5, 1}, {5, 1}, {7, 4}}, {2, 0, false, {5, 1}, {1, 2}, {7, 4}},
      {1, 180, false, {5, 1}, {1, 1}, {4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotate90 << " " << c.orientation << " " << c.mirror);
    CDevelopParams s;
    s.Rotation.Active = c.rotate90 != 0;
    s.Rotation.Rotate90 = c.rotate90;
    const CDevelopCoordinateMapper mapper = Computed(s, {7, 4}, c.orientation, c.mirror);
    EXPECT_EQ(mapper.StageSizes().Final, c.final);
    EXPECT_EQ(mapper.MapPointForward(c.in), c.out);
    EXPECT_EQ(mapper.MapPointBackward(c.out), c.in);
  }
}

TEST(DevelopCoordinateMapper, CropsByItsRoundedEdgesAndHoldsTheSizeToThePicture) {
  CDevelopParams s;
  s.Crop.Active = 1;
  s.Crop.Left = 0.25;
  s.Crop.Top = 0.1;
  s.Crop.Right = 0.75;
  s.Crop.Bottom = 1.0;
  const CDevelopCoordinateMapper mapper = Computed(s, {1000, 51});
  // Left 250; top trunc(5.1 + 0.5) = 5; width 500; height trunc(0.9 x 51 + 0.5) = 46.
  EXPECT_EQ(mapper.StageSizes().Final, (SIZE{500, 46}));
  EXPECT_EQ(mapper.MapPointForward({300, 20}), (POINT{50, 15}));
  EXPECT_EQ(mapper.MapPointBackward({50, 15}), (POINT{300, 20}));

  // Edges beyond the picture: the crop cuts what lies inside it, and so does the mapper.
  s.Crop = {.Active = 1, .Left = -0.2, .Top = 0.5, .Right = 1.5, .Bottom = 0.75};
  const CDevelopCoordinateMapper beyond = Computed(s, {100, 40});
  EXPECT_EQ(beyond.StageSizes().Final, (SIZE{100, 10}));
  EXPECT_EQ(beyond.MapPointForward({30, 25}), (POINT{30, 5}));

  // An empty crop leaves no picture, and no region can be placed on it.
  s.Crop = {.Active = 1, .Left = 0.5, .Top = 0, .Right = 0.5, .Bottom = 1};
  const CDevelopCoordinateMapper empty = Computed(s, {100, 40});
  EXPECT_EQ(empty.StageSizes().Final, (SIZE{0, 40}));
  EXPECT_FALSE(empty.MapRectFractions({0, 1, 0, 1}, {}));
  EXPECT_FALSE(empty.MapCircleFractions({0.5, 0.5}, 0.1, {}));
}

TEST(DevelopCoordinateMapper, WorksOutTheLensScaleThatKeepsTheFrameFilled) {
  // 400 x 300: d = 150 / 500 = 0.3; with k = 0.2 the root of r (1 + 0.2 r^2) = 0.3 is 0.29487 by hand, so 98 %.
  struct Case {
    int n;
    bool legacy;
    int scale;
  } const cases[] = {
      {-25, false, 102}, {28, true, 98}, {0, false, 100}, {20, false, 98}, {INT32_MIN, false, 214748464}};
  for (const Case& c : cases) {
    LensDistortionGroup lens{.bActive = 1, .nCorrection = c.n, .bLegacyScaleCalculation = c.legacy};
    EXPECT_EQ(DevelopLensScalePercent(lens, {400, 300}), c.scale) << c.n;
  }
  EXPECT_EQ(DevelopLensScalePercent({.bActive = 1, .nCorrection = 20}, {0, 0}), 100);
}

TEST(DevelopCoordinateMapper, StraightenInsidePerspectiveHasNoStepOfItsOwn) {
  CDevelopParams s;
  s.Rotation = {.Active = 1, .StraightenAngle = 10};
  s.Perspective = {.Active = 1, .Vertical = 20};
  const CDevelopCoordinateMapper mapper = Computed(s, {61, 40});
  const DevelopStageSizes& z = mapper.StageSizes();
  const PerspectiveCorners quad = ComputePerspectiveQuad({61, 40}, s);
  EXPECT_EQ(z.PerspectiveOutput, quad.Size);
  EXPECT_EQ(z.StraightenOutput, z.StraightenInput);
  EXPECT_EQ(z.Final, quad.Size);
  // The picture's corners go to the turned quad's corners.
  EXPECT_NEAR(mapper.MapPointForward({0, 0}).x, quad.Corners[0].x, 1);
  EXPECT_NEAR(mapper.MapPointForward({0, 0}).y, quad.Corners[0].y, 1);
  EXPECT_NEAR(mapper.MapPointForward({61, 40}).x, quad.Corners[2].x, 1);
  EXPECT_NEAR(mapper.MapPointForward({61, 40}).y, quad.Corners[2].y, 1);
}

TEST(DevelopCoordinateMapper, TurnsBetweenCanvasesAsTheRotationDoes) {
  for (const double angle : {30.0, -3.0, 200.0}) {
    for (const SIZE size : {SIZE{61, 41}, SIZE{60, 40}}) {
      std::array<POINT, 3> points{POINT{0, 0}, POINT{45, 30}, POINT{7, 39}};
      std::array<POINT, 3> expected = points;
      RotatePoints(size, angle, expected);
      CDevelopCoordinateMapper::RotatePointsBetweenCanvases(size, RotatedBoundingSize(size, angle), angle, points);
      EXPECT_EQ(points, expected) << angle;
    }
  }
}

TEST(DevelopCoordinateMapper, MapsRectanglesAndCirclesIntoFractionsOfTheDevelopedPicture) {
  // 256 x 64 cropped from the middle on: 128 x 64, x moves by -128. All by hand.
  CDevelopParams s;
  s.Crop = {.Active = 1, .Left = 0.5};
  const CDevelopCoordinateMapper mapper = Computed(s, {256, 64});

  // Edge midpoints (160, 32), (192, 16), (224, 32), (192, 48) land on (32, 32), (64, 16), (96, 32), (64, 48).
  const std::optional<MappedRegion> rect = mapper.MapRectFractions({0.625, 0.875, 0.25, 0.75}, {128, 64});
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->Rect, (RECT{32, 16, 96, 48}));
  EXPECT_EQ(rect->Fractions, (EdgeFractions{0.25, 0.75, 0.25, 0.75}));
  EXPECT_EQ(mapper.MapRectFractions({0.625, 0.875, 0.25, 0.75}, {64, 32})->Rect, (RECT{16, 8, 48, 24}));

  // Turned by 90 degrees, (x, y) goes to (63 - y, x): the midpoints land on (31, 160), (47, 192), (31, 224) and
  // (15, 192), and the box is taken over all four, whichever edge each came from.
  CDevelopParams turned;
  turned.Rotation = {.Active = 1, .Rotate90 = 1};
  const std::optional<MappedRegion> across =
      Computed(turned, {256, 64}).MapRectFractions({0.625, 0.875, 0.25, 0.75}, {});
  ASSERT_TRUE(across);
  EXPECT_EQ(across->Rect, (RECT{15, 160, 47, 224}));
  EXPECT_EQ(across->Fractions, (EdgeFractions{15 / 64.0, 47 / 64.0, 0.625, 0.875}));

  // Centre (192, 32) lands on (64, 32); the radius is trunc(0.1 x sqrt(256^2 + 64^2)) = trunc(26.39) = 26.
  const std::optional<MappedRegion> circle = mapper.MapCircleFractions({0.75, 0.5}, 0.1, {});
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->Rect, (RECT{38, 6, 90, 58}));
  EXPECT_EQ(circle->Fractions, (EdgeFractions{38 / 128.0, 90 / 128.0, 6 / 64.0, 58 / 64.0}));

  // 300 x 400 has a diagonal of 500: a radius of 0.1 is 50 pixels, 1/6 of the width and 1/8 of the height.
  const EdgeFractions square = CircleToRectFractions({300, 400}, {0.5, 0.5}, 0.1);
  EXPECT_DOUBLE_EQ(square[0], 0.5 - 1 / 6.0);
  EXPECT_DOUBLE_EQ(square[1], 0.5 + 1 / 6.0);
  EXPECT_DOUBLE_EQ(square[2], 0.375);
  EXPECT_DOUBLE_EQ(square[3], 0.625);
  EXPECT_EQ(CircleToRectFractions({0, 400}, {0.5, 0.5}, 0.1), (EdgeFractions{}));
}

// The geometry steps run on pixels by the warps themselves, in the geometry stage's order, for a RAW source turned
// by its orientation and mirror.
DIBHandle RenderGeometry(DIBHandle image, const CDevelopParams& s, int orientation, bool mirror) {
  if (mirror) image = IP_FlipDIB(image, false, true);
  if (const int turn = DevelopQuarterTurnAngle(s, orientation); turn % 360 != 0 && image) {
    image = IP_RotateDIB(image, turn);
  }
  if (!image) return {};
  const SIZE turned = image->GetSize();
  const int n = s.LensDistortion.nCorrection;
  if (s.LensDistortion.bActive && n != 0) {
    CDistortionCorrectionParams lens;
    lens.Amount = std::abs(n);
    lens.Mode = n < 0 ? LensDistortionMode::Pincushion : LensDistortionMode::Barrel;
    lens.Scale = DevelopLensScalePercent(s.LensDistortion, turned);
    image = CDistortionCorrection().Apply(image, lens);
  }
  const PerspectiveGroup& p = s.Perspective;
  const bool perspective = p.Active && (p.Vertical != 0 || p.Horizontal != 0 || p.TrapezoidH != 0 || p.TrapezoidV != 0);
  if (perspective && image) {
    const PerspectiveCorners quad = ComputePerspectiveQuad(image->GetSize(), s);
    CPerspectiveCorrectionParams warp;
    warp.Corners = quad.Corners;
    warp.FrameRect = {0, 0, image->GetWidth(), image->GetHeight()};
    warp.OutputSize = quad.Size;
    warp.SkipQuadCheck = true;
    image = CPerspectiveCorrection().Apply(image, warp);
  } else if (s.Rotation.Active && s.Rotation.StraightenAngle != 0 && image) {
    CFreeAngleRotateParams turn;
    turn.Angle = s.Rotation.StraightenAngle < 0 ? s.Rotation.StraightenAngle + 360 : s.Rotation.StraightenAngle;
    image = CFreeAngleRotate().Apply(image, turn);
  }
  if (s.Crop.Active && image) {
    CCropParams crop;
    crop.Rect = DevelopCropRect(image->GetSize(), s.Crop);
    image = CCrop().Apply(image, crop);
  }
  return image;
}

TEST(DevelopCoordinateMapper, PutsAMarkedPixelWhereTheRenderPutsItAndFindsItBack) {
  // A 3 x 3 white dot on black goes through each warp; the mapper must say where its middle lands and lead from there
  // back to the dot. Lopsided sources of odd and even sizes, dots off the centre.
  struct Case {
    const char* what;
    std::function<void(CDevelopParams&)> set;
    int orientation = 0;
    bool mirror = false;
  } const cases[] = {
      {"RAW orientation and mirror", [](CDevelopParams&) {}, 270, true},
      {"quarter turn", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .Rotate90 = 1}; }},
      {"barrel lens", [](CDevelopParams& s) { s.LensDistortion = {.bActive = 1, .nCorrection = 40}; }},
      {"pincushion lens", [](CDevelopParams& s) { s.LensDistortion = {.bActive = 1, .nCorrection = -35}; }},
      {"perspective", [](CDevelopParams& s) { s.Perspective = {.Active = 1, .Vertical = 25, .Horizontal = -15}; }},
      {"straighten", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = 7.5}; }},
      {"straighten back", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = -3}; }},
      // Far from 0 a turn about a centre a row off, or of rows counted one off, moves the dot by up to two rows: these
      // pin the rotation's centres, and below, the rows of the perspective warp.
      {"straighten far", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = 150}; }},
      {"straighten far back", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = -100}; }},
      {"straighten inside perspective",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .StraightenAngle = 5};
         s.Perspective = {.Active = 1, .Vertical = -20};
       }},
      {"far straighten inside perspective",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .StraightenAngle = -130};
         s.Perspective = {.Active = 1, .Horizontal = 30};
       }},
      {"crop",
       [](CDevelopParams& s) { s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.15, .Right = 0.9, .Bottom = 0.95}; }},
      {"every step",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .Rotate90 = -1, .StraightenAngle = 4};
         s.LensDistortion = {.bActive = 1, .nCorrection = 25};
         s.Crop = {.Active = 1, .Left = 0.05, .Top = 0.1, .Right = 0.95, .Bottom = 0.9};
       },
       90, true},
      {"every step, turned, through the perspective",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .Rotate90 = 1, .StraightenAngle = -160};
         s.LensDistortion = {.bActive = 1, .nCorrection = -20};
         s.Perspective = {.Active = 1, .Vertical = 15, .TrapezoidH = 10};
         s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.05, .Right = 0.85, .Bottom = 0.9};
       },
       0, true},
  };
  for (const Case& c : cases) {
    CDevelopParams s;
    c.set(s);
    for (const SIZE size : {SIZE{71, 45}, SIZE{64, 50}}) {
      for (const POINT dot : {POINT{20, 14}, POINT{48, 30}}) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << size.cx << " x " << size.cy << " at " << dot.x << ", "
                                        << dot.y);
        const DIBHandle source = MakeDot(size.cx, size.cy, dot);
        const DIBHandle developed = RenderGeometry(source, s, c.orientation, c.mirror);
        ASSERT_TRUE(developed);
        const CDevelopCoordinateMapper mapper = Computed(s, size, c.orientation, c.mirror);
        EXPECT_EQ(mapper.StageSizes().Final, developed->GetSize());

        ExpectMapperFollowsDot(mapper, developed, dot);
      }
    }
  }
}

TEST(DevelopCoordinateMapper, TakesExtremeSettingsAndPointsWithoutOverflow) {
  CDevelopParams s;
  s.Rotation = {.Active = 1, .Rotate90 = 1, .StraightenAngle = std::nan("")};
  s.LensDistortion = {.bActive = 1, .nCorrection = INT32_MIN};
  s.Perspective = {.Active = 1, .Vertical = INT32_MAX, .Horizontal = INT32_MIN};
  s.Crop = {.Active = 1, .Left = -1e300, .Top = std::nan(""), .Right = 1e300, .Bottom = 2};
  const CDevelopCoordinateMapper mapper = Computed(s, {INT32_MAX, 3}, INT32_MIN, true);
  for (const POINT p : {POINT{INT32_MIN, INT32_MAX}, POINT{INT32_MAX, INT32_MIN}, POINT{0, 0}}) {
    (void)mapper.MapPointForward(p);
    (void)mapper.MapPointBackward(p);
  }
  (void)mapper.MapRectFractions({-1e300, 1e300, std::nan(""), 0.5}, {1, 1});
  (void)mapper.MapCircleFractions({1e300, -1e300}, 1e300, {INT32_MAX, INT32_MAX});
}

}  // namespace
}  // namespace qor
