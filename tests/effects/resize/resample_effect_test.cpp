#include "effects/resize/resample_effect.h"

#include <algorithm>
#include <climits>

#include "imaging/resample.h"
#include "imaging/resample7.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CResampleParams ResizeTo(SIZE size, ResampleMethod method = ResampleMethod::Lanczos3) {
  CResampleParams params;
  params.m_NewSize = size;
  params.m_Method = method;
  return params;
}

DIBHandle Resized(const DIBHandle& source, SIZE size, ResampleMethod method = ResampleMethod::Lanczos3) {
  return CResample().Apply(source, ResizeTo(size, method));
}

TEST(CResample, HasItsIdentity) {
  CResample effect;
  EXPECT_EQ(effect.GetFilterID(), 7);
  EXPECT_EQ(effect.GetNameStringID(), 8162u);
  EXPECT_FALSE(effect.SupportsMultithreading());
  EXPECT_FALSE(effect.NeedsWholeSource());
  EXPECT_THAT(effect.GetSupportedFormats(), testing::ElementsAre(PF_Grey8, PF_BGR24, PF_RGBA64));
  EXPECT_EQ(effect.GetThreadCount(), 2);
  effect.SetMaxThreads(1);
  EXPECT_EQ(effect.GetThreadCount(), 1);
  effect.SetMaxThreads(8);
  EXPECT_EQ(effect.GetThreadCount(), 2);
  EXPECT_EQ(effect.GetOutputSize(MakeFlat<Bgr24>(5, 5, {}), ResizeTo({31, 17})), (SIZE{31, 17}));
}

TEST(CResample, RunsEachMethodsOwnAlgorithmAtOddSizes) {
  using enum ResampleMethod;
  const ResampleMethod methods[] = {Box, Triangle, Hermite, Bell, BSpline, Lanczos3, Mitchell, EdgeAdaptive};
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    const DIBHandle source = MakeScene(37, 23, format);
    for (const SIZE size : {SIZE{53, 31}, SIZE{29, 17}}) {
      std::vector<DIBHandle> results;
      for (const ResampleMethod method : methods) {
        SCOPED_TRACE(testing::Message() << format << ", method " << static_cast<int>(method) << ", " << size.cx);
        const DIBHandle result = Resized(source, size, method);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetSize(), size);
        EXPECT_EQ(result->GetPixelFormat(), format);
        // The effect hands the method to the resampler that serves it.
        DIBHandle expected = NewDIBLike(*source, size.cx, size.cy);
        const bool done = method == EdgeAdaptive ? IP_Resample7(*source, *expected, {0.5, true})
                                                 : IP_Resample(*source, *expected, method);
        ASSERT_TRUE(done);
        EXPECT_TRUE(SameImage(result, expected));
        for (const DIBHandle& other : results) EXPECT_FALSE(SameImage(result, other));
        results.push_back(result);
      }
    }
  }
}

