#include "develop/processor/clone_heal_stage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "develop/processor/develop_processor.h"
#include "develop/processor/stroke_instructions.h"
#include "develop/settings/develop_params.h"
#include "image/dib_factory.h"
#include "platform/trace.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(ClipCloneSourceRect, MovesTheTargetAndCutsItShortOfTheLastColumnAndRow) {
  const SIZE image{15, 11};
  const struct {
    const char* what;
    RECT target;
    POINT source, targetPoint;
    std::optional<CloneSourceClip> expected;
  } cases[] = {
      {"inside", {2, 3, 6, 7}, {10, 5}, {8, 4}, CloneSourceClip{{4, 4, 8, 8}, {0, 0}}},
      {"before the left and top", {1, 1, 5, 4}, {0, 0}, {3, 2}, CloneSourceClip{{0, 0, 2, 2}, {2, 1}}},
      {"beyond the right and bottom", {8, 5, 14, 11}, {3, 2}, {1, 1}, CloneSourceClip{{10, 6, 14, 10}, {0, 0}}},
      {"ends at column 1", {2, 2, 5, 5}, {0, 0}, {4, 0}, CloneSourceClip{{0, 2, 1, 5}, {2, 0}}},
      {"ends at column 0", {2, 2, 5, 5}, {0, 0}, {5, 0}, std::nullopt},
      {"ends at row 0", {2, 2, 5, 5}, {0, 0}, {0, 5}, std::nullopt},
      {"starts at column W - 1", {2, 2, 5, 5}, {12, 0}, {0, 0}, std::nullopt},
      {"starts at row H - 1", {2, 2, 5, 5}, {0, 8}, {0, 0}, std::nullopt},
      {"starts at row H - 2", {2, 2, 5, 5}, {0, 7}, {0, 0}, CloneSourceClip{{2, 9, 5, 10}, {0, 0}}},
      {"inverted", {6, 2, 5, 5}, {0, 0}, {0, 0}, std::nullopt},
      {"far apart", {2, 2, 5, 5}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, std::nullopt},
      {"far before",
       {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
       {0, 0},
       {0, 0},
       CloneSourceClip{{0, 0, 14, 10}, {INT_MAX, INT_MAX}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipCloneSourceRect(c.target, c.source, c.targetPoint, image), c.expected) << c.what;
  }
}

TEST(GainGamma64, GainsEachWordByItsOwnChannelThenRaisesItToThePower) {
  // Worked out in double with single precision products: t = round(w g), then 65535 (t / 65535)^0.5, ties to even
  // (65535 x 0.5 = 32767.5 gives 32768, 12345 x 0.5 = 6172.5 gives 6172). The fourth gain of 2 passes white and is held
  // there.
  const std::array<double, 4> gains{0.5, 1.0, 0.25, 2.0};
  const Rows<Rgba64> in{{{40000, 12345, 65535, 1001}, {12345, 65535, 1001, 30001}, {65535, 1001, 30001, 40000}},
                        {{1001, 30001, 40000, 0}, {30001, 0, 12345, 65535}, {0, 40000, 0, 12345}}};
  const Rows<Rgba64> out{{{36204, 28443, 32768, 11454}, {20112, 65535, 4048, 62708}, {46341, 8099, 22170, 65535}},
                         {{5724, 44341, 25600, 0}, {31353, 0, 14221, 65535}, {0, 51200, 0, 40225}}};
  const DIBHandle source = MakeImage(in);
  source->AddFlags(DevelopFlagDemosaiced);
  const DIBHandle result = GainGamma64(source, gains, 0.5);
  ASSERT_TRUE(result);
  EXPECT_EQ(RowsOf<Rgba64>(result), out);
  EXPECT_EQ(RowsOf<Rgba64>(source), in);
  EXPECT_EQ(result->GetFlags(), DevelopFlagDemosaiced);
  EXPECT_TRUE(SameImage(GainGamma64(InStrips(source), gains, 0.5), result));
  // A picture of 65536 pixels or more goes through tables of the levels, with the same results.
  const auto tiled = [](const Rows<Rgba64>& tile) {
    return MakeImage<Rgba64>(257, 256, [&](int x, int y) { return tile[y % 2][x % 3]; });
  };
  EXPECT_TRUE(SameImage(GainGamma64(tiled(in), gains, 0.5), tiled(out)));

  EXPECT_FALSE(GainGamma64(MakeScene(5, 3, PF_BGR24), gains, 0.5));
  EXPECT_FALSE(GainGamma64(MakeScene(5, 3, PF_Grey16), gains, 0.5));
  EXPECT_FALSE(GainGamma64({}, gains, 0.5));
}

TEST(GammaGain64InPlace, RaisesEachWordToThePowerThenGainsItByItsOwnChannel) {
  // 65535 (w / 65535)^2 g, ties to even, held to 0..65535: 32768 gives 16384.25 before its gain.
  const std::array<double, 4> gains{1.0, 0.5, 2.0, 1.0};
  const DIBHandle image =
      MakeImage(Rows<Rgba64>{{{32768, 12345, 60000, 100}, {65535, 65535, 32768, 12345}, {0, 60000, 12345, 32768}}});
  ASSERT_TRUE(GammaGain64InPlace(image, gains, 2.0));
  EXPECT_EQ(RowsOf<Rgba64>(image),
            (Rows<Rgba64>{{{16384, 1163, 65535, 0}, {65535, 32768, 32768, 2325}, {0, 27466, 4651, 16384}}}));

  const DIBHandle colour = MakeScene(5, 3, PF_BGR24);
  const ByteRows before = BytesOf(colour);
  EXPECT_FALSE(GammaGain64InPlace(colour, gains, 2.0));
  EXPECT_EQ(BytesOf(colour), before);
  EXPECT_FALSE(GammaGain64InPlace({}, gains, 2.0));

  const DIBHandle large = MakeFlat(300, 250, Rgba64{32768, 12345, 60000, 100});
  ASSERT_TRUE(GammaGain64InPlace(large, gains, 2.0));
  EXPECT_TRUE(SameImage(large, MakeFlat(300, 250, Rgba64{16384, 1163, 65535, 0})));
}

TEST(HasActiveTuningOverlays, LooksAtTheThreeTuningListsAndNoOther) {
  const auto withOverlay = [](OverlayList CDevelopParams::*list) {
    CDevelopParams s;
    OverlayList& overlays = s.*list;
    overlays.Active = 1;
    overlays.SetRecord(0, MakeFlat<Grey8>(3, 2, 255), {.Exposure = 0.5}, 1, 1);
    return HasActiveTuningOverlays(s);
  };
  EXPECT_FALSE(HasActiveTuningOverlays(CDevelopParams()));
  EXPECT_TRUE(withOverlay(&CDevelopParams::TuningBrushes));
  EXPECT_TRUE(withOverlay(&CDevelopParams::TuningGradients));
  EXPECT_TRUE(withOverlay(&CDevelopParams::TuningRadialGradients));
  EXPECT_FALSE(withOverlay(&CDevelopParams::DetailBrushes));
}

// ---- The stage ----

// The picture that the fractions of the strokes below refer to: odd in width, lopsided, W + H = 72, so that a size of
// 4 / 72 is a brush of 4 pixels.
constexpr SIZE kSource{45, 27};

// The text of a stroke through `points` (pixels of a source of `source`), whose brush is `diameter` pixels wide and
// whose pixels come from `from` for `to`.
std::string StrokeText(const std::vector<POINT>& points, int diameter, float feather, int tool, POINT from, POINT to,
                       SIZE source = kSource) {
  CRepairToolInstructions stroke;
  const auto fraction = [&](POINT p) {
    return StrokePoint{static_cast<float>(p.x) / source.cx, static_cast<float>(p.y) / source.cy};
  };
  for (const POINT p : points) stroke.Points.push_back(fraction(p));
  stroke.Size = static_cast<float>(diameter) / static_cast<float>(source.cx + source.cy);
  stroke.Feather = feather;
  stroke.ToolCode = tool;
  stroke.SourcePoint = fraction(from);
  stroke.TargetPoint = fraction(to);
  return stroke.Serialize();
}

// A hard clone of 4 pixels at `at` from `from`. Its stamp is the disc of radius 2 about (2, 2) of a 4 x 4 square,
// stored rows from the bottom: columns x - 1 to x + 1 of rows y - 2 to y counted from the top.
std::string CloneText(POINT at, POINT from) { return StrokeText({at}, 4, 0.0f, 12, from, at); }
RECT HardBlock(POINT at) { return {at.x - 1, at.y - 2, at.x + 2, at.y + 1}; }

CDevelopParams WithStrokes(std::vector<std::string> strokes) {
  CDevelopParams s;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = std::move(strokes);
  return s;
}

CloneHealCacheHandle CacheOf(DIBHandle image, std::vector<std::string> recorded = {}) {
  CloneHealCacheHandle cache(std::make_shared<CCloneHealCacheMgr>());
  cache->SetCachedDIB(std::move(image));
  for (std::string& text : recorded) cache->AddInstruction(std::move(text));
  return cache;
}

std::vector<std::string> StrokesOf(const CCloneHealCacheMgr& cache) {
  std::vector<std::string> strokes;
  strokes.reserve(static_cast<std::size_t>(cache.GetInstructionCount()));
  for (int i = 0; i < cache.GetInstructionCount(); ++i) strokes.push_back(cache.GetInstruction(i));
  return strokes;
}

bool Inside(int x, int y, const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A stroke's mask is white laid over black through the stamp, and a grey composite never quite copies: full cover is
// 255 x 255 >> 8 = 254 (65534 at 16 bits). So a covered pixel moves (l - b) x 254 >> 8 of the way to the clone's
// pixel l, and keeps its fourth word.
template <class Pixel>
Pixel Covered(Pixel b, const Pixel& l) {
  constexpr bool kDeep = sizeof(Pixel) == 8;
  const auto mix = [](int from, int to) { return from + (((to - from) * (kDeep ? 65534 : 254)) >> (kDeep ? 16 : 8)); };
  return WithRgb(b, mix(b.R, l.R), mix(b.G, l.G), mix(b.B, l.B));
}

// Every pixel of `result` is that of `before` but in `block`, where the clone brings the pixels of `before` moved by
// `shift`. The last column and row of the picture are no source: a pixel whose source lies there or beyond keeps its
// own value.
template <class Pixel>
void ExpectMovedBlock(const DIBHandle& result, const DIBHandle& before, const RECT& block, POINT shift) {
  ASSERT_TRUE(result);
  ASSERT_EQ(result->GetSize(), before->GetSize());
  const RECT sources{0, 0, before->GetWidth() - 1, before->GetHeight() - 1};
  for (int y = 0; y < result->GetHeight(); ++y) {
    for (int x = 0; x < result->GetWidth(); ++x) {
      const Pixel own = PixelAt<Pixel>(before, x, y);
      const bool moved = Inside(x, y, block) && Inside(x + shift.x, y + shift.y, sources);
      EXPECT_EQ(PixelAt<Pixel>(result, x, y),
                moved ? Covered(own, PixelAt<Pixel>(before, x + shift.x, y + shift.y)) : own)
          << "at " << x << ", " << y << (moved ? " in the block" : "");
    }
  }
}

TEST(CloneHealStage, AnswersFromTheCacheOrDropsItWithoutStrokes) {
  const DIBHandle picture = MakeScene(9, 5);
  const std::string stroke = CloneText({4, 2}, {6, 2});
  const DevelopRenderSettings render;

  EXPECT_FALSE(RenderCloneHealStrokes(render, WithStrokes({stroke}), {}, kSource, nullptr));
  EXPECT_FALSE(RenderCloneHealStrokes(render, WithStrokes({stroke}), CacheOf({}), kSource, nullptr));

  // Holding the settings' strokes, letter case aside, the cache gives its own picture.
  std::string shouted = stroke;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [held, wanted] : {std::pair{stroke, stroke}, std::pair{shouted, stroke}}) {
    const CloneHealCacheHandle current = CacheOf(picture, {held});
    EXPECT_EQ(RenderCloneHealStrokes(render, WithStrokes({wanted}), current, kSource, nullptr).Get(), picture.Get());
  }
  const CloneHealCacheHandle none = CacheOf(picture);
  EXPECT_EQ(RenderCloneHealStrokes(render, WithStrokes({}), none, kSource, nullptr).Get(), picture.Get());

  // Inactive, or without strokes, the cache goes whole: listed strokes without their picture would stay stale.
  CDevelopParams inactive = WithStrokes({stroke, stroke});
  inactive.CloneHeal.Active = 0;
  for (const CDevelopParams& s : {inactive, WithStrokes({})}) {
    const CloneHealCacheHandle stale = CacheOf(picture, {stroke});
    EXPECT_FALSE(RenderCloneHealStrokes(render, s, stale, kSource, nullptr));
    EXPECT_FALSE(stale->GetCachedDIB());
    EXPECT_EQ(stale->GetInstructionCount(), 0);
  }

  // The processor's operation is the stage with its render settings.
  CDevelopProcessor processor;
  const CloneHealCacheHandle cache = CacheOf(picture);
  const DIBHandle painted = processor.RenderCloneHeal(WithStrokes({stroke}), cache, {9, 5}, nullptr);
  ASSERT_TRUE(painted);
  EXPECT_EQ(painted->GetFlags() & DevelopFlagCloneHealRendered, DevelopFlagCloneHealRendered);
  EXPECT_EQ(cache->GetCachedDIB().Get(), painted.Get());
}

TEST(CloneHealStage, TimesThePaintingUnderItsOwnLabel) {
  std::vector<std::string> traces;
  SetTraceSink([&](std::string_view text) { traces.emplace_back(text); });
  const DIBHandle painted =
      RenderCloneHealStrokes({}, WithStrokes({CloneText({4, 2}, {6, 2})}), CacheOf(MakeScene(9, 5)), {9, 5}, nullptr);
  SetTraceSink({});
  ASSERT_TRUE(painted);
  ASSERT_EQ(traces.size(), 1u);
  const std::string label = "HHHHHHHHHHHHHHHHEAEEEEEEEEEEEEEEEEEEEEALING\n: ";
  EXPECT_EQ(traces[0].substr(0, label.size()), label);
  EXPECT_EQ(traces[0].substr(traces[0].size() - 4), " ms\n");
}

TEST(CloneHealStage, ClonesOntoThePlaceWhereTheMapperPutsTheStroke) {
  // The stroke at P = (20, 14) of the 45 x 27 source takes its pixels from S = (30, 18). On the picture both are
  // carried as the geometry carries a source pixel, so that the block about P' is the one about S' moved by P' - S'.
  const POINT p{20, 14};
  const POINT s{30, 18};
  const auto quarterTurn = [](CDevelopParams& settings) { settings.Rotation = {.Active = 1, .Rotate90 = 1}; };
  CropGroup crop;
  crop.Active = 1;
  crop.Left = 0.2;
  crop.Top = 0.25;
  crop.Right = 0.9;
  crop.Bottom = 1.0;
  const struct {
    const char* what;
    void (*change)(CDevelopParams&);
    const CropGroup* cropOverride;
    DevelopMode mode;
    PixelFormatCode format;
    SIZE canvas;
    POINT p, s;
  } cases[] = {
      {"no geometry", nullptr, nullptr, DevelopMode::Full, PF_BGR24, kSource, p, s},
      {"no geometry, 16 bits", nullptr, nullptr, DevelopMode::Full, PF_RGBA64, kSource, p, s},
      // 90 degrees clockwise: (x, y) goes to (26 - y, x).
      {"quarter turn", quarterTurn, nullptr, DevelopMode::Full, PF_BGR24, {27, 45}, {12, 20}, {8, 30}},
      // Left trunc(45 x 0.2 + 0.5) = 9, top trunc(27 x 0.25 + 0.5) = 7, 32 x 20 kept.
      {"crop override", nullptr, &crop, DevelopMode::Full, PF_BGR24, {32, 20}, {11, 7}, {21, 11}},
      // The geometry view shows the picture before its geometry.
      {"geometry view", quarterTurn, &crop, DevelopMode::Geometry, PF_BGR24, kSource, p, s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDevelopParams settings = WithStrokes({CloneText(p, s)});
    if (c.change) c.change(settings);
    DevelopRenderSettings render;
    render.Mode = c.mode;
    const DIBHandle picture = MakeScene(c.canvas.cx, c.canvas.cy, c.format);
    const DIBHandle before = CopyDIB(picture);
    const CloneHealCacheHandle cache = CacheOf(picture);
    const DIBHandle result = RenderCloneHealStrokes(render, settings, cache, kSource, c.cropOverride);
    const POINT shift{c.s.x - c.p.x, c.s.y - c.p.y};
    if (c.format == PF_RGBA64) {
      ExpectMovedBlock<Rgba64>(result, before, HardBlock(c.p), shift);
    } else {
      ExpectMovedBlock<Bgr24>(result, before, HardBlock(c.p), shift);
    }
    EXPECT_TRUE(SameImage(picture, before));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetFlags() & DevelopFlagCloneHealRendered, DevelopFlagCloneHealRendered);
    EXPECT_EQ(StrokesOf(*cache), settings.CloneHeal.Strokes);
  }
}

TEST(CloneHealStage, TakesNoSourcePixelsFromBeyondThePictureOrItsLastColumnAndRow) {
  const struct {
    POINT p, s;
  } cases[] = {
      {{41, 14}, {43, 14}},  // The block's right column would take column 44, the last.
      {{2, 14}, {0, 14}},    // Its left column would take column -1.
      {{20, 24}, {20, 25}},  // Its bottom row would take row 26, the last.
      {{20, 2}, {20, 0}},    // Its top rows would take rows -2 and -1.
  };
  const DIBHandle picture = MakeScene(kSource.cx, kSource.cy);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << " from " << c.s.x << ", " << c.s.y);
    const DIBHandle result =
        RenderCloneHealStrokes({}, WithStrokes({CloneText(c.p, c.s)}), CacheOf(picture), kSource, nullptr);
    ExpectMovedBlock<Bgr24>(result, picture, HardBlock(c.p), {c.s.x - c.p.x, c.s.y - c.p.y});
  }
}

