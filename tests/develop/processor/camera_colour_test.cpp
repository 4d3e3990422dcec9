/*
 * Tests CDevelopColorRenderer through its public results: each test builds settings and raw data
 * in memory, runs set-up, and compares the tables and matrices that it leaves with values worked
 * out by hand or from published matrices. ComputeCameraMatrix is enough where gains, white balance
 * and camera matrices are checked; SetupCameraColor is called where working-space, transfer or
 * tone tables matter too. A renderer keeps state between calls, so several tests reuse one on
 * purpose to show that results follow the latest settings, not the earlier ones. The helpers at
 * the top supply a plain three-colour raw image that each test then alters.
 */
#include "develop/processor/camera_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "develop/settings/develop_params.h"
#include "image/dib_factory.h"

namespace qor {
namespace {

// The highest output level and the number of entries a table has at full 16-bit size. They go in
// as a pair; a smaller render passes 4095 with 4096, so the count is the highest level plus one.
constexpr int kMax = 65535;
constexpr int kEntries = 65536;

using Matrix3 = std::array<std::array<double, 3>, 3>;

dng_matrix MatrixOf(const Matrix3& values) {
  dng_matrix result(3, 3);
  for (std::uint32_t r = 0; r < 3; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) result[r][c] = values[r][c];
  }
  return result;
}

// An absolute tolerance for each element. A tolerance of 0 demands the exact value, which suits an
// identity that no arithmetic has touched.
void ExpectNear(const dng_matrix& actual, const Matrix3& expected, double tolerance) {
  // The ASSERT leaves this helper but not the calling test. It keeps the loop below from indexing
  // a matrix that is still empty, as it is before a successful set-up.
  ASSERT_EQ(actual.Rows(), 3u);
  ASSERT_EQ(actual.Cols(), 3u);
  for (std::uint32_t r = 0; r < 3; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << r << c;
  }
}

constexpr Matrix3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// XYZ (D50) to camera colours of two made-up cameras, the inverses of the published D50 matrices of linear sRGB
// (Bradford-adapted) and of ProPhoto RGB, rounded to four decimals: the first camera records sRGB, the second
// ProPhoto RGB.
constexpr Matrix3 kRecordsSRGB{{{3.1339, -1.6169, -0.4906}, {-0.9788, 1.9161, 0.0335}, {0.0719, -0.229, 1.4052}}};
constexpr Matrix3 kRecordsProPhoto{{{1.3459, -0.2556, -0.0511}, {-0.5446, 1.5082, 0.0205}, {0.0, 0.0, 1.2118}}};
// The published linear sRGB (D50) to ProPhoto RGB matrix.
constexpr Matrix3 kSRGBToProPhoto{
    {{0.52935, 0.33007, 0.14058}, {0.09837, 0.87346, 0.02816}, {0.01688, 0.11767, 0.86544}}};

// Makes the smallest input that set-up accepts. MaxSampleValue 4095 puts the clip level at 4095,
// so a sample is scaled by 65535 / 4095, about 16.0037, before exposure and multipliers. Without a
// camera argument the profile stays as the settings create it, and the camera matrices are then
// expected to be the identity.
DevelopRenderSettings Raw(std::array<double, 4> asShot, std::optional<Matrix3> camera = std::nullopt) {
  DevelopRenderSettings rs;
  rs.IsRaw = true;
  rs.Raw.ColourCount = 3;
  rs.Raw.MaxSampleValue = 4095;
  rs.AsShotWhiteBalance = asShot;
  if (camera) {
    dng_camera_profile& profile = rs.Raw.RenderProfile.CameraProfile;
    profile = dng_camera_profile();
    // One illuminant with one colour matrix: the profile has no second matrix to blend with, so
    // the expected camera matrix does not depend on an interpolation by temperature.
    profile.SetCalibrationIlluminant1(lsD65);
    profile.SetColorMatrix1(MatrixOf(*camera));
  }
  return rs;
}

// Writes record 0, so a second call on the same list takes the place of the first overlay instead
// of adding another. The list itself is active even when enabled is false; that separates an
// active list from an active overlay.
void AddOverlay(OverlayList& list, const OverlayValues& values, bool enabled = true) {
  list.Active = 1;
  list.SetRecord(0, NewDIB(5, 3, PF_Grey8), values, enabled ? 1 : 0, 1);
}

TEST(CameraColour, GainTablesCarryClipExposureAndAsShotMultipliersAndAnEmptyProfileIsTheIdentity) {
  // An empty camera profile: the balanced camera colours are taken as they are, not lost. A multiplier of 0 counts
  // as 1 and a three-colour camera's second green follows green.
  CDevelopColorRenderer renderer;
  CDevelopParams p;
  p.Exposure.Active = 1;
  p.Exposure.Exposure = 1.0;
  // The multipliers hold two odd values on purpose: the 0.0 for green must be read as 1, and the
  // 7.0 for the second green must be dropped in favour of green's own.
  ASSERT_TRUE(renderer.ComputeCameraMatrix(p, Raw({2.0, 0.0, 1.5, 7.0}), kMax, kEntries));
  EXPECT_TRUE(renderer.IsInitialised());
  EXPECT_EQ(renderer.GetWhiteBalance(), (std::array{2.0, 1.0, 1.5, 1.0}));
  ExpectNear(renderer.CameraMatrix(), kIdentity, 0.0);
  ExpectNear(renderer.AsShotCameraMatrix(), kIdentity, 0.0);

  // min(i, 4095) x 65535 / 4095 x 2^1 x multiplier, rounded half up, within 0..65535.
  const int wanted1000[4] = {64015, 32007, 48011, 32007};
  for (int ch = 0; ch < 4; ++ch) {
    const auto table = renderer.GainTable(ch);
    ASSERT_EQ(table.size(), std::size_t{kEntries});
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1000], wanted1000[ch]) << ch;
    EXPECT_EQ(table[5000], 65535) << ch;
    EXPECT_EQ(table[65535], 65535) << ch;
  }
  EXPECT_EQ(renderer.GainTable(0)[100], 6401);
  EXPECT_TRUE(renderer.HighlightTable().empty());
  EXPECT_TRUE(renderer.LocalGainTable(0).empty());
}

