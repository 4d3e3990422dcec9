/*
 * Tests the hybrid median noise filter from the inside out: the stages derived from a radius and
 * threshold, the median at one sample, then whole pictures. A stage pairs a median radius with the
 * largest change it may make, and a pixel takes the first stage whose change is small enough, or
 * stays as it is. Whole-picture tests go mostly through Clean, with format conversion off, so
 * pictures must already be in a working format.
 */
#include "effects/detail/hybrid_median.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

DIBHandle Clean(const DIBHandle& source, int radius, double luma, double chroma, bool allowBands = true) {
  CHybridMedianNoiseRemovalParams params;
  params.Radius = radius;
  params.LumaThreshold = luma;
  params.ChromaThreshold = chroma;
  params.m_bAllowMultithreading = allowBands;
  params.m_bConvertFormat = false;
  return CHybridNoiseRemoval().Apply(source, params);
}

TEST(HybridMedian, DerivesItsStagesFromRadiusAndThreshold) {
  const auto stages = [](int radius, double threshold, bool deep) {
    std::vector<std::pair<int, std::int64_t>> list;
    for (const HybridMedianStage& stage : MakeHybridMedianStages(radius, threshold, deep)) {
      list.emplace_back(stage.Radius, stage.Threshold);
    }
    return list;
  };
  using List = std::vector<std::pair<int, std::int64_t>>;
  // The limits loosen from stage to stage while the radii shrink, and the last stage keeps radius
  // 1 even where the others fall to 0, as for radius 4 or a negative one.
  EXPECT_EQ(stages(10, 0.3, false), (List{{5, 10}, {2, 15}, {1, 60}, {1, 300}}));
  EXPECT_EQ(stages(4, 0.3, false), (List{{2, 10}, {0, 15}, {0, 60}, {1, 300}}));
  // Deep samples use the same radii with thresholds 256 times as large: 10 becomes 2560.
  EXPECT_EQ(stages(10, 0.3, true), (List{{5, 2560}, {2, 3840}, {1, 15360}, {1, 76800}}));
  EXPECT_EQ(stages(-10, 0.3, false), (List{{0, 10}, {0, 15}, {0, 60}, {1, 300}}));
}

TEST(HybridMedian, IsTheCentreNearTheBorder) {
  const DIBHandle image = MakeNoise(11, 9, PF_Grey8, 4);
  const auto view = ReadView<Grey8>(*image);
  // With radius 3, column 2 would need column -1, and in the next check row 6 would need row 9 of
  // a picture whose last row is 8.
  EXPECT_EQ(HybridMedian(view, 2, 4, 3), view(2, 4));
  EXPECT_EQ(HybridMedian(view, 4, 6, 3), view(4, 6));
  // A speck in the middle of a flat 9 x 9 picture goes at radius 4, whose lines reach the outer samples.
  const DIBHandle speck = MakeImage<Grey8>(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 200 : 20; });
  EXPECT_EQ(HybridMedian(ReadView<Grey8>(*speck), 4, 4, 4), 20);
  // Radius 4 around (4, 4) spans 0 to 8 and just fits; radius 5 would span -1 to 9, so the speck's
  // own 200 comes back.
  EXPECT_EQ(HybridMedian(ReadView<Grey8>(*speck), 4, 4, 5), 200);
}

// A grey picture in any working format, from 8-bit levels.
template <class LevelAt>
DIBHandle MakeGrey(PixelFormatCode format, int width, int height, const LevelAt& levelAt) {
  // Factor 257 stretches 0 to 255 over the full 16-bit range, so 130 becomes 33410 and one set of
  // 8-bit expectations serves every format.
  switch (format) {
    case PF_BGR24:
      return MakeImage<Bgr24>(width, height,
                              [&](int x, int y) { return Rgb8(levelAt(x, y), levelAt(x, y), levelAt(x, y)); });
    case PF_RGBA64:
      return MakeImage<Rgba64>(width, height, [&](int x, int y) {
        const int level = levelAt(x, y) * 257;
        return Rgb16(level, level, level, 0);
      });
    case PF_Grey16: return MakeImage<Grey16>(width, height, [&](int x, int y) { return levelAt(x, y) * 257; });
    default: return MakeImage<Grey8>(width, height, levelAt);
  }
}