TEST(CloneHealStage, PaintsRawPicturesBalancedAndEncodedAndGivesThemBackLinear) {
  // The mirror of a RAW source reverses its rows: (x, y) goes to (x, 26 - y).
  DevelopRenderSettings render;
  render.IsRaw = true;
  render.Raw.Mirror = true;
  render.Raw.WhiteBalance = {2.0, 1.0, 1.5, 1.0};
  const POINT p{20, 12};
  const POINT s{30, 8};
  const DIBHandle picture = MakeScene(kSource.cx, kSource.cy, PF_RGBA64);
  const DIBHandle before = CopyDIB(picture);
  const CDevelopParams settings = WithStrokes({CloneText({20, 14}, {30, 18})});
  const DIBHandle result = RenderCloneHealStrokes(render, settings, CacheOf(picture), kSource, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetFlags() & DevelopFlagCloneHealRendered, DevelopFlagCloneHealRendered);
  // Gains of 1, 1/2, 3/4 and 1/2 and the powers 5/9 and 1.8 round twice on the way there and back: each costs at most
  // half a level, and the way back multiplies the first by at most 2 and the second by at most 1.8 x 2.
  const RECT block = HardBlock(p);
  int worst = 0;
  for (int y = 0; y < kSource.cy; ++y) {
    for (int x = 0; x < kSource.cx; ++x) {
      const Rgba64 own = PixelAt<Rgba64>(before, x, y);
      const Rgba64 want =
          Inside(x, y, block) ? Covered(own, PixelAt<Rgba64>(before, x + s.x - p.x, y + s.y - p.y)) : own;
      const Rgba64 got = PixelAt<Rgba64>(result, x, y);
      for (const auto word : {&Rgba64::R, &Rgba64::G, &Rgba64::B, &Rgba64::A}) {
        worst = std::max(worst, std::abs(int{got.*word} - int{want.*word}));
      }
    }
  }
  EXPECT_LE(worst, 3);

  // With nothing painted, nothing is rounded; a RAW picture must have 16 bits per channel.
  const DIBHandle untouched =
      RenderCloneHealStrokes(render, WithStrokes({"not a stroke"}), CacheOf(picture), kSource, nullptr);
  EXPECT_TRUE(SameImage(untouched, before));
  const CloneHealCacheHandle shallow = CacheOf(MakeScene(kSource.cx, kSource.cy, PF_BGR24));
  EXPECT_FALSE(RenderCloneHealStrokes(render, settings, shallow, kSource, nullptr));
  EXPECT_EQ(shallow->GetInstructionCount(), 0);
}

