#include "develop/processor/colour_tone_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "develop/processor/develop_processor.h"
#include "image/row_driver.h"
#include "support/images.h"

namespace qor {
namespace {

constexpr int kMax = 65535;

using Matrix3 = std::array<std::array<double, 3>, 3>;

// XYZ (D50) to linear sRGB, the inverse of the published Bradford-adapted sRGB matrix.
constexpr Matrix3 kXYZToSRGB{{{3.1339, -1.6169, -0.4906}, {-0.9788, 1.9161, 0.0335}, {0.0719, -0.229, 1.4052}}};
// A made-up camera's response to linear sRGB: lopsided, with rows that do not sum to 1, so that its white balance
// is not neutral.
constexpr Matrix3 kCameraOfSRGB{{{0.5, 0.2, 0.05}, {0.15, 0.8, 0.15}, {0.02, 0.2, 0.4}}};

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    }
  }
  return m;
}

double SRGBDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// A camera of three colours and 16-bit samples, without a colour profile unless one is given.
DevelopRenderSettings RawSettings() {
  DevelopRenderSettings rs;
  rs.IsRaw = true;
  rs.Raw.ColourCount = 3;
  rs.Raw.MaxSampleValue = kMax;
  rs.AsShotWhiteBalance = {1.0, 1.0, 1.0, 1.0};
  return rs;
}

struct ToneRender {
  CDevelopProcessor Processor;
  CDevelopParams Settings;
  DevelopRenderSettings Render = RawSettings();
  ColourToneCall Call;

  ToneRender() {
    Call.FirstSet = false;
    Call.Final = false;
  }
  DIBHandle Run(const DIBHandle& source, RECT region) {
    Processor.SetRenderSettings(Render);
    return Processor.RenderColorTone(source, region, Settings, Call);
  }
  DIBHandle Run(const DIBHandle& source) { return Run(source, source->GetRect()); }
};

// A camera that records linear sRGB, with a neutral white balance.
void UseSRGBCamera(DevelopRenderSettings& rs) {
  dng_matrix colourMatrix(3, 3);
  for (std::uint32_t r = 0; r < 3; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) colourMatrix[r][c] = kXYZToSRGB[r][c];
  }
  dng_camera_profile& camera = rs.Raw.RenderProfile.CameraProfile;
  camera = dng_camera_profile();
  camera.SetCalibrationIlluminant1(lsD65);
  camera.SetColorMatrix1(colourMatrix);
}

void AddBrush(OverlayList& list, DIBHandle mask, const OverlayValues& values) {
  list.Active = 1;
  list.SetRecord(0, std::move(mask), values, 1, 1);
}

TEST(ColourToneRender, CrossProcessCurvesAtTheirEndsAndMiddle) {
  // By hand: red 1.1 n x^1.3, green n (sin((x - 0.5) pi) + 1) / 2, blue n (0.8 x + 0.1), ties to even.
  const std::vector<Rgba64> wide = BuildCrossProcessTable16(kMax);
  ASSERT_EQ(wide.size(), 65536u);
  EXPECT_EQ(wide[0], (Rgba64{0, 0, 6554, 0}));               // 6553.5
  EXPECT_EQ(wide[32768], (Rgba64{29278, 32768, 32768, 0}));  // 29277.6, 32768.29, 32767.9
  EXPECT_EQ(wide[kMax], (Rgba64{kMax, kMax, 58982, 0}));     // 72088.5 held to n, 58981.5
  const std::vector<Bgra32> narrow = BuildCrossProcessTable8(255);
  ASSERT_EQ(narrow.size(), 256u);
  EXPECT_EQ(narrow[0], (Bgra32{26, 0, 0, 0}));  // blue first: 25.5
  EXPECT_EQ(narrow[255], (Bgra32{230, 255, 255, 0}));
  EXPECT_TRUE(BuildCrossProcessTable16(0).empty());
  EXPECT_TRUE(BuildCrossProcessTable8(256).empty());
}