TEST(CResample, EachFilteredMethodGivesItsOwnLevelsAtEveryDepth) {
  // A lopsided ramp with a hard edge, 7 to 11 and 7 to 3 across, rows alike. The levels were worked from the kernels
  // in double precision with the weights rounded to 16.16. At 24 bits the ramp is blue alone, beside green and red of
  // 0, so that a channel mixed up shows. (Levels other than 0 would not stay flat: the shortcut for equal taps asks
  // all three bytes to agree, and the weights add up to a little less than 65536.)
  using enum ResampleMethod;
  const std::vector<int> ramp = {10, 10, 255, 255, 90, 30, 200};
  struct Case {
    ResampleMethod Method;
    std::vector<int> Enlarged;
    std::vector<int> Reduced;
  };
  const Case cases[] = {
      {Box, {10, 10, 10, 255, 255, 255, 90, 90, 30, 200, 200}, {10, 255, 60}},
      {Triangle, {10, 10, 32, 188, 255, 255, 149, 73, 35, 122, 200}, {38, 188, 108}},
      {Hermite, {10, 10, 15, 210, 255, 255, 139, 79, 31, 126, 200}, {21, 199, 98}},
      {Bell, {10, 10, 52, 181, 252, 234, 150, 76, 54, 122, 191}, {58, 168, 123}},
      {BSpline, {10, 13, 62, 173, 243, 227, 153, 81, 64, 121, 184}, {74, 154, 131}},
      {Lanczos3, {5, 0, 25, 192, 255, 255, 154, 46, 22, 117, 223}, {8, 202, 115}},
      {Mitchell, {7, 2, 36, 190, 255, 245, 150, 66, 39, 121, 203}, {35, 185, 114}},
  };
  const DIBHandle grey = MakeImage<Grey8>(7, 3, [&](int x, int) { return static_cast<Grey8>(ramp[x]); });
  const DIBHandle colour = MakeImage<Bgr24>(7, 3, [&](int x, int) { return Rgb8(0, 0, ramp[x]); });
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Method));
    for (const auto& [width, levels] : {std::pair(11, c.Enlarged), std::pair(3, c.Reduced)}) {
      Rows<Grey8> greyRows(3);
      Rows<Bgr24> colourRows(3);
      for (int y = 0; y < 3; ++y) {
        for (const int level : levels) {
          greyRows[y].push_back(static_cast<Grey8>(level));
          colourRows[y].push_back(Rgb8(0, 0, level));
        }
      }
      EXPECT_EQ(RowsOf<Grey8>(Resized(grey, {width, 3}, c.Method)), greyRows);
      EXPECT_EQ(RowsOf<Bgr24>(Resized(colour, {width, 3}, c.Method)), colourRows);
    }
  }
  // At 64 bits the same ramp (x 257, in red) is summed in floats and divided by 65535, rounded to the nearest; the
  // words were worked the same way from the kernels. Where the exact weights of a pixel add up to 1 give or take the
  // last bit of a double, the normalised weights truncate to one unit more or less, so a word may differ by one.
  const Case deepCases[] = {
      {Box, {2570, 2570, 2570, 65535, 65535, 65535, 23130, 23130, 7710, 51400, 51400}, {2570, 65535, 15420}},
      {Triangle, {2570, 2570, 8294, 48364, 65535, 65535, 38550, 18925, 9112, 31541, 51400}, {9976, 48427, 27948}},
      {Hermite, {2570, 2570, 4036, 54040, 65535, 65535, 35874, 20315, 8069, 32526, 51400}, {5571, 51341, 25255}},
      {Bell, {2570, 2570, 13563, 46737, 64951, 60235, 38802, 19622, 14058, 31497, 49189}, {14914, 43228, 31813}},
      {BSpline, {2633, 3556, 16171, 44540, 62492, 58469, 39370, 20856, 16517, 31286, 47369}, {19230, 39659, 33861}},
      {Lanczos3, {1501, 0, 6562, 49471, 65535, 65535, 39604, 12058, 5669, 30073, 57474}, {2104, 51986, 29568}},
      {Mitchell, {2025, 534, 9502, 48982, 65535, 63178, 38690, 17206, 10034, 31207, 52224}, {9053, 47637, 29513}},
  };
  const DIBHandle deep = MakeImage<Rgba64>(7, 3, [&](int x, int) { return Rgb16(257 * ramp[x], 0, 0, 0); });
  for (const Case& c : deepCases) {
    SCOPED_TRACE(static_cast<int>(c.Method));
    for (const auto& [width, words] : {std::pair(11, c.Enlarged), std::pair(3, c.Reduced)}) {
      const Rows<Rgba64> rows = RowsOf<Rgba64>(Resized(deep, {width, 3}, c.Method));
      ASSERT_EQ(rows.size(), 3u);
      for (const auto& row : rows) {
        ASSERT_EQ(row.size(), words.size());
        for (std::size_t x = 0; x < words.size(); ++x) {
          EXPECT_NEAR(row[x].R, words[x], 1) << "at " << x;
          EXPECT_EQ(row[x], Rgb16(row[x].R, 0, 0, 0));
        }
      }
    }
  }

  // The edge-adaptive method takes 24 and 64 bits alone, so a grey image gives nothing.
  EXPECT_FALSE(Resized(MakeScene(37, 23, PF_Grey8), {53, 31}, EdgeAdaptive));
}

TEST(CResample, TheThreadCountChangesNoByte) {
  for (const ResampleMethod method : {ResampleMethod::Bell, ResampleMethod::EdgeAdaptive}) {
    for (const PixelFormatCode format : {PF_Grey8, PF_BGR24, PF_RGBA64}) {
      if (method == ResampleMethod::EdgeAdaptive && format == PF_Grey8) continue;
      const DIBHandle source = MakeScene(45, 33, format);
      const auto run = [&] { return Resized(source, {71, 19}, method); };
      EXPECT_TRUE(SameImage(WithThreads(4, run), WithThreads(1, run))) << format;
    }
  }
}

