/*
 * Pins down the value semantics of the render settings and of the RAW profile nested in them: the
 * defaults, what equality looks at, what a copy takes that an assignment leaves behind, and what
 * two settings objects share. The profile tests fill a CRAWRenderParams through its setters and
 * public members, then check it both with IsEqual and field by field. Both are needed, because the
 * two do not cover the same data: IsEqual passes over the lens warp, which an assignment does
 * carry across.
 */
#include "develop/processor/develop_render_params.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rect.h"
#include "support/images.h"

namespace qor {
namespace {

// Sets the diagonal alone and relies on dng_matrix(3, 3) starting out as all zeros.
dng_matrix Diagonal(double a, double b, double c) {
  dng_matrix m(3, 3);
  m[0][0] = a;
  m[1][1] = b;
  m[2][2] = c;
  return m;
}

TEST(DevelopRenderSettings, StartsAsAFullRenderOfNoImagesWithIdentityCurves) {
  const DevelopRenderSettings s;
  EXPECT_EQ(s.Mode, DevelopMode::Full);
  EXPECT_FALSE(s.AllowFullRender);
  EXPECT_EQ(s.QualityCode, 2);
  EXPECT_FALSE(s.FirstSource || s.LightingReference || s.ViewImage || s.CloneHealCache);
  EXPECT_TRUE(IsEmpty(s.ViewRect));
  EXPECT_EQ(s.Scale, 1.0);
  EXPECT_EQ(s.DetailScale, 1.0);
  EXPECT_EQ(s.Raw.SampleScale, 1u);
  EXPECT_EQ(s.Raw.ColourCount, 3u);
  EXPECT_EQ(s.Raw.MaxSampleValue, 4095u);
  EXPECT_EQ(s.Raw.CfaPattern, 0u);
  EXPECT_EQ(s.Raw.SubImagesDown, 1);
  EXPECT_EQ(s.Raw.SubImagesAcross, 1);
  EXPECT_EQ(s.Raw.HostValue, -1);
  EXPECT_EQ(s.Raw.RenderProfile.CameraProfile.CalibrationIlluminant1(), 17u);
  EXPECT_EQ(s.Raw.RenderProfile.CameraProfile.CalibrationIlluminant2(), 21u);
  EXPECT_TRUE(s.Raw.RenderProfile.LensWarp.IsNOPAll());
  for (const CurveRecord& curve : s.Curves) {
    EXPECT_EQ(curve.Count, 2);
    EXPECT_EQ(curve.X[0], 0.0);
    EXPECT_EQ(curve.Y[0], 0.0);
    EXPECT_EQ(curve.X[1], 1.0);
    EXPECT_EQ(curve.Y[1], 1.0);
    // Indices 2 and 255 lie past the two nodes in use: the unused tail of a curve must be zero as
    // well.
    EXPECT_EQ(curve.X[2], 0.0);
    EXPECT_EQ(curve.Y[255], 0.0);
  }
}

TEST(RawRenderProfile, EqualityLooksAtTheProfileDataTheTwoWordsTheBiasAndTheName) {
  // Starts from a default profile and applies one change, so that an unequal result can come from
  // that property alone. The lambdas passed in must not capture, or they would not convert to a
  // function pointer.
  const auto changed = [](void (*change)(CRAWRenderParams&)) {
    CRAWRenderParams p;
    change(p);
    return p;
  };
  const CRAWRenderParams plain;
  const struct {
    const char* what;
    CRAWRenderParams other;
    // The bias is compared as a number and without tolerance: -0.0 equals the default, while
    // 1e-300 already differs.
    bool equal;
  } cases[] = {
      {"defaults", CRAWRenderParams(), true},
      {"name", changed([](CRAWRenderParams& p) { p.SetProfileName("Camera Standard"); }), false},
      {"bias -0.0", changed([](CRAWRenderParams& p) { p.SetExposureBias(-0.0); }), true},
      {"bias", changed([](CRAWRenderParams& p) { p.SetExposureBias(1e-300); }), false},
      {"reserved", changed([](CRAWRenderParams& p) { p.SetReservedValue(1); }), false},
      {"white level", changed([](CRAWRenderParams& p) { p.SetLegacyWhiteLevel(4095); }), false},
      {"matrix", changed([](CRAWRenderParams& p) { p.CameraProfile.SetColorMatrix1(Diagonal(1, 1, 1)); }), false},
      {"illuminant", changed([](CRAWRenderParams& p) { p.CameraProfile.SetCalibrationIlluminant2(23); }), false},
      {"lens", changed([](CRAWRenderParams& p) {
         // A moved lens centre leaves the profiles equal, so equality does not prove that the lens
         // corrections match.
         p.LensWarp.Center = {0.4, 0.5};
       }),
       true},
  };
  for (const auto& c : cases) {
    // Asked both ways round, since the result must not depend on which operand holds the change.
    EXPECT_EQ(CRAWRenderParams::IsEqual(plain, c.other), c.equal) << c.what;
    EXPECT_EQ(CRAWRenderParams::IsEqual(c.other, plain), c.equal) << c.what;
  }
}

TEST(RawRenderProfile, AssignmentKeepsTheTargetsForwardMatricesTablesAndProfileNameWhereACopyTakesThem) {
  dng_hue_sat_map map;
  // Giving the table its divisions is enough to make it valid, which is how the checks below see
  // whether it came along.
  map.SetDivisions(6, 2);
  CRAWRenderParams source;
  source.CameraProfile.SetColorMatrix1(Diagonal(0.5, 0.25, 0.5));
  source.CameraProfile.SetColorMatrix2(Diagonal(0.25, 0.5, 0.5));
  source.CameraProfile.SetReductionMatrix1(Diagonal(1.00004, 1, 1));
  source.CameraProfile.SetCalibrationIlluminant1(23);
  source.CameraProfile.SetForwardMatrix1(Diagonal(2, 2, 2));
  source.CameraProfile.SetHueSatDeltas1(map);
  source.CameraProfile.SetName("Source");
  source.LensWarp.Planes = 3;
  source.LensWarp.Center = {0.25, 0.75};
  source.SetReservedValue(7);
  source.SetLegacyWhiteLevel(16383);
  source.SetExposureBias(-0.5);
  source.SetProfileName("Camera Neutral");

  const CRAWRenderParams copy(source);
  EXPECT_EQ(copy.CameraProfile.ForwardMatrix1(), source.CameraProfile.ForwardMatrix1());
  EXPECT_TRUE(copy.CameraProfile.HueSatDeltas1().IsValid());
  EXPECT_EQ(copy.CameraProfile.Name(), "Source");

  CRAWRenderParams target;
  target.CameraProfile.SetName("Target");
  // Must stay an assignment to an existing object: written as an initialisation it would run the
  // copy constructor, which takes everything.
  target = source;
  EXPECT_FALSE(CRAWRenderParams::IsEqual(target, source));  // the forward matrix and the table stayed behind
  EXPECT_TRUE(target.CameraProfile.ForwardMatrix1().IsEmpty());
  EXPECT_FALSE(target.CameraProfile.HueSatDeltas1().IsValid());
  // The camera profile's own name stays, unlike the name set with SetProfileName, which is a
  // separate field and is assigned.
  EXPECT_EQ(target.CameraProfile.Name(), "Target");
  EXPECT_EQ(target.CameraProfile.ColorMatrix1(), source.CameraProfile.ColorMatrix1());
  EXPECT_EQ(target.CameraProfile.ColorMatrix2(), source.CameraProfile.ColorMatrix2());
  // The source was given 1.00004, which is 1 when rounded to four decimals.
  EXPECT_EQ(target.CameraProfile.ReductionMatrix1(), Diagonal(1, 1, 1));
  EXPECT_EQ(target.CameraProfile.CalibrationIlluminant1(), 23u);
  EXPECT_EQ(target.CameraProfile.CalibrationIlluminant2(), 21u);
  EXPECT_EQ(target.LensWarp.Planes, 3u);
  EXPECT_EQ(target.LensWarp.Center, (dng_point_real64{0.25, 0.75}));
  EXPECT_EQ(target.GetReservedValue(), 7u);
  EXPECT_EQ(target.GetLegacyWhiteLevel(), 16383u);
  EXPECT_EQ(target.GetExposureBias(), -0.5);
  EXPECT_EQ(target.GetProfileName(), "Camera Neutral");
}

TEST(RawRenderProfile, TheNameStopsAtItsFirstZeroByteAndAt260Bytes) {
  CRAWRenderParams p;
  p.SetProfileName(std::string(300, 'x'));
  EXPECT_EQ(p.GetProfileName(), std::string(260, 'x'));
  // The explicit length 10 covers five letters, the zero byte and four more letters. Without it
  // the string would already end at the zero and the cut would go untested.
  p.SetProfileName(std::string("Adobe\0tail", 10));
  EXPECT_EQ(p.GetProfileName(), "Adobe");
}

TEST(DevelopRenderSettings, CopiesShareTheImagesAndCacheAndReleasingEmptiesTheCacheButKeepsIt) {
  DevelopRenderSettings s;
  s.FirstSource = MakeFlat(5, 3, Rgb8(1, 2, 3));
  s.ViewImage = MakeFlat(3, 1, Rgb8(1, 2, 3));
  s.LightingReference = MakeFlat(3, 1, Rgb8(1, 2, 3));
  s.CloneHealCache.Reset(std::make_shared<CCloneHealCacheMgr>());
  s.CloneHealCache->SetCachedDIB(s.ViewImage);
  s.CloneHealCache->AddInstruction("Invert");
  s.Raw.RenderProfile.SetProfileName("P");
  s.Curves[3].Count = 3;
  s.Curves[3].Y[2] = 0.5;

  DevelopRenderSettings copy;
  copy = s;
  EXPECT_EQ(copy.FirstSource, s.FirstSource);
  // Equal handles mean one shared cache manager, so emptying it through either object shows in
  // both.
  EXPECT_EQ(copy.CloneHealCache, s.CloneHealCache);
  EXPECT_EQ(copy.Raw.RenderProfile.GetProfileName(), "P");
  EXPECT_EQ(copy.Curves, s.Curves);

  copy.ReleaseImages();
  EXPECT_FALSE(copy.FirstSource || copy.ViewImage || copy.LightingReference);
  // Asserted rather than expected, because the next checks go through the handle.
  ASSERT_TRUE(copy.CloneHealCache);
  EXPECT_FALSE(copy.CloneHealCache->GetCachedDIB());
  EXPECT_EQ(copy.CloneHealCache->GetInstructionCount(), 0);
  EXPECT_TRUE(s.FirstSource);  // the original keeps its images
}

}  // namespace
}  // namespace qor
