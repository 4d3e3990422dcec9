/*
 * Checks which kept images, maps and histograms outlive a change of render settings, develop
 * settings or source picture, and how the edge mask is made and reused. Most cases seed every
 * cache with a small image, make one change through SetRenderSettings, InvalidateCaches or
 * FlushCaches, and read the survivors back as a string of letters. InvalidateCaches is tested
 * without a render, so the tests write the remembered settings themselves through the probe. The
 * edge mask cases compare bytes with a reference built from the plain filters, or compare handles
 * to see whether a mask was reused.
 */
#include "develop/processor/develop_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "develop/processor/develop_processor_probe.h"
#include "effects/detail/gaussian_blur.h"
#include "effects/filters/stylise/edge_detect.h"
#include "image/format_conversion.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Probe = DevelopProcessorProbe;

// The caches, in the probe's order, as letters: G geometry, L lens-distorted geometry, D detail view, P detail
// preview, R repair, E edge mask.
constexpr char kCacheLetters[] = "GLDPRE";

// Only the presence of a handle is checked later, never its pixels, so any small picture will do.
// Seeding must come after the setup calls, since those may drop caches too.
void SeedCaches(CDevelopProcessor& p) {
  for (int i = 0; i < Probe::kCacheCount; ++i) Probe::Cache(p, i) = MakeFlat(3, 2, Grey8{7});
}

// Letters come out in the probe's order whatever was dropped first, so an expected string has to
// follow GLDPRE: a kept repair view and edge mask read "RE", never "ER".
std::string KeptCaches(CDevelopProcessor& p) {
  std::string kept;
  for (int i = 0; i < Probe::kCacheCount; ++i) {
    if (Probe::Cache(p, i)) kept += kCacheLetters[i];
  }
  return kept;
}

// Null for both outputs asks just whether the maps exist.
bool HasLocalContrastMaps(CDevelopProcessor& p) { return p.GetLocalContrastMaps(nullptr, nullptr); }

// The ASSERT macros need a function returning void. A failure in here leaves this helper only, and
// the calling test runs on.
void BuildLocalContrastMaps(CDevelopProcessor& p) {
  ASSERT_TRUE(Probe::LocalContrast(p).CreateMinMaxDIBs(MakeScene(9, 7), 2, 2, 0, 0, false));
  ASSERT_TRUE(HasLocalContrastMaps(p));
}

// Everything but the mode stays at its default, so going from one such value to another changes
// the mode alone.
DevelopRenderSettings InMode(DevelopMode mode) {
  DevelopRenderSettings r;
  r.Mode = mode;
  return r;
}

TEST(DevelopProcessor, StartsWithoutHistogramsOrMaps) {
  CDevelopProcessor p;
  // The outputs start out pointing at something, so the null checks prove that a refused call
  // clears them instead of leaving them untouched.
  static const std::uint32_t unset = 0;
  const std::uint32_t* dark = &unset;
  const std::uint32_t* bright = &unset;
  EXPECT_FALSE(p.GetLightHistograms(&dark, &bright));
  EXPECT_EQ(dark, nullptr);
  EXPECT_EQ(bright, nullptr);
  // The same idea as for the histograms: both handles start filled and must come back empty.
  DIBHandle min = MakeFlat(1, 1, Grey8{1});
  DIBHandle max = min;
  EXPECT_FALSE(p.GetLocalContrastMaps(&min, &max));
  EXPECT_FALSE(min);
  EXPECT_FALSE(max);
  EXPECT_EQ(p.GetRenderStatus(), RenderStatus::NotSet);
  EXPECT_EQ(p.ResetHistograms(), 0);
  EXPECT_EQ(p.GetClippingFraction(0), 0.0);
  EXPECT_EQ(p.GetClippingFraction(1), 0.0);
  EXPECT_EQ(KeptCaches(p), "");
}

TEST(DevelopProcessor, LightHistogramsAreGivenWhileValid) {
  CDevelopProcessor p;
  // No picture has been analysed here. The flag alone decides whether the pointers are handed out,
  // and the two must point at separate tables.
  Probe::LightHistogramsValid(p) = true;
  const std::uint32_t* dark = nullptr;
  const std::uint32_t* bright = nullptr;
  EXPECT_TRUE(p.GetLightHistograms(&dark, &bright));
  EXPECT_NE(dark, nullptr);
  EXPECT_NE(bright, nullptr);
  EXPECT_NE(dark, bright);
}

