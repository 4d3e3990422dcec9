/*
 * Checks the decisions that steer a render: which steps the settings call for, which groups of two
 * settings records are equal, and what is handed to the colour, size, 8-bit and red-eye steps. The
 * predicate tests are tables: each row arranges fresh default records and states the wanted
 * answer, and CheckAll runs them. The tests of the colour pass pair put counting callbacks in
 * place of the real work, so they see the order of calls, the images passed on and the point where
 * an empty result stops the run.
 */
#include "develop/processor/render_terms.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/images.h"

namespace qor {
namespace {

using Arrange = std::function<void(CDevelopParams&, DevelopRenderSettings&)>;
using Predicate = bool (*)(const CDevelopParams&, const DevelopRenderSettings&);

// Gives a predicate that needs the develop settings alone the two-argument form of the tables. The
// tested function is a template argument, not a captured value, so each instance is an ordinary
// function and fits the plain pointer type Predicate.
template <bool (*Test)(const CDevelopParams&)>
bool OnSettings(const CDevelopParams& s, const DevelopRenderSettings&) {
  return Test(s);
}

// The arrangement is a std::function because some rows use lambdas that capture their values,
// which a function pointer could not hold; the predicate captures nothing.
struct PredicateCase {
  const char* what;
  Predicate predicate;
  Arrange arrange;
  bool wanted;
};

// Gives the list one masked, enabled and active record with these values.
void Paint(OverlayList& list, const OverlayValues& values) {
  list.Active = 1;
  // The record is not the first in the list, so a predicate that looked at the first one alone
  // would miss it.
  list.SetRecord(2, MakeFlat(5, 3, Grey8{255}), values, 1, 1);
}

void CheckAll(std::initializer_list<PredicateCase> cases) {
  for (const PredicateCase& c : cases) {
    // Both records are made anew for each row, so a row states just what differs from the defaults
    // and cannot be affected by the row before it.
    CDevelopParams s;
    DevelopRenderSettings r;
    c.arrange(s, r);
    EXPECT_EQ(c.predicate(s, r), c.wanted) << c.what;
  }
}

TEST(RenderPredicates, LightingCountsByItsMode) {
  // Builds one arrangement per row. The inner lambda must copy the three values, since they are
  // gone by the time CheckAll calls it.
  const auto lighting = [](int mode, double shadows, double darkPoint) {
    return [=](CDevelopParams& s, DevelopRenderSettings&) {
      s.Lighting.Active = 1;
      s.Lighting.Mode = mode;
      s.Lighting.Simple.Shadows = shadows;
      // A single point at the end of the list: a check that stopped early would report no effect.
      s.Lighting.Vexlo.DarkeningEQPoints[15] = darkPoint;
    };
  };
  constexpr Predicate has = OnSettings<HasLightingEffect>;
  // Each mode looks at its own values: shadows of 0.25 count in mode 0 but not in mode 1, where
  // the EQ points decide. Mode 2 counts even with everything at 0, and an unknown mode never does,
  // whatever the values. Active comes before all of this, as the last row shows with mode 2.
  CheckAll({
      {"simple, all 0", has, lighting(0, 0.0, 0.0), false},
      {"simple with shadows", has, lighting(0, 0.25, 0.0), true},
      {"EQ, all 0", has, lighting(1, 0.25, 0.0), false},
      {"EQ with the last darkening point", has, lighting(1, 0.0, 0.5), true},
      {"advanced, all 0", has, lighting(2, 0.0, 0.0), true},
      {"unknown mode", has, lighting(3, 0.25, 0.5), false},
      {"inactive", has, [](CDevelopParams& s, DevelopRenderSettings&) { s.Lighting.Mode = 2; }, false},
  });
}

TEST(RenderPredicates, GeometryCountsTurnedRawSourcesAndEachCorrectionInItsFamily) {
  const Arrange rawTurned = [](CDevelopParams&, DevelopRenderSettings& r) {
    r.IsRaw = true;
    r.Raw.OrientationAngle = 90;
  };
  const Arrange rawMirrored = [](CDevelopParams&, DevelopRenderSettings& r) {
    r.IsRaw = true;
    r.Raw.Mirror = true;
  };
  // The same angle as in rawTurned but without IsRaw: the orientation of the raw record must be
  // ignored for other sources.
  const Arrange rgbTurned = [](CDevelopParams&, DevelopRenderSettings& r) { r.Raw.OrientationAngle = 90; };
  // Here and in the lens and colour shift arrangements the value is negative, so a predicate that
  // asked for more than 0 would fail.
  const Arrange straighten = [](CDevelopParams& s, DevelopRenderSettings&) { s.Rotation = {1, 7, 0, -0.5}; };
  // The quarter turn is set and Active alone is 0, so the flag has to win over the value.
  const Arrange inactiveTurn = [](CDevelopParams& s, DevelopRenderSettings&) { s.Rotation = {0, 7, 1, 0.0}; };
  const Arrange lens = [](CDevelopParams& s, DevelopRenderSettings&) { s.LensDistortion = {1, 7, -3, 0}; };
  const Arrange fullCrop = [](CDevelopParams& s, DevelopRenderSettings&) { s.Crop.Active = 1; };
  const Arrange crop = [](CDevelopParams& s, DevelopRenderSettings&) {
    s.Crop.Active = 1;
    // Just short of the whole picture: a crop that takes off a thousandth of the height still
    // counts, while the untouched default crop above does not.
    s.Crop.Bottom = 0.999;
  };
  const Arrange vignette = [](CDevelopParams& s, DevelopRenderSettings&) { s.Vignette = {1, 7, 50, -20}; };
  const Arrange fringe = [](CDevelopParams& s, DevelopRenderSettings&) {
    s.ChromaticAberration.bActive = 1;
    s.ChromaticAberration.nDefringeStrength = 10;
  };
  const Arrange shift = [](CDevelopParams& s, DevelopRenderSettings&) {
    s.ChromaticAberration.bActive = 1;
    s.ChromaticAberration.nBlueYellow = -4;
  };
  // The family predicates do not contain one another. Fringe alone makes IsGeometryActive true but
  // IsGeometryOrVignetteActive false, and a vignette does not count for
  // IsGeometryActiveExceptColourFringe. Choosing the wrong one would skip a step or run it
  // needlessly.
  CheckAll({
      {"RAW turned", IsGeometryActiveExceptColourFringe, rawTurned, true},
      {"RAW mirrored", IsGeometryActiveExceptColourFringe, rawMirrored, true},
      {"RGB with an angle", IsGeometryActive, rgbTurned, false},
      {"straighten", IsGeometryActiveExceptColourFringe, straighten, true},
      {"inactive quarter turn", IsGeometryActive, inactiveTurn, false},
      {"lens", IsGeometryActiveExceptColourFringe, lens, true},
      {"crop of the whole picture", IsGeometryActive, fullCrop, false},
      {"crop", IsGeometryActiveExceptColourFringe, crop, true},
      {"vignette", IsGeometryOrVignetteActive, vignette, true},
      {"vignette, except fringe", IsGeometryActiveExceptColourFringe, vignette, false},
      {"fringe", IsGeometryActive, fringe, true},
      {"fringe, or vignette", IsGeometryOrVignetteActive, fringe, false},
      {"shift", IsGeometryActive, shift, true},
      {"shift is no defringe", OnSettings<IsDefringeActive>, shift, false},
      {"fringe is no shift", OnSettings<IsColourShiftActive>, fringe, false},
      {"quarter turn", OnSettings<IsQuarterTurnActive>, inactiveTurn, false},
      {"straighten is no quarter turn", OnSettings<IsQuarterTurnActive>, straighten, false},
      {"straighten", OnSettings<IsStraightenActive>, straighten, true},
  });
}

TEST(RenderPredicates, ColourToneAndTheColourProcessorCountWhatChangesColours) {
  const Arrange none = [](CDevelopParams&, DevelopRenderSettings&) {};
  // A raw source needs the colour and tone step with no setting active at all. For the rest a
  // group must be active and also hold a value that changes something: an active brush record with
  // empty values, or a split tone with a hue of 40 but no saturation, does not count. Highlight
  // recovery counts above 0 only, so -0.5 is treated as off.
  CheckAll({
      {"nothing", IsColourToneActive, none, false},
      {"RAW", IsColourToneActive, [](CDevelopParams&, DevelopRenderSettings& r) { r.IsRaw = true; }, true},
      {"style", IsColourToneActive, [](CDevelopParams& s, DevelopRenderSettings&) { s.Style.Active = 1; }, true},
      {"brush with fill light", IsColourToneActive,
       [](CDevelopParams& s, DevelopRenderSettings&) { Paint(s.TuningRadialGradients, {.FillLight = 0.5}); }, true},
      {"brush without values", IsColourToneActive,
       [](CDevelopParams& s, DevelopRenderSettings&) { Paint(s.TuningBrushes, {}); }, false},
      {"black and white", OnSettings<IsColourProcessorNeeded>,
       [](CDevelopParams& s, DevelopRenderSettings&) { s.Exposure = {.Active = 1, .Treatment = 1}; }, true},
      {"one HSL slider", OnSettings<IsColourProcessorNeeded>,
       [](CDevelopParams& s, DevelopRenderSettings&) {
         s.AdvancedHSL.Active = 1;
         // One slider, one step below 0: each slider has to be looked at, and for any difference
         // from 0.
         s.AdvancedHSL.HueSliders[7] = -1;
       },
       true},
      {"HSL without values", OnSettings<IsColourProcessorNeeded>,
       [](CDevelopParams& s, DevelopRenderSettings&) { s.AdvancedHSL.Active = 1; }, false},
      {"highlight recovery below 0", OnSettings<IsHighlightRecoveryActive>,
       [](CDevelopParams& s, DevelopRenderSettings&) { s.Exposure = {.Active = 1, .HighlightRecovery = -0.5}; }, false},
      {"split tone", OnSettings<IsSplitToneActive>,
       [](CDevelopParams& s, DevelopRenderSettings&) { s.SplitTone = {.ShadowsSaturation = 5, .Active = 1}; }, true},
      {"split tone, hue only", OnSettings<IsSplitToneActive>,
       [](CDevelopParams& s, DevelopRenderSettings&) { s.SplitTone = {.ShadowsHue = 40, .Active = 1}; }, false},
  });
}

TEST(RenderPredicates, ToneCurvesCountWhenAChannelIsNotTheStraightLine) {
  const auto curve = [](void (*change)(ChannelToneCurve&)) {
    return [=](CDevelopParams& s, DevelopRenderSettings&) {
      s.ToneCurves.Active = 1;
      // The change goes to the blue channel, so looking at the combined RGB curve alone would not
      // be enough.
      change(s.ToneCurves[ToneChannel::B]);
    };
  };
  constexpr Predicate active = OnSettings<IsToneCurveActive>;
  // The node count matters by itself: 3 counts although no node value is touched, and so does 1,
  // whereas 0 nodes are taken as the straight line. The last row puts a gamma of 2.0 into a group
  // that is not active, and it is ignored.
  CheckAll({
      {"straight", active, curve([](ChannelToneCurve&) {}), false},
      {"gamma", active, curve([](ChannelToneCurve& c) { c.Gamma = 1.1; }), true},
      {"third node", active, curve([](ChannelToneCurve& c) { c.NodeCount = 3; }), true},
      {"lifted black", active, curve([](ChannelToneCurve& c) { c.NodesY[0] = 0.1; }), true},
      {"no nodes", active, curve([](ChannelToneCurve& c) { c.NodeCount = 0; }), false},
      {"one node", active, curve([](ChannelToneCurve& c) { c.NodeCount = 1; }), true},
      {"inactive with a gamma", active,
       [](CDevelopParams& s, DevelopRenderSettings&) { s.ToneCurves[ToneChannel::RGB].Gamma = 2.0; }, false},
  });
}

TEST(RenderPredicates, DetailCountsAmountsDetailRecordsAndTheViewSwitches) {
  // Showing the mask needs the sharpening step to run even with no amount set, but only while the
  // group is active; the second row of the table sets the switch alone and gets false.
  const Arrange maskShown = [](CDevelopParams& s, DevelopRenderSettings& r) {
    s.Sharpening.Active = 1;
    r.ShowSharpeningMask = true;
  };
  // A negative sharpness blurs. It must not start the sharpening step, yet it still has to be seen
  // as a detail adjustment, or the stroke would have no effect.
  const Arrange blurBrush = [](CDevelopParams& s, DevelopRenderSettings&) {
    Paint(s.DetailGradients, {.Sharpness = -20});
  };
  const Arrange sharpenBrush = [](CDevelopParams& s, DevelopRenderSettings&) {
    Paint(s.DetailBrushes, {.Sharpness = 20});
  };
  // No noise amount is set here: the view switch is enough once the group is active.
  const Arrange noiseSwitch = [](CDevelopParams& s, DevelopRenderSettings& r) {
    s.NoiseReduction.Active = 1;
    r.NoiseSwitches[1] = true;
  };
  const Arrange colourNoise = [](CDevelopParams& s, DevelopRenderSettings&) {
    s.NoiseReduction.Active = 1;
    s.NoiseReduction.Color = 0.5;
  };
  CheckAll({
      {"mask shown without amount", IsSharpeningNeeded, maskShown, true},
      {"mask shown, sharpening inactive", IsSharpeningNeeded,
       [](CDevelopParams&, DevelopRenderSettings& r) { r.ShowSharpeningMask = true; }, false},
      {"blurring brush does not sharpen", IsSharpeningNeeded, blurBrush, false},
      {"blurring brush is a detail adjustment", IsDetailAdjustmentNeeded, blurBrush, true},
      {"sharpening brush", IsSharpeningNeeded, sharpenBrush, true},
      {"noise switch", IsNoiseReductionNeeded, noiseSwitch, true},
      {"colour noise", IsDetailNeeded, colourNoise, true},
      {"nothing", IsDetailNeeded, [](CDevelopParams& s, DevelopRenderSettings&) { s.Sharpening.Active = 1; }, false},
  });
}

TEST(RenderPredicates, GroupComparisonsSeeOnlyTheirGroups) {
  // The five flags say whether the two records must still compare as equal, so false marks a group
  // that has to notice the change.
  const struct {
    const char* what;
    void (*change)(CDevelopParams&);
    bool tone, detail, geometry, geometryExceptCA, defringe;
  } cases[] = {
      {"nothing", [](CDevelopParams&) {}, true, true, true, true, true},
      {"exposure", [](CDevelopParams& s) { s.Exposure.Exposure = 1.0; }, false, true, true, true, true},
      {"soft focus", [](CDevelopParams& s) { s.SoftFocus.Active = 1; }, false, true, true, true, true},
      {"noise", [](CDevelopParams& s) { s.NoiseReduction.Luma = 3.0; }, true, false, true, true, true},
      {"crop", [](CDevelopParams& s) { s.Crop.Left = 0.25; }, true, true, false, false, true},
      {"colour shift", [](CDevelopParams& s) { s.ChromaticAberration.nRedCyan = 5; }, true, true, false, true, true},
      {"defringe colour", [](CDevelopParams& s) { s.ChromaticAberration.nDefringeColor = 60; }, true, true, false, true,
       false},
  };
  // Apart from soft focus, the changes leave the Active flags alone, so the comparisons must see
  // the bare values. The two chromatic aberration rows separate the narrow comparisons: a colour
  // shift and a defringe colour both alter the geometry group and neither alters the one without
  // CA, but only the second alters the defringe comparison.
  for (const auto& c : cases) {
    const CDevelopParams a;
    CDevelopParams b;
    c.change(b);
    EXPECT_EQ(IsEqualToneGroups(a, b), c.tone) << c.what;
    EXPECT_EQ(IsEqualDetailGroups(a, b), c.detail) << c.what;
    EXPECT_EQ(IsEqualGeometryGroups(a, b), c.geometry) << c.what;
    EXPECT_EQ(IsEqualGeometryGroupsExceptCA(a, b), c.geometryExceptCA) << c.what;
    EXPECT_EQ(IsEqualDefringe(a, b), c.defringe) << c.what;
  }
}

TEST(RenderTerms, TheLensWarpCountsOnlyForRawSourcesWithAModelThatMoves) {
  DevelopRenderSettings r;
  // The vector needs its four elements before they can be written one by one. A radial model of 1,
  // 0, 0, 0 leaves every point in place; 0.02 in the second term makes it move points.
  r.Raw.RenderProfile.LensWarp.RadParams[0] = dng_vector(4);
  r.Raw.RenderProfile.LensWarp.RadParams[0][0] = 1.0;
  r.Raw.RenderProfile.LensWarp.RadParams[0][1] = 0.02;
  EXPECT_FALSE(HasLensWarp(r));
  // The model stays as it is and only the source kind changes, so the differing answers come from
  // this flag.
  r.IsRaw = true;
  EXPECT_TRUE(HasLensWarp(r));
  DevelopRenderSettings plain;
  plain.IsRaw = true;
  EXPECT_FALSE(HasLensWarp(plain));
}

TEST(RenderTerms, TheSizeRecordComparesTheViewWithTheWorkingImage) {
  DevelopRenderSettings r;
  const DIBHandle working = MakeFlat(7, 3, Rgb8(1, 2, 3));
  // Without a view image the record says that the sizes differ and gives 0 x 0. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(SizeRecordOfView(r, working), (ViewSizeRecord{true, 0, 0}));
  r.ViewImage = MakeFlat(5, 2, Rgb8(1, 2, 3));
  EXPECT_EQ(SizeRecordOfView(r, working), (ViewSizeRecord{true, 5, 2}));
  r.ViewImage = MakeFlat(7, 3, Grey8{0});
  // The view is grey and the working image is in colour, yet the flag is false: size is compared,
  // pixel format is not.
  EXPECT_EQ(SizeRecordOfView(r, working), (ViewSizeRecord{false, 7, 3}));
}

TEST(RenderTerms, TheRgbColourCallCountsHistogramsOnlyWhenAsked) {
  DevelopRenderSettings r;
  const RgbColourCall quiet = RgbColourCallOf(r);
  // A single call is the first and the last at once, so FirstSet and Final are both set, unlike in
  // the pass pair below.
  EXPECT_TRUE(!quiet.PassOn && quiet.HistogramsOff && quiet.FirstSet && quiet.Final);
  EXPECT_EQ(quiet.Size, ViewSizeRecord{});
  EXPECT_EQ(quiet.Offset, OffsetRecord{});
  r.HistogramRequest = true;
  EXPECT_FALSE(RgbColourCallOf(r).HistogramsOff);
}

TEST(RenderTerms, TheColourPassPairHandsTheCameraResultAndItsEdgeMaskToTheSecondPass) {
  const DIBHandle source = MakeFlat(7, 3, Rgb16(1, 2, 3));
  const DIBHandle camera = MakeFlat(7, 3, Rgb16(4, 5, 6));
  const DIBHandle colour = MakeFlat(7, 3, Rgb16(7, 8, 9));
  const DIBHandle edges = MakeFlat(7, 3, Grey8{9});
  for (const bool defringe : {false, true}) {
    CDevelopParams s;
    s.ChromaticAberration.bActive = 1;
    // The group stays active in both rounds and the strength alone switches defringing, so the
    // mask must depend on the strength too.
    s.ChromaticAberration.nDefringeStrength = defringe ? 30 : 0;
    DevelopRenderSettings r;
    // With histograms requested, the first pass must still leave them off: they are taken from the
    // final colours, not from the intermediate camera result.
    r.HistogramRequest = true;
    std::vector<ColourPassCall> calls;
    int masks = 0;
    const DIBHandle result = RunColourPassPair(
        s, r, source,
        [&](const ColourPassCall& call) {
          calls.push_back(call);
          return call.Pass == 0 ? camera : colour;
        },
        [&](const DIBHandle& image) {
          ++masks;
          EXPECT_EQ(image, camera);
          // NOLINTNEXTLINE(performance-no-automatic-move): a capture by reference is copied, const or not.
          return edges;
        });
    EXPECT_EQ(result, colour);
    // The mask is made at most once, from the camera result and not from the source, and not at
    // all when no defringing will use it.
    EXPECT_EQ(masks, defringe ? 1 : 0);
    // Stops the test here on a wrong count, because the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Pass, 0);
    EXPECT_TRUE(calls[0].HistogramsOff && calls[0].FirstSet && !calls[0].Final);
    EXPECT_EQ(calls[0].WorkingImage, source);
    // The first pass cannot have a mask, since the mask is derived from that pass's result.
    EXPECT_FALSE(calls[0].EdgeMask);
    EXPECT_EQ(calls[1].Pass, 1);
    EXPECT_TRUE(!calls[1].HistogramsOff && !calls[1].FirstSet && calls[1].Final);
    EXPECT_EQ(calls[1].WorkingImage, camera);
    EXPECT_EQ(calls[1].EdgeMask.IsValid(), defringe);
  }
}

TEST(RenderTerms, TheColourPassPairStopsAtTheFirstEmptyResult) {
  CDevelopParams s;
  // Defringing has to be on, or the mask callback in the second half would not be asked.
  s.ChromaticAberration = {.bActive = 1, .nDefringeStrength = 30};
  const DevelopRenderSettings r;
  const DIBHandle image = MakeFlat(3, 1, Rgb16(1, 2, 3));
  int passes = 0;
  const auto failing = [&](const ColourPassCall&) {
    ++passes;
    return DIBHandle();
  };
  EXPECT_FALSE(RunColourPassPair(s, r, image, failing, [](const DIBHandle& i) { return i; }));
  // One call means that the empty camera result ended the run before the second pass.
  EXPECT_EQ(passes, 1);
  passes = 0;
  const auto working = [&](const ColourPassCall&) {
    ++passes;
    // NOLINTNEXTLINE(performance-no-automatic-move): a capture by reference is copied, const or not.
    return image;
  };
  EXPECT_FALSE(RunColourPassPair(s, r, image, working, [](const DIBHandle&) { return DIBHandle(); }));
  // This time the first pass succeeds and the edge mask comes back empty. The count of 1 shows
  // that the second pass is not run without the mask it needs.
  EXPECT_EQ(passes, 1);
}

TEST(RenderTerms, TheEightBitStepReducesOnlyWhenAskedAndKeepsTheFlags) {
  DevelopRenderSettings r;
  // The values tell cutting from rounding: 0x34FF must become 0x34, its high byte, where rounding
  // would give 0x35.
  DIBHandle image = MakeImage<Rgba64>({{Rgb16(0x1280, 0x34FF, 0xFF00), Rgb16(0, 0x0100, 0xFFFF)}});
  image->AddFlags(1 | 32);
  const DIBHandle original = image;
  // Success with nothing to do: the step returns true and the handle still refers to the same
  // image.
  EXPECT_TRUE(RunEightBitStep(image, r));
  EXPECT_EQ(image, original);

  r.EightBitOutput = true;
  ASSERT_TRUE(RunEightBitStep(image, r));
  EXPECT_EQ(RowsOf<Bgr24>(image), (Rows<Bgr24>{{Rgb8(0x12, 0x34, 0xFF), Rgb8(0, 1, 0xFF)}}));
  // The reduced image is a new one in another format, so flags 1 and 32 (together 33) have to be
  // carried over to it.
  EXPECT_EQ(image->GetFlags() & 33u, 33u);

  DIBHandle none;
  // The reduction is still asked for at this point, and an empty handle makes it fail.
  EXPECT_FALSE(RunEightBitStep(none, r));
}

TEST(RenderTerms, TheRedEyeRecordCopiesTheEyesAndTheProgress) {
  CDevelopParams s;
  s.RedEye.EyePositions = {{0.25, 0.5}};
  s.RedEye.EyeSizes = {0.01};
  s.RedEye.EyeDarkeningAmounts = {0.75};
  // Only the address matters: the step must pass on this very pointer for the callback to find its
  // data.
  int context = 0;
  s.m_pfnProgress = [](void*, int, int) { return 1; };
  s.m_pProgressContext = &context;
  const CRedEyeParams params = RedEyeStepParams(s, true);
  EXPECT_EQ(params.EyePositions.size(), 1u);
  EXPECT_EQ(params.EyePositions[0].X, 0.25);
  EXPECT_EQ(params.EyeSizes, s.RedEye.EyeSizes);
  EXPECT_EQ(params.EyeDarkeningAmounts, s.RedEye.EyeDarkeningAmounts);
  EXPECT_EQ(params.m_pfnProgress, s.m_pfnProgress);
  EXPECT_EQ(params.m_pProgressContext, &context);
  EXPECT_TRUE(params.m_bInPlace);
  // The in-place flag follows the argument, not the settings, which are the same in both calls.
  EXPECT_FALSE(RedEyeStepParams(s, false).m_bInPlace);
}

}  // namespace
}  // namespace qor
