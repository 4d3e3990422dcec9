/*
 * Checks colour conversion of bitmap rows by the Windows colour system, comparing its bytes with
 * reference results within small tolerances. The fixture switches the shared settings to that
 * engine and hands them to one transform, which lives for the whole test. A test then describes a
 * profile choice, sends a fresh copy of the sample rows through the transform, and compares what
 * comes back with padding stripped. Because the transform persists between calls, a test can also
 * tell a kept conversion from a rebuilt one.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "display/default_display_transform.h"
#include "display/display_color_transform.h"
#include "test_profiles.h"

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two lopsided rows of five B, G, R pixels, 16 bytes apart; the last byte of each row is padding.
const Bytes kRows = {0,  0,   255, 0,  255, 0,   255, 0,  0,   128, 128, 128, 255, 255, 255, 0xA5,
                     10, 200, 30,  90, 60,  220, 17,  99, 180, 240, 10,  120, 33,  33,  200, 0xA5};

// Joins bytes 0 to 14 and 16 to 30 into 30 packed bytes, dropping the padding at 15 and 31, so the
// result lines up with unpadded reference pixels.
Bytes Pixels(const Bytes& rows) {
  Bytes pixels(rows.begin(), rows.begin() + 15);
  pixels.insert(pixels.end(), rows.begin() + 16, rows.begin() + 31);
  return pixels;
}

// Another engine: the same colours within `tolerance`, and the padding untouched.
testing::AssertionResult Near(const Bytes& rows, const Bytes& expectedPixels, int tolerance) {
  if (rows[15] != 0xA5 || rows[31] != 0xA5) return testing::AssertionFailure() << "padding written";
  const Bytes pixels = Pixels(rows);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Both bytes are promoted to int before subtracting, so 3 - 5 gives -2 and not 254.
    if (std::abs(pixels[i] - expectedPixels[i]) > tolerance) {
      return testing::AssertionFailure() << "byte " << i << ": " << int(pixels[i]) << ", expected "
                                         << int(expectedPixels[i]);
    }
  }
  return testing::AssertionSuccess();
}

class DisplayColorTransformWindows : public TestProfiles {
 protected:
  void SetUp() override {
    m_Settings->SourceProfileName = Srgb();
    m_Settings->WindowsColorSystem = true;
    m_Holder->Settings = m_Settings;
    m_Transform.SetSettingsHolder(m_Holder);
  }

  // Converts a fresh copy of the sample, so calls don't build on each other's output; nullopt
  // means the transform refused the rows.
  std::optional<Bytes> Through(const DisplayProfileChoice& choice) {
    m_Transform.SetChoice(choice);
    Bytes rows = kRows;
    // Two rows of five pixels: 15 colour bytes rounded up to a stride of 16.
    if (!m_Transform.TransformRows(rows.data(), 2, 5, 16)) return std::nullopt;
    return rows;
  }

  std::shared_ptr<CDefaultDisplayColorSettings> m_Settings = std::make_shared<CDefaultDisplayColorSettings>();
  std::shared_ptr<DisplaySettingsHolder> m_Holder = std::make_shared<DisplaySettingsHolder>();
  CDefaultDisplayColorTransform m_Transform;
};

DisplayProfileChoice Choice(std::string monitor, std::string proof = {}, bool softProofing = false) {
  DisplayProfileChoice choice;
  choice.MonitorProfileName = std::move(monitor);
  choice.ProofProfileName = std::move(proof);
  choice.SoftProofing = softProofing;
  return choice;
}

TEST_F(DisplayColorTransformWindows, TheWindowsColorSystemConvertsAndProofs) {
  // The tolerances below would also accept the other engine's results, so the engine in use is
  // established first.
  ASSERT_TRUE(m_Transform.UsesWindowsColorSystem());
  const std::optional<Bytes> same = Through(Choice(SrgbCopy()));
  ASSERT_TRUE(same);
  EXPECT_TRUE(Near(*same, Pixels(kRows), 1));

  const std::optional<Bytes> wide = Through(Choice(Wide()));
  ASSERT_TRUE(wide);
  EXPECT_TRUE(Near(*wide, Reference(Srgb(), Wide(), Pixels(kRows)), 2));

  // A profile that does not open leaves no transform.
  EXPECT_EQ(Through(Choice(Missing())), std::nullopt);
}

TEST_F(DisplayColorTransformWindows, RebuildsWhenTheIntentChanges) {
  // The monitor profile's file is rewritten under its name after the first build, so only a real rebuild sees it.
  const std::string monitor = Missing() + ".windows";
  std::filesystem::copy_file(Wide(), monitor);
  DisplayProfileChoice choice = Choice(monitor);
  const std::optional<Bytes> wide = Through(choice);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(Near(*wide, Reference(Srgb(), Wide(), Pixels(kRows)), 2));
  Rewrite(monitor, Srgb());
  // Exact equality, with no tolerance: had the file been read again, the rows would come back
  // nearly unchanged instead.
  EXPECT_EQ(Through(choice), wide);  // Asked, but nothing changed: kept.
  choice.RenderingIntent = 3;
  // The file now holds the source profile's colours, so a rebuilt transform returns the input
  // within 1.
  const std::optional<Bytes> same = Through(choice);
  ASSERT_TRUE(same);
  EXPECT_TRUE(Near(*same, Pixels(kRows), 1));
  std::filesystem::remove(monitor);
}

// Wine's ntdll exports this extra function, which Windows lacks. GetModuleHandleA adds no
// reference, so there is nothing to free.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(DisplayColorTransformWindows, TheWindowsColorSystemSoftProofs) {
  // Proofing runs source, proof (perceptual both ways), then monitor (relative colorimetric).
  const std::optional<Bytes> proofed = Through(Choice(Srgb(), Narrow(), true));
  // A refusal is excused under Wine alone; elsewhere the assertion below fails.
  if (!proofed && UnderWine()) GTEST_SKIP() << "Wine's CreateMultiProfileTransform refuses more than two profiles";
  ASSERT_TRUE(proofed);
  EXPECT_TRUE(Near(*proofed, Reference(Srgb(), Srgb(), Pixels(kRows), Narrow(), 0, cmsFLAGS_SOFTPROOFING), 3));
  // Byte 0 is the blue of the pure red pixel, 0 on input. Source and monitor are the same profile,
  // so a rise this large comes from the proof step.
  EXPECT_GT((*proofed)[0], 40);  // Saturated red pulled towards grey.
}

TEST_F(DisplayColorTransformWindows, OpensOnlyValidProfilesByName) {
  HPROFILE profile = CDisplayColorTransform::OpenProfileFile(Srgb().c_str());
  ASSERT_NE(profile, nullptr);
  // The caller owns the opened handle and must close it.
  CloseColorProfile(profile);
  EXPECT_EQ(CDisplayColorTransform::OpenProfileFile(nullptr), nullptr);
  EXPECT_EQ(CDisplayColorTransform::OpenProfileFile(Missing().c_str()), nullptr);
  EXPECT_EQ(CDisplayColorTransform::OpenProfileFile(HeaderOnly().c_str()), nullptr);
  // With its terminating null this name takes 261 characters, one more than MAX_PATH.
  EXPECT_EQ(CDisplayColorTransform::OpenProfileFile(std::string(260, 'a').c_str()), nullptr);

  EXPECT_TRUE(CDisplayColorTransform::SameProfileHeader(Srgb(), SrgbCopy()));
  EXPECT_FALSE(CDisplayColorTransform::SameProfileHeader(Srgb(), Wide()));
  EXPECT_FALSE(CDisplayColorTransform::SameProfileHeader(Srgb(), Missing()));
}

}  // namespace
}  // namespace qor