TEST(CResample, GivesGreyImagesTheRampAndKeepsDepths) {
  // A grey source with only 16 entries: the ramp fills all 256, within the result's own table.
  RGBQUAD sixteen[16];
  for (int i = 0; i < 16; ++i)
    sixteen[i] = {static_cast<BYTE>(17 * i), static_cast<BYTE>(17 * i), static_cast<BYTE>(17 * i), 0};
  const DIBHandle grey = MakeFromBytes(7, 8, ByteRows(5, std::vector<std::uint8_t>(7, 9)), sixteen);
  ASSERT_EQ(grey->GetColorCount(), 16);
  const DIBHandle result = Resized(grey, {9, 11});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetBitCount(), 8);
  ASSERT_EQ(result->GetColorCount(), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(result->GetColorTable()[i].rgbRed, i);
  // The raw indices are filtered, not the colours that they stand for.
  EXPECT_THAT(RowsOf<Grey8>(result), testing::Each(testing::Each(Grey8{9})));

  EXPECT_EQ(Resized(MakeScene(9, 7, PF_BGR24), {5, 4})->GetPixelFormat(), PF_BGR24);
}

TEST(CResample, SmallSidesMakeA24BitThumbnail) {
  for (const SIZE sourceSize : {SIZE{2, 50}, SIZE{50, 40}, SIZE{1, 1}}) {
    for (const SIZE size : {SIZE{50, 2}, SIZE{5, 5}, SIZE{40, 60}}) {
      if (sourceSize.cx >= 3 && sourceSize.cy >= 3 && size.cx >= 3 && size.cy >= 3) continue;
      SCOPED_TRACE(testing::Message() << sourceSize.cx << " x " << sourceSize.cy << " to " << size.cx);
      for (const PixelFormatCode format : {PF_Grey8, PF_RGBA64}) {
        const DIBHandle result = Resized(MakeScene(sourceSize.cx, sourceSize.cy, format), size);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetSize(), size);
        EXPECT_EQ(result->GetBitCount(), 24);
      }
    }
  }
  EXPECT_FALSE(Resized(MakeScene(9, 9), {0, 5}));
  EXPECT_FALSE(Resized(MakeScene(9, 9), {-5, -5}));
}

TEST(CResample, RefusesResultsBeyondTwoGigabytesBeforeAllocating) {
  std::size_t largest = 0;
  CDIBFactory::GetInstance()->SetAllocationGate([&](std::size_t bytes) {
    largest = std::max(largest, bytes);
    return bytes < 100'000'000;
  });
  // 8 x 20000 x 20000 passes 2^31 - 1 at 64 bits; 20000 x 20000 bytes of grey do not, and are asked for.
  EXPECT_FALSE(Resized(MakeFlat<Rgba64>(5, 5, {}), {20000, 20000}));
  EXPECT_LT(largest, 100'000'000u);
  EXPECT_FALSE(Resized(MakeFlat<Grey8>(5, 5, 1), {20000, 20000}));
  EXPECT_EQ(largest, 400'000'000u);
  // A side below 3 makes a thumbnail, whose 3 x 2^30 x 1 bytes pass the limit just the same.
  largest = 0;
  EXPECT_FALSE(Resized(MakeFlat<Bgr24>(1, 1, {}), {1 << 30, 1}));
  EXPECT_FALSE(Resized(MakeFlat<Rgba64>(3, 1, {}), {2, 1 << 28}));
  EXPECT_LT(largest, 100'000'000u);
  // The product of the sides is not worked out in a type that it overflows.
  EXPECT_FALSE(Resized(MakeFlat<Rgba64>(5, 5, {}), {INT_MIN, INT_MIN}));
  EXPECT_FALSE(Resized(MakeFlat<Rgba64>(5, 5, {}), {INT_MAX, INT_MAX}));
  CDIBFactory::GetInstance()->SetAllocationGate({});
  CDIBFactory::GetInstance()->ClearAllocationFailed();
}

