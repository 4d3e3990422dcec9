// The catalogue's classes, the identities that Apply relies on, the worker factory, and every effect run through
// every format that it accepts.
#include "effects/catalogue/effect_catalogue.h"

#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "effects/detail/hybrid_median.h"
#include "effects/detail/nlm_denoise.h"
#include "effects/detail/pyramid_noise_removal.h"
#include "effects/filters/colour/curves.h"
#include "effects/filters/colour/gamma.h"
#include "effects/filters/colour/point_colour.h"
#include "effects/filters/colour/split_tone.h"
#include "effects/filters/stylise/oil_paint.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/distortion_correction.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "effects/resize/resample_effect.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using testing::ElementsAreArray;

// Builds a new effect on each call and hands it to the caller; a name that is not in the catalogue
// gives null.
std::unique_ptr<CImageFilter> Make(std::string_view className) {
  const EffectEntry* entry = FindEffect(className);
  return entry ? entry->MakeEffect() : nullptr;
}

// The identity of each class as its callers rely on it: filter ID, name string ID, whether Apply bands it, over the
// whole source or not, the rows of overlap of its pieces (for the default record) and its formats in order.
struct Identity {
  const char* ClassName;
  // Not a unique key: 9 belongs to two classes and 0 to several, which is why the tests look
  // effects up by class name.
  int FilterID;
  std::uint32_t NameID;
  // kNone expects SupportsMultithreading to be false. The other two expect it to be true, and only
  // kWhole also expects NeedsWholeSource.
  Banding Bands;
  int Overlap;
  // Compared element by element, so the order counts: CSplitTone must list PF_RGBA64 before
  // PF_BGR24, the reverse of CHSL.
  std::vector<PixelFormatCode> Formats;
};

constexpr Banding kNone = Banding::None;
constexpr Banding kPieces = Banding::Pieces;
constexpr Banding kWhole = Banding::WholeSource;
// Must stay above kIdentities, whose rows copy it: objects at namespace scope in one source file
// are initialised in the order of their definitions.
const std::vector<PixelFormatCode> kBase = {PF_BGR24};