TEST(DevelopProcessorSettings, EachModeKeepsOnlyItsOwnCaches) {
  const struct {
    DevelopMode mode;
    const char* kept;
  } cases[] = {
      {DevelopMode::Full, ""},       {DevelopMode::ColourTone, "E"}, {DevelopMode::Detail, "DPE"},
      {DevelopMode::Geometry, "GL"}, {DevelopMode::Repair, "RE"},    {static_cast<DevelopMode>(7), ""},
  };
  // A fresh processor for each case keeps one mode's drops from hiding another's. The value 7 is
  // none of the five modes listed before it: it keeps no cache, yet is still stored and returned
  // as given.
  for (const auto& c : cases) {
    CDevelopProcessor p;
    SeedCaches(p);
    p.SetRenderSettings(InMode(c.mode));
    EXPECT_EQ(KeptCaches(p), c.kept) << static_cast<int>(c.mode);
    EXPECT_EQ(p.GetRenderSettings().Mode, c.mode);
  }
}

TEST(DevelopProcessorSettings, EnteringOrLeavingTheGeometryViewClearsTheLocalContrastMaps) {
  CDevelopProcessor p;
  BuildLocalContrastMaps(p);
  p.SetRenderSettings(InMode(DevelopMode::ColourTone));
  EXPECT_TRUE(HasLocalContrastMaps(p)) << "0 to 1 keeps them";
  p.SetRenderSettings(InMode(DevelopMode::Geometry));
  EXPECT_FALSE(HasLocalContrastMaps(p));
  // Entering the geometry view has just cleared the maps, so they are built again; otherwise the
  // check on leaving would pass without testing anything.
  BuildLocalContrastMaps(p);
  SeedCaches(p);
  p.SetRenderSettings(InMode(DevelopMode::ColourTone));
  EXPECT_FALSE(HasLocalContrastMaps(p));
  EXPECT_EQ(KeptCaches(p), "E");
}

TEST(DevelopProcessorSettings, ANewViewRectangleDropsWhatWasRenderedForTheOldOne) {
  CDevelopProcessor p;
  // The mode is entered before seeding, so the mode change itself cannot account for any cache
  // lost below.
  p.SetRenderSettings(InMode(DevelopMode::Detail));
  SeedCaches(p);
  DevelopRenderSettings r = InMode(DevelopMode::Detail);
  p.SetRenderSettings(r);
  EXPECT_EQ(KeptCaches(p), "DPE") << "the same settings again";
  r.ViewRect = {1, 2, 5, 4};
  p.SetRenderSettings(r);
  // The detail view and the edge mask go with the old rectangle, while the preview outlives it.
  EXPECT_EQ(KeptCaches(p), "P");
}

TEST(DevelopProcessorSettings, ARenderInputOfTheSettingsDropsTheKeptImages) {
  const std::function<void(DevelopRenderSettings&)> changes[] = {
      [](DevelopRenderSettings& r) { r.UseCurves = true; },
      [](DevelopRenderSettings& r) { r.Curves[2].Y[1] = 0.75; },
      [](DevelopRenderSettings& r) { r.ShowClipping = true; },
      [](DevelopRenderSettings& r) { r.ShowOverlay = true; },
      [](DevelopRenderSettings& r) { r.AsShotWhiteBalance[0] = 2.0; },
      [](DevelopRenderSettings& r) { r.Raw.OrientationAngle = 90; },
      [](DevelopRenderSettings& r) { r.EightBitOutput = true; },
      [](DevelopRenderSettings& r) { r.DetailScale = 0.5; },
  };
  int index = 0;
  // Each change starts from the Detail mode, in which unchanged settings would keep "DPE". An
  // empty result therefore comes from the one field that was changed.
  for (const auto& change : changes) {
    CDevelopProcessor p;
    const DevelopRenderSettings before = InMode(DevelopMode::Detail);
    p.SetRenderSettings(before);
    SeedCaches(p);
    DevelopRenderSettings after = before;
    change(after);
    p.SetRenderSettings(after);
    EXPECT_EQ(KeptCaches(p), "") << index++;
  }
}