TEST(ColourToneRender, WithoutCameraRenderingOrColourWorkTheRegionPassesThroughItsGains) {
  // Neutral settings and a camera without a profile: the gains are the identity, so the region comes out as it went
  // in, with the fourth word 0, whether the source is the whole picture or only the region, and whether the gains
  // are applied or passed on.
  const DIBHandle whole = MakeNoise(13, 9, PF_RGBA64, 7);
  const RECT region{3, 2, 10, 7};
  const DIBHandle part = MakeImage<Rgba64>(7, 5, [&](int x, int y) { return PixelAt<Rgba64>(whole, 3 + x, 2 + y); });
  const Rows<Rgba64> expected = [&] {
    Rows<Rgba64> rows = RowsOf<Rgba64>(part);
    for (auto& row : rows) {
      for (Rgba64& p : row) p.A = 0;
    }
    return rows;
  }();
  struct Case {
    bool PassOn;
    bool SourceIsRegion;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    ToneRender render;
    render.Call.PassOn = c.PassOn;
    if (c.SourceIsRegion) render.Call.Size = {true, 13, 9};
    const DIBHandle result = render.Run(c.SourceIsRegion ? part : whole, region);
    ASSERT_TRUE(result) << c.PassOn << c.SourceIsRegion;
    EXPECT_EQ(RowsOf<Rgba64>(result), expected) << c.PassOn << c.SourceIsRegion;
  }
}

TEST(ColourToneRender, ASyntheticRawDevelopsToThePictureItWasMadeFromWithGreysNeutral) {
  // Linear sRGB colours seen by a lopsided camera: raw = K c. Its profile (XYZ to camera = K x XYZ-to-sRGB) and its
  // white balance (1 / K (1, 1, 1)) let the render undo K. The result, decoded from sRGB and divided by the white
  // patch, must give c back; greys must come out grey.
  const std::vector<std::array<double, 3>> colours{{0.5, 0.2, 0.1}, {0.1, 0.45, 0.2},   {0.1, 0.15, 0.6},
                                                   {0.3, 0.3, 0.3}, {0.05, 0.05, 0.05}, {0.7, 0.7, 0.7},
                                                   {0.2, 0.6, 0.6}, {0.6, 0.1, 0.5},    {1.0, 1.0, 1.0}};
  constexpr int kWidth = 3;  // Colours laid out 3 across, 3 down.
  const double scale = 40000.0;
  const DIBHandle raw = MakeImage<Rgba64>(kWidth, 3, [&](int x, int y) {
    const auto& c = colours[std::size_t(y) * kWidth + x];
    std::array<int, 3> v{};
    for (int r = 0; r < 3; ++r) {
      v[r] =
          RoundHalfUp(scale * (kCameraOfSRGB[r][0] * c[0] + kCameraOfSRGB[r][1] * c[1] + kCameraOfSRGB[r][2] * c[2]));
    }
    return Rgba64{static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1]), static_cast<std::uint16_t>(v[2]),
                  static_cast<std::uint16_t>(v[1])};
  });

  ToneRender render;
  render.Call.FirstSet = true;
  render.Call.Final = true;
  const Matrix3 profile = Multiply(kCameraOfSRGB, kXYZToSRGB);
  dng_matrix colourMatrix(3, 3);
  for (std::uint32_t r = 0; r < 3; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) colourMatrix[r][c] = profile[r][c];
  }
  dng_camera_profile& camera = render.Render.Raw.RenderProfile.CameraProfile;
  camera = dng_camera_profile();
  camera.SetCalibrationIlluminant1(lsD65);
  camera.SetColorMatrix1(colourMatrix);
  std::array<double, 4> balance{};
  for (int r = 0; r < 3; ++r) {
    balance[r] = 1.0 / (kCameraOfSRGB[r][0] + kCameraOfSRGB[r][1] + kCameraOfSRGB[r][2]);
  }
  balance[3] = balance[1];
  render.Render.AsShotWhiteBalance = balance;

  const DIBHandle result = render.Run(raw);
  ASSERT_TRUE(result);
  const Rgba64 white = PixelAt<Rgba64>(result, 2, 2);
  const double whiteLinear = SRGBDecode(white.G / double{kMax});
  ASSERT_GT(whiteLinear, 0.3);
  for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
    const Rgba64 p = PixelAt<Rgba64>(result, i % kWidth, i / kWidth);
    const std::array<int, 3> levels{p.R, p.G, p.B};
    const auto& c = colours[static_cast<std::size_t>(i)];
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(SRGBDecode(levels[ch] / double{kMax}) / whiteLinear, c[ch], 0.01 + 0.01 * c[ch]) << i << " " << ch;
    }
    EXPECT_EQ(p.A, 0);
    if (c[0] == c[1] && c[1] == c[2]) {
      EXPECT_NEAR(p.R, p.G, 40) << i;
      EXPECT_NEAR(p.B, p.G, 40) << i;
    }
  }
}

