#include <gtest/gtest.h>

#include "develop/processor/develop_processor.h"
#include "develop/processor/stroke_instructions.h"
#include "support/images.h"

namespace qor {
namespace {

std::string Stroke(StrokePoint point, StrokePoint source, StrokePoint target) {
  CRepairToolInstructions stroke;
  stroke.Points = {point};
  stroke.Size = 0.02f;
  stroke.Feather = 0.0f;
  stroke.SourcePoint = source;
  stroke.TargetPoint = target;
  return stroke.Serialize();
}

TEST(DevelopDetailPreview, WidensARectangleByTheCloneSourcesOfTheStrokesThatReachIt) {
  // On 100 x 50 a size of 0.02 is trunc(150 x 0.02 + 0.5) = 3 pixels, so the reach is trunc(0 + 0.5) + 3 / 2 = 1.
  // The stroke at (50, 25) copies from (20, 20), 30 to the left and 5 up: the rectangle must take in (19, 19).
  CDevelopParams s;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {Stroke({0.5f, 0.5f}, {0.2f, 0.4f}, {0.5f, 0.5f}),
                         // Far from the rectangle: its source does not count.
                         Stroke({0.95f, 0.1f}, {0.0f, 0.0f}, {0.95f, 0.1f}),
                         // Unreadable: skipped.
                         "1, 0.5,0.5, -1.0, 0.0, 12, 0.0,0.0, 0.5,0.5"};
  CDevelopProcessor processor;
  EXPECT_EQ(processor.WidenRectForCloneSources({45, 20, 60, 30}, s, {100, 50}), (RECT{19, 19, 60, 30}));
  s.CloneHeal.Active = 0;
  EXPECT_EQ(processor.WidenRectForCloneSources({45, 20, 60, 30}, s, {100, 50}), (RECT{45, 20, 60, 30}));
}

}  // namespace
}  // namespace qor
