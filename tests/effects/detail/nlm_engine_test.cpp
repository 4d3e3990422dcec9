#include "effects/detail/nlm_engine.h"

#include <cmath>

#include "effects/detail/image_pyramid.h"
#include "effects/detail/pyramid_level_filters.h"
#include "noisy_pictures.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"
#include "support/probes.h"

namespace qor {
namespace {

// The level filter as it is defined, written plainly: direct patch sums over clamped samples, and every similar pair
// scattered into both accumulators, blocks centred on every `step`-th pixel of every `step`-th row (one chunk).
// Samples are addressed in stored row order. Deep squares are shifted right by 8 and their row sums not limited.
template <class Sample>
Rows<Sample> ReferenceLevel(const Rows<Sample>& in, float strength, float R, int C, bool blocks, int step = 1) {
  constexpr bool kDeep = sizeof(Sample) == 2;
  const int h = static_cast<int>(in.size());
  const int w = static_cast<int>(in[0].size());
  const auto at = [&](int x, int y) { return int{in[std::clamp(y, 0, h - 1)][std::clamp(x, 0, w - 1)]}; };
  const auto inside = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h; };
  const auto threshold = RoundHalfUp<std::uint32_t>(strength * 8.0f * (kDeep ? 65535.0f : 255.0f) *
                                                    static_cast<float>((2 * C + 1) * (2 * C + 1)));
  std::vector<std::vector<std::uint64_t>> sum(h, std::vector<std::uint64_t>(w)), count = sum;
  const int whole = static_cast<int>(std::ceil(R));
  for (int dy = -whole; dy <= 0; ++dy) {
    for (int dx = -whole; dx <= whole; ++dx) {
      if (!(dy < 0 || dx < 0) || std::sqrt(static_cast<float>(dx * dx + dy * dy)) > R) continue;
      const auto difference = [&](int x, int y) {
        const std::int64_t d = at(x + dx, y + dy) - at(x, y);
        return static_cast<std::uint64_t>(d * d) >> (kDeep ? 8 : 0);
      };
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          std::uint64_t patch = 0;
          for (int j = y - C; j <= y + C; ++j) {
            if (j < 0 || j >= h) continue;
            std::uint64_t row = 0;
            for (int i = x - (C - 1); i <= x + (C - 1); ++i) row += i >= 0 && i < w ? difference(i, j) : 0;
            patch += kDeep ? row : std::min<std::uint64_t>(row, 65535);
          }
          if (patch >= threshold) continue;
          const int r = blocks && C > 1 ? C - 1 : 0;
          if (r > 0 && (x % step != 0 || y % step != 0)) continue;
          for (int qy = y - r; qy <= y + r; ++qy) {
            for (int qx = x - r; qx <= x + r; ++qx) {
              if (!inside(qx, qy) || !inside(qx + dx, qy + dy)) continue;
              sum[qy][qx] += at(qx + dx, qy + dy);
              count[qy][qx] += 1;
              sum[qy + dy][qx + dx] += at(qx, qy);
              count[qy + dy][qx + dx] += 1;
            }
          }
        }
      }
    }
  }
  Rows<Sample> out = in;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint64_t n = count[y][x] + 1;
      out[y][x] = static_cast<Sample>((sum[y][x] + in[y][x] + n / 2) / n);
    }
  }
  return out;
}

template <class Sample = Grey8>
Rows<Sample> StoredRows(const DIBHandle& image) {
  Rows<Sample> rows;
  for (int y = 0; y < image->GetHeight(); ++y) {
    const auto row = ReadView<Sample>(*image).Row(y);
    rows.emplace_back(row.begin(), row.end());
  }
  return rows;
}