TEST(ColourToneRender, ClippedHighlightsAreRebuiltWithTheHueOfTheUnclippedValues) {
  // -1 EV halves every sample (half up) and puts the clip limit at trunc(65535 / 2) = 32767; the camera has no
  // profile, so its matrix is the identity, and the legacy camera curve leaves out the camera's tone curve.
  // (65535, 30000, 10000) gains to A = (32768, 15000, 5000), over the limit; clipped it is B = (32767, 15000, 5000);
  // each channel becomes Round(B x 52768 / 52767 + 0.5): 32768.12, 15000.78, 5000.59. White clips to 32767 in every
  // channel and comes back as Round(32768 + 0.5), a tie taken to even. Below the limit a pixel only gains.
  const DIBHandle raw = MakeImage<Rgba64>(3, 1, [](int x, int) {
    constexpr std::array<Rgba64, 3> kRow{Rgb16(65535, 30000, 10000, 0), Rgb16(20000, 10000, 4001, 0),
                                         Rgb16(kMax, kMax, kMax, 0)};
    return kRow[static_cast<std::size_t>(x)];
  });
  ToneRender render;
  render.Call.FirstSet = true;
  render.Settings.Exposure.Active = 1;
  render.Settings.Exposure.Exposure = -1.0;
  render.Settings.BrightnessContrastCurves.UseLegacyCameraCurve = 1;
  const DIBHandle result = render.Run(raw);
  ASSERT_TRUE(result);
  EXPECT_EQ(RowsOf<Rgba64>(result),
            (Rows<Rgba64>{{Rgb16(32768, 15001, 5001, 0), Rgb16(10000, 5000, 2001, 0), Rgb16(32768, 32768, 32768, 0)}}));
}

TEST(ColourToneRender, RefusesWhatItCannotRender) {
  const DIBHandle raw = MakeScene(11, 7, PF_RGBA64);
  struct Case {
    std::string Name;
    DIBHandle Source;
    RECT Region;
    std::function<void(ToneRender&)> Change;
  };
  const std::vector<Case> cases{
      {"a source that is not 64-bit", MakeScene(11, 7, PF_BGR24), {0, 0, 11, 7}, [](ToneRender&) {}},
      {"a region beyond the picture", raw, {0, 0, 12, 7}, [](ToneRender&) {}},
      {"a region of negative origin", raw, {-1, 0, 5, 7}, [](ToneRender&) {}},
      {"an empty region", raw, {4, 3, 4, 6}, [](ToneRender&) {}},
      {"a destination of the wrong size",
       raw,
       {0, 0, 11, 7},
       [](ToneRender& r) { r.Settings.m_Destination = NewDIB(10, 7, PF_RGBA64); }},
      {"a source smaller than the region it should hold",
       raw,
       {0, 0, 15, 9},
       [](ToneRender& r) {
         r.Call.Size = {true, 20, 20};
       }},
      {"lighting without maps",
       raw,
       {0, 0, 11, 7},
       [](ToneRender& r) {
         r.Call.Final = true;
         r.Settings.Lighting.Active = 1;
         r.Settings.Lighting.Mode = 2;
       }},
      {"a camera whose white level is 0", raw, {0, 0, 11, 7}, [](ToneRender& r) { r.Render.Raw.MaxSampleValue = 0; }},
  };
  for (const Case& c : cases) {
    ToneRender render;
    c.Change(render);
    EXPECT_FALSE(render.Run(c.Source, c.Region)) << c.Name;
  }
}