TEST(CameraColour, ClipLevelAndExposureGain) {
  struct Case {
    bool Legacy;
    std::uint32_t White;
    double Clip;
    double Gain;
    int Green1000;  // 1000 x 65535 / clip x gain, rounded half up
  };
  // Black level 200 and sample scale 2; the exposure bias is 1 EV.
  for (const Case& c : {Case{false, 3000, 4095.0, 2.0, 32007}, Case{true, 3000, 5600.0, 1.0, 11703},
                        Case{true, 0, 4095.0, 1.0, 16004}}) {
    CDevelopParams p;
    p.BrightnessContrastCurves.UseLegacyCameraCurve = c.Legacy ? 1 : 0;
    DevelopRenderSettings rs = Raw({1, 1, 1, 1});
    rs.Raw.BlackLevel = 200;
    rs.Raw.SampleScale = 2;
    rs.Raw.RenderProfile.SetLegacyWhiteLevel(c.White);
    rs.Raw.RenderProfile.SetExposureBias(1.0);
    EXPECT_EQ(CDevelopColorRenderer::GetClipLevel(rs.Raw.RenderProfile, p, rs.Raw), c.Clip);
    EXPECT_EQ(CDevelopColorRenderer::GetExposureGain(rs.Raw.RenderProfile, p), c.Gain);
    CDevelopColorRenderer renderer;
    ASSERT_TRUE(renderer.ComputeCameraMatrix(p, rs, kMax, kEntries));
    EXPECT_EQ(renderer.GainTable(1)[1000], c.Green1000);
  }
}

// All the failing calls go to one renderer, and its state is read after the last of them. A call
// that stored part of its result before finding the bad input would show up as a filled table or
// matrix.
TEST(CameraColour, UnusableInputFailsAndChangesNothing) {
  const CDevelopParams p;
  CDevelopParams legacy;
  legacy.BrightnessContrastCurves.UseLegacyCameraCurve = 1;
  DevelopRenderSettings noSamples = Raw({1, 1, 1, 1});
  noSamples.Raw.MaxSampleValue = 0;
  // The black level matters just with the legacy curve, where the clip level is white minus black
  // and would be negative here. That is why this input is run with the legacy settings and not
  // with p.
  DevelopRenderSettings blackAboveWhite = Raw({1, 1, 1, 1});
  blackAboveWhite.Raw.BlackLevel = 500;
  blackAboveWhite.Raw.RenderProfile.SetLegacyWhiteLevel(100);
  DevelopRenderSettings fiveColours = Raw({1, 1, 1, 1});
  fiveColours.Raw.ColourCount = 5;

  CDevelopColorRenderer renderer;
  EXPECT_FALSE(renderer.ComputeCameraMatrix(p, noSamples, kMax, kEntries));
  EXPECT_FALSE(renderer.ComputeCameraMatrix(legacy, blackAboveWhite, kMax, kEntries));
  EXPECT_FALSE(renderer.ComputeCameraMatrix(p, fiveColours, kMax, kEntries));
  EXPECT_FALSE(renderer.SetupCameraColor(p, Raw({1, 1, 1, 1}), 0, kEntries));
  // One entry more than a 16-bit level can index; 65536 is the largest size the other tests use.
  EXPECT_FALSE(renderer.SetupCameraColor(p, Raw({1, 1, 1, 1}), kMax, kEntries + 1));
  EXPECT_FALSE(renderer.IsInitialised());
  EXPECT_TRUE(renderer.GainTable(0).empty());
  EXPECT_TRUE(renderer.CameraMatrix().IsEmpty());
}