TEST(CResample, EdgeAdaptiveResultsAreOneBlockWhateverTheFactoryAllows) {
  const DIBFactoryHandle factory = CDIBFactory::GetInstance();
  factory->SetAllowStrips(true);
  // The first block of the result's size is refused, so the factory falls back to strips.
  const DIBHandle source = MakeScene(41, 29, PF_RGBA64);
  const std::size_t resultBytes = 8u * 57 * 43;
  bool refused = false;
  factory->SetAllocationGate([&](std::size_t bytes) {
    if (bytes != resultBytes || refused) return true;
    refused = true;
    return false;
  });
  const DIBHandle result = Resized(source, {57, 43}, ResampleMethod::EdgeAdaptive);
  factory->SetAllocationGate({});
  factory->ClearAllocationFailed();
  ASSERT_TRUE(result);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(result->IsInStrips());
  DIBHandle expected = NewDIB({57, 43, 64});
  ASSERT_TRUE(IP_Resample7(*source, *expected, {}));
  EXPECT_TRUE(SameImage(result, expected));
  factory->SetAllowStrips(false);
}

TEST(CResample, WritesOnlyItsBandAndReadsOnlyItsHalf) {
  const DIBHandle source = MakeScene(31, 40, PF_BGR24);
  const SIZE size{23, 17};
  const DIBHandle whole = Resized(source, size);
  ASSERT_TRUE(whole);
  // Reducing 40 to 17 with Lanczos-3: the reach is trunc(3 x 40 / 17 + 0.5) = 7 rows, so the lower band reads rows
  // below 27. A source changed from there on gives the same lower band.
  const DIBHandle changed = CopyDIB(source);
  const auto rows = WriteView<Bgr24>(*changed);
  for (int y = 27; y < 40; ++y) std::ranges::fill(rows.Row(y), Rgb8(255, 0, 255));

  const Bgr24 unwritten = Rgb8(1, 2, 3);
  const auto band = [&](const DIBHandle& from, int first, int end) {
    CResampleParams params = ResizeTo(size);
    params.m_Destination = MakeFlat<Bgr24>(size.cx, size.cy, unwritten);
    params.m_nFirstRow = first;
    params.m_nEndRow = end;
    return CResample().Apply(from, params);
  };
  const DIBHandle lower = band(changed, 0, 8);
  const DIBHandle upper = band(source, 8, 17);
  ASSERT_TRUE(lower && upper);
  for (int y = 0; y < size.cy; ++y) {
    const auto expected = ReadView<Bgr24>(*whole).Row(y);
    const auto lowerRow = ReadView<Bgr24>(*lower).Row(y);
    const auto upperRow = ReadView<Bgr24>(*upper).Row(y);
    SCOPED_TRACE(y);
    if (y < 8) {
      EXPECT_TRUE(std::ranges::equal(lowerRow, expected));
      EXPECT_THAT(upperRow, testing::Each(unwritten));
    } else {
      EXPECT_THAT(lowerRow, testing::Each(unwritten));
      // The upper band reads from row 20 - 7 = 13 on. Row 8, centred at 18.8, would reach 11.8 and is mirrored at
      // row 13 instead; from row 9 on every tap lies inside.
      if (y > 8) {
        EXPECT_TRUE(std::ranges::equal(upperRow, expected));
      }
    }
  }
}

TEST(CResample, ReportsWithinItsSliceAndStopsWhenCancelled) {
  ProgressLog log;
  CResampleParams params = ResizeTo({61, 9});
  params.SetProgress(log.Get(0.2, 0.6));
  const DIBHandle source = MakeScene(17, 13);
  ASSERT_TRUE(WithThreads(1, [&] { return CResample().Apply(source, params); }));
  ASSERT_FALSE(log.Calls().empty());
  EXPECT_EQ(log.Calls().back(), std::pair(60, 100));
  for (std::size_t i = 0; i < log.Calls().size(); ++i) {
    EXPECT_GE(log.Calls()[i].first, 20);
    if (i > 0) {
      EXPECT_GE(log.Calls()[i].first, log.Calls()[i - 1].first);
    }
  }

  for (const ResampleMethod method : {ResampleMethod::Mitchell, ResampleMethod::EdgeAdaptive}) {
    CResampleParams cancelled = ResizeTo({61, 19}, method);
    cancelled.SetProgress(CancelAtOnce());
    EXPECT_FALSE(CResample().Apply(source, cancelled)) << static_cast<int>(method);
  }
  // A method that no resampler knows.
  EXPECT_FALSE(Resized(source, {20, 20}, static_cast<ResampleMethod>(8)));
  EXPECT_FALSE(Resized(source, {20, 20}, static_cast<ResampleMethod>(-1)));
}

}  // namespace
}  // namespace qor
