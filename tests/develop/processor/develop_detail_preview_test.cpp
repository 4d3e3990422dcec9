#include <gtest/gtest.h>

#include <functional>

#include "develop/processor/develop_detail_preview.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/develop_processor_probe.h"
#include "develop/processor/develop_queries.h"
#include "develop/stages/demosaic.h"
#include "effects/filters/warp/crop.h"
#include "image/dib_factory.h"
#include "image/row_driver.h"
#include "platform/rect.h"
#include "support/images.h"
#include "support/probes.h"
#include "support/strokes.h"

namespace qor {
namespace {

TEST(DevelopDetailPreview, WidensARectangleByTheCloneSourcesOfTheStrokesThatReachIt) {
  // On 100 x 50 a size of 0.02 is trunc(150 x 0.02 + 0.5) = 3 pixels, so the reach is trunc(0 + 0.5) + 3 / 2 = 1.
  // The stroke at (50, 25) copies from (20, 20), 30 to the left and 5 up: the rectangle must take in (19, 19).
  CDevelopParams s;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {CloneDab({0.5f, 0.5f}, {0.2f, 0.4f}, 0.02f),
                         // Far from the rectangle: its source does not count.
                         CloneDab({0.95f, 0.1f}, {0.0f, 0.0f}, 0.02f),
                         // Unreadable: skipped.
                         "1, 0.5,0.5, -1.0, 0.0, 12, 0.0,0.0, 0.5,0.5"};
  CDevelopProcessor processor;
  EXPECT_EQ(processor.WidenRectForCloneSources({45, 20, 60, 30}, s, {100, 50}), (RECT{19, 19, 60, 30}));
  s.CloneHeal.Active = 0;
  EXPECT_EQ(processor.WidenRectForCloneSources({45, 20, 60, 30}, s, {100, 50}), (RECT{45, 20, 60, 30}));
}

TEST(DevelopDetailPreview, WidensARectangleOfTheTurnedPictureExceptInTheGeometryView) {
  // Turned right, (x, y) of the 100 x 50 source lands at (49 - y, x): the stroke at (50, 25) at (24, 50), its source
  // (20, 20) at (29, 20), 5 to the right and 30 up. The geometry view shows the picture unturned, as above.
  CDevelopParams s;
  s.Rotation.Active = 1, s.Rotation.Rotate90 = 1;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {CloneDab({0.5f, 0.5f}, {0.2f, 0.4f}, 0.02f)};
  CDevelopProcessor turned;
  EXPECT_EQ(turned.WidenRectForCloneSources({20, 45, 30, 55}, s, {100, 50}), (RECT{20, 19, 30, 55}));
  CDevelopProcessor geometryView;
  DevelopRenderSettings r;
  r.Mode = DevelopMode::Geometry;
  geometryView.SetRenderSettings(r);
  EXPECT_EQ(geometryView.WidenRectForCloneSources({45, 20, 55, 30}, s, {100, 50}), (RECT{19, 19, 55, 30}));
  r.AllowFullRender = true;
  geometryView.SetRenderSettings(r);
  EXPECT_EQ(geometryView.WidenRectForCloneSources({20, 45, 30, 55}, s, {100, 50}), (RECT{20, 19, 30, 55}));
}

// Settings whose detail stage does nothing, so that the preview and the full render differ only in what they develop.
CDevelopParams Plain() {
  CDevelopParams s;
  s.Sharpening.Active = 0;
  s.NoiseReduction.Active = 0;
  return s;
}

using Edit = std::function<void(CDevelopParams&)>;

struct GeometryCase {
  const char* what;
  Edit edit;
};

// Quarter turns, crops and a pointwise colour change: a region develops to exactly the full render's pixels.
const GeometryCase kExactCases[] = {
    {"exposure", [](CDevelopParams& s) { s.Exposure.Active = 1, s.Exposure.Exposure = 0.6; }},
    {"turned right", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 1; }},
    {"turned left", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = -1; }},
    {"half turn", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 2; }},
    {"crop",
     [](CDevelopParams& s) {
       s.Crop.Active = 1;
       s.Crop.Left = 0.1, s.Crop.Top = 0.2, s.Crop.Right = 0.73, s.Crop.Bottom = 0.9;
     }},
    {"turned and cropped",
     [](CDevelopParams& s) {
       s.Rotation.Active = 1, s.Rotation.Rotate90 = 1;
       s.Crop.Active = 1;
       s.Crop.Left = 0.05, s.Crop.Top = 0.15, s.Crop.Right = 0.8, s.Crop.Bottom = 0.95;
       s.Exposure.Active = 1, s.Exposure.Exposure = -0.4;
     }},
};