TEST(CameraColour, HighlightRecoveryScalesTheGainsAndMapsLevelsBack) {
  struct Case {
    double Recovery;
    int ExposureActive;
    int Red1000;
    std::vector<int> Highlight;  // at 0, 1000, 30000, 65535; empty: no table
  };
  // k = ApplyHighlightCurve(65535, h) / 65535 scales the gains; the table maps i to that curve at i / k.
  const Case cases[] = {
      {0.5, 1, 45527, {0, 1359, 31045, 64153}},
      {1.0, 1, 27038, {0, 2115, 29452, 55659}},
      {3.0, 1, 27038, {0, 2115, 29452, 55659}},  // limited to 1
      {0.0, 1, 64015, {}},
      {0.5, 0, 32007, {}},  // Exposure inactive: no recovery and no exposure
  };
  for (const Case& c : cases) {
    CDevelopColorRenderer renderer;
    CDevelopParams p;
    p.Exposure.Active = c.ExposureActive;
    p.Exposure.Exposure = 1.0;
    p.Exposure.HighlightRecovery = c.Recovery;
    ASSERT_TRUE(renderer.ComputeCameraMatrix(p, Raw({2.0, 1.0, 1.5, 1.0}), kMax, kEntries));
    EXPECT_EQ(renderer.GainTable(0)[1000], c.Red1000) << c.Recovery;
    const auto table = renderer.HighlightTable();
    // No recovery means an empty table, not an identity table, so code that reads it has to test
    // for empty first.
    if (c.Highlight.empty()) {
      EXPECT_TRUE(table.empty()) << c.Recovery;
      continue;
    }
    ASSERT_EQ(table.size(), std::size_t{kEntries});
    const int at[] = {0, 1000, 30000, 65535};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(table[at[k]], c.Highlight[k]) << c.Recovery << " at " << at[k];
  }
}

TEST(CameraColour, HighlightCurveReadsItsTableAtTheTruncatedLevel) {
  CDevelopColorRenderer renderer;
  EXPECT_NEAR(renderer.ApplyHighlightCurve(65535.0, 1.0), 27680.66055963933, 1e-8);
  EXPECT_NEAR(renderer.ApplyHighlightCurve(1000.7, 0.5), 975.9125227078978, 1e-8);
  EXPECT_EQ(renderer.ApplyHighlightCurve(500.0, 0.0), 500.0);
  renderer.BuildHighlightLogTable();
  EXPECT_NEAR(renderer.ApplyHighlightCurve(1000.7, 0.5), 975.7009254373436, 1e-8);
  EXPECT_NEAR(renderer.ApplyHighlightCurve(65535.0, 1.0), 27680.66055963933, 1e-8);
  EXPECT_TRUE(std::isnan(renderer.ApplyHighlightCurve(-70000.0, 1.0))) << "below the table, and no crash";
}

