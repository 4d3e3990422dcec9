// Every colour effect through each format that it accepts, at several sizes, with a cancel and on 1 and 8 threads.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "effects/filters/colour/channel_mixer.h"
#include "effects/filters/colour/colorize.h"
#include "effects/filters/colour/curves.h"
#include "effects/filters/colour/gamma.h"
#include "effects/filters/colour/point_colour.h"
#include "effects/filters/colour/split_tone.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Long enough for 64-bit pictures, and so for 24-bit ones too.
const std::vector<std::uint32_t>& Ramp() {
  // Built once, on the first call, and kept until the program ends. Parameter records only refer
  // to the table, so it has to outlive each record that is given it.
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
    // Falls from 40000 to 7233, as 65535 / 2 is 32767, so the unsigned subtraction cannot wrap.
    // The first 256 entries are all above 39000: in a 24-bit picture they lie far past white and
    // have to be held there.
    for (std::size_t v = 0; v < levels.size(); ++v) levels[v] = static_cast<std::uint32_t>(40000 - v / 2);
    return levels;
  }();
  return falling;
}

// One row of the table below. It holds factories, not objects, so that each run gets a new effect
// and a new record and cannot see what an earlier run left behind.
struct EffectCase {
  const char* Name;
  std::function<std::unique_ptr<CImageFilter>()> MakeEffect;
  std::function<std::unique_ptr<CFilterParams>()> MakeParams;
  std::vector<PixelFormatCode> Formats;
  // False for an effect whose run is not expected to stop on a cancel; the cancel check is then
  // left out.
  bool Reports = true;
};

template <class Effect>
std::function<std::unique_ptr<CImageFilter>()> Maker() {
  return [] { return std::make_unique<Effect>(); };
}

// Params has to be named by the caller, as it appears only in the body, while Set is deduced from
// the argument.
template <class Params, class Set>
std::function<std::unique_ptr<CFilterParams>()> Record(const Set& set) {
  // The setter is captured by value: the lambda passed in is a temporary, gone long before the
  // stored function is called.
  return [set] {
    auto params = std::make_unique<Params>();
    set(*params);
    return params;
  };
}

const EffectCase kCases[] = {
    {"gamma",
     Maker<CGamma>(),
     Record<CGammaParams>([](CGammaParams& p) { p.Gamma = 1.7; }),
     {PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8, PF_RGB555, PF_BGR24},
     false},
    {"solarize", Maker<CSolarize>(), Record<CSolarizeParams>([](CSolarizeParams& p) { p.Level = 90; }), {PF_BGR24}},
    {"threshold", Maker<CThreshold>(), Record<CThresholdParams>([](auto&) {}), {PF_BGR24, PF_Grey8}},
    {"posterize", Maker<CPosterize>(), Record<CPosterizeParams>([](auto&) {}), {PF_BGR24}},
    {"rgb",
     Maker<CRGB>(),
     Record<CRGBParams>([](CRGBParams& p) { p.Red = 30, p.Green = -20, p.Blue = 5; }),
     {PF_BGR24, PF_RGBA64}},
    {"saturation",
     Maker<CSaturation>(),
     Record<CSaturationParams>([](CSaturationParams& p) { p.Saturation = 60; }),
     {PF_BGR24, PF_RGBA64}},
    {"colorize", Maker<CColorize>(), Record<CColorizeParams>([](auto&) {}), {PF_Grey8, PF_BGR24}},
    {"channel mixer",
     Maker<CChannelMixer>(),
     Record<CChannelMixerParams>([](CChannelMixerParams& p) { p.Constant = 7; }),
     {PF_BGR24, PF_RGBA64}},
    {"curves",
     Maker<CCurves>(),
     Record<CCurvesParams>([](CCurvesParams& p) {
       // These lines run when a record is made, not when the table of cases is, and both functions
       // return lasting vectors, so the records never refer to a dead table.
       p.MasterCurve = p.GreenCurve = p.BlueCurve = Ramp();
       p.RedCurve = Falling();
       p.ShowClipping = true;
     }),
     {PF_BGR24, PF_RGBA64}},
    {"split tone",
     Maker<CSplitTone>(),
     Record<CSplitToningParams>([](CSplitToningParams& p) {
       p.ShadowsHue = 200, p.ShadowsSaturation = 70, p.HighlightsHue = 40, p.HighlightsSaturation = 50, p.Balance = -10;
     }),
     {PF_RGBA64, PF_BGR24}},
};