// The warps resample, so a region lines up with the full render to within a pixel.
const GeometryCase kWarpCases[] = {
    {"straighten", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.StraightenAngle = 6.5; }},
    {"perspective", [](CDevelopParams& s) { s.Perspective.Active = 1, s.Perspective.Vertical = 25; }},
    {"lens", [](CDevelopParams& s) { s.LensDistortion.bActive = 1, s.LensDistortion.nCorrection = 35; }},
    {"stretching lens", [](CDevelopParams& s) { s.LensDistortion.bActive = 1, s.LensDistortion.nCorrection = -30; }},
};

DevelopRenderSettings RenderOf(const DIBHandle& source, DevelopMode mode) {
  DevelopRenderSettings r;
  r.Mode = mode;
  r.FirstSource = source;
  return r;
}

DIBHandle FullRender(const DIBHandle& source, const CDevelopParams& s) {
  CDevelopProcessor p;
  p.SetRenderSettings(RenderOf(source, DevelopMode::Full));
  return p.Apply(source, s);
}

// The preview's processor, as a host keeps it for the 100 % view.
struct Previewer {
  explicit Previewer(const DIBHandle& source) { p.SetRenderSettings(RenderOf(source, DevelopMode::Detail)); }
  DIBHandle operator()(const RECT& rect, const CDevelopParams& s) { return p.RenderDetailPreview(rect, s); }
  DIBHandle& Kept() { return DevelopProcessorProbe::Cache(p, 3); }
  CDevelopProcessor p;
};

// The mean absolute difference per channel of `a` and the same-size window of `b` at (x, y).
double MeanDifference(const DIBHandle& a, const DIBHandle& b, int x, int y) {
  double sum = 0;
  for (int row = 0; row < a->GetHeight(); ++row) {
    for (int col = 0; col < a->GetWidth(); ++col) {
      const Bgr24 u = PixelAt<Bgr24>(a, col, row);
      const Bgr24 v = PixelAt<Bgr24>(b, col + x, row + y);
      sum += std::abs(u.B - v.B) + std::abs(u.G - v.G) + std::abs(u.R - v.R);
    }
  }
  return sum / (3.0 * a->GetWidth() * a->GetHeight());
}

TEST(DevelopDetailPreview, IsTheSameRectangleOfTheFullRenderForPointwiseSettingsQuarterTurnsAndCrop) {
  const DIBHandle source = MakeScene(61, 43);
  for (const GeometryCase& c : kExactCases) {
    CDevelopParams s = Plain();
    c.edit(s);
    const DIBHandle full = FullRender(source, s);
    ASSERT_TRUE(full) << c.what;
    // An odd rectangle off the centre, and one on the developed picture's bottom-right corner.
    const SIZE developed = full->GetSize();
    for (const RECT rect : {RECT{3, 5, 20, 12}, RECT{developed.cx - 9, developed.cy - 6, developed.cx, developed.cy}}) {
      Previewer preview(source);
      const DIBHandle result = preview(rect, s);
      ASSERT_TRUE(result) << c.what;
      EXPECT_EQ(result->GetName(), "DevelopMode.DetailPreview");
      EXPECT_TRUE(SameImage(result, CropDIB(full, rect))) << c.what;
    }
  }
}