TEST(NLMFilterLevel, AveragesThePixelsWhosePatchesResembleItsOwn) {
  const DIBHandle scene = AddNoise(MakeScene(23, 19, PF_Grey8), 6, 3);
  struct Case {
    float Strength, Radius;
    int C;
    bool Blocks;
    int Step;
  };
  for (const Case& c : {Case{0.02f, 2, 2, true, 1},
                        {0.05f, 3, 2, false, 1},
                        {0.1f, 2, 1, false, 1},
                        {0.03f, 4, 3, true, 1},
                        {0.03f, 3, 3, true, 2},
                        {0.01f, 1.5f, 0, false, 1}}) {
    SCOPED_TRACE(testing::Message() << c.Strength << " " << c.Radius << " " << c.C << " " << c.Blocks << " " << c.Step);
    const DIBHandle level = CopyDIB(scene);
    const Rows<Grey8> expected =
        c.C == 0 ? Rows<Grey8>() : ReferenceLevel(StoredRows(scene), c.Strength, c.Radius, c.C, c.Blocks, c.Step);
    // Eight threads: the pixels that several rows credit must still gather every credit.
    ASSERT_TRUE(WithThreads(
        8, [&] { return IP_NLMFilterLevel(level, c.Strength, 1.0f, c.Radius, c.C, c.Blocks, c.Step, false, false); }));
    if (c.C > 0) {
      EXPECT_EQ(StoredRows(level), expected);
    }
    EXPECT_FALSE(SameImage(level, scene));
  }
  // One column: the offsets across compare the column with itself, and credit nothing.
  const DIBHandle column = AddNoise(MakeScene(1, 17, PF_Grey8), 4, 9);
  const Rows<Grey8> expected = ReferenceLevel(StoredRows(column), 0.05f, 2.0f, 2, true);
  ASSERT_TRUE(IP_NLMFilterLevel(column, 0.05f, 1.0f, 2.0f, 2, true, 1, false, false));
  EXPECT_EQ(StoredRows(column), expected);
  // Deep samples, 13 x 11 patches credited in blocks of 11 x 11 over the widest search: 402 offsets whose sums can
  // pass 32 bits, and patches taller than the picture.
  const DIBHandle deep = AddNoise(MakeScene(23, 9, PF_Grey16), 3, 4);
  const Rows<Grey16> deepExpected = ReferenceLevel(StoredRows<Grey16>(deep), 0.3f, 16.0f, 6, true);
  ASSERT_TRUE(WithThreads(4, [&] { return IP_NLMFilterLevel(deep, 0.3f, 1.0f, 16.0f, 6, true, 1, false, false); }));
  EXPECT_EQ(StoredRows<Grey16>(deep), deepExpected);
  EXPECT_NE(deepExpected, StoredRows<Grey16>(AddNoise(MakeScene(23, 9, PF_Grey16), 3, 4)));
}

TEST(NLMFilterLevel, CountsPatchesAsSimilarBelowTheThreshold) {
  // Columns of 100 and 110: a horizontal neighbour's 5 x 3 patch differs by 15 x 100 = 1500 inside the picture,
  // which the threshold of strength 0.0295 (1505) admits and that of 0.0294 (1499) does not.
  const auto stripes = [] { return MakeImage<Grey8>(9, 7, [](int x, int) { return x % 2 ? 110 : 100; }); };
  const DIBHandle admitted = stripes();
  ASSERT_TRUE(IP_NLMFilterLevel(admitted, 0.0295f, 1.0f, 1.0f, 2, false, 1, false, false));
  EXPECT_EQ(PixelAt<Grey8>(admitted, 4, 3), 104);  // (100 + 110 + 110 + 100 + 100 + 2) / 5
  const DIBHandle refused = stripes();
  ASSERT_TRUE(IP_NLMFilterLevel(refused, 0.0294f, 1.0f, 1.0f, 2, false, 1, false, false));
  EXPECT_EQ(PixelAt<Grey8>(refused, 4, 3), 100);
  // Without any similar neighbour a pixel keeps its value.
  const DIBHandle alone = MakeNoise(9, 7, PF_Grey8);
  const DIBHandle before = CopyDIB(alone);
  ASSERT_TRUE(IP_NLMFilterLevel(alone, 0.0f, 1.0f, 3.0f, 2, true, 1, true, false));
  EXPECT_TRUE(SameImage(alone, before));
}