TEST(CloneHealStage, SkipsStrokesThatCannotBeDrawnAndPaintsTheOthers) {
  const POINT p{20, 14};
  const POINT s{30, 18};
  const std::string good = CloneText(p, s);
  const std::string cases[] = {
      "",
      "not a stroke",
      "Invert",
      "1, nan,0.5, 0.05, 0, 12, 0.6,0.5, 0.5,0.5",
      "1, 0.5,0.5, inf, 0, 12, 0.6,0.5, 0.5,0.5",
      "1, 0.5,0.5, -0.05, 0, 12, 0.6,0.5, 0.5,0.5",
      "1, 0.5,0.5, 0.0, 0, 12, 0.6,0.5, 0.5,0.5",
      "1, 0.5,0.5, 0.05, -1, 12, 0.6,0.5, 0.5,0.5",
      "3, 0.5,0.5, 0.05, 0, 12, 0.6,0.5, 0.5,0.5",  // Fewer points than its count.
      // A brush of trunc(72 x 0.001 + 0.5) = 0 pixels.
      "1, 0.5,0.5, 0.001, 0, 12, 0.6,0.5, 0.5,0.5",
      // Its only point is off the picture, for either tool.
      StrokeText({{50, 14}}, 4, 0.0f, 12, s, p),
      StrokeText({{20, -3}}, 4, 0.0f, kHealToolCode, s, p),
      // Its source lies off the picture, for either tool.
      StrokeText({p}, 4, 0.0f, 12, {120, 14}, p),
      StrokeText({p}, 4, 0.0f, kHealToolCode, {20, -40}, p),
  };
  const DIBHandle picture = MakeScene(kSource.cx, kSource.cy);
  const DevelopRenderSettings render;
  for (const std::string& bad : cases) {
    SCOPED_TRACE(bad);
    const CloneHealCacheHandle cache = CacheOf(picture);
    const DIBHandle alone = RenderCloneHealStrokes(render, WithStrokes({bad}), cache, kSource, nullptr);
    EXPECT_TRUE(SameImage(alone, picture));
    ASSERT_TRUE(alone);
    EXPECT_NE(alone.Get(), picture.Get());
    EXPECT_EQ(alone->GetFlags() & DevelopFlagCloneHealRendered, DevelopFlagCloneHealRendered);
    EXPECT_EQ(StrokesOf(*cache), std::vector<std::string>{bad});

    // A stroke after it still paints, and each keeps its own index in the cache.
    const CloneHealCacheHandle both = CacheOf(picture);
    ExpectMovedBlock<Bgr24>(RenderCloneHealStrokes(render, WithStrokes({bad, good}), both, kSource, nullptr), picture,
                            HardBlock(p), {s.x - p.x, s.y - p.y});
    EXPECT_EQ(StrokesOf(*both), (std::vector<std::string>{bad, good}));
  }
}