TEST(DevelopDetailPreview, TakesInTheCloneSourcesOfTheStrokesOverItsRectangle) {
  // A stroke in the middle copies from the top-left: the preview of the middle shows the copied pixels, which lie far
  // outside the rectangle.
  const DIBHandle source = MakeScene(61, 43);
  CDevelopParams s = Plain();
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {CloneDab({0.5f, 0.5f}, {0.2f, 0.25f}, 0.08f)};
  const DIBHandle full = FullRender(source, s);
  ASSERT_TRUE(full);
  const RECT rect{24, 15, 37, 28};
  ASSERT_FALSE(SameImage(CropDIB(full, rect), CropDIB(source, rect))) << "the stroke paints the rectangle";
  Previewer preview(source);
  const DIBHandle result = preview(rect, s);
  ASSERT_TRUE(result);
  EXPECT_TRUE(SameImage(result, CropDIB(full, rect)));
}

TEST(DevelopDetailPreview, LinesUpWithTheFullRenderWithinAPixelForEachWarp) {
  const DIBHandle source = MakeScene(91, 63);
  for (const GeometryCase& c : kWarpCases) {
    CDevelopParams s = Plain();
    c.edit(s);
    const DIBHandle full = FullRender(source, s);
    ASSERT_TRUE(full) << c.what;
    const RECT rect{30, 20, 55, 37};
    Previewer preview(source);
    const DIBHandle result = preview(rect, s);
    ASSERT_TRUE(result) << c.what;
    ASSERT_EQ(result->GetSize(), SizeOf(rect)) << c.what;
    // The inner part of the preview, compared with the full render shifted by up to a pixel each way: the best shift
    // must be no shift at all or a neighbour, and the match there close.
    const DIBHandle inner = CropDIB(result, {2, 2, 23, 15});
    double best = 1e9;
    int bestX = 99, bestY = 99;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const double d = MeanDifference(inner, full, rect.left + 2 + dx, rect.top + 2 + dy);
        if (d < best) best = d, bestX = dx, bestY = dy;
      }
    }
    EXPECT_LE(std::abs(bestX), 1) << c.what;
    EXPECT_LE(std::abs(bestY), 1) << c.what;
    EXPECT_LT(best, 2.0) << c.what;
  }
}

// Red and green on even storage rows, green and blue on odd ones.
constexpr std::uint32_t kBayer = 0x94949494u;

// A camera mosaic of odd width: each pixel holds its one sample in the word of its colour. With `down` stacked
// sub-images the pattern runs over every down-th storage row, as the demosaic reads them.
DIBHandle MakeMosaic(int width, int height, int down = 1) {
  return MakeImage<Rgba64>(width, height, [&](int x, int y) {
    std::array<std::uint16_t, 4> words{};
    // Rows of the pattern count in storage order, from the bottom.
    words[CFAColourAt(kBayer, (height - 1 - y) / down, x)] =
        static_cast<std::uint16_t>(300 + 61 * x + 83 * y + (x * y % 5) * 150);
    return Rgba64{words[0], words[1], words[2], words[3]};
  });
}

DevelopRenderSettings RawRender(const DIBHandle& source, DevelopMode mode, bool lens) {
  DevelopRenderSettings r = RenderOf(source, mode);
  r.IsRaw = true;
  r.Demosaic = true;
  r.EightBitOutput = true;
  r.Raw.CfaPattern = kBayer;
  r.Raw.WhiteBalance = {2.0, 1.0, 1.5, 1.0};
  r.AsShotWhiteBalance = {2.0, 1.0, 1.5, 1.0};
  if (lens) {
    std::array<dng_vector, kMaxColorPlanes> radial, tangential;
    radial[0] = dng_vector(4);
    radial[0][0] = 1.0, radial[0][1] = 0.06;
    tangential[0] = dng_vector(2);
    // Off the middle, so that a region measured from its own centre would be bent differently.
    r.Raw.RenderProfile.LensWarp = dng_warp_params_rectilinear(1, radial, tangential, {0.45, 0.6});
  }
  return r;
}