// The overlap is checked even where Apply does not band the effect, as with the 3 rows of
// CGlowingEdges. A new catalogue class needs a row here, or the size check of the first test
// fails.
const Identity kIdentities[] = {
    {"CHSL", 1, 8153, kPieces, 0, {PF_BGR24, PF_RGBA64}},
    {"CSobel", 2, 8167, kWhole, 0, kBase},
    {"CCrayonDrawing", 3, 8143, kNone, 0, kBase},
    {"CConvolve", 4, 8142, kNone, 0, kBase},
    {"CDauber", 5, 8146, kNone, 0, kBase},
    {"CRipple", 6, 8164, kWhole, 0, kBase},
    {"CResample", 7, 8162, kNone, 0, {PF_Grey8, PF_BGR24, PF_RGBA64}},
    {"CHybridNoiseRemoval", 9, 8154, kPieces, 10 / 2 + 1, {PF_BGR24, PF_RGBA64}},
    {"CPyramidNoiseRemoval", 9, 8159, kNone, 0, kBase},
    {"CGaussianBlur", 10, 8152, kNone, 0, {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16}},
    {"CSolarize", 11, 8168, kPieces, 0, kBase},
    {"CCrosshatch", 12, 8144, kPieces, 3, kBase},
    {"CEmboss", 13, 8150, kPieces, 3, kBase},
    {"CThreshold", 14, 8170, kNone, 0, {PF_BGR24, PF_Grey8}},
    {"CGlowingEdges", 16, 8176, kNone, 3, kBase},
    {"COilPaint", 17, 8156, kPieces, 2, kBase},
    {"CColorize", 18, 8141, kPieces, 0, {PF_Grey8, PF_BGR24}},
    {"CSwirl", 19, 8169, kWhole, 0, kBase},
    {"CBulge", 20, 8138, kWhole, 0, kBase},
    {"CFreeAngleRotate", 21, 8151, kNone, 0, {PF_BGR24, PF_RGBA64}},
    {"CDistortionCorrection", 22, 8149, kNone, 0, {PF_BGR24, PF_RGBA64}},
    {"CRadialWaves", 23, 8161, kWhole, 0, kBase},
    {"CShear", 24, 8166, kWhole, 0, kBase},
    {"CChannelMixer", 26, 8139, kNone, 0, {PF_BGR24, PF_RGBA64}},
    {"CSaturation", 29, 8165, kPieces, 0, {PF_BGR24, PF_RGBA64}},
    {"CAddNoise", 30, 8135, kWhole, 0, kBase},
    {"CMedian", 31, 8155, kWhole, 0, {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64}},
    {"CAntialiasAroundCircle", 32, 8136, kWhole, 0, kBase},
    {"CPosterize", 33, 8158, kPieces, 0, kBase},
    {"CScatteredTiles", 34, 8186, kNone, 0, kBase},
    {"CWeave", 35, 8193, kNone, 0, kBase},
    {"CRGB", 39, 8163, kPieces, 0, kBase},
    {"CUnsharpMask", 40, 8134, kNone, 0, {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64}},
    {"CCurves", 41, 8145, kNone, 0, {PF_BGR24, PF_RGBA64}},
    {"CSplitTone", 43, 8200, kNone, 0, {PF_RGBA64, PF_BGR24}},
    {"CPyramidNLMDenoise", 51, 8159, kNone, 0, {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16}},
    {"CCrop",
     55,
     8206,
     kNone,
     0,
     {PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8, PF_RGB555, PF_BGR24, PF_RGBA64, PF_Grey16}},
    {"CPencil", 0, 8182, kNone, 0, kBase},
    {"CEdgeDetect", 0, 8196, kNone, 0, kBase},
    {"CNegative",
     0,
     8179,
     kNone,
     0,
     {PF_BGR24, PF_RGBA64, PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8}},
    {"CStainedGlass", 0, 8189, kNone, 0, kBase},
    {"CPerspectiveCorrection", 0, 8157, kNone, 0, {PF_BGR24, PF_RGBA64}},
    {"CGamma",
     0,
     8134,
     kNone,
     0,
     {PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8, PF_RGB555, PF_BGR24}},
    {"CClouds", 0, 8134, kNone, 0, kBase},
    {"CRadialBlur", 0, 8160, kNone, 0, kBase},
    {"CZoomBlur", 0, 8134, kNone, 0, kBase},
    {"CPixelate", 0, 8184, kNone, 0, kBase},
    {"COld", 0, 8180, kNone, 0, kBase},
};

TEST(EffectCatalogue, HoldsEveryClassOnceWithItsIdentity) {
  // Equal sizes, together with finding each of the distinct names below, prove that the catalogue
  // holds no extra class and no duplicate.
  ASSERT_EQ(GetEffectCatalogue().size(), std::size(kIdentities));
  for (const Identity& expected : kIdentities) {
    SCOPED_TRACE(expected.ClassName);
    const std::unique_ptr<CImageFilter> effect = Make(expected.ClassName);
    // Has to come before the uses below, which dereference both the effect and the entry that
    // FindEffect returns for the same name.
    ASSERT_TRUE(effect);
    const std::unique_ptr<CFilterParams> params = FindEffect(expected.ClassName)->MakeParams();
    EXPECT_EQ(effect->GetFilterID(), expected.FilterID);
    EXPECT_EQ(effect->GetNameStringID(), expected.NameID);
    EXPECT_EQ(effect->SupportsMultithreading(), expected.Bands != kNone);
    EXPECT_EQ(effect->NeedsWholeSource(), expected.Bands == kWhole);
    EXPECT_EQ(effect->GetOverlapRows(100, *params), expected.Overlap);
    EXPECT_THAT(effect->GetSupportedFormats(), ElementsAreArray(expected.Formats));
    EXPECT_NE(effect->GetFilterName(), "");
  }
}