TEST(ColourToneRender, ClippingAndTheShownMaskAreDrawnOnlyByTheFinalPass) {
  // White clips in all three channels and turns red, black turns green; a black pixel under the shown blue mask then
  // moves 38550 / 65536 of the way to the overlay's (0, 0, 65280): green 65535 - 38550, blue 38399.
  const DIBHandle raw =
      MakeImage<Rgba64>(3, 1, [](int x, int) { return x == 0 ? Rgb16(kMax, kMax, kMax, 0) : Rgb16(0, 0, 0, 0); });
  const DIBHandle mask = MakeImage<Grey8>(3, 1, [](int x, int) { return x == 2 ? 255 : 0; });
  for (const bool final : {false, true}) {
    ToneRender render;
    render.Call.Final = final;
    render.Render.ShowClipping = true;
    render.Render.ShowOverlay = true;
    OverlayValues shown;
    shown.ShowMask = 1;
    AddBrush(render.Settings.TuningBrushes, mask, shown);
    render.Settings.TuningBrushes.OverlayColor = 0xFF0000;  // Blue.
    const DIBHandle result = render.Run(raw);
    ASSERT_TRUE(result);
    const Rows<Rgba64> expected =
        final ? Rows<Rgba64>{{Rgb16(kMax, 0, 0, 0), Rgb16(0, kMax, 0, 0), Rgb16(0, 26985, 38399, 0)}}
              : Rows<Rgba64>{{Rgb16(kMax, kMax, kMax, 0), Rgb16(0, 0, 0, 0), Rgb16(0, 0, 0, 0)}};
    EXPECT_EQ(RowsOf<Rgba64>(result), expected) << final;
  }
}

TEST(ColourToneRender, HistogramsDescribeTheWholePictureWhileOnlyTheRegionIsRendered) {
  // 37 x 23 pixels, the 12 left columns black and the rest white: 276 black and 575 white samples (the grid step
  // of so small a picture is 1), wherever the region lies.
  const DIBHandle raw =
      MakeImage<Rgba64>(37, 23, [](int x, int) { return x < 12 ? Rgb16(0, 0, 0, 0) : Rgb16(kMax, kMax, kMax, 0); });
  ToneRender render;
  render.Call.Final = true;
  render.Render.HistogramRequest = true;
  const DIBHandle result = render.Run(raw, {20, 5, 25, 9});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetSize(), (SIZE{5, 4}));
  for (const int set : {0, 1}) {
    const CHistogramSet& histograms = render.Processor.GetHistogramSet(set);
    EXPECT_EQ(histograms.GetPixelCount(), 851) << set;
    EXPECT_EQ(histograms.GetRed()[0], 276u) << set;
    EXPECT_EQ(histograms.GetBlue()[255], 575u) << set;
    EXPECT_EQ(histograms.GetLuminance()[255], 575u) << set;
  }
  EXPECT_NEAR(render.Processor.GetClippingFraction(0), 575.0 / 851, 1e-9);
  EXPECT_NEAR(render.Processor.GetClippingFraction(1), 276.0 / 851, 1e-9);
}

TEST(ColourToneRender, APreviewOfTheGridTakesTheSecondHistogramWhenTuningFollowsAndACancelGivesNothing) {
  // With the post-crop vignette the second histogram is counted on a preview of one pixel per grid point after
  // tuning: all 37 x 23 of them, the last row included. The vignette darkens the white corners.
  const DIBHandle raw =
      MakeImage<Rgba64>(37, 23, [](int x, int) { return x < 12 ? Rgb16(0, 0, 0, 0) : Rgb16(kMax, kMax, kMax, 0); });
  ToneRender render;
  render.Call.Final = true;
  render.Render.HistogramRequest = true;
  render.Settings.PostCropVignette.Active = 1;
  render.Settings.PostCropVignette.Strength = -80;
  ASSERT_TRUE(render.Run(raw));
  const CHistogramSet& second = render.Processor.GetHistogramSet(1);
  EXPECT_EQ(second.GetPixelCount(), 851);
  EXPECT_LT(second.GetRed()[255], 575u);
  EXPECT_EQ(render.Processor.GetHistogramSet(0).GetRed()[255], 575u);

  // A cancel at the first report: no result, but the histograms of the rows done are kept.
  ToneRender cancelled;
  cancelled.Call.Final = true;
  cancelled.Render.HistogramRequest = true;
  cancelled.Settings.m_pfnProgress = [](void*, int, int) { return 0; };
  EXPECT_FALSE(cancelled.Run(raw));
  EXPECT_GT(cancelled.Processor.GetHistogramSet(0).GetPixelCount(), 0);
}