TEST(DevelopDetailPreview, ARawRegionIsDemosaicedAndLensCorrectedAsInTheFullRender) {
  const DIBHandle mosaic = MakeMosaic(63, 45);
  CDevelopParams turned(true);
  turned.Sharpening.Active = 0, turned.NoiseReduction.Active = 0;
  turned.Rotation.Active = 1, turned.Rotation.Rotate90 = -1;
  CDevelopParams plain(true);
  plain.Sharpening.Active = 0, plain.NoiseReduction.Active = 0;
  for (const bool lens : {false, true}) {
    for (const CDevelopParams& s : {plain, turned}) {
      CDevelopProcessor full;
      full.SetRenderSettings(RawRender(mosaic, DevelopMode::Full, lens));
      const DIBHandle expected = full.Apply(mosaic, s);
      ASSERT_TRUE(expected) << lens;
      // Odd corners, which the demosaic's pattern does not start at, inside and at the picture's corners, where the
      // region has no room to grow.
      for (const RECT rect : {RECT{7, 9, 26, 20}, RECT{0, 0, 13, 11},
                              RECT{Width(expected->GetRect()) - 11, Height(expected->GetRect()) - 9,
                                   Width(expected->GetRect()), Height(expected->GetRect())}}) {
        CDevelopProcessor preview;
        preview.SetRenderSettings(RawRender(mosaic, DevelopMode::Detail, lens));
        const DIBHandle result = preview.RenderDetailPreview(rect, s);
        ASSERT_TRUE(result) << lens << " " << rect.left;
        EXPECT_TRUE(SameImage(result, CropDIB(expected, rect)))
            << "lens " << lens << " turned " << s.Rotation.Active << " at " << rect.left << "," << rect.top;
      }
    }
  }
}

TEST(DevelopDetailPreview, ARegionOfAMosaicOfStackedSubImagesIsAsInTheFullRender) {
  // Sub-images stacked row by row: the demosaic works on every down-th row, so its border and reach count in groups
  // of that many rows. Rectangles near the bottom edge, in the middle and near the top, each of odd size.
  CDevelopParams plain(true);
  plain.Sharpening.Active = 0, plain.NoiseReduction.Active = 0;
  for (const int down : {2, 4}) {
    const DIBHandle mosaic = MakeMosaic(47, 91, down);
    DevelopRenderSettings fullRender = RawRender(mosaic, DevelopMode::Full, false);
    fullRender.Raw.SubImagesDown = down;
    CDevelopProcessor full;
    full.SetRenderSettings(fullRender);
    const DIBHandle expected = full.Apply(mosaic, plain);
    ASSERT_TRUE(expected);
    for (const RECT rect : {RECT{5, 70, 24, 83}, RECT{11, 31, 30, 52}, RECT{20, 3, 37, 16}}) {
      DevelopRenderSettings r = RawRender(mosaic, DevelopMode::Detail, false);
      r.Raw.SubImagesDown = down;
      CDevelopProcessor preview;
      preview.SetRenderSettings(r);
      const DIBHandle result = preview.RenderDetailPreview(rect, plain);
      ASSERT_TRUE(result) << down << " " << rect.top;
      EXPECT_TRUE(SameImage(result, CropDIB(expected, rect))) << down << " " << rect.top;
    }
  }
}

// The largest block of pixels that `run` allocates.
template <class Run>
std::size_t LargestAllocation(const Run& run) {
  std::size_t largest = 0;
  CDIBFactory::GetInstance()->SetAllocationGate([&](std::size_t bytes) {
    largest = std::max(largest, bytes);
    return true;
  });
  run();
  CDIBFactory::GetInstance()->SetAllocationGate({});
  return largest;
}

TEST(DevelopDetailPreview, DevelopsOnlyThePartOfTheSourceThatItsRectangleNeeds) {
  // Every stage, the warp and the colour render included, is given images of about the rectangle's size: none of the
  // images made on the way holds more than a small part of the 201 x 151 source.
  const DIBHandle source = MakeScene(201, 151);
  CDevelopParams s = Plain();
  s.Rotation.Active = 1, s.Rotation.Rotate90 = 1, s.Rotation.StraightenAngle = 3.0;
  s.Exposure.Active = 1, s.Exposure.Exposure = 0.3;
  s.Lighting.Active = 1, s.Lighting.Mode = 2;
  const RECT rect{70, 90, 81, 107};
  Previewer preview(source);
  DIBHandle result;
  const std::size_t largest = LargestAllocation([&] { result = preview(rect, s); });
  ASSERT_TRUE(result);
  EXPECT_EQ(preview.Kept()->GetSize(), SizeOf(rect));
  const std::size_t sourceBytes = std::size_t{201} * 151 * 3;
  EXPECT_LT(largest, sourceBytes / 20) << "largest " << largest;

  // The full render of the same settings needs whole-picture images: the measure sees them.
  EXPECT_GT(LargestAllocation([&] { ASSERT_TRUE(FullRender(source, s)); }), sourceBytes / 2);
}

