#include "display/display_color_transform.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "display/default_display_transform.h"
#include "test_profiles.h"

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 5;
constexpr int kRows = 3;
constexpr int kStride = 16;  // 15 bytes of pixels and one of padding, which must stay.

// Three lopsided rows of B, G, R: saturated primaries, greys, and mixed colours, each padded with 0xA5.
Bytes Picture() {
  const Bytes pixels = {0,   0,   255, 0,  255, 0,   255, 0,   0,   128, 128, 128, 255, 255, 255,  //
                        10,  200, 30,  90, 60,  220, 0,   0,   0,   17,  99,  180, 240, 10,  120,  //
                        128, 64,  32,  1,  2,   3,   250, 251, 252, 77,  160, 5,   33,  33,  200};
  Bytes rows;
  for (int y = 0; y < kRows; ++y) {
    rows.insert(rows.end(), pixels.begin() + 15 * y, pixels.begin() + 15 * (y + 1));
    rows.push_back(0xA5);
  }
  return rows;
}

// The pixels of Picture() without padding, and back.
Bytes Unpadded(const Bytes& rows) {
  Bytes pixels;
  for (int y = 0; y < kRows; ++y)
    pixels.insert(pixels.end(), rows.begin() + kStride * y, rows.begin() + kStride * y + 15);
  return pixels;
}
Bytes Padded(const Bytes& pixels) {
  Bytes rows;
  for (int y = 0; y < kRows; ++y) {
    rows.insert(rows.end(), pixels.begin() + 15 * y, pixels.begin() + 15 * (y + 1));
    rows.push_back(0xA5);
  }
  return rows;
}

DisplayProfileChoice Choice(std::string monitor, std::string proof = {}, bool softProofing = false,
                            bool gamutCheck = false) {
  DisplayProfileChoice choice;
  choice.MonitorProfileName = std::move(monitor);
  choice.ProofProfileName = std::move(proof);
  choice.RenderingIntent = 0;
  choice.SoftProofing = softProofing;
  choice.GamutCheck = gamutCheck;
  return choice;
}

class DisplayColorTransform : public TestProfiles {
 protected:
  // Transforms Picture() through `transform`; the rows, or nothing when it declined (and then left them).
  static std::optional<Bytes> Through(CDisplayColorTransform& transform) {
    Bytes rows = Picture();
    if (transform.TransformRows(rows.data(), kRows, kWidth, kStride)) return rows;
    EXPECT_EQ(rows, Picture());
    return std::nullopt;
  }
};

TEST_F(DisplayColorTransform, ConvertsRowsAsLittleCmsDoes) {
  CDefaultDisplayColorTransform transform(Choice(SrgbCopy()));
  transform.SetDefaultSourceProfileName(Srgb());
  EXPECT_EQ(Through(transform), Picture());  // One profile on both sides.

  // A known change of primaries: pixel for pixel Little CMS's answer through its own calls; padding untouched.
  transform.SetChoice(Choice(Wide()));
  const Bytes expected = Padded(Reference(Srgb(), Wide(), Unpadded(Picture())));
  EXPECT_NE(expected, Picture());
  EXPECT_EQ(Through(transform), expected);

  // Rows that lie upwards in memory.
  Bytes rows = Picture();
  ASSERT_TRUE(transform.TransformRows(rows.data() + 2 * kStride, kRows, kWidth, -kStride));
  EXPECT_EQ(rows, expected);
}