TEST(ColourToneRender, DefringeDesaturatesOnlyTheFringeHueAlongEdges) {
  // A violet of hue 0.767 lies next to the fringe hue 0.8 and loses most of its saturation where the edge mask is
  // set; grey has no hue and green lies far from it, so both stay; off the edge nothing changes.
  const Rows<Rgba64> colours{
      {Rgb16(40000, 10000, 60000, 0), Rgb16(30000, 30000, 30000, 0), Rgb16(10000, 50000, 20000, 0)}};
  const DIBHandle raw = MakeImage<Rgba64>(3, 2, [&](int x, int) { return colours[0][static_cast<std::size_t>(x)]; });
  const DIBHandle edges = MakeImage<Grey8>(3, 2, [](int, int y) { return y == 0 ? 255 : 0; });
  const auto render = [&](bool defringe) {
    ToneRender r;
    r.Call.Final = true;
    if (defringe) {
      r.Settings.ChromaticAberration.nDefringeStrength = 5;
      r.Call.EdgeMask = edges;
    }
    return r.Run(raw);
  };
  const DIBHandle plain = render(false);
  const DIBHandle cleaned = render(true);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(cleaned);
  EXPECT_NE(cleaned->GetFlags() & DevelopFlagFringesRemoved, 0u);
  const auto chroma = [](Rgba64 p) { return std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B}); };
  EXPECT_LT(chroma(PixelAt<Rgba64>(cleaned, 0, 0)), chroma(PixelAt<Rgba64>(plain, 0, 0)) / 2);
  for (int x = 1; x < 3; ++x) EXPECT_EQ(PixelAt<Rgba64>(cleaned, x, 0), PixelAt<Rgba64>(plain, x, 0)) << x;
  for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt<Rgba64>(cleaned, x, 1), PixelAt<Rgba64>(plain, x, 1)) << x;
}

TEST(ColourToneRender, ABrushBrightensUnderItsMaskReadWithinTheMaskAndAnIncrementalRenderKeepsTheRest) {
  // A 3 x 2 mask over 37 x 23 pixels (scale 37 / 3): its left column, set, covers x = 0..6 (Round(x x 3 / 37) = 0);
  // the right edge reads past the mask and must be held to its last column, which is clear. +1 EV doubles the
  // level 1000 there.
  const DIBHandle raw = MakeFlat(37, 23, Rgb16(1000, 1000, 1000, 0));
  const DIBHandle mask = MakeImage<Grey8>(3, 2, [](int x, int) { return x == 0 ? 255 : 0; });
  const Rgba64 marker{7, 7, 7, 7};
  for (const bool incremental : {false, true}) {
    ToneRender render;
    OverlayValues brush;
    brush.Exposure = 1.0;
    AddBrush(render.Settings.TuningBrushes, mask, brush);
    if (incremental) {
      render.Settings.TuningBrushes.SelectedIndex = 0;
      render.Settings.m_Destination = MakeFlat(37, 23, marker);
    }
    const DIBHandle result = render.Run(raw);
    ASSERT_TRUE(result);
    for (int y : {0, 22}) {
      for (int x = 0; x < 37; ++x) {
        const Rgba64 expected = x <= 6 ? Rgb16(2000, 2000, 2000, 0) : incremental ? marker : Rgb16(1000, 1000, 1000, 0);
        ASSERT_EQ(PixelAt<Rgba64>(result, x, y), expected) << incremental << " " << x << " " << y;
      }
    }
  }
}