TEST(NLMFilterLevel, SumsDeepPatchesExactlyAtTheTopOfTheRange) {
  // Columns of 0 and 65535 with 15 x 13 patches: a patch one column over differs in every sample by 65535, each
  // squared and shifted to 65535² >> 8 = 16776704, so by 195 x 16776704 = 3271457280, near the top of 32 bits. One
  // row up the patch is the same. Strength 27.8 gives a threshold of 27.8 x 8 x 65535 x 225 = 3279371400, which
  // admits all four offsets of radius 1.5; 27.7 (3267575100) admits only the vertical one.
  const auto stripes = [] { return MakeImage<Grey16>(31, 19, [](int x, int) { return x % 2 ? 65535 : 0; }); };
  struct Case {
    float Strength;
    int Black, White;
  };
  // All four: a black centre gathers its two black partners up and down and six white ones across and diagonally,
  // (3 x 0 + 6 x 65535 + 4) / 9 = 43690, a white one (3 x 65535 + 4) / 9 = 21845. Vertical only: itself.
  for (const Case& c : {Case{27.8f, 43690, 21845}, {27.7f, 0, 65535}}) {
    SCOPED_TRACE(c.Strength);
    const DIBHandle level = stripes();
    ASSERT_TRUE(IP_NLMFilterLevel(level, c.Strength, 1.0f, 1.5f, 7, false, 1, false, false));
    EXPECT_EQ(PixelAt<Grey16>(level, 14, 9), c.Black);
    EXPECT_EQ(PixelAt<Grey16>(level, 15, 9), c.White);
  }
}

TEST(NLMFilterLevel, PlainAndWideKernelsAgree) {
  struct Case {
    float Strength, Radius;
    int C;
    bool Blocks;
    int Step;
  };
  for (const PixelFormatCode format : {PF_Grey8, PF_Grey16}) {
    const DIBHandle scene = AddNoise(MakeScene(45, 27, format), 8, 7);
    // The last: 13 x 13 blocks and 400 offsets, whose 16-bit sums pass 32 bits and take the 64-bit copy of the pass.
    for (const Case& c :
         {Case{0.05f, 3, 2, true, 1}, {0.1f, 2, 1, false, 1}, {0.04f, 5, 3, true, 2}, {0.02f, 16, 7, true, 1}}) {
      SCOPED_TRACE(testing::Message() << format << " " << c.C << " " << c.Blocks << " " << c.Step);
      const auto filter = [&] {
        DIBHandle level = CopyDIB(scene);
        EXPECT_TRUE(IP_NLMFilterLevel(level, c.Strength, 0.8f, c.Radius, c.C, c.Blocks, c.Step, true, false));
        return level;
      };
      const DIBHandle wide = WithThreads(3, filter);
      const PlainKernelsOnly plainOnly;
      const DIBHandle plain = WithThreads(3, filter);
      EXPECT_TRUE(SameImage(plain, wide));
      EXPECT_FALSE(SameImage(plain, scene));
    }
  }
}

TEST(NLMFilterLevel, BlendsByTheIntensityTable) {
  // Two pixels of 100 and 110 whose mean is 105; with blend b and no table the change is scaled by b.
  const auto pair = [] { return MakeImage<Grey8>({{100, 110}}); };
  const DIBHandle half = pair();
  ASSERT_TRUE(IP_NLMFilterLevel(half, 1.0f, 0.5f, 1.0f, 0, false, 1, false, false));
  EXPECT_EQ(RowsOf<Grey8>(half), (Rows<Grey8>{{103, 108}}));  // 100 + trunc(2.5 + 0.5), 110 + trunc(-2.5 + 0.5)
  // The table at mean 105, not centred: (1.5 - 0.9 (105 / 255)³) x 0.5 = 0.7186.
  const DIBHandle table = pair();
  ASSERT_TRUE(IP_NLMFilterLevel(table, 1.0f, 0.5f, 1.0f, 0, false, 1, true, false));
  EXPECT_EQ(RowsOf<Grey8>(table), (Rows<Grey8>{{104, 107}}));
  const DIBHandle centred = pair();
  ASSERT_TRUE(IP_NLMFilterLevel(centred, 1.0f, 1.0f, 1.0f, 0, false, 1, true, true));
  EXPECT_EQ(RowsOf<Grey8>(centred), (Rows<Grey8>{{105, 105}}));
}

