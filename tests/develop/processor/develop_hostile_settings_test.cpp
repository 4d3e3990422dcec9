// Full renders with settings at the ends of their types, as a host's text may give them.
#include <gtest/gtest.h>

#include <climits>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "support/images.h"

namespace qor {
namespace {

TEST(DevelopHostileSettings, TheLargestExposureSaturationStillSaturates) {
  // Highlight recovery adds 20 to the saturation amount: with the int's largest Saturation the sum must not wrap round
  // to the most negative amount, which would take the colour out instead of pushing it to the full.
  const DIBHandle source = MakeImage<Bgr24>(9, 5, [](int x, int y) { return Rgb8(150 + 5 * x, 110 + y, 70 + 2 * x); });
  CDevelopParams s;
  s.Exposure.Active = 1;
  s.Exposure.HighlightRecovery = 1.0;
  s.Exposure.Saturation = INT_MAX;
  CDevelopProcessor p;
  const DIBHandle result = p.Apply(source, s);
  ASSERT_TRUE(result);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) {
      const Bgr24 before = PixelAt<Bgr24>(source, x, y);
      const Bgr24 after = PixelAt<Bgr24>(result, x, y);
      EXPECT_GE(after.R - after.B, before.R - before.B) << x << "," << y;
    }
  }
}

TEST(DevelopHostileSettings, APerspectiveOfNoQuadrilateralKeepsThePictureAndThePlanAgrees) {
  // Sliders far beyond their range throw three corners onto one line: such corners move no pixel, so the picture
  // keeps its size, and the plan (which the mapper and the size queries follow) must say so too.
  CDevelopParams s;
  s.Perspective.Active = 1;
  s.Perspective.Vertical = 1920299887;
  s.Perspective.Horizontal = -601;
  s.Perspective.TrapezoidH = 808465710;
  s.Perspective.TrapezoidV = 792473648;
  const DIBHandle source = MakeScene(3, 2);
  const DevelopGeometryPlan plan = PlanDevelopGeometry(s, {.Source = {3, 2}});
  EXPECT_FALSE(plan.Perspective);
  EXPECT_EQ(plan.Sizes.Final, (SIZE{3, 2}));
  CDevelopProcessor p;
  const DIBHandle result = p.Apply(source, s);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetSize(), (SIZE{3, 2}));
  EXPECT_EQ(BytesOf(result), BytesOf(source));
}

}  // namespace
}  // namespace qor