TEST(ColourToneRender, TheToneCurveTableFollowsEveryCurveChangeAndACurveThatCannotBeBuiltChangesNothing) {
  const DIBHandle raw = MakeScene(15, 9, PF_RGBA64);
  const auto withCurve = [](CDevelopParams& p, double y, double gamma) {
    p.ToneCurves.Active = 1;
    ChannelToneCurve& rgb = p.ToneCurves[ToneChannel::RGB];
    rgb.NodeCount = 3;
    rgb.NodesX = {0.0, 0.5, 1.0};
    rgb.NodesY = {0.0, y, 1.0};
    rgb.Gamma = gamma;
  };
  ToneRender warm;
  warm.Call.Final = true;
  withCurve(warm.Settings, 0.7, 1.0);
  ASSERT_TRUE(warm.Run(raw));
  for (const auto& [y, gamma] : {std::pair{0.3, 1.0}, std::pair{0.3, 1.4}}) {
    withCurve(warm.Settings, y, gamma);
    ToneRender cold;
    cold.Call.Final = true;
    withCurve(cold.Settings, y, gamma);
    EXPECT_TRUE(SameImage(warm.Run(raw), cold.Run(raw))) << y << " " << gamma;
  }

  // 300 nodes cannot be built: the curves count as the identity.
  ToneRender broken;
  broken.Call.Final = true;
  withCurve(broken.Settings, 0.7, 1.0);
  broken.Settings.ToneCurves[ToneChannel::R].NodeCount = 300;
  ToneRender plain;
  plain.Call.Final = true;
  EXPECT_TRUE(SameImage(broken.Run(raw), plain.Run(raw)));
}

// Statistics of a result, on 0..1 levels.
struct Look {
  double Mean = 0;
  double Spread = 0;    // Standard deviation of the mean of the channels.
  double Chroma = 0;    // Mean of max - min channel.
  double Warmth = 0;    // Mean of red - blue.
  double Green = 0;     // Mean of green - (red + blue) / 2.
  double DarkBlue = 0;  // Mean of blue - red over the darker half.
  double Corners = 0;   // Mean of the four corner pixels over the mean of the centre pixel.
};

Look LookOf(const DIBHandle& image) {
  Look look;
  const Rows<Rgba64> rows = RowsOf<Rgba64>(image);
  double count = 0;
  double squares = 0;
  double dark = 0;
  for (const auto& row : rows) {
    for (const Rgba64& p : row) {
      const double r = p.R / 65535.0;
      const double g = p.G / 65535.0;
      const double b = p.B / 65535.0;
      const double m = (r + g + b) / 3;
      look.Mean += m;
      squares += m * m;
      look.Chroma += std::max({r, g, b}) - std::min({r, g, b});
      look.Warmth += r - b;
      look.Green += g - (r + b) / 2;
      if (m < 0.5) {
        look.DarkBlue += b - r;
        ++dark;
      }
      ++count;
    }
  }
  look.Mean /= count;
  look.Spread = std::sqrt(squares / count - look.Mean * look.Mean);
  look.Chroma /= count;
  look.Warmth /= count;
  look.Green /= count;
  look.DarkBlue /= std::max(dark, 1.0);
  const auto level = [&](std::size_t x, std::size_t y) {
    const Rgba64 p = rows[y][x];
    return (p.R + p.G + p.B) / 3.0;
  };
  const std::size_t w = rows[0].size() - 1;
  const std::size_t h = rows.size() - 1;
  look.Corners = (level(0, 0) + level(w, 0) + level(0, h) + level(w, h)) / 4 / std::max(level(w / 2, h / 2), 1.0);
  return look;
}