TEST(CameraColour, LocalExposureBuildsSeventyStepsPerEVBesideTheGainTables) {
  CDevelopColorRenderer renderer;
  CDevelopParams p;
  DevelopRenderSettings rs = Raw({0.5, 1.0, 1.0, 1.0});
  // With the clip level at 65535 the sample scale is exactly 1, so the expected entries below
  // follow from the multiplier and the exposure step alone.
  rs.Raw.MaxSampleValue = 65535;
  // An exposure brush that is not enabled has no active overlay.
  AddOverlay(p.TuningBrushes, {.Exposure = 1.0}, false);
  ASSERT_TRUE(renderer.ComputeCameraMatrix(p, rs, kMax, kEntries));
  EXPECT_TRUE(renderer.LocalGainTable(0).empty());

  AddOverlay(p.TuningBrushes, {.Exposure = 1.0});
  ASSERT_TRUE(renderer.ComputeCameraMatrix(p, rs, kMax, kEntries));
  EXPECT_EQ(renderer.GainTable(0)[25600], 12800) << "the gain tables are there too";
  struct Entry {
    int Step, Column, Red, Green;
  };
  // Step e is 2^(e / 70 - 5), column j the sample 256 j.
  for (const Entry& e : {Entry{350, 100, 12800, 25600}, Entry{0, 255, 1020, 2040}, Entry{420, 100, 25600, 51200},
                         Entry{699, 255, 65535, 65535}}) {
    // The table is laid out step by step: a row of kLocalGainColumns entries for each exposure
    // step, so the step is multiplied by the row length and the column added.
    const std::size_t at = static_cast<std::size_t>(e.Step) * kLocalGainColumns + static_cast<std::size_t>(e.Column);
    ASSERT_EQ(renderer.LocalGainTable(0).size(), std::size_t{kLocalExposureSteps} * kLocalGainColumns);
    EXPECT_EQ(renderer.LocalGainTable(0)[at], e.Red) << e.Step;
    EXPECT_EQ(renderer.LocalGainTable(1)[at], e.Green) << e.Step;
    EXPECT_EQ(renderer.LocalGainTable(3)[at], e.Green) << e.Step;
  }
}

TEST(CameraColour, CameraMatricesTakeTheCameraToTheRenderSpace) {
  // A camera that records sRGB renders through the sRGB to ProPhoto matrix, or (legacy, rendering in sRGB) through
  // the identity; one that records ProPhoto through the identity.
  struct Case {
    Matrix3 Camera;
    bool Legacy;
    Matrix3 Wanted;
  };
  for (const Case& c : {Case{kRecordsSRGB, false, kSRGBToProPhoto}, Case{kRecordsSRGB, true, kIdentity},
                        Case{kRecordsProPhoto, false, kIdentity}}) {
    CDevelopColorRenderer renderer;
    CDevelopParams p;
    p.BrightnessContrastCurves.UseLegacyCameraCurve = c.Legacy ? 1 : 0;
    ASSERT_TRUE(renderer.ComputeCameraMatrix(p, Raw({1, 1, 1, 1}, c.Camera), kMax, kEntries));
    // The camera matrices above are rounded to four decimals and then inverted, so the result can
    // match the published matrix just to about three decimals.
    ExpectNear(renderer.CameraMatrix(), c.Wanted, 2e-3);
    ExpectNear(renderer.AsShotCameraMatrix(), c.Wanted, 2e-3);
  }
}

TEST(CameraColour, BalancedGreysStayNeutral) {
  // The as-shot white is the white whose camera colour is 1 / m; after the gains it is (1, 1, 1), which the camera
  // matrix must render as white.
  CDevelopColorRenderer renderer;
  const CDevelopParams p;
  // For the multipliers 2, 1 and 1.5 the white's camera colour is (0.5, 1, 0.667). Multiplying by
  // the gains makes it (1, 1, 1), so a matrix built for another white would tint greys even though
  // the gains are right.
  ASSERT_TRUE(renderer.ComputeCameraMatrix(p, Raw({2.0, 1.0, 1.5, 0.0}, kRecordsSRGB), kMax, kEntries));
  EXPECT_EQ(renderer.GetWhiteBalance(), (std::array{2.0, 1.0, 1.5, 1.0}));
  const dng_vector white = renderer.CameraMatrix() * dng_vector_3(1.0, 1.0, 1.0);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(white[i], 1.0, 1e-5) << i;
  // With white balance left at as-shot, both matrices must come out identical to the last bit;
  // they part company once a temperature is chosen.
  EXPECT_TRUE(renderer.CameraMatrix() == renderer.AsShotCameraMatrix());
}