TEST_F(DisplayColorTransform, SoftProofsAndMarksColoursOutOfGamut) {
  CDefaultDisplayColorTransform transform(Choice(Srgb(), Narrow(), true));
  transform.SetSourceProfileName(Srgb());
  const Bytes proofed = Padded(Reference(Srgb(), Srgb(), Unpadded(Picture()), Narrow(), 0, cmsFLAGS_SOFTPROOFING));
  EXPECT_EQ(Through(transform), proofed);
  // The small gamut pulls saturated red towards grey: blue and green rise.
  EXPECT_GT(proofed[0], 40) << int(proofed[1]) << ' ' << int(proofed[2]);
  EXPECT_GT(proofed[1], 40);

  // Gamut checking paints what the proof cannot show in the alarm colour, and leaves neutral grey.
  transform.SetChoice(Choice(Srgb(), Narrow(), true, true));
  const std::optional<Bytes> checked = Through(transform);
  ASSERT_TRUE(checked);
  cmsUInt16Number alarm[cmsMAXCHANNELS];
  cmsGetAlarmCodes(alarm);
  const Bytes alarmBgr = {std::uint8_t(alarm[2] >> 8), std::uint8_t(alarm[1] >> 8), std::uint8_t(alarm[0] >> 8)};
  EXPECT_EQ(Bytes(checked->begin(), checked->begin() + 3), alarmBgr);  // Saturated red.
  EXPECT_NEAR((*checked)[9], 128, 1);                                  // Grey.
  EXPECT_EQ(*checked, Padded(Reference(Srgb(), Srgb(), Unpadded(Picture()), Narrow(), 0,
                                       cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK)));

  // Gamut checking without soft-proofing sets no flag: the plain transform.
  transform.SetChoice(Choice(Wide(), Narrow(), false, true));
  EXPECT_EQ(Through(transform), Padded(Reference(Srgb(), Wide(), Unpadded(Picture()))));
}

TEST_F(DisplayColorTransform, RebuildsOnlyWhenAskedAndSomethingChanged) {
  CDefaultDisplayColorTransform transform(Choice(Wide()));
  transform.SetSourceProfileName(Srgb());
  const Bytes toWide = Padded(Reference(Srgb(), Wide(), Unpadded(Picture())));
  EXPECT_EQ(Through(transform), toWide);
  EXPECT_FALSE(transform.Rebuild());  // Nothing was asked.

  // A renamed source with the same header keeps the transform, though its colours differ.
  transform.SetSourceProfileName(SameHeader());
  transform.RequestRebuild();
  EXPECT_TRUE(transform.Rebuild());
  EXPECT_EQ(Through(transform), toWide);

  // Without a request a changed source has no effect.
  transform.SetSourceProfileName(Wide());
  EXPECT_EQ(Through(transform), toWide);
  transform.SetSourceProfileName(Srgb());

  // A profile that is missing leaves no transform; the next request tries again with the same inputs.
  const std::string late = Missing() + ".late";
  transform.SetChoice(Choice(late));
  EXPECT_EQ(Through(transform), std::nullopt);
  std::filesystem::copy_file(Wide(), late);
  EXPECT_EQ(Through(transform), std::nullopt);  // Not asked.
  transform.RequestRebuild();
  EXPECT_EQ(Through(transform), toWide);

  // A transform built for another pixel format is never applied.
  transform.SetPixelFormat(TYPE_RGB_16);
  transform.RequestRebuild();
  EXPECT_EQ(Through(transform), std::nullopt);
  transform.SetPixelFormat(CDisplayColorTransform::kBgr8Format);
  transform.RequestRebuild();
  EXPECT_EQ(Through(transform), toWide);

  // The host may decline; nothing null or empty is touched.
  transform.SetChoice(Choice({}));
  EXPECT_EQ(Through(transform), std::nullopt);
  EXPECT_FALSE(transform.TransformRows(nullptr, 1, 1, 3));
}

TEST_F(DisplayColorTransform, KeepsTheTransformUnlessAnInputItComparesChanged) {
  // The monitor profile's file is rewritten under its name after the first build, so only a real rebuild sees it.
  const std::string monitor = Missing() + ".rewritten";
  std::filesystem::copy_file(Wide(), monitor);
  DisplayProfileChoice choice = Choice(monitor);
  CDefaultDisplayColorTransform transform(choice);
  transform.SetSourceProfileName(Srgb());
  const Bytes toWide = Padded(Reference(Srgb(), Wide(), Unpadded(Picture())));
  EXPECT_EQ(Through(transform), toWide);
  Rewrite(monitor, Srgb());

  // Gamut checking without soft-proofing sets no flag: the inputs are the same and the transform stays.
  choice.GamutCheck = true;
  transform.SetChoice(choice);
  EXPECT_EQ(Through(transform), toWide);
  // Another rendering intent rebuilds, though without a proof the transform is relative colorimetric all the same.
  choice.RenderingIntent = 2;
  transform.SetChoice(choice);
  EXPECT_EQ(Through(transform), Picture());
  std::filesystem::remove(monitor);
}