TEST(ColourToneRender, EverySliderMovesThePictureTheWayItsNameSays) {
  // A lopsided scene rendered whole, once plain and once with one setting moved: the statistic that the setting is
  // named for must move in the expected direction by a visible amount (at least `least`).
  const DIBHandle raw = MakeScene(61, 41, PF_RGBA64);
  const auto exposure = [](auto change) {
    return [change](CDevelopParams& p) {
      p.Exposure.Active = 1;
      change(p.Exposure);
    };
  };
  struct Case {
    std::string Name;
    std::function<void(CDevelopParams&)> Change;
    double Look::*Statistic;
    double Least;  // Negative: must fall by at least -Least.
  };
  const std::vector<Case> cases{
      {"Exposure +1", exposure([](ExposureGroup& e) { e.Exposure = 1.0; }), &Look::Mean, 0.05},
      {"Exposure -1", exposure([](ExposureGroup& e) { e.Exposure = -1.0; }), &Look::Mean, -0.05},
      {"FillLight", exposure([](ExposureGroup& e) { e.FillLight = 0.6; }), &Look::Mean, 0.03},
      {"HighlightRecovery", exposure([](ExposureGroup& e) { e.HighlightRecovery = 1.0; }), &Look::Mean, -0.005},
      {"Contrast +", exposure([](ExposureGroup& e) { e.Contrast = 60; }), &Look::Spread, 0.005},
      {"Contrast -", exposure([](ExposureGroup& e) { e.Contrast = -60; }), &Look::Spread, -0.005},
      {"Saturation +", exposure([](ExposureGroup& e) { e.Saturation = 60; }), &Look::Chroma, 0.02},
      {"Saturation -", exposure([](ExposureGroup& e) { e.Saturation = -60; }), &Look::Chroma, -0.02},
      {"Vibrance", exposure([](ExposureGroup& e) { e.Vibrance = 80; }), &Look::Chroma, 0.005},
      {"Black and white", exposure([](ExposureGroup& e) { e.Treatment = 1; }), &Look::Chroma, -0.05},
      {"Temperature of a bluer light", [](CDevelopParams& p) { p.WhiteBalance = {1, 7, 0, 9000, 0, 100}; },
       &Look::Warmth, 0.01},
      {"Temperature of a redder light", [](CDevelopParams& p) { p.WhiteBalance = {1, 7, 0, 3000, 0, 100}; },
       &Look::Warmth, -0.01},
      {"Tone curve lifted",
       [](CDevelopParams& p) {
         p.ToneCurves.Active = 1;
         ChannelToneCurve& rgb = p.ToneCurves[ToneChannel::RGB];
         rgb.NodeCount = 3;
         rgb.NodesX = {0.0, 0.5, 1.0};
         rgb.NodesY = {0.0, 0.7, 1.0};
       },
       &Look::Mean, 0.05},
      {"Green curve lifted",
       [](CDevelopParams& p) {
         p.ToneCurves.Active = 1;
         ChannelToneCurve& g = p.ToneCurves[ToneChannel::G];
         g.NodeCount = 3;
         g.NodesX = {0.0, 0.5, 1.0};
         g.NodesY = {0.0, 0.7, 1.0};
       },
       &Look::Green, 0.03},
      {"Cross-process",
       [](CDevelopParams& p) {
         p.Style = {1, 7, 1.0};
       },
       &Look::DarkBlue, 0.02},
      {"Split tone, blue shadows", [](CDevelopParams& p) { p.SplitTone = {240, 100, 60, 0, 0, 7, 1}; }, &Look::DarkBlue,
       0.02},
      {"Post-crop vignette",
       [](CDevelopParams& p) {
         p.PostCropVignette.Active = 1;
         p.PostCropVignette.Strength = -80;
       },
       &Look::Corners, -0.05},
  };
  ToneRender plain;
  plain.Call.FirstSet = true;
  plain.Call.Final = true;
  UseSRGBCamera(plain.Render);
  const DIBHandle base = plain.Run(raw);
  ASSERT_TRUE(base);
  const Look before = LookOf(base);
  for (const Case& c : cases) {
    ToneRender moved;
    moved.Call.FirstSet = true;
    moved.Call.Final = true;
    UseSRGBCamera(moved.Render);
    c.Change(moved.Settings);
    const DIBHandle result = moved.Run(raw);
    ASSERT_TRUE(result) << c.Name;
    const double change = LookOf(result).*c.Statistic - before.*c.Statistic;
    if (c.Least > 0) {
      EXPECT_GT(change, c.Least) << c.Name;
    } else {
      EXPECT_LT(change, c.Least) << c.Name;
    }
  }
}