// Makes one run of a case from scratch. The thread count goes both to the effect and to the
// surroundings of the call, so that neither limit alone decides how the work is split.
DIBHandle RunCase(const EffectCase& test, const DIBHandle& source, int threads, const Progress& progress = {}) {
  const std::unique_ptr<CImageFilter> effect = test.MakeEffect();
  const std::unique_ptr<CFilterParams> params = test.MakeParams();
  // Without conversion the effect must work on the given format itself; a conversion would hide a
  // format that it cannot take.
  params->m_bConvertFormat = false;
  params->SetProgress(progress);
  effect->SetMaxThreads(threads);
  return WithThreads(threads, [&] { return effect->Apply(source, *params); });
}

// Needs a result that is not empty and is at least as large as the source, since it reads the
// result at the source's positions. Formats without a fourth 16-bit word pass at once, and the
// first difference ends the search with its position.
testing::AssertionResult KeepsTheFourthWords(const DIBHandle& result, const DIBHandle& source) {
  if (!Holds<Rgba64>(*result)) return testing::AssertionSuccess();
  const Rows<Rgba64> before = RowsOf<Rgba64>(source);
  const Rows<Rgba64> after = RowsOf<Rgba64>(result);
  for (std::size_t y = 0; y < before.size(); ++y) {
    for (std::size_t x = 0; x < before[y].size(); ++x) {
      if (after[y][x].A != before[y][x].A) return testing::AssertionFailure() << "at " << x << ", " << y;
    }
  }
  return testing::AssertionSuccess();
}

// The ten cases list 24 pairs of effect and format, so three sizes make 72 rounds. The small sizes
// have fewer rows than the 8 threads, and 41 rows do not divide evenly among them. The run on one
// thread is the reference for the other two.
TEST(ColourEffects, RunEveryAcceptedFormatAtEverySizeAlikeOnOneAndEightThreads) {
  for (const EffectCase& test : kCases) {
    for (const PixelFormatCode format : test.Formats) {
      for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{23, 41}}) {
        SCOPED_TRACE(testing::Message() << test.Name << ", format " << format << ", " << size.cx << " x " << size.cy);
        const DIBHandle source = MakeNoise(size.cx, size.cy, format, 7);
        const DIBHandle one = RunCase(test, source, 1);
        // Fatal, because the checks below dereference this result.
        ASSERT_TRUE(one);
        EXPECT_EQ(one->GetSize(), source->GetSize());
        EXPECT_TRUE(KeepsTheFourthWords(one, source));
        EXPECT_TRUE(SameImage(RunCase(test, source, 8), one));
        EXPECT_TRUE(SameImage(RunCase(test, InStrips(source), 8), one));
        if (test.Reports) {
          EXPECT_FALSE(RunCase(test, source, 8, CancelAtOnce()));
        }
      }
    }
  }
}

TEST(ColourEffects, AreNamedAndNumberedForTheirWorkersAndAcceptTheirFormatsInOrder) {
  struct Identity {
    std::unique_ptr<CImageFilter> Effect;
    int FilterID;
    std::uint32_t NameStringID;
    bool Bands;
    std::vector<std::uint32_t> Formats;
  };
  // A plain array, because a std::vector would copy its elements out of the initializer list and a
  // unique_ptr cannot be copied. The numbers are written out, so a changed value of a named
  // constant fails here too.
  const Identity identities[] = {
      {std::make_unique<CGamma>(), 0, 8134, false, {65, 129, 68, 132, 72, 136, 37, 40}},
      {std::make_unique<CSolarize>(), 11, 8168, true, {40}},
      {std::make_unique<CThreshold>(), 14, 8170, false, {40, 72}},
      {std::make_unique<CPosterize>(), 33, 8158, true, {40}},
      {std::make_unique<CRGB>(), 39, 8163, true, {40}},
      {std::make_unique<CSaturation>(), 29, 8165, true, {40, 48}},
      {std::make_unique<CColorize>(), 18, 8141, true, {72, 40}},
      {std::make_unique<CChannelMixer>(), 26, 8139, false, {40, 48}},
      {std::make_unique<CCurves>(), 41, 8145, false, {40, 48}},
      {std::make_unique<CSplitTone>(), 43, 8200, false, {48, 40}},
  };
  for (const Identity& identity : identities) {
    SCOPED_TRACE(identity.FilterID);
    EXPECT_EQ(identity.Effect->GetFilterID(), identity.FilterID);
    EXPECT_EQ(identity.Effect->GetNameStringID(), identity.NameStringID);
    EXPECT_EQ(identity.Effect->SupportsMultithreading(), identity.Bands);
    EXPECT_FALSE(identity.Effect->NeedsWholeSource());
    // Compares in order: {72, 40} and {40, 72} are different answers.
    EXPECT_TRUE(std::ranges::equal(identity.Effect->GetSupportedFormats(), identity.Formats));
  }
}