TEST(DevelopProcessorSettings, LeavingEightBitOutputFlushesOnlyForADeepFirstSource) {
  for (const PixelFormatCode format : {PF_RGBA64, PF_BGR24}) {
    CDevelopProcessor p;
    DevelopRenderSettings r = InMode(DevelopMode::Geometry);
    r.EightBitOutput = true;
    r.FirstSource = MakeScene(9, 7, format);
    p.SetRenderSettings(r);
    // This records the size 9 by 7, which the last check needs to tell a flush from a plain drop.
    // It comes before the building and seeding because a new size clears those as well.
    p.InvalidateCaches(CDevelopParams(), r.FirstSource);
    BuildLocalContrastMaps(p);
    SeedCaches(p);
    Probe::LightHistogramsValid(p) = true;
    r.EightBitOutput = false;
    // The output depth is what the kept images were rendered at, so they go either way; the flush goes further.
    p.SetRenderSettings(r);
    // The 16-bit source takes the full flush: maps, histogram flag and remembered size all go, the
    // size back to 0 by 0. With the 8-bit source only the kept images go, and the size stays 9 by
    // 7.
    const bool flushed = format == PF_RGBA64;
    EXPECT_EQ(KeptCaches(p), "") << format;
    EXPECT_EQ(HasLocalContrastMaps(p), !flushed) << format;
    EXPECT_EQ(Probe::LightHistogramsValid(p), !flushed) << format;
    EXPECT_EQ(Probe::LastSourceSize(p), (flushed ? SIZE{0, 0} : SIZE{9, 7})) << format;
  }
}

TEST(DevelopProcessorSettings, FlushLetsGoOfAHostsCloneCacheWithoutEmptyingIt) {
  CDevelopProcessor p;
  CloneHealCacheHandle host(std::make_shared<CCloneHealCacheMgr>());
  host->SetCachedDIB(MakeFlat(3, 2, Grey8{1}));
  host->AddInstruction("stroke");
  // From here the host and the processor share one manager, so emptying it in place would lose the
  // host's picture and instruction.
  Probe::CloneHeal(p) = host;
  SeedCaches(p);
  BuildLocalContrastMaps(p);
  // A value other than the default, so that the check for 0 shows the remembered settings were
  // reset.
  Probe::LastSettings(p).Exposure.Active = 1;
  p.FlushCaches();
  EXPECT_EQ(KeptCaches(p), "");
  EXPECT_FALSE(HasLocalContrastMaps(p));
  EXPECT_EQ(Probe::LastSettings(p).Exposure.Active, 0);
  ASSERT_TRUE(Probe::CloneHeal(p));
  // The processor ends with a manager of its own, never with none, and the host's still holds its
  // one instruction and its picture.
  EXPECT_NE(Probe::CloneHeal(p), host);
  EXPECT_EQ(host->GetInstructionCount(), 1);
  EXPECT_TRUE(host->GetCachedDIB());
}

// Gives the list one masked, enabled and active record that brightens.
void Brush(OverlayList& list, DIBHandle mask, double exposure) {
  list.Active = 1;
  list.SetRecord(1, std::move(mask), {.Exposure = exposure}, 1, 1);
}