TEST(CloneHealStage, PaintsOnlyTheStrokesThatTheCacheDoesNotHold) {
  // The first clone reads columns that it also writes, so painting it twice would change the picture again.
  const std::string first = CloneText({20, 14}, {22, 14});
  const std::string second = CloneText({10, 8}, {14, 20});
  const DIBHandle picture = MakeScene(kSource.cx, kSource.cy);
  const DevelopRenderSettings render;
  const auto paint = [&](const CloneHealCacheHandle& cache, std::vector<std::string> strokes) {
    return RenderCloneHealStrokes(render, WithStrokes(std::move(strokes)), cache, kSource, nullptr);
  };
  const DIBHandle once = paint(CacheOf(picture), {first});
  ASSERT_TRUE(once);
  ASSERT_FALSE(SameImage(paint(CacheOf(once), {second, first}), paint(CacheOf(once), {second})));

  const DIBHandle cold = paint(CacheOf(picture), {first, second});
  const CloneHealCacheHandle warm = CacheOf(picture);
  ASSERT_TRUE(paint(warm, {first}));
  EXPECT_TRUE(SameImage(paint(warm, {first, second}), cold));
  EXPECT_EQ(StrokesOf(*warm), (std::vector<std::string>{first, second}));

  // A stroke held in another letter case counts as painted, and stays listed as it was.
  std::string shouted = first;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const CloneHealCacheHandle held = CacheOf(once, {shouted});
  EXPECT_TRUE(SameImage(paint(held, {first, second}), cold));
  EXPECT_EQ(StrokesOf(*held), (std::vector<std::string>{shouted, second}));
}