// Each effect's own count: the row just done, or the rows done so far, with the height; on one thread, in order.
TEST(ColourEffects, ReportTheRowOrTheRowsDoneAgainstTheHeight) {
  using Calls = std::vector<ProgressLog::Call>;
  // For three rows, the first form counts 0, 1, 2 and never reaches the height, while the second
  // ends at 3 of 3. Code that shows progress meets both.
  const Calls rowIndex{{0, 3}, {1, 3}, {2, 3}};
  const Calls rowsDone{{1, 3}, {2, 3}, {3, 3}};
  const std::pair<const char*, Calls> expected[] = {
      {"solarize", rowIndex}, {"posterize", rowIndex},     {"rgb", rowsDone},        {"saturation", rowIndex},
      {"colorize", rowIndex}, {"channel mixer", rowIndex}, {"split tone", rowsDone},
  };
  // Keeps the rows in sequence; with more threads the calls could come in another order and the
  // exact comparison would fail.
  const ScopedThreads inOrder(1);
  for (const auto& [name, calls] : expected) {
    SCOPED_TRACE(name);
    // The names are compared as string_view, since == on two const char* compares addresses. The
    // init-capture gives the lambda a plain variable in place of the structured binding.
    const auto test = std::ranges::find_if(
        kCases, [wanted = name](const EffectCase& c) { return std::string_view(c.Name) == wanted; });
    // A misspelt name ends the test here, before the end iterator is dereferenced.
    ASSERT_NE(test, std::end(kCases));
    ProgressLog log;
    ASSERT_TRUE(RunCase(*test, MakeScene(5, 3), 1, log.Get()));
    EXPECT_EQ(log.Calls(), calls);
  }
}

TEST(ColourEffects, RecordClonesShareTheCallersTables) {
  CCurvesParams curves;
  curves.MasterCurve = curves.RedCurve = Ramp();
  curves.BlueCurve = Falling();
  const std::unique_ptr<CFilterParams> curvesClone = curves.Clone();
  // The cast to a reference throws if the clone has lost its derived type. Equal data pointers
  // below show that the clone refers to the same tables and holds no copies, so the tables must
  // outlive the clone as well.
  const auto& sharedCurves = dynamic_cast<const CCurvesParams&>(*curvesClone);
  EXPECT_EQ(sharedCurves.MasterCurve.data(), Ramp().data());
  EXPECT_EQ(sharedCurves.BlueCurve.data(), Falling().data());
  EXPECT_TRUE(sharedCurves.GreenCurve.empty());

  std::array<RGBQUAD, 4> entries{};
  CGammaParams gamma;
  gamma.Gamma = 2.2;
  // The record refers to the local array, so its clone must have the same address and the same
  // length of 4.
  gamma.ColorTable = entries;
  const std::unique_ptr<CFilterParams> gammaClone = gamma.Clone();
  const auto& sharedGamma = dynamic_cast<const CGammaParams&>(*gammaClone);
  EXPECT_EQ(sharedGamma.ColorTable.data(), entries.data());
  EXPECT_EQ(sharedGamma.ColorTable.size(), 4u);
  EXPECT_EQ(sharedGamma.Gamma, 2.2);
}

}  // namespace
}  // namespace qor