TEST(EffectCatalogue, OverlapsFollowTheRecordWhereItSaysSo) {
  const std::unique_ptr<CImageFilter> hybrid = Make("CHybridNoiseRemoval");
  const std::unique_ptr<CImageFilter> oil = Make("COilPaint");
  // A radius of 0 still needs a row: the last stage of the filter has radius 1 whatever the record says.
  for (const auto& [radius, rows] : {std::pair{0, 1}, {1, 1}, {2, 2}, {5, 3}, {10, 6}}) {
    // The expected rows are radius / 2 + 1 in whole numbers: a radius of 5 gives 2 + 1 = 3, and
    // both 0 and 1 give 1.
    CHybridMedianNoiseRemovalParams hybridParams;
    hybridParams.Radius = radius;
    EXPECT_EQ(hybrid->GetOverlapRows(50, hybridParams), rows) << radius;
    COilPaintParams oilParams;
    oilParams.Radius = radius;
    // The oil paint overlaps by the radius itself, so a radius of 0 needs no extra row.
    EXPECT_EQ(oil->GetOverlapRows(50, oilParams), radius);
  }
}

TEST(WorkerFactory, BuildsTheClassOfEachWorkerID) {
  // Worker IDs are not always filter IDs. CPerspectiveCorrection reports filter ID 0 but is built
  // as worker 36, and CPyramidNoiseRemoval reports 9 but is built as worker 37, because worker 9
  // is CHybridNoiseRemoval.
  const std::map<int, std::string_view> built = {
      {1, "CHSL"},
      {2, "CSobel"},
      {4, "CConvolve"},
      {6, "CRipple"},
      {7, "CResample"},
      {9, "CHybridNoiseRemoval"},
      {10, "CGaussianBlur"},
      {11, "CSolarize"},
      {12, "CCrosshatch"},
      {13, "CEmboss"},
      {14, "CThreshold"},
      {17, "COilPaint"},
      {18, "CColorize"},
      {19, "CSwirl"},
      {20, "CBulge"},
      {21, "CFreeAngleRotate"},
      {22, "CDistortionCorrection"},
      {23, "CRadialWaves"},
      {24, "CShear"},
      {26, "CChannelMixer"},
      {29, "CSaturation"},
      {30, "CAddNoise"},
      {31, "CMedian"},
      {32, "CAntialiasAroundCircle"},
      {33, "CPosterize"},
      {34, "CScatteredTiles"},
      {35, "CWeave"},
      {36, "CPerspectiveCorrection"},
      {37, "CPyramidNoiseRemoval"},
      {39, "CRGB"},
      {40, "CUnsharpMask"},
      {43, "CSplitTone"},
  };
  // A map silently drops a repeated key, so the count catches an ID that was entered twice above.
  EXPECT_EQ(built.size(), 32u);
  // The range runs past both ends of the table, so the gaps between the IDs and the values outside
  // them are checked for null as well.
  for (int id = -1; id <= 60; ++id) {
    SCOPED_TRACE(id);
    const std::unique_ptr<CImageFilter> worker = CreateFilterWorker(id);
    const auto found = built.find(id);
    if (found == built.end()) {
      EXPECT_FALSE(worker);  // Among them 3, 16 and 41, whose classes have IDs but no worker, and 55, the crop's.
    } else {
      ASSERT_TRUE(worker);
      // typeid of a dereferenced polymorphic object names its dynamic class, so this compares the
      // classes really built, not the common base CImageFilter.
      EXPECT_TRUE(typeid(*worker) == typeid(*Make(found->second)));
    }
  }
}

TEST(WorkerFactory, BuildsForEveryBandedEffectTheClassThatItsOwnWorkersAre) {
  for (const EffectEntry& entry : GetEffectCatalogue()) {
    const std::unique_ptr<CImageFilter> effect = entry.MakeEffect();
    // Effects that are not banded are skipped because their filter ID need not lead back to them:
    // the 9 of CPyramidNoiseRemoval would build the hybrid filter.
    if (!effect->SupportsMultithreading()) continue;
    SCOPED_TRACE(entry.ClassName);
    const std::unique_ptr<CImageFilter> worker = CreateFilterWorker(effect->GetFilterID());
    ASSERT_TRUE(worker);
    EXPECT_TRUE(typeid(*worker) == typeid(*effect));
    // The factory and the effect's own CreateWorker are two separate ways to a worker, and they
    // must agree on the class.
    EXPECT_TRUE(typeid(*worker) == typeid(*effect->CreateWorker()));
  }
}