TEST_F(DisplayColorTransform, AsksTheSharedSettingsForSourceAndEngine) {
  auto holder = std::make_shared<DisplaySettingsHolder>();
  auto settings = std::make_shared<CDefaultDisplayColorSettings>();
  settings->SourceProfileName = Wide();
  holder->Settings = settings;

  CDefaultDisplayColorTransform transform(Choice(Srgb()));
  transform.SetDefaultSourceProfileName(Narrow());
  EXPECT_EQ(transform.GetSourceProfileName(), Narrow());
  EXPECT_FALSE(transform.UsesWindowsColorSystem());
  transform.SetSettingsHolder(holder);
  EXPECT_EQ(transform.GetSourceProfileName(), Wide());
  EXPECT_EQ(Through(transform), Padded(Reference(Wide(), Srgb(), Unpadded(Picture()))));
  transform.SetSourceProfileName(Srgb());
  EXPECT_EQ(transform.GetSourceProfileName(), Srgb());

  {
    const std::scoped_lock lock(holder->Lock);
    settings->WindowsColorSystem = true;
  }
  EXPECT_TRUE(transform.UsesWindowsColorSystem());
  transform.RequestRebuild();
#ifndef _WIN32
  EXPECT_EQ(Through(transform), std::nullopt);  // No Windows colour system here.
#endif
}

TEST_F(DisplayColorTransform, RowsStayWholeWhileAnotherThreadRebuilds) {
  // Drawing threads share one transform through handles while the owner flips the monitor profile: every row comes
  // out wholly of one transform or of the other.
  const Bytes toWide = Unpadded(Padded(Reference(Srgb(), Wide(), Unpadded(Picture()))));
  const Bytes toSrgb = Unpadded(Picture());
  auto owner = std::make_shared<CDefaultDisplayColorTransform>(Choice(Wide()));
  owner->SetSourceProfileName(Srgb());
  const DisplayTransformHandle handle(owner);
  std::atomic<bool> stop = false;
  std::atomic<int> bad = 0;
  std::vector<std::thread> drawers;
  drawers.reserve(3);
  for (int t = 0; t < 3; ++t) {
    drawers.emplace_back([handle, &stop, &bad, &toWide, &toSrgb] {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): copies on the drawing threads are tested too.
      DisplayTransformHandle mine = handle;
      while (!stop) {
        Bytes rows = Picture();
        if (!mine->TransformRows(rows.data(), kRows, kWidth, kStride)) continue;
        const Bytes pixels = Unpadded(rows);
        for (int y = 0; y < kRows; ++y) {
          const auto row = [&](const Bytes& all) { return Bytes(all.begin() + 15 * y, all.begin() + 15 * y + 15); };
          if (row(pixels) != row(toWide) && row(pixels) != row(toSrgb)) ++bad;
        }
        if (rows[15] != 0xA5) ++bad;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    owner->SetChoice(Choice(i % 2 ? SrgbCopy() : Wide()));
    std::this_thread::yield();
  }
  stop = true;
  for (std::thread& drawer : drawers) drawer.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(handle.GetUseCount(), 2);
}

TEST_F(DisplayColorTransform, ComparesProfileHeaders) {
  EXPECT_TRUE(CDisplayColorTransform::SameProfileHeader(Srgb(), SrgbCopy()));
  EXPECT_NE(Reference(SameHeader(), Wide(), {0, 0, 255}), Reference(Srgb(), Wide(), {0, 0, 255}));
  EXPECT_FALSE(CDisplayColorTransform::SameProfileHeader(Srgb(), Wide()));
  EXPECT_FALSE(CDisplayColorTransform::SameProfileHeader(Srgb(), Missing()));
  EXPECT_FALSE(CDisplayColorTransform::SameProfileHeader({}, {}));
}

}  // namespace
}  // namespace qor
