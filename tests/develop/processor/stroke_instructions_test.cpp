#include "develop/processor/stroke_instructions.h"

#include <gtest/gtest.h>

#include "support/locale.h"

namespace qor {
namespace {

constexpr std::string_view kAirbrushLine =
    "2, 0.250000,0.500000, 0.300000,0.500000, 0.020000, 0.500000, 0, 0, 0, 12, 3, 0";
constexpr std::string_view kHealLine =
    "1, 0.400000,0.400000, 0.010000, 0.250000, 11, 0.600000,0.400000, 0.400000,0.400000";

TEST(StrokeInstructions, WriteTheTextFormsWithoutTheLocalesDecimalMark) {
  const ScopedDecimalCommaLocale german;
  CAirbrushInstructions airbrush;
  airbrush.Points = {{0.25f, 0.5f}, {0.3f, 0.5f}};
  airbrush.Size = 0.02f;
  airbrush.Feather = 0.5f;
  airbrush.Extra5 = 77;  // Not carried in the text.
  EXPECT_EQ(airbrush.Serialize(), kAirbrushLine);
  airbrush.Invert = true;
  EXPECT_EQ(airbrush.Serialize(), "Invert");

  CRepairToolInstructions heal;
  heal.Points = {{0.4f, 0.4f}};
  heal.Size = 0.01f;
  heal.Feather = 0.25f;
  heal.ToolCode = 11;
  heal.SourcePoint = {0.6f, 0.4f};
  heal.TargetPoint = {0.4f, 0.4f};
  heal.Invert = true;  // The repair tool has no marker form.
  EXPECT_EQ(heal.Serialize(), kHealLine);

  EXPECT_EQ(DrawingInstruction().Serialize(), "");
  EXPECT_EQ(CRepairToolInstructions().GetToolName(), "unknown tool name");
}

TEST(StrokeInstructions, ReadWhatTheyWroteBackToTheSameText) {
  CAirbrushInstructions airbrush;
  ASSERT_TRUE(airbrush.Parse(kAirbrushLine));
  EXPECT_EQ(airbrush.Points, (std::vector<StrokePoint>{{0.25f, 0.5f}, {0.3f, 0.5f}}));
  EXPECT_EQ(airbrush.Serialize(), kAirbrushLine);

  CRepairToolInstructions heal;
  ASSERT_TRUE(heal.Parse(kHealLine));
  EXPECT_EQ(heal.ToolCode, 11);
  EXPECT_EQ(heal.SourcePoint, (StrokePoint{0.6f, 0.4f}));
  EXPECT_EQ(heal.Serialize(), kHealLine);
}

TEST(StrokeInstructions, ReadTheAirbrushMarkerAndTolerantFieldSeparators) {
  CAirbrushInstructions invert;
  EXPECT_TRUE(invert.Parse("Invert"));
  EXPECT_TRUE(invert.Invert);
  EXPECT_EQ(invert.ToolCode, 0);
  EXPECT_TRUE(invert.Points.empty());

  CAirbrushInstructions lower;  // Case counts: a count of 0, a Size of 0, and the stroke is not drawable.
  EXPECT_FALSE(lower.Parse("invert"));
  EXPECT_FALSE(lower.Invert);
  EXPECT_FALSE(CRepairToolInstructions().Parse("Invert"));

  CAirbrushInstructions none;
  EXPECT_TRUE(none.Parse("0, 1.000000, 0.000000, 0, 0, 0, 12, 3, 0"));
  EXPECT_TRUE(none.Points.empty());
  EXPECT_EQ(none.Size, 1.0f);
  EXPECT_EQ(none.ToolCode, 12);

  CAirbrushInstructions packed;  // Runs of commas and missing or extra blanks change nothing.
  EXPECT_TRUE(packed.Parse(",,2,0.1,,0.2,0.3,0.4,  +0.5,0,0,0,0,12,3,0,ignored"));
  EXPECT_EQ(packed.Points, (std::vector<StrokePoint>{{0.1f, 0.2f}, {0.3f, 0.4f}}));
  EXPECT_EQ(packed.Size, 0.5f);
  EXPECT_EQ(packed.Feather, 0.0f);
  EXPECT_EQ(packed.ToolCode, 12);
  EXPECT_EQ(packed.Extra4, 3);
}

TEST(StrokeInstructions, ReadOneMissingLastFieldAsZeroButNoMore) {
  CRepairToolInstructions lacksY;
  EXPECT_TRUE(lacksY.Parse("1, 0.4,0.4, 0.01, 0.25, 11, 0.6,0.4, 0.5"));
  EXPECT_EQ(lacksY.TargetPoint, (StrokePoint{0.5f, 0.0f}));

  CRepairToolInstructions lacksBoth;
  EXPECT_FALSE(lacksBoth.Parse("1, 0.4,0.4, 0.01, 0.25, 11, 0.6,0.4"));
  EXPECT_EQ(lacksBoth.SourcePoint, (StrokePoint{0.6f, 0.4f}));  // What was read is kept.

  CRepairToolInstructions shortOfPoints;
  EXPECT_FALSE(shortOfPoints.Parse("3, 0.1,0.1, 0.2,0.2"));
  EXPECT_EQ(shortOfPoints.Points.size(), 2u);
}

TEST(StrokeInstructions, RejectStrokesThatCannotBeDrawn) {
  const char* const texts[] = {
      "1, nan,0.4, 0.01, 0.25, 11, 0.6,0.4, 0.4,0.4",           // a point that is no number
      "1, 0.4,inf, 0.01, 0.25, 11, 0.6,0.4, 0.4,0.4",           // nor infinite
      "1, 0.4,1e999, 0.01, 0.25, 11, 0.6,0.4, 0.4,0.4",         // nor beyond a double
      "1, 0.4,1e39, 0.01, 0.25, 11, 0.6,0.4, 0.4,0.4",          // nor beyond a float
      "1, 0.4,0.4, 0, 0.25, 11, 0.6,0.4, 0.4,0.4",              // a brush without size
      "1, 0.4,0.4, -0.01, 0.25, 11, 0.6,0.4, 0.4,0.4",          // or a negative one
      "1, 0.4,0.4, 0.01, -0.1, 11, 0.6,0.4, 0.4,0.4",           // a negative feather
      "1, 0.4,0.4, 0.01, 0.25, 11, nan,0.4, 0.4,0.4",           // a source that is no number
      "-1, 0.01, 0.25, 11, 0.6,0.4, 0.4,0.4",                   // a negative count
      "1, 0.4,0.4, 0.01, 0.25, 99999999999, 0.6,0.4, 0.4,0.4",  // a code beyond an int
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CRepairToolInstructions().Parse(text));
  }
  EXPECT_FALSE(CAirbrushInstructions().Parse("1, 0.4,0.4, 0, 0.25, 0, 0, 0, 12, 3, 0"));
  EXPECT_TRUE(CRepairToolInstructions().Parse("1, -0.1,1.2, 1, 1, 11, -0.5,0.4, 0.4,0.4"));  // Off-picture points.

