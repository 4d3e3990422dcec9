/*
 * Tests the operations that change stored develop settings: turning them by quarter turns and
 * putting a colour profile into them. Each exists for a settings object and for a settings text,
 * and the text form reads, changes and writes the settings again. A text that cannot be read is
 * handed back unchanged with a result of false. For a turn, false also reports that a perspective
 * correction had to be removed, so false does not by itself mean that nothing was done.
 */
#include "develop/settings/settings_operations.h"

#include "develop/settings/develop_settings_text.h"
#include "develop/settings/no_stored_raw_defaults.h"
#include "support/images.h"

namespace qor {
namespace {

// Wraps the values in the envelope the readers expect. ColorProfileSettings compares it with
// written text character for character, so its spacing matters.
std::string Document(std::string_view values) {
  return R"(<?xml version="1.0"?><command><name>Develop</name><parameters>)" + std::string(values) +
         "</parameters></command>";
}

CDevelopParams Turn(int quarterTurns) {
  CDevelopParams turn;
  turn.Rotation.Rotate90 = quarterTurns;
  return turn;
}

TEST(TurnDevelopSettings, AddsQuarterTurnsAndTurnsAnActiveCrop) {
  struct Case {
    int Current, Turn, Expected;
    double Left, Top, Right, Bottom;
  };
  // Rotate90 is kept within -1 to 2: 2 + 1 gives -1, and -1 - 1 gives 2. The crop starts as 0.1,
  // 0.2, 0.5, 0.6. A turn of 1 makes the new left edge 1 - bottom = 0.4, the top the old left 0.1,
  // the right 1 - top = 0.8 and the bottom the old right 0.5. In the last row a turn of 3 changes
  // the rotation but leaves the crop edges as they were.
  const Case cases[] = {
      {0, 1, 1, 0.4, 0.1, 0.8, 0.5},   {1, -1, 0, 0.2, 0.5, 0.6, 0.9}, {2, 2, 0, 0.5, 0.4, 0.9, 0.8},
      {-1, -1, 2, 0.2, 0.5, 0.6, 0.9}, {2, 1, -1, 0.4, 0.1, 0.8, 0.5}, {1, 3, 0, 0.1, 0.2, 0.5, 0.6},
  };
  for (const Case& c : cases) {
    CDevelopParams params;
    params.Rotation.Rotate90 = c.Current;
    params.Crop.Active = 1;
    params.Crop.Left = 0.1, params.Crop.Top = 0.2, params.Crop.Right = 0.5, params.Crop.Bottom = 0.6;
    EXPECT_TRUE(TurnDevelopSettings(Turn(c.Turn), params));
    SCOPED_TRACE(testing::Message() << c.Current << " + " << c.Turn);
    EXPECT_EQ(params.Rotation.Rotate90, c.Expected);
    EXPECT_EQ(params.Rotation.Active, 1);
    EXPECT_DOUBLE_EQ(params.Crop.Left, c.Left);
    EXPECT_DOUBLE_EQ(params.Crop.Top, c.Top);
    EXPECT_DOUBLE_EQ(params.Crop.Right, c.Right);
    EXPECT_DOUBLE_EQ(params.Crop.Bottom, c.Bottom);
  }

  // An inactive crop keeps its edges through a turn.
  CDevelopParams inactive;
  inactive.Crop.Left = 0.1;
  TurnDevelopSettings(Turn(1), inactive);
  EXPECT_EQ(inactive.Crop.Left, 0.1);
  CDevelopParams extreme;
  // Adding the two numbers as int would overflow. Each leaves 3 after division by 4, and 3 + 3 = 6
  // leaves 2.
  extreme.Rotation.Rotate90 = 2147483647;
  TurnDevelopSettings(Turn(2147483647), extreme);
  EXPECT_EQ(extreme.Rotation.Rotate90, 2);
}

TEST(TurnDevelopSettings, RemovesAPerspectiveCorrectionWithTheCrop) {
  CDevelopParams params;
  params.Perspective = {1, 5, 10, 20, 30, 40};
  params.Crop.Active = 1;
  params.Crop.Left = 0.3;
  params.Crop.Bottom = 0.5;
  // The perspective values and the crop are cleared, the crop back to the full image from 0 to 1,
  // but the turn still takes effect. The second perspective field, 5, survives.
  EXPECT_FALSE(TurnDevelopSettings(Turn(1), params));
  EXPECT_TRUE(CDevelopParams::IsEqualPerspective(params.Perspective, {0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(params.Crop.Active, 0);
  EXPECT_EQ(params.Crop.Left, 0.0);
  EXPECT_EQ(params.Crop.Bottom, 1.0);
  EXPECT_EQ(params.Rotation.Rotate90, 1);
}

TEST(TurnDevelopSettingsText, TurnsTheTextAndGivesBackWhatItCannotRead) {
  std::string out;
  EXPECT_TRUE(TurnDevelopSettingsText("", out, Turn(2)));
  // With no settings to turn, the result is the turn itself written out in full.
  EXPECT_EQ(out, WriteAllDevelopSettings(Turn(2)));

  ASSERT_TRUE(TurnDevelopSettingsText(Document(R"(<int id="Rotation.Rotate90">1</int>)"), out, Turn(1)));
  CDevelopParams turned;
  ASSERT_TRUE(ReadAllDevelopSettings(out, turned));
  EXPECT_EQ(turned.Rotation.Rotate90, 2);
  EXPECT_EQ(turned.Rotation.Active, 1);

  // The text is readable; false comes from the perspective correction, as in the object form.
  EXPECT_FALSE(TurnDevelopSettingsText(Document(R"(<int id="Perspective.Active">1</int>)"), out, Turn(1)));
  for (const std::string_view unreadable : {"garbage", "<int id=\"x\" <"}) {
    out = "before";
    EXPECT_FALSE(TurnDevelopSettingsText(unreadable, out, Turn(1)));
    EXPECT_EQ(out, unreadable);
  }
}

TEST(ColorProfileSettings, WritesAProfileAlone) {
  EXPECT_EQ(
      WriteColorProfileSettings("ProPhoto.icm"),
      Document(R"(<string id="Platform">Windows</string><int id="ColorProfile.Active">1</int>)"
               R"(<int id="ColorProfile.Version">7</int><string id="ColorProfile.ProfileName">ProPhoto.icm</string>)"));
  // A name of 300 characters is cut to its first 259 when written.
  const std::string longName(300, 'n');
  EXPECT_THAT(WriteColorProfileSettings(longName), testing::HasSubstr(">" + std::string(259, 'n') + "<"));
}

using ColorProfileMerge = NoStoredRawDefaults;

TEST_F(ColorProfileMerge, PutsTheProfileIntoTheGroupsOfAText) {
  std::string out;
  ASSERT_TRUE(MergeColorProfileName(Document(R"(<int id="WhiteBalance.Temperature">5500</int>)"), out,
                                    "sRGB Color Space Profile.icm"));
  CDevelopParams read;
  DevelopGroupMask present;
  ASSERT_TRUE(ReadDevelopSettings(out, read, present));
  DevelopGroupMask expected;
  expected.Set(DevelopGroup::WhiteBalance);
  expected.Set(DevelopGroup::ColorProfile);
  // Comparing the whole packed mask also fails if a group beyond these two turns up.
  EXPECT_EQ(present.Pack(), expected.Pack());
  EXPECT_EQ(read.WhiteBalance.Temperature, 5500);
  EXPECT_EQ(read.ColorProfile.ProfileName, "sRGB Color Space Profile.icm");
  EXPECT_EQ(read.ColorProfile.Active, 1);

  CDevelopParams source;
  source.ColorProfile = {1, 7, "AdobeRGB1998.icc"};
  ASSERT_TRUE(MergeColorProfileSettings("", out, source));
  EXPECT_EQ(out, WriteColorProfileSettings("AdobeRGB1998.icc"));

  // An old-format text holds every group.
  ASSERT_TRUE(MergeColorProfileSettings(Document(R"(<int id="ExposureCompensationAmount">50</int>)"), out, source));
  ASSERT_TRUE(ReadDevelopSettings(out, read, present));
  // The old format counts in hundredths, so 50 is read as 0.5.
  EXPECT_EQ(read.Exposure.Exposure, 0.5);
  EXPECT_EQ(read.ColorProfile.ProfileName, "AdobeRGB1998.icc");
  EXPECT_TRUE(present.Has(DevelopGroup::DetailRadialGradients));

  out = "before";
  EXPECT_FALSE(MergeColorProfileSettings("<>", out, source));
  EXPECT_EQ(out, "<>");
  EXPECT_FALSE(MergeColorProfileName("no document", out, "ProPhoto.icm"));
  EXPECT_EQ(out, "no document");
}

}  // namespace
}  // namespace qor
