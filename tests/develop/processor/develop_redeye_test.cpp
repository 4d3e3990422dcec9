// The Develop red-eye step. Expected levels are worked out by hand from the weights and the HSL conversion:
// for a pure red pixel H = 0, S = 1, L = 0.5, so redness = 3.5 x 1 x 1 held to 1, and the lightness weight of L is
// 1 - (127 / 255)^2 = 0.7519531 at 8 bits and 1 - (32767 / 65535)^2 = 0.7500076 at 16 bits.
#include "develop/processor/develop_redeye.h"

#include <cmath>
#include <limits>

#include "develop/processor/render_terms.h"
#include "develop/settings/develop_settings_text.h"
#include "platform/rect.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

constexpr Bgr24 kRed = Rgb8(255, 0, 0);

CRedEyeParams Eyes(std::vector<DoublePoint> positions, std::vector<double> sizes, std::vector<double> darkening) {
  CRedEyeParams params;
  params.EyePositions = std::move(positions);
  params.EyeSizes = std::move(sizes);
  params.EyeDarkeningAmounts = std::move(darkening);
  return params;
}

// On 15 x 8 (diagonal 17) an eye at (0.5, 0.5) of size 0.25 has r = trunc(4.25) = 4 about (7.5, 4): its square is
// (3, 0, 11, 8), radius (11 - 3) / 2 = 4 about (7, 4).
CRedEyeParams CentreEye(double darkening = 1.0) { return Eyes({{0.5, 0.5}}, {0.25}, {darkening}); }

DIBHandle RunPlain(CDevelopRedEye& filter, const DIBHandle& image, const CRedEyeParams& params, SIZE source, SIZE view,
                   RECT region) {
  filter.Set(region, source, view, nullptr, nullptr);
  return filter.Apply(image, params);
}

TEST(DevelopRedEye, GaussianValueIsTheBellAboveItsBase) {
  EXPECT_DOUBLE_EQ(GaussianValue(0, 0, 1, 1, 0), 1.0);
  EXPECT_DOUBLE_EQ(GaussianValue(1, 2, 3, 0.5, 2), 2 + 3 * std::exp(-2.0));
  EXPECT_DOUBLE_EQ(GaussianValue(-1, 0.5, -2, 2, 3), 0.5 - 2 * std::exp(-2.0));
}