TEST(DevelopDetailPreview, KeepsItsDevelopedPartUntilAnInputOfItChanges) {
  const DIBHandle source = MakeScene(41, 29);
  Previewer preview(source);
  CDevelopParams s = Plain();
  const RECT rect{4, 3, 17, 12};
  const DIBHandle first = preview(rect, s);
  ASSERT_TRUE(first);
  const CDIB* const kept = preview.Kept().Get();
  // With no detail step the result is a copy: what the caller does with it cannot change the kept part.
  EXPECT_NE(first.Get(), kept);

  // The detail stage alone runs again for a change of sharpening: the developed part stays.
  s.Sharpening.Active = 1, s.Sharpening.Amount = 80;
  const DIBHandle sharpened = preview(rect, s);
  ASSERT_TRUE(sharpened);
  EXPECT_EQ(preview.Kept().Get(), kept);
  EXPECT_FALSE(SameImage(sharpened, preview.Kept()));

  // The top-left corner of a straightened picture, where the fill colour shows.
  const RECT corner{0, 0, 13, 9};
  const struct {
    const char* what;
    std::function<void(CDevelopParams&, DevelopRenderSettings&)> change;
    RECT rect;
  } changes[] = {
      {"another rectangle", [](CDevelopParams&, DevelopRenderSettings&) {}, RECT{1, 0, 13, 9}},
      {"exposure", [](CDevelopParams& p, DevelopRenderSettings&) { p.Exposure.Active = 1, p.Exposure.Exposure = 1; },
       corner},
      {"another source of the same size",
       [](CDevelopParams&, DevelopRenderSettings& r) { r.FirstSource = MakeNoise(41, 29, PF_BGR24); }, corner},
      {"the fill colour", [](CDevelopParams&, DevelopRenderSettings& r) { r.FillColour = 0x00FF00; }, corner},
  };
  for (const auto& c : changes) {
    Previewer fresh(source);
    CDevelopParams before = Plain();
    before.Rotation.Active = 1, before.Rotation.StraightenAngle = 10;
    ASSERT_TRUE(fresh(corner, before));
    const DIBHandle old = fresh.Kept();
    CDevelopParams after = before;
    DevelopRenderSettings r = fresh.p.GetRenderSettings();
    c.change(after, r);
    fresh.p.SetRenderSettings(r);
    const DIBHandle changed = fresh(c.rect, after);
    ASSERT_TRUE(changed) << c.what;
    ASSERT_TRUE(fresh.Kept()) << c.what;
    EXPECT_NE(fresh.Kept().Get(), old.Get()) << c.what;
    // What was rebuilt is what a new processor makes.
    Previewer cold(r.FirstSource);
    cold.p.SetRenderSettings(r);
    EXPECT_TRUE(SameImage(changed, cold(c.rect, after))) << c.what;
  }
}

TEST(DevelopDetailPreview, ACancelGivesNothingAndKeepsNothing) {
  const DIBHandle source = MakeScene(41, 29);
  CDevelopParams s = Plain();
  s.Rotation.Active = 1, s.Rotation.StraightenAngle = 4;
  s.Exposure.Active = 1, s.Exposure.Exposure = 0.5;
  ProgressLog count;
  s.SetProgress(count.Get());
  ASSERT_TRUE(Previewer(source)({2, 2, 30, 20}, s));
  const int reports = static_cast<int>(count.Calls().size());
  ASSERT_GE(reports, 2);
  // A cancel at every report of the stages.
  for (int at = 0; at < reports; ++at) {
    Previewer preview(source);
    ProgressLog log(at);
    s.SetProgress(log.Get());
    EXPECT_FALSE(preview({2, 2, 30, 20}, s)) << at;
    EXPECT_FALSE(preview.Kept()) << at;
    s.SetProgress({});
    EXPECT_TRUE(preview({2, 2, 30, 20}, s)) << "a later call builds it " << at;
  }
}