TEST(HybridNoiseRemoval, ReplacesASpeckByTheFirstStageThatAcceptsIt) {
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    // Grey specks of +30 levels: stages 1 and 2 (thresholds 10, 15) refuse them, stage 3 (60) takes them.
    const auto isSpeck = [](int x, int y) { return (x == 10 && y == 7) || (x == 0 && y == 3) || (x == 20 && y == 14); };
    const DIBHandle specks = MakeGrey(format, 21, 15, [&](int x, int y) { return isSpeck(x, y) ? 130 : 100; });
    const DIBHandle result = Clean(specks, 10, 0.3, 0.3);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetPixel(10, 7), Rgb8(100, 100, 100));
    EXPECT_EQ(result->GetPixel(9, 7), Rgb8(100, 100, 100));
    // The outermost rows and columns are never changed.
    EXPECT_EQ(result->GetPixel(0, 3), Rgb8(130, 130, 130));
    EXPECT_EQ(result->GetPixel(20, 14), Rgb8(130, 130, 130));
    // Thresholds of 0 accept no change, and a threshold of 0.1 (10 levels) lets only the last stage (100) take it.
    EXPECT_TRUE(SameImage(Clean(specks, 10, 0, 0), specks));
    EXPECT_EQ(Clean(specks, 10, 0.1, 0.1)->GetPixel(10, 7), Rgb8(100, 100, 100));
    // The last threshold is 300 for 0.3 and 100 for 0.1; at that rate it is 20 for 0.02, below the
    // speck's 30, so no stage takes it.
    EXPECT_EQ(Clean(specks, 10, 0.02, 0.02)->GetPixel(10, 7), Rgb8(130, 130, 130));
  }
}

TEST(HybridNoiseRemoval, GivesTheSameBytesInBandsAndAtAnyNumberOfThreads) {
  // Besides an ordinary radius these are none, a negative one, and one far larger than the 33 x 71
  // picture.
  for (const int radius : {10, 0, -7, 1000}) {
    SCOPED_TRACE(radius);
    const DIBHandle noise = MakeNoise(33, 71, PF_BGR24, 9);
    const DIBHandle whole = WithThreads(1, [&] { return Clean(noise, radius, 0.4, 0.6, false); });
    const DIBHandle banded = WithThreads(8, [&] {
      // Written out instead of calling Clean, because the thread limit is set on the filter
      // object; the thresholds must stay equal to those of the run above.
      CHybridNoiseRemoval filter;
      filter.SetMaxThreads(8);
      CHybridMedianNoiseRemovalParams params;
      params.Radius = radius;
      params.LumaThreshold = 0.4;
      params.ChromaThreshold = 0.6;
      return filter.Apply(noise, params);
    });
    EXPECT_TRUE(SameImage(banded, whole));
    // Guards against an empty success, where both runs return the noise untouched and so agree.
    EXPECT_FALSE(SameImage(whole, noise));
  }
}

TEST(HybridNoiseRemoval, RaisesThePsnrOfANoisyPicture) {
  for (const PixelFormatCode format : {PF_BGR24, PF_Grey16}) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(121, 83, format);
    // Salt and pepper on one sample in 29.
    const DIBHandle noisy = CopyDIB(scene);
    const auto bytes = WriteBytes(*noisy);
    // The counter runs on across rows, and hits alternate: byte 29 becomes 255, byte 58 becomes 0.
    // In Grey16 a hit changes one byte of a sample, not the whole sample.
    for (int y = 0, i = 0; y < bytes.Height(); ++y) {
      for (auto& byte : bytes.Row(y)) byte = ++i % 29 == 0 ? static_cast<std::uint8_t>(i % 2 * 255) : byte;
    }
    const DIBHandle cleaned = Clean(noisy, 6, 2.0, 2.0);
    // A gain of more than 5 dB is asked for, so merely leaving the picture alone can't pass.
    EXPECT_GT(Psnr(cleaned, scene, 1), Psnr(noisy, scene, 1) + 5);
  }
}

TEST(HybridNoiseRemoval, FailsInStripsAndWhenCancelled) {
  // The same picture succeeds in one piece, which pins the failure on the strip layout and not on
  // format or size.
  const DIBHandle deep = MakeNoise(13, 9, PF_RGBA64, 2);
  EXPECT_TRUE(Clean(deep, 4, 0.3, 0.3));
  EXPECT_FALSE(Clean(InStrips(deep), 4, 0.3, 0.3));

  CHybridMedianNoiseRemovalParams params;
  params.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CHybridNoiseRemoval().Apply(MakeScene(31, 25), params));
}

}  // namespace
}  // namespace qor