TEST(WorkerFactory, RunsABandOnlyWithASourceSettingsAndABuildableID) {
  const DIBHandle source = MakeScene(7, 5);
  CPosterizeParams params;
  params.Levels = 3;
  // The reference is an ordinary Apply with the same settings; one band over the whole source has
  // to produce the same picture.
  const DIBHandle expected = CPosterize().Apply(source, params);
  ASSERT_TRUE(expected);

  // Fills a record, runs the thread procedure on it directly and returns what it left in Result.
  // An empty handle means that the band failed.
  const auto band = [&](DIBHandle bandSource, bool withParams, int id) {
    FilterThreadRecord record{.Source = std::move(bandSource),
                              .Result = MakeFlat(1, 1, Rgb8(9, 9, 9)),  // Stale: must not survive.
                              .Params = withParams ? params.Clone() : nullptr,
                              .FilterID = id};
    // The record starts with a 1 x 1 picture as its result, so a run that merely returned early on
    // bad input would hand that picture back and fail the checks below.
    FilterThreadProc(record);
    return record.Result;
  };
  EXPECT_TRUE(SameImage(band(source, true, 33), expected));
  EXPECT_FALSE(band({}, true, 33));
  EXPECT_FALSE(band(source, false, 33));
  // None of these IDs has a worker. 3 and 55 are the filter IDs of real classes, which shows that
  // having a filter ID is not enough.
  for (const int id : {0, 3, 44, 55, -7}) EXPECT_FALSE(band(source, true, id)) << id;
  EXPECT_FALSE(band(source, true, 14)) << "a threshold given a posterize record";

  CPosterizeParams cancelled = params;
  cancelled.SetProgress(CancelAtOnce());
  // The cancelling callback reaches the worker only through the cloned settings, so this also
  // requires Clone to carry the progress along.
  FilterThreadRecord record{.Source = source, .Result = {}, .Params = cancelled.Clone(), .FilterID = 33};
  FilterThreadProc(record);
  EXPECT_FALSE(record.Result);
}

// Tables long enough for 64-bit pictures.
const std::vector<std::uint32_t>& Ramp() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Entry v holds v, which makes the curve an identity over the 65536 values of a 16-bit
  // channel.
  static const std::vector<std::uint32_t> ramp = [] {
    std::vector<std::uint32_t> levels(65536);
    std::iota(levels.begin(), levels.end(), 0u);
    return levels;
  }();
  return ramp;
}

const std::vector<std::uint32_t>& Falling() {
  static const std::vector<std::uint32_t> falling = [] {
    std::vector<std::uint32_t> levels(65536);
    // Falls from 40000 at v = 0 to 40000 - 32767 = 7233 at v = 65535. The difference stays
    // positive, so the unsigned subtraction cannot wrap.
    for (std::size_t v = 0; v < levels.size(); ++v) levels[v] = static_cast<std::uint32_t>(40000 - v / 2);
    return levels;
  }();
  return falling;
}

// Settings that make an effect do something on a picture of this size, where its defaults would not.
using Tune = std::function<void(CFilterParams&, SIZE)>;

// Pairs a class name with a setter for its own record type, in the form that the map in Tunings
// takes. The setter is copied into the closure because it is called long after this function
// returns.
template <class Params, class Set>
std::pair<std::string_view, Tune> Tuned(std::string_view className, const Set& set) {
  // Casting to a reference throws std::bad_cast when the name is paired with the wrong record
  // type, so a wrong pairing cannot pass unnoticed.
  return {className, [set](CFilterParams& params, SIZE size) { set(dynamic_cast<Params&>(params), size); }};
}