TEST(DevelopRedEye, TakesRedDownByDistanceFromTheCentreAndKeepsOtherPixels) {
  // A red 15 x 8 picture with a grey pixel at (6, 4) and a marker pixel at (2, 7) outside the eye.
  const DIBHandle source = MakeImage<Bgr24>(15, 8, [](int x, int y) {
    if (x == 6 && y == 4) return Rgb8(90, 90, 90);
    if (x == 2 && y == 7) return Rgb8(1, 2, 3);
    return kRed;
  });
  const DIBHandle before = CopyDIB(source);
  CDevelopRedEye filter;
  const DIBHandle result = RunPlain(filter, source, CentreEye(), {15, 8}, {15, 8}, {0, 0, 15, 8});
  ASSERT_TRUE(result);
  EXPECT_EQ(filter.GetEyeRects(), (std::vector<RECT>{{3, 0, 11, 8}}));
  struct Case {
    int x, y;
    Bgr24 expected;
  } const cases[] = {
      // u = 0: no saturation left, L = 0.5 x (1 - 0.7519531) = 0.1240234 -> 31.63 -> 32.
      {7, 4, Rgb8(32, 32, 32)},
      // u = 0.5: removal 1, darkening 0.2 x 2.857; L = 0.5 x (1 - 0.7519531 x 0.5714) -> 72.72 -> 73.
      {9, 4, Rgb8(73, 73, 73)},
      // u = 0.75: removal 0.5 and no darkening: HSL (0, 0.5, 0.5) is 191.25, 63.75, 63.75.
      {10, 4, Rgb8(191, 64, 64)},
      // d = R is outside, as is everything beyond; grey has no saturation to take.
      {11, 4, kRed},
      {7, 0, kRed},
      {14, 7, kRed},
      {6, 4, Rgb8(90, 90, 90)},
      {2, 7, Rgb8(1, 2, 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelAt<Bgr24>(result, c.x, c.y), c.expected) << c.x << ", " << c.y;
  EXPECT_TRUE(SameImage(source, before));
}

TEST(DevelopRedEye, SixteenBitPixelsKeepTheirFourthWord) {
  const DIBHandle source = MakeFlat(15, 8, Rgb16(65535, 0, 0, 5));
  CDevelopRedEye filter;
  const DIBHandle result = RunPlain(filter, source, CentreEye(), {15, 8}, {15, 8}, {0, 0, 15, 8});
  ASSERT_TRUE(result);
  // L = 0.5 x (1 - 0.7500076) = 0.1249962 -> 8191.6 -> 8192.
  EXPECT_EQ(PixelAt<Rgba64>(result, 7, 4), Rgb16(8192, 8192, 8192, 5));
  EXPECT_EQ(PixelAt<Rgba64>(result, 11, 4), Rgb16(65535, 0, 0, 5));
}

// A grey level has no hue to judge: a grey picture keeps every level, also where the conversion to colour and back
// would have moved one.
TEST(DevelopRedEye, GreyPicturesKeepEveryLevel) {
  for (const PixelFormatCode format : {PF_Grey8, PF_Grey16}) {
    const DIBHandle image = MakeNoise(15, 8, format, 7);
    const ByteRows before = BytesOf(image);
    CDevelopRedEye filter;
    const DIBHandle result = RunPlain(filter, image, CentreEye(), {15, 8}, {15, 8}, {0, 0, 15, 8});
    ASSERT_TRUE(result) << format;
    EXPECT_NE(result, image) << format;
    EXPECT_EQ(result->GetPixelFormat(), format);
    EXPECT_EQ(BytesOf(result), before) << format;
    EXPECT_FALSE(RunPlain(filter, image, CentreEye(), {15, 8}, {15, 8}, {0, 0, 15, 7})) << "the region's size";
  }
}

TEST(DevelopRedEye, WeightsAddOverOverlappingEyesAndStopAtOne) {
  // Each eye alone at (10, 4), u = 0.75: removal 0.5, no darkening; at (9, 4), u = 0.5: removal 1, darkening 0.5714
  // times its amount. An eye of size 0 holds no pixel.
  struct Case {
    CRedEyeParams eyes;
    int x;
    std::optional<CDevelopRedEye::EyeWeights> expected;
  } const cases[] = {
      {CentreEye(0.5), 10, CDevelopRedEye::EyeWeights{0.5, 0.0}},
      {Eyes({{0.5, 0.5}, {0.5, 0.5}}, {0.25, 0.25}, {0.5, 0.5}), 10, CDevelopRedEye::EyeWeights{1.0, 0.0}},
      {CentreEye(0.5), 9, CDevelopRedEye::EyeWeights{1.0, 0.2 * 2.857 * 0.5}},
      {Eyes({{0.5, 0.5}, {0.5, 0.5}}, {0.25, 0.25}, {0.5, 0.5}), 9, CDevelopRedEye::EyeWeights{1.0, 0.2 * 2.857}},
      {Eyes({{0.5, 0.5}, {0.5, 0.5}}, {0.25, 0.25}, {1.0, 1.0}), 9, CDevelopRedEye::EyeWeights{1.0, 1.0}},
      {Eyes({{0.5, 0.5}}, {0.0}, {1.0}), 7, std::nullopt},
  };
  for (const Case& c : cases) {
    CDevelopRedEye filter;
    ASSERT_TRUE(RunPlain(filter, MakeFlat(15, 8, kRed), c.eyes, {15, 8}, {15, 8}, {0, 0, 15, 8}));
    const std::optional<CDevelopRedEye::EyeWeights> weights = filter.GetEyeWeights(c.x, 4);
    ASSERT_EQ(weights.has_value(), c.expected.has_value()) << c.x;
    if (!weights) continue;
    EXPECT_NEAR(weights->Removal, c.expected->Removal, 1e-12);
    EXPECT_NEAR(weights->Darkening, c.expected->Darkening, 1e-12);
  }
}

TEST(DevelopRedEye, PlacesEyesInTheViewAndReadsTheRegionOfIt) {
  // On a view of twice the source's size the square (3, 0, 11, 8) becomes (6, 0, 22, 16): radius 8 about (14, 8).
  // The 15 x 8 image covers (10, 4, 25, 12) of that view, so the centre falls on its pixel (4, 4), and its pixel
  // (0, 0) at d = sqrt(32) has u = 0.7071: removal 0.5858, no darkening, HSL (0, 0.4142, 0.5) = 180.3, 74.7, 74.7.
  CDevelopRedEye filter;
  const DIBHandle result = RunPlain(filter, MakeFlat(15, 8, kRed), CentreEye(), {15, 8}, {30, 16}, {10, 4, 25, 12});
  ASSERT_TRUE(result);
  EXPECT_EQ(filter.GetEyeRects(), (std::vector<RECT>{{6, 0, 22, 16}}));
  EXPECT_EQ(PixelAt<Bgr24>(result, 4, 4), Rgb8(32, 32, 32));
  EXPECT_EQ(PixelAt<Bgr24>(result, 0, 0), Rgb8(180, 75, 75));
  EXPECT_EQ(PixelAt<Bgr24>(result, 12, 4), kRed);  // (22, 8) of the view: d = R.
}

TEST(DevelopRedEye, FollowsTheGeometryOfTheSettings) {
  // A 30 x 16 source (diagonal 34); an eye at (0.75, 0.5) of size 0.125: centre (22, 8), r = trunc(4.25) = 4.
  // Turned by 180 degrees the centre goes to (29 - 22, 15 - 8) = (7, 7); cropped to its right half (from x = 15,
  // 15 x 16) it goes to (7, 8). Without a view size the developed size is the view.
  CDevelopParams turned;
  turned.Rotation.Active = 1;
  turned.Rotation.Rotate90 = 2;
  CDevelopParams cropped;
  cropped.Crop.Active = 1;
  cropped.Crop.Left = 0.5;
  struct Case {
    const CDevelopParams* settings;
    SIZE developed;
    RECT eye;
  } const cases[] = {{&turned, {30, 16}, {3, 3, 11, 11}}, {&cropped, {15, 16}, {3, 4, 11, 12}}};
  for (const Case& c : cases) {
    CDevelopRedEye filter;
    filter.Set(RectOf(c.developed), {30, 16}, {0, 0}, nullptr, c.settings);
    const DIBHandle result =
        filter.Apply(MakeFlat(c.developed.cx, c.developed.cy, kRed), Eyes({{0.75, 0.5}}, {0.125}, {1.0}));
    ASSERT_TRUE(result);
    EXPECT_EQ(filter.GetEyeRects(), std::vector<RECT>{c.eye});
    EXPECT_EQ(PixelAt<Bgr24>(result, (c.eye.left + c.eye.right) / 2, (c.eye.top + c.eye.bottom) / 2), Rgb8(32, 32, 32));
  }
}

TEST(DevelopRedEye, TakesItsEyesFromTheSettingsTextAlone) {
  const auto value = [](std::string_view type, std::string_view key, std::string_view text) {
    return "<" + std::string(type) + " id=\"" + std::string(key) + "\">" + std::string(text) + "</" +
           std::string(type) + ">";
  };
  const std::string text =
      R"(<?xml version="1.0"?><command><name>Develop</name><parameters>)" + value("int", "RedEye.Active", "1") +
      value("int", "RedEye.EyeCount", "1") + value("float-array", "RedEye.EyePositionsX", "1 0.5 ") +
      value("float-array", "RedEye.EyePositionsY", "1 0.5 ") + value("float-array", "RedEye.EyeSizes", "1 0.25 ") +
      value("float-array", "RedEye.EyeDarkeningAmounts", "1 1 ") + "</parameters></command>";
  CDevelopParams settings;
  DevelopGroupMask present;
  ASSERT_TRUE(ReadDevelopSettings(text, settings, present));
  ASSERT_TRUE(IsRedEyeActive(settings));
  CDevelopRedEye filter;
  filter.Set({0, 0, 15, 8}, {15, 8}, {0, 0}, nullptr, &settings);
  const DIBHandle result = filter.Apply(MakeFlat(15, 8, kRed), RedEyeStepParams(settings, false));
  ASSERT_TRUE(result);
  EXPECT_EQ(filter.GetEyeRects(), (std::vector<RECT>{{3, 0, 11, 8}}));
  EXPECT_EQ(PixelAt<Bgr24>(result, 7, 4), Rgb8(32, 32, 32));
}

TEST(DevelopRedEye, WritesTheSourceOnlyWhenAskedTo) {
  const DIBHandle source = MakeScene(15, 8);
  const DIBHandle before = CopyDIB(source);
  CDevelopRedEye filter;
  CRedEyeParams params = CentreEye();
  filter.Set({0, 0, 15, 8}, {15, 8}, {15, 8}, nullptr, nullptr);
  const DIBHandle copy = filter.Apply(source, params);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, source);
  EXPECT_TRUE(SameImage(source, before));

  params.m_bInPlace = true;
  const DIBHandle same = filter.Apply(source, params);
  EXPECT_EQ(same, source);
  EXPECT_TRUE(SameImage(same, copy));

  const DIBHandle whole = filter.RunOnWholeImage(before);
  EXPECT_NE(whole, before);
  EXPECT_TRUE(SameImage(whole, before));
}

TEST(DevelopRedEye, FailsOnInputsThatDoNotFitAndLeavesTheSource) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    CRedEyeParams eyes;
    SIZE source, view;
    RECT region;
  } const cases[] = {
      {"fewer sizes", Eyes({{0.5, 0.5}, {0.2, 0.2}}, {0.25}, {1, 1}), {15, 8}, {15, 8}, {0, 0, 15, 8}},
      {"fewer amounts", Eyes({{0.5, 0.5}}, {0.25}, {}), {15, 8}, {15, 8}, {0, 0, 15, 8}},
      {"region of another size", CentreEye(), {15, 8}, {15, 8}, {0, 0, 14, 8}},
      {"negative region", CentreEye(), {15, 8}, {30, 16}, {-1, 0, 14, 8}},
      {"inverted region", CentreEye(), {15, 8}, {15, 8}, {15, 8, 0, 0}},
      {"source without area", CentreEye(), {0, 8}, {15, 8}, {0, 0, 15, 8}},
      {"view without area", CentreEye(), {15, 8}, {-15, 8}, {0, 0, 15, 8}},
  };
  for (const Case& c : cases) {
    const DIBHandle source = MakeFlat(15, 8, kRed);
    CDevelopRedEye filter;
    CRedEyeParams eyes = c.eyes;
    eyes.m_bInPlace = true;
    EXPECT_FALSE(RunPlain(filter, source, eyes, c.source, c.view, c.region)) << c.what;
    EXPECT_TRUE(SameImage(source, MakeFlat(15, 8, kRed))) << c.what;
  }
  // Numbers that are not finite leave the eye out, or its darkening; nothing fails.
  CDevelopRedEye filter;
  const DIBHandle result = RunPlain(filter, MakeFlat(15, 8, kRed),
                                    Eyes({{nan, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, {0.25, -0.1, 0.25}, {1, 1, nan}),
                                    {15, 8}, {15, 8}, {0, 0, 15, 8});
  ASSERT_TRUE(result);
  EXPECT_EQ(filter.GetEyeRects(), (std::vector<RECT>{{}, {}, {3, 0, 11, 8}}));
  EXPECT_EQ(PixelAt<Bgr24>(result, 10, 4), Rgb8(191, 64, 64));
  // The saturation goes, the lightness stays.
  EXPECT_EQ(PixelAt<Bgr24>(result, 7, 4), Rgb8(128, 128, 128));
  // Eyes far larger than the picture cover all of it.
  EXPECT_TRUE(
      RunPlain(filter, MakeFlat(15, 8, kRed), Eyes({{1e300, -1e300}}, {1e300}, {1}), {15, 8}, {15, 8}, {0, 0, 15, 8}));
}

TEST(DevelopRedEye, ReportsRowsOfTheRegionAndStopsWhenCancelled) {
  CDevelopRedEye filter;
  filter.Set({0, 0, 15, 8}, {15, 8}, {15, 8}, nullptr, nullptr);
  ProgressLog log;
  CRedEyeParams params = CentreEye();
  params.SetProgress(log.Get(0.5, 0.7));
  ASSERT_TRUE(filter.Apply(MakeFlat(15, 8, kRed), params));
  ASSERT_FALSE(log.Calls().empty());
  for (const ProgressLog::Call& call : log.Calls()) {
    EXPECT_EQ(call.second, 8);
    EXPECT_GE(call.first, 1);
    EXPECT_LE(call.first, 8);
  }
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(log.Calls(), [&](const Progress& progress) {
    CRedEyeParams cancelled = CentreEye();
    cancelled.SetProgress(progress);
    return filter.Apply(MakeFlat(15, 8, kRed), cancelled);
  }));
}

}  // namespace
}  // namespace qor