TEST(CameraColour, TemperatureWhiteBalanceByStrength) {
  struct Case {
    Matrix3 Camera;
    std::array<double, 4> AsShot;
    int Strength;
    std::array<double, 3> Wanted;
    double Tolerance;
  };
  // Wanted values from the published chromaticity of a 5000 K black body, (0.3451, 0.3516): the camera white w is
  // the camera's colour of it, largest 1, and the multipliers f / w with f = 3 min(w) when min(w) < 0.33. The third
  // camera records blue at a quarter.
  Matrix3 weakBlue = kRecordsProPhoto;
  // Scaling the blue row scales the blue the camera records for any light. The colour of the 5000
  // K white is then about (1, 0.9706, 0.2559), which brings its smallest part below 0.33.
  for (double& v : weakBlue[2]) v *= 0.25;
  const Case cases[] = {
      {kRecordsProPhoto, {1.2, 1.0, 1.4, 1.0}, 0, {1.2, 1.0, 1.4}, 1e-5},
      {kRecordsProPhoto, {1.0, 1.0, 1.0, 1.0}, 100, {1.0234931, 1.0544517, 1.0}, 3e-3},
      {weakBlue, {1.0, 1.0, 4.0, 1.0}, 100, {0.7676198, 0.7908387, 3.0}, 3e-3},
  };
  for (const Case& c : cases) {
    CDevelopColorRenderer renderer;
    CDevelopParams p;
    p.WhiteBalance.Active = 1;
    // AsShot has to be cleared together with Active being set, or Temperature and Strength would
    // not be what is tested. Strength 0 then still gives the as-shot multipliers, and 100 gives
    // those of the temperature.
    p.WhiteBalance.AsShot = 0;
    p.WhiteBalance.Temperature = 5000;
    p.WhiteBalance.Tint = 0;
    p.WhiteBalance.Strength = c.Strength;
    ASSERT_TRUE(renderer.ComputeCameraMatrix(p, Raw(c.AsShot, c.Camera), kMax, kEntries));
    const auto& m = renderer.GetWhiteBalance();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], c.Wanted[i], c.Tolerance * c.Wanted[i]) << c.Strength << " " << i;
    EXPECT_EQ(m[3], m[1]);
    EXPECT_LE(*std::ranges::max_element(m), 3.0 + 1e-12);
    // The as-shot matrix stays at the as-shot white.
    CDevelopColorRenderer asShot;
    ASSERT_TRUE(asShot.ComputeCameraMatrix(CDevelopParams(), Raw(c.AsShot, c.Camera), kMax, kEntries));
    EXPECT_TRUE(renderer.AsShotCameraMatrix() == asShot.CameraMatrix());
  }
}