// Effects without an entry run with their default settings. The keys are views of string literals,
// which outlive the map.
const std::map<std::string_view, Tune>& Tunings() {
  static const std::map<std::string_view, Tune> tunings = {
      Tuned<CGammaParams>("CGamma", [](CGammaParams& p, SIZE) { p.Gamma = 1.7; }),
      Tuned<CCurvesParams>("CCurves",
                           [](CCurvesParams& p, SIZE) {
                             p.MasterCurve = p.GreenCurve = p.BlueCurve = Ramp();
                             // Only red gets the falling curve; the master, green and blue curves
                             // stay at the identity.
                             p.RedCurve = Falling();
                             p.ShowClipping = true;
                           }),
      Tuned<CSplitToningParams>("CSplitTone",
                                [](CSplitToningParams& p, SIZE) {
                                  p.ShadowsHue = 200, p.ShadowsSaturation = 70, p.HighlightsSaturation = 50;
                                }),
      Tuned<CCropParams>("CCrop",
                         [](CCropParams& p, SIZE s) {
                           // Whole-number division keeps the rectangle non-empty at each size
                           // used: 1 x 1 gives {0, 0, 1, 1}, 2 x 3 gives {0, 1, 2, 3} and 23 x 41
                           // gives {7, 20, 23, 41}.
                           p.Rect = {s.cx / 3, s.cy / 2, s.cx, s.cy};
                         }),
      Tuned<CFreeAngleRotateParams>("CFreeAngleRotate", [](CFreeAngleRotateParams& p, SIZE) { p.Angle = 33; }),
      Tuned<CDistortionCorrectionParams>("CDistortionCorrection",
                                         [](CDistortionCorrectionParams& p, SIZE) { p.Amount = 40; }),
      Tuned<CPerspectiveCorrectionParams>("CPerspectiveCorrection",
                                          [](CPerspectiveCorrectionParams& p, SIZE s) {
                                            p.FrameRect = {0, 0, s.cx, s.cy};
                                            // On 23 x 41 the second corner drops to y = 10 and the
                                            // last moves in to x = 4. On the two smaller sizes
                                            // both divisions give 0, so the corners coincide with
                                            // the frame.
                                            p.Corners = {{{0, 0}, {s.cx, s.cy / 4}, {s.cx, s.cy}, {s.cx / 5, s.cy}}};
                                          }),
      Tuned<CPyramidNLMDenoiseParams>("CPyramidNLMDenoise",
                                      [](CPyramidNLMDenoiseParams& p, SIZE) { p.LumaAmount = p.ColorAmount = 0.6f; }),
      Tuned<CPyramidNoiseRemovalParams>("CPyramidNoiseRemoval",
                                        [](CPyramidNoiseRemovalParams& p, SIZE) { p.LumaFactor = p.ChromaFactor = 1; }),
      Tuned<CResampleParams>("CResample",
                             [](CResampleParams& p, SIZE s) {
                               // Width and height grow by different amounts, 23 x 41 becoming 47 x
                               // 43, so mixing up the two axes would show in the result.
                               p.m_NewSize = {s.cx * 2 + 1, s.cy + 2};
                             }),
  };
  return tunings;
}

// The smallest side of a picture that an effect works on: those with a window refuse a picture smaller than it.
int SmallestSide(std::string_view className) {
  // The test sizes have shortest sides of 1, 2 and 23, so these five effects are expected to
  // refuse the first two sizes and to run on the third.
  static const std::map<std::string_view, int> smallest = {
      {"CConvolve", 3}, {"CCrosshatch", 5}, {"CEdgeDetect", 3}, {"CPencil", 3}, {"CPyramidNoiseRemoval", 8}};
  const auto found = smallest.find(className);
  return found != smallest.end() ? found->second : 1;
}

// Whether a run on a picture of this size reports progress, and so can be cancelled. The gamma never reports; on
// pictures with a side below 3 the resample makes a thumbnail, which does not report, and the stained glass grows
// no ring of any cell.
bool Reports(std::string_view className, SIZE size) {
  if (className == "CGamma") return false;
  // Of the sizes used, 1 x 1 and 2 x 3 count as tiny, the latter through its width of 2.
  const bool tiny = std::min(size.cx, size.cy) < 3;
  return !(tiny && (className == "CResample" || className == "CStainedGlass"));
}

