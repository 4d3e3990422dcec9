// Each allocation of pixels of a full render fails in turn, for an RGB and a RAW source with settings that run every
// stage: the render then gives nothing (or, where a step can do without its image, the same picture), leaves the
// source as it was, keeps no half-built cache, and no image outlives the processor.
#include <gtest/gtest.h>

#include "develop/processor/develop_processor.h"
#include "image/dib_factory.h"
#include "support/images.h"
#include "support/mosaics.h"
#include "support/probes.h"
#include "support/strokes.h"

namespace qor {
namespace {

// Every group that makes an image of its own: geometry (turn, lens, crop, vignette), clone, lighting, colour with a
// brush, red-eye, noise and sharpening.
CDevelopParams Busy(int width, int height) {
  CDevelopParams s;
  s.Rotation.Active = 1;
  s.Rotation.Rotate90 = 1;
  s.LensDistortion.bActive = 1;
  s.LensDistortion.nCorrection = 20;
  s.Crop.Active = 1;
  s.Crop.Left = 0.1;
  s.Crop.Bottom = 0.9;
  s.Vignette.Active = 1;
  s.Vignette.Strength = 30;
  s.ChromaticAberration.bActive = 1;
  s.ChromaticAberration.nRedCyan = 10;
  s.ChromaticAberration.nDefringeStrength = 40;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {CloneDab({0.6f, 0.5f}, {0.3f, 0.4f}, 0.1f, 0.2f)};
  s.Lighting.Active = 1;
  s.Lighting.Mode = 0;
  s.Lighting.HasCurves = 0;
  s.Lighting.Simple.Shadows = 0.4;
  s.Exposure.Active = 1;
  s.Exposure.Exposure = 0.3;
  s.Exposure.Contrast = 20;
  s.TuningBrushes.Active = 1;
  s.TuningBrushes.SetRecord(
      0, MakeImage<Grey8>(width, height, [](int x, int y) { return Grey8(static_cast<std::uint8_t>(20 * x + 7 * y)); }),
      {.Exposure = 0.5, .Saturation = 20}, 1, 1);
  s.RedEye.Active = 1;
  s.RedEye.EyePositions = {{0.5, 0.5}};
  s.RedEye.EyeSizes = {0.2};
  s.RedEye.EyeDarkeningAmounts = {1.0};
  s.NoiseReduction.Active = 1;
  s.NoiseReduction.Luma = 30;
  s.NoiseReduction.Color = 30;
  s.Sharpening.Active = 1;
  s.Sharpening.Amount = 60;
  return s;
}

DIBHandle SampleMosaic(int width, int height) {
  return MakeMosaic(width, height, kBayerRggb,
                    [](int x, int y) { return 900 + 311 * x + 1201 * y + (x * y % 5) * 700; });
}

DevelopRenderSettings RawSettings() {
  DevelopRenderSettings r = RawRenderSettings(kBayerRggb);
  r.Raw.MaxSampleValue = 16383;
  r.AsShotWhiteBalance = {2.0, 1.0, 1.5, 1.0};
  r.EightBitOutput = true;
  return r;
}

void ExpectEachFailureIsClean(const DIBHandle& source, const DevelopRenderSettings& r, const CDevelopParams& s) {
  // On one thread the allocations come in the same order each time, so that "the n-th" names the same one.
  const ScopedThreads oneThread(1);
  const ByteRows sourceBytes = BytesOf(source);
  const auto render = [&](CDevelopProcessor& p) {
    p.SetRenderSettings(r);
    return p.Apply(source, s);
  };
  const std::size_t images = CDIBFactory::GetInstance()->GetImageCount();
  ByteRows expected;
  {
    CDevelopProcessor cold;
    const DIBHandle result = render(cold);
    ASSERT_TRUE(result);
    expected = BytesOf(result);
  }
  ASSERT_EQ(CDIBFactory::GetInstance()->GetImageCount(), images);

  int failures = 0;
  for (int which = 0;; ++which) {
    SCOPED_TRACE(which);
    bool happened = false;
    {
      CDevelopProcessor p;
      {
        const FailingAllocation failing(which);
        const DIBHandle result = render(p);
        happened = failing.Happened();
        if (result) {
          EXPECT_EQ(BytesOf(result), expected) << "a render that did without an image";
        }
      }
      EXPECT_EQ(BytesOf(source), sourceBytes);
      // What the failed render left behind must not change the next one.
      const DIBHandle again = render(p);
      ASSERT_TRUE(again);
      EXPECT_EQ(BytesOf(again), expected);
    }
    EXPECT_EQ(CDIBFactory::GetInstance()->GetImageCount(), images);
    if (!happened) break;
    ++failures;
  }
  EXPECT_GE(failures, 10) << "every stage allocates";
}

TEST(DevelopAllocationFailure, EachFailureOfAnRgbRenderIsClean) {
  // Odd sizes, so that rows carry padding and the quarter turn shows a swap of sides.
  ExpectEachFailureIsClean(MakeScene(13, 9), DevelopRenderSettings(), Busy(13, 9));
}

TEST(DevelopAllocationFailure, EachFailureOfARawRenderIsClean) {
  ExpectEachFailureIsClean(SampleMosaic(13, 9), RawSettings(), Busy(13, 9));
}

}  // namespace
}  // namespace qor