TEST(CameraColour, WorkingSpaceAndTransferTablesFollowTheProfileNameAndTheLegacyCurve) {
  struct Case {
    int Active;
    std::string Name;
    bool Legacy;
    WorkingSpace Space;
    int WorkingType;
    std::uint32_t WorkingAtHalf;  // entry 32768 of the working-space encode table
  };
  // Entry 32768 of 65536 is trunc(65536 x curve(0.5)): 44590 for power 1/1.8, 47824 for 1/2.2, 48192 for sRGB.
  using namespace std::string_literals;
  const Case cases[] = {
      {0, "AdobeRGB1998.icc", false, WorkingSpace::SRGB, 0, 48192},
      {1, "AdobeRGB1998.icc", false, WorkingSpace::AdobeRGB, 4, 47824},
      {1, "AdobeRGB1998.icc\0ignored"s, false, WorkingSpace::AdobeRGB, 4, 47824},
      {1, "adobergb1998.icc", false, WorkingSpace::SRGB, 0, 48192},
      {1, "ProPhoto.icm", false, WorkingSpace::ProPhoto, 2, 44590},
      {1, "ColorMatchRGB.icc", true, WorkingSpace::ColorMatch, 2, 44590},
      {1, std::string(300, 'x'), true, WorkingSpace::SRGB, 0, 48192},
  };
  // Keeps its tables from one case to the next, while cold starts empty each time. Both must give
  // the same answers, which fails if a change of name or curve does not renew a stored table.
  CDevelopColorRenderer warm;
  for (const Case& c : cases) {
    CDevelopParams p;
    p.ColorProfile.Active = c.Active;
    p.ColorProfile.ProfileName = c.Name;
    p.BrightnessContrastCurves.UseLegacyCameraCurve = c.Legacy ? 1 : 0;
    EXPECT_EQ(ChooseWorkingSpace(p), c.Space) << c.Name;
    CDevelopColorRenderer cold;
    for (CDevelopColorRenderer* renderer : {&warm, &cold}) {
      ASSERT_TRUE(renderer->SetupCameraColor(p, Raw({1, 1, 1, 1}), kMax, kEntries));
      EXPECT_EQ(renderer->WorkingSpaceType(), c.WorkingType) << c.Name;
      ASSERT_EQ(renderer->WorkingSpaceEncode().size(), std::size_t{kEntries});
      EXPECT_EQ(renderer->WorkingSpaceEncode()[32768], c.WorkingAtHalf) << c.Name;
      // The camera curve: sRGB with the legacy curve, else the power 1.8 pair.
      EXPECT_EQ(renderer->DecodeType(), c.Legacy ? 1 : 3);
      EXPECT_EQ(renderer->CameraCurveEncode()[32768], c.Legacy ? 48192u : 44590u) << c.Name;
      // The decode entries are the inverse curves at one half: 65536 x 0.5^1.8 = 18820 for the
      // power pair, and 65536 x 0.21404 = 14027 for sRGB.
      EXPECT_EQ(renderer->CameraCurveDecode()[32768], c.Legacy ? 14027u : 18820u) << c.Name;
      const dng_vector white = renderer->WorkingSpaceMatrix() * dng_vector_3(1.0, 1.0, 1.0);
      for (std::uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(white[i], 1.0, 1e-5);
    }
  }
}

TEST(CameraColour, WorkingSpaceMatrixGoesFromTheRenderSpace) {
  CDevelopColorRenderer renderer;
  CDevelopParams p;
  p.ColorProfile.Active = 1;
  p.ColorProfile.ProfileName = "ProPhoto.icm";
  ASSERT_TRUE(renderer.SetupCameraColor(p, Raw({1, 1, 1, 1}), kMax, kEntries));
  // Source and destination space are the same here, so the tight tolerance of 1e-9 holds; the
  // comparison with the published, rounded matrix needs the wider one.
  ExpectNear(renderer.WorkingSpaceMatrix(), kIdentity, 1e-9);
  // sRGB working space from the ProPhoto render space undoes the published sRGB to ProPhoto matrix.
  p.ColorProfile.Active = 0;
  ASSERT_TRUE(renderer.SetupCameraColor(p, Raw({1, 1, 1, 1}), kMax, kEntries));
  ExpectNear(renderer.WorkingSpaceMatrix() * MatrixOf(kSRGBToProPhoto), kIdentity, 2e-3);
  // From the legacy sRGB render space to the sRGB working space nothing changes.
  p.BrightnessContrastCurves.UseLegacyCameraCurve = 1;
  ASSERT_TRUE(renderer.SetupCameraColor(p, Raw({1, 1, 1, 1}), kMax, kEntries));
  ExpectNear(renderer.WorkingSpaceMatrix(), kIdentity, 1e-9);

  DevelopRenderSettings notRaw = Raw({1, 1, 1, 1});
  notRaw.IsRaw = false;
  // The same renderer held a matrix and full tables from the raw set-ups before. For an image that
  // is not raw the call succeeds and must empty them, so that nothing from the earlier image stays
  // readable.
  ASSERT_TRUE(renderer.SetupCameraColor(p, notRaw, kMax, kEntries));
  EXPECT_TRUE(renderer.WorkingSpaceMatrix().IsEmpty());
  EXPECT_TRUE(renderer.WorkingSpaceEncode().empty());
  EXPECT_TRUE(renderer.CameraCurveEncode().empty());
  EXPECT_TRUE(renderer.CameraCurveDecode().empty());
}

// Everything a render reads from a renderer after set-up. Tables kept for local overlays count only while the
// settings use them: a renderer may keep them for later.
struct Snapshot {
  std::array<double, 4> Multipliers{};
  dng_matrix Camera, AsShot, Working;
  std::vector<std::vector<std::uint32_t>> Tables;

  // Copies the entries out, so a snapshot does not depend on the renderer's storage, which the
  // next set-up may rewrite.
  static std::vector<std::uint32_t> Of(auto span) { return {span.begin(), span.end()}; }

  // Two snapshots can be compared index by index just when they were taken with the same p, since
  // p decides which optional tables are appended.
  static Snapshot Take(const CDevelopColorRenderer& r, const CDevelopParams& p) {
    Snapshot s{r.GetWhiteBalance(), r.CameraMatrix(), r.AsShotCameraMatrix(), r.WorkingSpaceMatrix(), {}};
    for (int ch = 0; ch < 4; ++ch) s.Tables.push_back(Of(r.GainTable(ch)));
    if (HasLocalTuning(p, OverlayAdjustment::Exposure)) {
      for (int ch = 0; ch < 4; ++ch) s.Tables.push_back(Of(r.LocalGainTable(ch)));
    }
    if (p.Exposure.Active != 0 && p.Exposure.HighlightRecovery > 0) s.Tables.push_back(Of(r.HighlightTable()));
    const DevelopToneTables& t = r.Tones();
    for (const auto table : {r.CameraCurveEncode(), r.CameraCurveDecode(), r.WorkingSpaceEncode(), t.GlobalContrast(),
                             t.BrighteningGains(), t.DarkeningGains()}) {
      s.Tables.push_back(Of(table));
    }
    s.Tables.push_back(Of(t.ToneCurveTables()));
    s.Tables.push_back(Of(t.GlobalFillLight()));
    s.Tables.push_back(Of(t.DarkeningOffsets()));
    if (HasLocalTuning(p, OverlayAdjustment::FillLight)) s.Tables.push_back(Of(t.LocalFillLight()));
    if (HasLocalTuning(p, OverlayAdjustment::Contrast)) s.Tables.push_back(Of(t.LocalContrast()));
    // Adding 0u turns the types and flags into unsigned values, which the braced list needs to
    // build a vector without a narrowing conversion. They travel as one last small table.
    s.Tables.push_back(
        {r.DecodeType() + 0u, r.WorkingSpaceType() + 0u, t.HasBrightening() + 0u, t.HasDarkening() + 0u});
    return s;
  }
};

TEST(CameraColour, AfterAnySequenceOfChangesAWarmRendererEqualsAColdOne) {
  CDevelopParams p;
  DevelopRenderSettings rs = Raw({2.0, 1.0, 1.5, 1.0}, kRecordsSRGB);
  std::array<double, 256> brightening{};
  std::array<double, 256> darkening{};
  brightening.fill(1.25);
  darkening.fill(1.0);
  int maxValue = kMax;
  int count = kEntries;
  // The steps share p, rs, maxValue and count by reference, and their changes add up. Their order
  // is therefore part of the test: each one meets a warm renderer filled by all the steps before
  // it.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"start", [] {}},
      {"as-shot multipliers",
       [&] {
         rs.AsShotWhiteBalance = {1.5, 1.0, 2.0, 1.0};
       }},
      {"camera profile", [&] { rs.Raw.RenderProfile.CameraProfile.SetColorMatrix1(MatrixOf(kRecordsProPhoto)); }},
      {"legacy curve", [&] { p.BrightnessContrastCurves.UseLegacyCameraCurve = 1; }},
      {"highlights",
       [&] {
         p.Exposure.Active = 1;
         p.Exposure.HighlightRecovery = 0.5;
       }},
      {"local exposure", [&] { AddOverlay(p.TuningGradients, {.Exposure = -1.0}); }},
      {"highlights again", [&] { p.Exposure.HighlightRecovery = 1.0; }},
      {"clip level", [&] { rs.Raw.MaxSampleValue = 16383; }},
      {"exposure bias",
       [&] {
         // The legacy curve ignores the exposure bias, so it has to be switched off for the new
         // bias to have an effect.
         p.BrightnessContrastCurves.UseLegacyCameraCurve = 0;
         rs.Raw.RenderProfile.SetExposureBias(0.5);
       }},
      {"temperature",
       [&] {
         p.WhiteBalance.Active = 1;
         p.WhiteBalance.AsShot = 0;
         p.WhiteBalance.Temperature = 3200;
       }},
      {"profile name",
       [&] {
         p.ColorProfile.Active = 1;
         p.ColorProfile.ProfileName = "AdobeRGB1998.icc";
       }},
      {"render curves",
       [&] {
         rs.UseCurves = true;
         rs.Curves[0].Count = 3;
         rs.Curves[0].X[1] = 0.5;
         rs.Curves[0].Y[1] = 0.6;
         rs.Curves[0].X[2] = 1.0;
         rs.Curves[0].Y[2] = 1.0;
       }},
      {"fill and contrast",
       [&] {
         p.Exposure.FillLight = 0.5;
         p.Exposure.Contrast = 40;
       }},
      {"local fill and contrast", [&] { AddOverlay(p.TuningBrushes, {.FillLight = 0.3, .Contrast = -20}); }},
      {"lighting",
       [&] {
         p.Lighting.Active = 1;
         p.Lighting.Mode = 2;
       }},
      {"no local overlays",
       [&] {
         // Clears just the lists' Active values and leaves the records in place, so set-up must go
         // by the list state and not by finding a record.
         p.TuningBrushes.Active = 0;
         p.TuningGradients.Active = 0;
       }},
      {"fewer levels",
       [&] {
         // Level and count change together, which makes tables of the old length and range
         // unusable even though no setting in p has changed.
         maxValue = 4095;
         count = 4096;
       }},
      {"grey camera", [&] { rs.Raw.ColourCount = 1; }},
      {"colour again, no profile",
       [&] {
         rs.Raw.ColourCount = 3;
         rs.Raw.RenderProfile.CameraProfile = dng_camera_profile();
       }},
      {"not raw", [&] { rs.IsRaw = false; }},
  };
  CDevelopColorRenderer warm;
  for (const auto& [name, change] : steps) {
    change();
    CDevelopColorRenderer cold;
    ASSERT_TRUE(warm.SetupCameraColor(p, rs, brightening, darkening, maxValue, count)) << name;
    ASSERT_TRUE(cold.SetupCameraColor(p, rs, brightening, darkening, maxValue, count)) << name;
    const Snapshot w = Snapshot::Take(warm, p);
    const Snapshot c = Snapshot::Take(cold, p);
    EXPECT_EQ(w.Multipliers, c.Multipliers) << name;
    // Matrices and tables are compared exactly, without a tolerance: the warm renderer must hold
    // the very values a fresh computation gives.
    EXPECT_TRUE(w.Camera == c.Camera) << name;
    EXPECT_TRUE(w.AsShot == c.AsShot) << name;
    EXPECT_TRUE(w.Working == c.Working) << name;
    ASSERT_EQ(w.Tables.size(), c.Tables.size()) << name;
    for (std::size_t i = 0; i < w.Tables.size(); ++i) EXPECT_TRUE(w.Tables[i] == c.Tables[i]) << name << " table " << i;
  }
  // Without curves no light-curve tables are left from before.
  ASSERT_TRUE(warm.SetupCameraColor(p, rs, maxValue, count));
  EXPECT_TRUE(warm.Tones().BrighteningGains().empty());
  EXPECT_FALSE(warm.Tones().HasBrightening());
}