// Runs one catalogue entry with a new effect and new settings, so nothing carries over between two
// runs that are compared. The source must not be null, since the tuning reads its size.
DIBHandle RunEntry(const EffectEntry& entry, const DIBHandle& source, int threads, const Progress& progress = {}) {
  const std::unique_ptr<CImageFilter> effect = entry.MakeEffect();
  const std::unique_ptr<CFilterParams> params = entry.MakeParams();
  if (const auto tuning = Tunings().find(entry.ClassName); tuning != Tunings().end()) {
    tuning->second(*params, source->GetSize());
  }
  // With conversion off, the effect has to handle the source's own format, and a format that it
  // wrongly claims to support is not hidden by a detour through another one.
  params->m_bConvertFormat = false;
  params->SetProgress(progress);
  // The thread count is given both to the effect and to WithThreads around the call, so the two
  // settings agree.
  effect->SetMaxThreads(threads);
  return WithThreads(threads, [&] { return effect->Apply(source, *params); });
}

TEST(EveryEffect, RunsEachFormatThatItAcceptsAtEverySizeAlikeOnOneAndEightThreads) {
  for (const EffectEntry& entry : GetEffectCatalogue()) {
    const std::unique_ptr<CImageFilter> effect = entry.MakeEffect();
    for (const PixelFormatCode format : effect->GetSupportedFormats()) {
      for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{23, 41}}) {
        SCOPED_TRACE(testing::Message() << entry.ClassName << ", format " << format << ", " << size.cx << " x "
                                        << size.cy);
        // The last argument is the same for every combination, and both runs below share this one
        // source.
        const DIBHandle source = MakeNoise(size.cx, size.cy, format, 7);
        const DIBHandle one = RunEntry(entry, source, 1);
        if (std::min(size.cx, size.cy) < SmallestSide(entry.ClassName)) {
          // A picture that is too small must give an empty handle on one thread and on eight
          // alike.
          EXPECT_FALSE(one);
          EXPECT_FALSE(RunEntry(entry, source, 8));
          continue;
        }
        EXPECT_TRUE(one);
        // Moves on to the next combination instead of ending the test, so one failing effect does
        // not hide the others.
        if (!one) continue;
        // This holds for CAddNoise too: its noise must depend neither on how the work is split nor
        // on earlier runs.
        EXPECT_TRUE(SameImage(RunEntry(entry, source, 8), one));
        if (Reports(entry.ClassName, size)) {
          // Cancelling must yield no picture at all, not a partly finished one.
          EXPECT_FALSE(RunEntry(entry, source, 1, CancelAtOnce()));
          EXPECT_FALSE(RunEntry(entry, source, 8, CancelAtOnce()));
        }
      }
    }
  }
}

TEST(EveryEffect, ConvertsEveryOtherFormatThereAndBack) {
  for (const EffectEntry& entry : GetEffectCatalogue()) {
    const std::unique_ptr<CImageFilter> effect = entry.MakeEffect();
    for (const PixelFormatCode format : kConvertibleFormats) {
      // Formats that the effect takes directly are covered by the test above; this one is about
      // those that need a conversion.
      if (effect->IsFormatSupported(format)) continue;
      SCOPED_TRACE(testing::Message() << entry.ClassName << ", format " << format);
      const DIBHandle source = MakeNoise(23, 41, format, 3);
      // RunEntry is not used here because it switches conversion off. The conversion flag keeps
      // the value that MakeParams gives it.
      std::unique_ptr<CFilterParams> params = entry.MakeParams();
      if (const auto tuning = Tunings().find(entry.ClassName); tuning != Tunings().end()) {
        tuning->second(*params, source->GetSize());
      }
      const DIBHandle result = effect->Apply(source, *params);
      ASSERT_TRUE(result);
      // A 1-bit colour table that the way back makes black and white counts as grey.
      EXPECT_EQ(result->GetBitCount(), source->GetBitCount());
      // For PF_Indexed1 only the bit count is compared, since the result may come back as 1-bit
      // grey.
      if (format != PF_Indexed1) {
        EXPECT_EQ(result->GetPixelFormat(), format);
      }
    }
  }
}

}  // namespace
}  // namespace qor