TEST(DevelopDetailPreview, RefusesRectanglesAndSourcesThatItCannotDevelop) {
  const DIBHandle source = MakeScene(41, 29);
  CDevelopParams turned = Plain();
  turned.Rotation.Active = 1, turned.Rotation.Rotate90 = 1;
  const struct {
    const char* what;
    DIBHandle first;
    bool raw;
    CDevelopParams settings;
    RECT rect;
  } cases[] = {
      {"empty", source, false, Plain(), {5, 5, 5, 9}},
      {"negative", source, false, Plain(), {-3, 2, 8, 9}},
      {"upside down", source, false, Plain(), {8, 9, 3, 2}},
      {"wholly outside", source, false, Plain(), {50, 40, 60, 50}},
      {"leaving the picture", source, false, Plain(), {30, 20, 45, 25}},
      // Turned right the developed picture is 29 x 41, so a rectangle 35 wide leaves it.
      {"leaving the turned picture", source, false, turned, {0, 0, 35, 10}},
      {"no source", DIBHandle{}, false, Plain(), {1, 1, 5, 5}},
      {"a RAW source that is not 64-bit", source, true, Plain(), {1, 1, 5, 5}},
  };
  for (const auto& c : cases) {
    CDevelopProcessor p;
    DevelopRenderSettings r = RenderOf(c.first, DevelopMode::Detail);
    r.IsRaw = c.raw;
    p.SetRenderSettings(r);
    EXPECT_FALSE(p.RenderDetailPreview(c.rect, c.settings)) << c.what;
    EXPECT_FALSE(DevelopProcessorProbe::Cache(p, 3)) << c.what;
  }
}

TEST(DevelopDetailPreview, ADeepSourceGivesAnEightBitPreview) {
  const DIBHandle deep = MakeScene(23, 17, PF_RGBA64);
  Previewer preview(deep);
  const DIBHandle result = preview({1, 2, 12, 9}, Plain());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetPixelFormat(), PF_BGR24);
  EXPECT_EQ(result->GetSize(), (SIZE{11, 7}));
}

TEST(DevelopDetailPreview, AlignsAMosaicRegionToThePatternWithRoomForTheDemosaic) {
  const struct {
    const char* what;
    SIZE image;
    int subImages;
    RECT region;
    RECT widened;
    RECT inner;
  } cases[] = {
      // 3 pixels on every side; the left edge 4 and the bottom's distance 6 are even already.
      {"inside", {40, 30}, 1, {7, 6, 20, 21}, {4, 3, 23, 24}, {3, 3, 16, 18}},
      // No room on the left or at the top: only the right and bottom grow.
      {"top-left corner", {40, 30}, 1, {0, 0, 9, 7}, {0, 0, 12, 10}, {0, 0, 9, 7}},
      // The left edge 4 - 3 = 1 is odd and moves to 0.
      {"odd left", {41, 31}, 1, {4, 5, 11, 12}, {0, 2, 14, 15}, {4, 3, 11, 10}},
      // Two sub-images: the bottom at 13 is 7 from the bottom edge and moves 3 down, the left at 3 moves 3 left.
      {"two sub-images", {20, 20}, 2, {6, 4, 10, 10}, {0, 1, 13, 16}, {6, 3, 10, 9}},
      // No room on the right or at the bottom.
      {"bottom-right corner", {21, 15}, 1, {12, 8, 21, 15}, {8, 5, 21, 15}, {4, 3, 13, 10}},
  };
  for (const auto& c : cases) {
    DevelopRenderSettings r;
    r.IsRaw = true;
    r.Raw.SubImagesDown = r.Raw.SubImagesAcross = c.subImages;
    RECT region = c.region;
    EXPECT_EQ(AlignMosaicRect(r, c.image, region), c.inner) << c.what;
    EXPECT_EQ(region, c.widened) << c.what;
  }
  DevelopRenderSettings rgb;
  RECT region{5, 6, 20, 30};
  EXPECT_EQ(AlignMosaicRect(rgb, {40, 40}, region), (RECT{0, 0, 20, 30}));
  EXPECT_EQ(region, (RECT{5, 6, 20, 30}));
}

}  // namespace
}  // namespace qor