// A heal on a flat picture of a blemish that fills its brush to the last pixel that the fill from outside reaches. That
// fill must come from beyond the blemish on every side, or what was to be covered shows again as a crescent.
TEST(CloneHealStage, HealsABlemishThatFillsTheBrush) {
  const SIZE size{121, 41};
  const POINT p{30, 20};
  // A brush of 16 pixels, radius 8, whose rays fill up to 7 pixels out: the blemish's radius is 6. The texture comes
  // from the flat area 50 pixels on.
  const std::string heal = StrokeText({p}, 16, 0.0f, kHealToolCode, {80, 20}, p, size);
  const auto blemished = [&](int x, int y) { return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= 36; };
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const DIBHandle picture =
        format == PF_RGBA64
            ? MakeImage<Rgba64>(
                  size.cx, size.cy,
                  [&](int x, int y) { return blemished(x, y) ? Rgb16(9000, 5000, 2000) : Rgb16(50000, 42000, 30000); })
            : MakeImage<Bgr24>(size.cx, size.cy,
                               [&](int x, int y) { return blemished(x, y) ? Rgb8(35, 20, 8) : Rgb8(195, 164, 117); });
    const DIBHandle result = RenderCloneHealStrokes({}, WithStrokes({heal}), CacheOf(picture), size, nullptr);
    ASSERT_TRUE(result);
    // The smooth fill may take a trace of a rim pixel that no ray reached; one row off, the rays take the blemish's
    // edge itself on one side and leave a crescent some 20 levels dark.
    for (int y = 0; y < size.cy; ++y) {
      for (int x = 0; x < size.cx; ++x) {
        if (!blemished(x, y)) continue;
        const Bgr24 healed = result->GetPixel(x, y);
        EXPECT_NEAR(healed.R, 195, 4) << "at " << x << ", " << y;
        EXPECT_NEAR(healed.G, 164, 4) << "at " << x << ", " << y;
        EXPECT_NEAR(healed.B, 117, 4) << "at " << x << ", " << y;
      }
    }
  }
}