// What survives one change of the settings between two renders of a picture of the same size. The expected sets
// follow the rules of each cache: the geometry view keeps its image through geometry edits but not colour, detail,
// vignette, colour-fringe or stroke edits; its lens-distorted image also goes with the lens, the quarter turn or
// anything that drops the first; the detail view and preview go with colour, geometry, red-eye and stroke edits; the
// repair view with colour, geometry and stroke edits; the edge mask with the camera rendering, the defringe radius,
// the geometry and the strokes.
TEST(DevelopProcessorCaches, EachCacheGoesWhenAnInputOfItChanges) {
  const struct {
    const char* what;
    std::function<void(CDevelopParams&)> change;
    const char* kept;
  } cases[] = {
      {"nothing", [](CDevelopParams&) {}, "GLDPRE"},
      {"crop", [](CDevelopParams& s) { s.Crop.Active = 1, s.Crop.Left = 0.25; }, "GL"},
      {"exposure", [](CDevelopParams& s) { s.Exposure.Active = 1, s.Exposure.Exposure = 0.5; }, ""},
      {"quarter turn", [](CDevelopParams& s) { s.Rotation.Active = 1, s.Rotation.Rotate90 = 1; }, "G"},
      {"sharpening", [](CDevelopParams& s) { s.Sharpening.Active = 1, s.Sharpening.Amount = 40; }, "DPRE"},
      {"red-eye", [](CDevelopParams& s) { s.RedEye.Active = 1; }, "GLRE"},
      {"split tone", [](CDevelopParams& s) { s.SplitTone.Active = 1; }, "E"},
      {"colour profile", [](CDevelopParams& s) { s.ColorProfile.Active = 1; }, ""},
      {"camera curves", [](CDevelopParams& s) { s.BrightnessContrastCurves.Channels[1].NodeCount = 2; }, ""},
      {"strokes", [](CDevelopParams& s) { s.CloneHeal.Strokes = {"1"}; }, ""},
      {"defringe radius", [](CDevelopParams& s) { s.ChromaticAberration.nDefringeRadius = 4; }, ""},
      // The group comparers pass these by; the caches must not.
      {"lighting mode", [](CDevelopParams& s) { s.Lighting.Mode = 2; }, "E"},
      {"lighting EQ point",
       [](CDevelopParams& s) { s.Lighting.HasCurves = 0, s.Lighting.Vexlo.DarkeningEQPoints[3] = 0.5; }, "E"},
      {"Vexlo brightening", [](CDevelopParams& s) { s.Lighting.Vexlo.Brightening = 0.5; }, "E"},
      {"HSL curve", [](CDevelopParams& s) { s.AdvancedHSL.HueCurve[40] = 3; }, "E"},
      {"colour shift", [](CDevelopParams& s) { s.ChromaticAberration.nRedCyan = 3; }, ""},
      {"defringe strength", [](CDevelopParams& s) { s.ChromaticAberration.nDefringeStrength = 3; }, ""},
      {"detail brush", [](CDevelopParams& s) { s.DetailBrushes.Active = 1, s.DetailBrushes.Records[0].Sharpness = 5; },
       "DPRE"},
  };
  for (const auto& c : cases) {
    CDevelopProcessor p;
    const DIBHandle source = MakeScene(9, 7);
    CDevelopParams before;
    // The first call only records the source size. Without it the second call would meet a size it
    // had not seen and drop caches for that reason, not for the changed setting.
    p.InvalidateCaches(before, source);
    // These are the settings the next call compares with, so before and after differ in nothing
    // but the one change.
    Probe::LastSettings(p) = before;
    SeedCaches(p);
    CDevelopParams after = before;
    c.change(after);
    // In the crop case the two settings differ in Crop alone: the geometry images stay, the detail
    // view, preview, repair view and edge mask go, and the result reads "GL".
    p.InvalidateCaches(after, source);
    EXPECT_EQ(KeptCaches(p), c.kept) << c.what;
  }
}

TEST(DevelopProcessorCaches, ANewMaskOrBrushValueDropsTheColourCaches) {
  const auto brushed = [](DIBHandle mask, double exposure) {
    CDevelopParams s;
    Brush(s.TuningBrushes, std::move(mask), exposure);
    return s;
  };
  const DIBHandle mask = MakeFlat(9, 7, Grey8{200});
  const CDevelopParams before = brushed(mask, 0.5);
  // The first case has a new mask image with the very same pixels, the second the same mask with
  // another exposure. Both must drop the caches, so a mask counts as changed when its handle
  // differs, even if its content does not.
  const CDevelopParams cases[] = {brushed(MakeFlat(9, 7, Grey8{200}), 0.5), brushed(mask, 0.75)};
  for (const CDevelopParams& after : cases) {
    CDevelopProcessor p;
    const DIBHandle source = MakeScene(9, 7);
    p.InvalidateCaches(before, source);
    Probe::LastSettings(p) = before;
    SeedCaches(p);
    p.InvalidateCaches(after, source);
    EXPECT_EQ(KeptCaches(p), "E");
  }
}

TEST(DevelopProcessorCaches, ANewSizeDropsEverythingAndTheStrokesPaintedOnTheOldPicture) {
  CDevelopProcessor p;
  const CDevelopParams s;
  p.InvalidateCaches(s, MakeScene(9, 7));
  Probe::LastSettings(p) = s;
  SeedCaches(p);
  BuildLocalContrastMaps(p);
  Probe::LightHistogramsValid(p) = true;
  Probe::CloneHeal(p)->SetCachedDIB(MakeFlat(9, 7, Grey8{1}));
  // The settings are the same object and the picture is one row taller, so the size alone causes
  // what is dropped here.
  p.InvalidateCaches(s, MakeScene(9, 8));
  EXPECT_EQ(KeptCaches(p), "P") << "the preview is of the first source, which the render settings name";
  EXPECT_FALSE(Probe::CloneHeal(p)->GetCachedDIB());
  EXPECT_FALSE(HasLocalContrastMaps(p)) << "the maps follow the reference image, which is the source";
  EXPECT_FALSE(Probe::LightHistogramsValid(p));
  EXPECT_EQ(Probe::LastSourceSize(p), (SIZE{9, 8}));
}