TEST(PyramidNLM, DepthFollowsTheShorterSide) {
  for (const auto& [side, levels] : {std::pair(1, 1), {3, 1}, {4, 2}, {7, 2}, {8, 3}, {15, 3}, {16, 4}, {5000, 4}}) {
    EXPECT_EQ(NLMLevelCount(side, side + 3, 4), levels) << side;
  }
  EXPECT_EQ(NLMLevelCount(5000, 4096, 99), 10);
}

TEST(PyramidNLM, LeavesTheSourceAloneUnlessInPlace) {
  PyramidNLMSettings settings{.Strength = 0.8f, .Blend = 0.75f, .SearchRadius = 3.0f};
  for (const PixelFormatCode format : {PF_Grey8, PF_Grey16}) {
    SCOPED_TRACE(format);
    const DIBHandle noisy = AddNoise(MakeScene(61, 43, format), 10);
    const DIBHandle before = CopyDIB(noisy);
    const DIBHandle result = IP_PyramidNLM(noisy, settings);
    ASSERT_TRUE(result);
    EXPECT_NE(result.Get(), noisy.Get());
    EXPECT_TRUE(SameImage(noisy, before));
    const DIBHandle inPlace = IP_PyramidNLM(noisy, settings, {}, true);
    EXPECT_EQ(inPlace.Get(), noisy.Get());
    EXPECT_TRUE(SameImage(inPlace, result));
  }
  // Nothing to do gives the source itself.
  const DIBHandle source = MakeScene(20, 20, PF_Grey8);
  EXPECT_EQ(IP_PyramidNLM(source, {.Strength = std::nanf(""), .Blend = 1.0f}).Get(), source.Get());
  EXPECT_EQ(IP_PyramidNLM(source, {.Strength = 1.0f, .Blend = 0.0f}).Get(), source.Get());
  EXPECT_FALSE(IP_PyramidNLM(MakeScene(20, 20), {.Strength = 1.0f}));
}

TEST(PyramidNLM, WithoutStrengthOnlyThePrePassChangesThePicture) {
  const DIBHandle scene = MakeScene(41, 33, PF_Grey8);
  const DIBHandle median = NewDIBLike(*scene);
  ASSERT_TRUE(CrossMedianBlend(ReadView<Grey8>(*scene), WriteView<Grey8>(*median), 0.6));
  const DIBHandle result = IP_PyramidNLM(scene, {.Strength = 0.0f, .PrePassStrength = 0.6f});
  EXPECT_TRUE(SameImage(result, median));
}

TEST(PyramidNLM, LeavesTheFinestLevelAloneWhenAsked) {
  const DIBHandle noisy = AddNoise(MakeScene(37, 21, PF_Grey8), 10);
  PyramidNLMSettings settings{.Strength = 1.0f, .Blend = 0.75f, .FilterFinestLevel = false, .SearchRadius = 2.0f};
  // By hand: a shorter side of 21 gives 4 levels; level i of 3, 2, 1 is filtered with strength 0.15^i and blend
  // 1.2 x 0.75, then collapsed into the level below; the finest level is only collapsed into.
  const DIBHandle expected = CopyDIB(noisy);
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildLaplacian(expected, 4));
  for (int i = 3; i >= 1; --i) {
    ASSERT_TRUE(IP_NLMFilterLevel(pyramid.GetLevel(i), std::pow(0.15f, static_cast<float>(i)), 1.2f * 0.75f, 2.0f, 2,
                                  true, 1, true, false));
    ASSERT_TRUE(pyramid.CollapseTop());
  }
  EXPECT_TRUE(SameImage(IP_PyramidNLM(noisy, settings), expected));
  settings.FilterFinestLevel = true;
  EXPECT_FALSE(SameImage(IP_PyramidNLM(noisy, settings), expected));
}