TEST(ColourToneRender, LightingLiftsTheShadowsByTheLocalMinimum) {
  // The Simple shadows amount brightens, through the maps of the lighting stage; without the maps nothing renders.
  const DIBHandle raw = MakeScene(61, 41, PF_RGBA64);
  const auto render = [&](double shadows) {
    ToneRender r;
    r.Call.FirstSet = true;
    r.Call.Final = true;
    UseSRGBCamera(r.Render);
    r.Settings.Lighting.Active = 1;
    r.Settings.Lighting.Mode = 0;
    r.Settings.Lighting.HasCurves = 0;
    r.Settings.Lighting.Simple.Shadows = shadows;
    if (!r.Processor.RenderLighting(raw, r.Settings)) return DIBHandle{};
    return r.Run(raw);
  };
  const DIBHandle plain = render(0.0);
  const DIBHandle lifted = render(0.8);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(lifted);
  EXPECT_GT(LookOf(lifted).Mean - LookOf(plain).Mean, 0.02);
}

TEST(ColourToneRender, LightingWhoseCurvesCannotBeFittedRendersNothingRatherThanAnEarlierRendersCurves) {
  // The fitted mode needs the light histograms of the processor's own maps, which this processor has never made, so
  // its curves cannot be had. Maps handed to the call let lighting run. A render of the Simple shadows before it must
  // not lend it its curves: warm and cold alike give nothing.
  const DIBHandle raw = MakeScene(31, 17, PF_RGBA64);
  const DIBHandle maps = MakeImage<Grey8>(31, 17, [](int x, int y) { return (x * 7 + y * 3) % 256; });
  const auto prepare = [&](ToneRender& r, int mode) {
    r.Call.Final = true;
    r.Call.MinimumMap = maps;
    r.Call.MaximumMap = maps;
    r.Settings.Lighting.Active = 1;
    r.Settings.Lighting.HasCurves = 0;
    r.Settings.Lighting.Mode = mode;
    r.Settings.Lighting.Simple.Shadows = 0.8;
  };
  ToneRender cold;
  prepare(cold, 2);
  EXPECT_FALSE(cold.Run(raw));

  ToneRender warm;
  prepare(warm, 0);
  ASSERT_TRUE(warm.Run(raw));
  prepare(warm, 2);
  EXPECT_FALSE(warm.Run(raw));
}

TEST(ColourToneRender, TheThreadCountChangesNeitherThePictureNorTheHistograms) {
  // Every local table and the histograms at once, on a picture tall enough to be cut into many blocks.
  const DIBHandle raw = MakeScene(83, 151, PF_RGBA64);
  const DIBHandle mask = MakeImage<Grey8>(9, 17, [](int x, int y) { return (x * 37 + y * 11) % 256; });
  const auto render = [&](int threads) {
    SetOmpMaxThreads(threads);
    auto r = std::make_unique<ToneRender>();
    r->Call.FirstSet = true;
    r->Call.Final = true;
    r->Render.HistogramRequest = true;
    r->Settings.Exposure.Active = 1;
    r->Settings.Exposure.HighlightRecovery = 0.4;
    r->Settings.Exposure.Contrast = 20;
    r->Settings.SplitTone = {30, 40, 200, 50, -20, 7, 1};
    OverlayValues brush;
    brush.Exposure = 0.7;
    brush.FillLight = 0.5;
    brush.Contrast = 30;
    brush.Saturation = 40;
    AddBrush(r->Settings.TuningGradients, mask, brush);
    DIBHandle result = r->Run(raw);
    SetOmpMaxThreads(GetProcessorCount());
    return std::pair{std::move(result), std::move(r)};
  };
  const auto [one, oneRender] = render(1);
  const auto [many, manyRender] = render(7);
  ASSERT_TRUE(one);
  EXPECT_TRUE(SameImage(one, many));
  for (const int set : {0, 1}) {
    EXPECT_TRUE(oneRender->Processor.GetHistogramSet(set) == manyRender->Processor.GetHistogramSet(set)) << set;
  }
}

}  // namespace
}  // namespace qor
