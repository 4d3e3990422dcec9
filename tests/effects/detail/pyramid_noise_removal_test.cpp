#include "effects/detail/pyramid_noise_removal.h"

#include "effects/detail/jfif_rows.h"
#include "effects/detail/pyramid_level_filters.h"
#include "effects/detail/unsharp_mask.h"
#include "noisy_pictures.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(PyramidNoiseRemoval, ScalesAndShiftsTheLevelSettings) {
  CPyramidNoiseRemovalParams params;
  std::optional<PyramidNoiseWork> work = DerivePyramidNoiseWork(params);
  ASSERT_TRUE(work);
  EXPECT_DOUBLE_EQ(work->Luma[0].Amount, 0.4);
  EXPECT_DOUBLE_EQ(work->Luma[0].MedianStrength, 0.5);
  EXPECT_DOUBLE_EQ(work->Luma[2].Threshold, 0.0);
  // A chrominance count of 5 with a factor of 0 becomes 0 x 5 + 1.
  EXPECT_EQ(work->Chroma[1].Iterations, 1);
  EXPECT_EQ(work->Chroma[0].Iterations, 0);
  EXPECT_DOUBLE_EQ(work->Chroma[3].RangeWidth, 0.0);

  params.LumaFactor = 1.0;
  params.ChromaFactor = 2.0;
  params.Scale = 0.5;  // One level finer; thresholds x 2.
  work = DerivePyramidNoiseWork(params);
  ASSERT_TRUE(work);
  EXPECT_DOUBLE_EQ(work->Luma[0].Threshold, 100.0);
  EXPECT_DOUBLE_EQ(work->Luma[2].Threshold, 12.0);
  EXPECT_DOUBLE_EQ(work->Luma[3].Threshold, 0.0);
  EXPECT_DOUBLE_EQ(work->Luma[0].MedianStrength, 0.0);
  EXPECT_DOUBLE_EQ(work->Chroma[0].RangeWidth, 3.2);  // 0.8 x 2 x 2
  EXPECT_EQ(work->Chroma[0].Iterations, 11);

  params.Scale = 0.25;  // Two levels finer, level 2 gets nothing and level 3 keeps its own; x 2.
  work = DerivePyramidNoiseWork(params);
  ASSERT_TRUE(work);
  EXPECT_DOUBLE_EQ(work->Luma[0].Threshold, 24.0);
  EXPECT_DOUBLE_EQ(work->Luma[1].Threshold, 12.0);
  EXPECT_DOUBLE_EQ(work->Luma[2].Threshold, 0.0);
  EXPECT_DOUBLE_EQ(work->Luma[3].Threshold, 12.0);

  for (const double scale : {0.1, std::nan("")}) {
    params.Scale = scale;
    EXPECT_FALSE(DerivePyramidNoiseWork(params));
    const DIBHandle source = MakeScene(31, 21);
    EXPECT_EQ(CPyramidNoiseRemoval().Apply(source, params).Get(), source.Get());
  }
}

TEST(PyramidNoiseRemoval, DefaultsBlendTheLuminanceWithItsMedianAndKeepTheChrominance) {
  // A smooth scene with a white patch, whose luminance of 255 comes out of the pyramid as 254.
  const DIBHandle source = MakeImage<Bgr24>(41, 29, [](int x, int y) {
    if (x >= 30 && y >= 20) return Rgb8(255, 255, 255);
    return Rgb8(60 + x * 2, 90 + y, 140 - x - y);
  });
  const DIBHandle result = CPyramidNoiseRemoval().ApplyWithDefaults(source);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetPixel(35, 25), Rgb8(254, 254, 254));

  // What it should be: the luminance blended half and half with its four-direction median, the chrominance as it
  // was, and no luminance above 254.
  Plane<Grey8> y(41, 29), cb(41, 29), cr(41, 29), blended(41, 29);
  const auto in = ReadView<Bgr24>(*source);
  const JfifRows<Bgr24> jfif;
  for (int row = 0; row < 29; ++row) jfif.Split(in.Row(row), y.Row(row), cb.Row(row), cr.Row(row));
  ASSERT_TRUE(CrossMedianBlend(y.ConstView(), blended.View(), 0.5));
  for (int row = 0; row < 29; ++row) {
    for (Grey8& level : blended.Row(row)) level = std::min<Grey8>(level, 254);
  }
  const DIBHandle expected = NewDIBLike(*source);
  for (int row = 0; row < 29; ++row) {
    jfif.Merge(blended.Row(row), cb.Row(row), cr.Row(row), WriteView<Bgr24>(*expected).Row(row));
  }
  EXPECT_TRUE(SameImage(result, expected));
}

TEST(PyramidNoiseRemoval, RaisesThePsnrAtEveryDepthAndThreadCount) {
  CPyramidNoiseRemovalParams params;
  params.LumaFactor = 0.3;
  params.ChromaFactor = 0.1;
  params.m_bConvertFormat = false;
  // At the full scale the finest chrominance level is left alone, so colour gains less than grey.
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(97, 71, format);
    const DIBHandle noisy = AddNoise(scene, 12);
    const DIBHandle one = WithThreads(1, [&] { return CPyramidNoiseRemoval().Apply(noisy, params); });
    const DIBHandle eight = WithThreads(8, [&] { return CPyramidNoiseRemoval().Apply(noisy, params); });
    ASSERT_TRUE(one);
    EXPECT_TRUE(SameImage(eight, one));
    EXPECT_GT(Psnr(one, scene), Psnr(noisy, scene) + (format == PF_Grey8 || format == PF_Grey16 ? 2.0 : 0.8));
  }
}