TEST(CameraColour, SettingsOfAnyValueKeepEveryTableWithinItsLevels) {
  // Non-finite and far-out settings and as-shot multipliers: set-up still succeeds, every gain stays within 0..M,
  // a highlight recovery that is not a number means none, and the matrices stay finite.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double value : {nan, 1e300, -1e300}) {
    for (const int extreme : {100000, -100000}) {
      CDevelopParams p;
      p.Exposure.Active = 1;
      p.Exposure.Exposure = value;
      p.Exposure.HighlightRecovery = value;
      p.Exposure.FillLight = value;
      p.Exposure.Contrast = extreme;
      p.WhiteBalance.Active = 1;
      p.WhiteBalance.AsShot = 0;
      p.WhiteBalance.Temperature = 0;
      p.WhiteBalance.Tint = extreme;
      p.WhiteBalance.Strength = extreme;
      // One bad multiplier of each kind: not a number, far too large, negative and zero.
      DevelopRenderSettings rs = Raw({nan, 1e300, -1.0, 0.0}, kRecordsSRGB);
      rs.Raw.RenderProfile.SetExposureBias(value);
      CDevelopColorRenderer renderer;
      ASSERT_TRUE(renderer.SetupCameraColor(p, rs, 4095, 4096)) << value << " " << extreme;
      for (int ch = 0; ch < 4; ++ch) {
        const auto table = renderer.GainTable(ch);
        // The gain tables keep 65536 entries although the count passed in is 4096: they are
        // indexed by raw sample, and just their values are bound by the highest level.
        ASSERT_EQ(table.size(), std::size_t{kEntries});
        EXPECT_LE(*std::ranges::max_element(table), 4095) << value << " " << extreme;
      }
      // A recovery of 1e300 is limited to 1 and yields a table. Not-a-number needs its own test
      // here, because it is not less than 0.
      EXPECT_EQ(renderer.HighlightTable().empty(), std::isnan(value) || value < 0) << value;
      EXPECT_TRUE(renderer.CameraMatrix().IsFinite() && renderer.AsShotCameraMatrix().IsFinite());
      EXPECT_LE(*std::ranges::max_element(renderer.Tones().GlobalContrast()), 4095u);
    }
  }
}

}  // namespace
}  // namespace qor