  // The repair tool reads the marker as a count of 0 and a Size of 0, and keeps what it read.
  CRepairToolInstructions marker;
  EXPECT_FALSE(marker.Parse("Invert"));
  EXPECT_EQ(marker.Size, 0.0f);
}

TEST(StrokeInstructions, KeepBrushesWiderThanThePictureAndFeathersWiderThanTheBrush) {
  // Nothing in a stroke's text bounds them: a brush of 1.5 times the sides' sum and a feather of twice the brush
  // are read and written back as they are.
  constexpr std::string_view kWide =
      "1, 0.500000,0.500000, 1.500000, 2.000000, 9, 0.100000,0.200000, 0.300000,0.400000";
  CRepairToolInstructions wide;
  ASSERT_TRUE(wide.Parse(kWide));
  EXPECT_EQ(wide.Size, 1.5f);
  EXPECT_EQ(wide.Feather, 2.0f);
  EXPECT_EQ(wide.Serialize(), kWide);

  CAirbrushInstructions airbrush;
  ASSERT_TRUE(airbrush.Parse("1, 0.5,0.5, 3, 1.25, 0, 0, 0, 12, 3, 0"));
  EXPECT_EQ(airbrush.Size, 3.0f);
  EXPECT_EQ(airbrush.Feather, 1.25f);
}

}  // namespace
}  // namespace qor