TEST(CloneHealStage, LeavesTheCacheAsItWasWhenARenderFailsOrIsCancelled) {
  const std::string first = CloneText({20, 14}, {30, 18});
  const std::string clone = CloneText({10, 8}, {14, 20});
  const std::string heal = StrokeText({{30, 10}, {36, 12}}, 6, 0.5f, kHealToolCode, {12, 20}, {30, 10});
  const DIBHandle picture = MakeScene(kSource.cx, kSource.cy);
  const DIBHandle once = RenderCloneHealStrokes({}, WithStrokes({first}), CacheOf(picture), kSource, nullptr);
  ASSERT_TRUE(once);

  const auto run = [&](const Progress& progress) {
    CDevelopParams settings = WithStrokes({first, clone, heal});
    settings.SetProgress(progress);
    const CloneHealCacheHandle cache = CacheOf(once, {first});
    DIBHandle result = RenderCloneHealStrokes({}, settings, cache, kSource, nullptr);
    if (!result) {
      EXPECT_EQ(cache->GetCachedDIB().Get(), once.Get());
      EXPECT_EQ(StrokesOf(*cache), std::vector<std::string>{first});
    }
    return result;
  };
  EXPECT_TRUE(NothingWhenAnyAllocationFails([&] { return run({}); }));
  ProgressLog log;
  ASSERT_TRUE(run(log.Get()));
  ASSERT_FALSE(log.Calls().empty());
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(log.Calls(), run));
}

}  // namespace
}  // namespace qor