TEST(PyramidNLM, RaisesThePsnrTheSameAtAnyNumberOfThreads) {
  const PyramidNLMSettings settings{.Strength = 1.0f, .Blend = 0.75f, .PrePassStrength = 1.0f, .SearchRadius = 4.0f};
  for (const PixelFormatCode format : {PF_Grey8, PF_Grey16}) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(213, 157, format);
    const DIBHandle noisy = AddNoise(scene, 12);
    const DIBHandle one = WithThreads(1, [&] { return IP_PyramidNLM(noisy, settings); });
    const DIBHandle eight = WithThreads(8, [&] { return IP_PyramidNLM(noisy, settings); });
    ASSERT_TRUE(one);
    EXPECT_TRUE(SameImage(eight, one));
    EXPECT_GT(Psnr(one, scene), Psnr(noisy, scene) + 4) << Psnr(one, scene) << " " << Psnr(noisy, scene);
  }
}

TEST(PyramidNLM, LimitsTheSearchRadiusAndCancelsInEveryPhase) {
  const DIBHandle noisy = AddNoise(MakeScene(37, 29, PF_Grey8), 10);
  const DIBHandle limited = IP_PyramidNLM(noisy, {.Strength = 1.0f, .SearchRadius = 16.0f});
  EXPECT_TRUE(SameImage(IP_PyramidNLM(noisy, {.Strength = 1.0f, .SearchRadius = 1e9f}), limited));

  const PyramidNLMSettings settings{.Strength = 1.0f, .Blend = 0.75f, .PrePassStrength = 1.0f, .SearchRadius = 2.0f};
  // One thread, so that the reports come the same way each time.
  const ScopedThreads oneThread(1);
  ProgressLog all;
  ASSERT_TRUE(IP_PyramidNLM(noisy, settings, all.Get()));
  ASSERT_GT(all.Calls().size(), 20u);
  // At the first report of each percentage, which reaches every phase.
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(
      all.Calls(), [&](const Progress& progress) { return IP_PyramidNLM(noisy, settings, progress); }));
}

TEST(PyramidDetailPreview, AmplifiesTheFinestDetailAboutTheMiddle) {
  // Flat 100: every difference is 100 - (-2650 / 100 towards zero) = 126, so the finest level becomes
  // (126 - 127) x 5 + 127 = 122, the others 127, and the collapse adds nothing to 122.
  const DIBHandle flat = MakeFlat<Grey8>(9, 7, 100);
  ASSERT_TRUE(IP_PyramidDetailPreview(flat, 0, 5));
  EXPECT_EQ(RowsOf<Grey8>(flat), Rows<Grey8>(7, std::vector<Grey8>(9, 122)));

  const DIBHandle scene = MakeScene(31, 17, PF_Grey16);
  const DIBHandle same = CopyDIB(scene);
  ASSERT_TRUE(IP_PyramidDetailPreview(same, 1, 1));
  EXPECT_TRUE(SameImage(same, scene));

  EXPECT_FALSE(IP_PyramidDetailPreview(MakeScene(9, 2, PF_Grey8), 0, 5));
  const ScopedThreads oneThread(1);
  ProgressLog log;
  ASSERT_TRUE(IP_PyramidDetailPreview(CopyDIB(scene), 0, 5, log.Get()));
  EXPECT_EQ(std::ranges::count(log.Calls(), ProgressLog::Call{1, 1}), 3);
  for (int cancelAt = 0; cancelAt < std::ssize(log.Calls()); ++cancelAt) {
    ProgressLog cancel(cancelAt);
    EXPECT_FALSE(IP_PyramidDetailPreview(CopyDIB(scene), 0, 5, cancel.Get())) << cancelAt;
  }
}

}  // namespace
}  // namespace qor