// Builds the expected mask step by step: edges found on the image at its full depth, then the
// conversion to grey, then the blur. The order matters, as the result is compared byte for byte.
DIBHandle EdgeMaskReference(const DIBHandle& image, float radius) {
  CEdgeDetect edges;
  const DIBHandle grey = IP_ConvertDIB(edges.Apply(image, CEdgeDetectParams()), PF_Grey8);
  CGaussianBlurParams blur;
  blur.Radius = radius;
  return CGaussianBlur().Apply(grey, blur);
}

TEST(DevelopProcessorEdgeMask, BlursTheGreyEdgesByTheScaledRadiusOfAtLeastOne) {
  const DIBHandle image = MakeScene(13, 9, PF_RGBA64);
  // The expected blurs fit radius times scale plus a half, with a floor of 1: 0 gives 0.5 and is
  // raised to 1, 3 at half scale gives 1.5 + 0.5 = 2, and 4 gives 4.5.
  const struct {
    int radius;
    float scale;
    float blur;
  } cases[] = {{0, 1.0f, 1.0f}, {3, 0.5f, 2.0f}, {4, 1.0f, 4.5f}};
  for (const auto& c : cases) {
    CDevelopProcessor p;
    CDevelopParams s;
    s.ChromaticAberration.nDefringeRadius = c.radius;
    const DIBHandle mask = p.GetEdgeMask(image, s, c.scale, false);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixelFormat(), PF_Grey8);
    EXPECT_EQ(BytesOf(mask), BytesOf(EdgeMaskReference(image, c.blur))) << c.radius;
  }
}

TEST(DevelopProcessorEdgeMask, IsKeptOnlyWhenAskedAndServesOnlyThePictureItWasMadeOf) {
  CDevelopProcessor p;
  p.SetRenderSettings(InMode(DevelopMode::ColourTone));
  const CDevelopParams s;
  const DIBHandle image = MakeScene(13, 9, PF_RGBA64);
  // Holding on to this mask keeps its image alive, so a different handle from the next call really
  // means a newly made mask.
  const DIBHandle unkept = p.GetEdgeMask(image, s, 1.0f, false);
  EXPECT_NE(p.GetEdgeMask(image, s, 1.0f, false), unkept);
  const DIBHandle kept = p.GetEdgeMask(image, s, 1.0f, true);
  // A separate image with equal pixels gets the kept mask, so the match goes by content and not by
  // handle. The later calls pass false, so that they do not ask for their own masks to be kept in
  // its place.
  EXPECT_EQ(p.GetEdgeMask(MakeScene(13, 9, PF_RGBA64), s, 1.0f, false), kept) << "the same pixels";
  EXPECT_NE(p.GetEdgeMask(MakeNoise(13, 9, PF_RGBA64), s, 1.0f, false), kept) << "other pixels of the same size";
  EXPECT_NE(p.GetEdgeMask(image, s, 3.0f, false), kept) << "another radius";
  const DIBHandle other = p.GetEdgeMask(MakeScene(11, 9, PF_RGBA64), s, 1.0f, false);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->GetSize(), (SIZE{11, 9}));
}

TEST(DevelopProcessorEdgeMask, ACancelGivesNothingAndKeepsNothing) {
  CDevelopProcessor p;
  CDevelopParams s;
  // The cancel travels inside the develop settings; GetEdgeMask has no argument of its own for it.
  s.SetProgress(CancelAtOnce());
  // True asks for the mask to be kept, yet a cancelled run must leave nothing behind that a later
  // call could take for a finished mask.
  EXPECT_FALSE(p.GetEdgeMask(MakeScene(13, 9, PF_RGBA64), s, 1.0f, true));
  EXPECT_EQ(KeptCaches(p), "");
}

}  // namespace
}  // namespace qor