TEST(PyramidNoiseRemoval, WorksInPlaceOnlyWhenAsked) {
  CPyramidNoiseRemovalParams params;
  params.LumaFactor = 1.0;
  const DIBHandle noisy = AddNoise(MakeScene(33, 27), 10);
  const DIBHandle before = CopyDIB(noisy);
  const DIBHandle copy = CPyramidNoiseRemoval().Apply(noisy, params);
  EXPECT_TRUE(SameImage(noisy, before));
  params.m_bInPlace = true;
  const DIBHandle inPlace = CPyramidNoiseRemoval().Apply(noisy, params);
  EXPECT_EQ(inPlace.Get(), noisy.Get());
  EXPECT_TRUE(SameImage(inPlace, copy));

  // So with grey planes, whose level 0 may be filtered into another image.
  params.LumaLevels[0].RangeWidth = 0.5;
  const DIBHandle grey = AddNoise(MakeScene(33, 27, PF_Grey8), 10);
  params.m_bConvertFormat = false;
  params.m_bInPlace = false;
  const DIBHandle greyCopy = CPyramidNoiseRemoval().Apply(grey, params);
  params.m_bInPlace = true;
  EXPECT_EQ(CPyramidNoiseRemoval().Apply(grey, params).Get(), grey.Get());
  EXPECT_TRUE(SameImage(grey, greyCopy));
}

TEST(PyramidNoiseRemoval, SharpensAGreyPlaneByTheFinestRangeWidth) {
  // A finest level that is active but changes nothing, so the pyramid only clamps to 254: a range width of 0.1
  // sharpens by 16 percent.
  std::vector<PyramidNoiseLevel> levels(4);
  levels[0].Threshold = 0.001;
  levels[0].RangeWidth = 0.1;
  const DIBHandle source = MakeScene(45, 31, PF_Grey8);
  CUnsharpMaskParams unsharp;
  unsharp.Amount = 16;
  unsharp.Radius = 3.0f;
  unsharp.Threshold = 5;
  const DIBHandle expected = CUnsharpMask().Apply(source, unsharp);
  ASSERT_TRUE(expected);
  const auto clamped = WriteView<Grey8>(*expected);
  for (int y = 0; y < clamped.Height(); ++y) {
    for (Grey8& level : clamped.Row(y)) level = std::min<Grey8>(level, 254);
  }
  EXPECT_TRUE(SameImage(IP_PyramidDenoiseGrey(source, levels, 3, {}, false), expected));
  const DIBHandle inPlace = CopyDIB(source);
  EXPECT_EQ(IP_PyramidDenoiseGrey(inPlace, levels, 3, {}, true).Get(), inPlace.Get());
  EXPECT_TRUE(SameImage(inPlace, expected));
  levels[0].RangeWidth = 0;
  EXPECT_TRUE(SameImage(IP_PyramidDenoiseGrey(source, levels, 3, {}, false), source));
}

TEST(PyramidNoiseRemoval, FailsForPicturesTooSmallOrWhenCancelled) {
  EXPECT_FALSE(CPyramidNoiseRemoval().ApplyWithDefaults(MakeScene(8, 8)));
  EXPECT_TRUE(CPyramidNoiseRemoval().ApplyWithDefaults(MakeScene(9, 9)));
  // With no active level even a small picture passes.
  CPyramidNoiseRemovalParams idle;
  idle.LumaAmountFactor = 0;
  EXPECT_TRUE(CPyramidNoiseRemoval().Apply(MakeScene(4, 3), idle));

  const ScopedThreads oneThread(1);
  const DIBHandle source = AddNoise(MakeScene(40, 30), 8);
  const DIBHandle before = CopyDIB(source);
  CPyramidNoiseRemovalParams params;
  params.LumaFactor = 1.0;
  params.ChromaFactor = 1.0;
  ProgressLog all;
  params.SetProgress(all.Get());
  ASSERT_TRUE(CPyramidNoiseRemoval().Apply(source, params));
  EXPECT_TRUE(std::ranges::is_sorted(all.Calls()));
  EXPECT_LE(all.Calls().back().first, 100);
  // At the first report of each percentage, which reaches the split, each plane and the merge.
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(all.Calls(), [&](const Progress& progress) {
    params.SetProgress(progress);
    return CPyramidNoiseRemoval().Apply(source, params);
  }));
  EXPECT_TRUE(SameImage(source, before));
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(PyramidNoiseRemoval, FailsWhenAnyImageCannotBeMade) {
  CPyramidNoiseRemovalParams params;
  params.LumaFactor = 1.0;
  params.ChromaFactor = 1.0;
  const DIBHandle source = MakeScene(23, 19);
  EXPECT_TRUE(NothingWhenAnyAllocationFails([&] { return CPyramidNoiseRemoval().Apply(source, params); }));
}

}  // namespace
}  // namespace qor
