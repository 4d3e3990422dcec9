#include "effects/detail/unsharp_mask.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CUnsharpMaskParams Settings(int amount, float radius, int threshold = 0, int detail = 50) {
  CUnsharpMaskParams params;
  params.Amount = amount;
  params.Radius = radius;
  params.Threshold = threshold;
  params.Detail = detail;
  return params;
}

DIBHandle Sharpen(const DIBHandle& source, const CUnsharpMaskParams& params) {
  return CUnsharpMask().Apply(source, params);
}

// A light line between two darker ones. At radius 1 (half width 1, fraction 0.25) the truncated blur is 64, 121, 64 at
// 8 bits and 16457, 31085, 16457 at 16; the differences from it are 14, -29, 14 and 3657, -7315, 3657.
Rows<Grey8> Line8(int outer, int inner) { return {{Grey8(outer), Grey8(inner), Grey8(outer)}}; }

template <class Pixel>
Rows<Pixel> Transposed(const Rows<Pixel>& rows) {
  Rows<Pixel> result(rows[0].size());
  for (const auto& row : rows) {
    for (std::size_t x = 0; x < row.size(); ++x) result[x].push_back(row[x]);
  }
  return result;
}

Rows<Bgr24> InColour(const Rows<Grey8>& rows) {
  Rows<Bgr24> result;
  for (const auto& row : rows) {
    auto& out = result.emplace_back();
    for (Grey8 level : row) out.push_back(Rgb8(level, level, level));
  }
  return result;
}

TEST(UnsharpMask, PushesTheLuminanceAwayFromItsBlurByTheTentGain) {
  struct Case {
    int Amount, Threshold, Detail;
    Rows<Grey8> Expected;
  };
  // Detail 50 gives a falling side of 51 levels, Detail 100 one of 107. With threshold 20 the centre's difference of
  // 29 lies on the falling side from 20 to 71, and the outer ones on the rising side.
  for (const Case& c : {Case{200, 0, 50, Line8(30, 175)}, Case{200, 20, 50, Line8(30, 198)},
                        Case{200, 0, 100, Line8(26, 192)}, Case{100, 0, 50, Line8(40, 163)}}) {
    SCOPED_TRACE(testing::Message() << c.Amount << " " << c.Threshold << " " << c.Detail);
    const CUnsharpMaskParams params = Settings(c.Amount, 1, c.Threshold, c.Detail);
    const Rows<Grey8> source = Line8(50, 150);
    EXPECT_EQ(RowsOf<Grey8>(Sharpen(MakeImage<Grey8>(source), params)), c.Expected);
    EXPECT_EQ(RowsOf<Grey8>(Sharpen(MakeImage<Grey8>(Transposed(source)), params)), Transposed(c.Expected));
    // Grey colours have their level as luminance and neutral chroma.
    EXPECT_EQ(RowsOf<Bgr24>(Sharpen(MakeImage<Bgr24>(InColour(source)), params)), InColour(c.Expected));
  }
}

TEST(UnsharpMask, SharpensSixteenBitPicturesOnTheirOwnScale) {
  const CUnsharpMaskParams params = Settings(200, 1);
  // The falling side is 13270 levels wide: trunc(65535 x 0.45^2).
  EXPECT_EQ(RowsOf<Grey16>(Sharpen(MakeImage<Grey16>({{12800, 38400, 12800}}), params)),
            (Rows<Grey16>{{7502, 44965, 7502}}));
  const auto grey = [](int level, std::uint16_t fourth) { return Rgb16(level, level, level, fourth); };
  EXPECT_EQ(RowsOf<Rgba64>(Sharpen(MakeImage<Rgba64>({{grey(12800, 7), grey(38400, 7), grey(12800, 7)}}), params)),
            (Rows<Rgba64>{{grey(7502, 0), grey(44965, 0), grey(7502, 0)}}));
}

TEST(UnsharpMask, AmountZeroAndFlatPicturesLeaveThePictureAsItWas) {
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(17, 9, format);
    const DIBHandle result = Sharpen(scene, Settings(0, 3));
    if (format == PF_BGR24 || format == PF_RGBA64) {
      // The round trip through luminance and chroma moves a sample by a few levels at most, and writes 0 into the
      // fourth words.
      const DIBHandle expected = CopyDIB(scene);
      if (format == PF_RGBA64) {
        for (int y = 0; y < 9; ++y) {
          for (Rgba64& pixel : WriteView<Rgba64>(*expected).Row(y)) pixel.A = 0;
        }
      }
      EXPECT_TRUE(SameImage(result, expected, 3));
    } else {
      EXPECT_TRUE(SameImage(result, scene));
    }
  }
  EXPECT_TRUE(SameImage(Sharpen(MakeFlat<Grey8>(7, 4, 90), Settings(300, 2)), MakeFlat<Grey8>(7, 4, 90)));
  EXPECT_TRUE(SameImage(Sharpen(MakeFlat<Grey16>(1, 5, 40000), Settings(300, 2)), MakeFlat<Grey16>(1, 5, 40000)));
}

TEST(UnsharpMask, WorksInPlaceOnlyWhenAllowedAndNoMaskIsAsked) {
  const DIBHandle source = MakeImage<Grey8>(Line8(50, 150));
  CUnsharpMaskParams params = Settings(200, 1);
  EXPECT_NE(Sharpen(source, params), source);
  EXPECT_EQ(RowsOf<Grey8>(source), Line8(50, 150));

  params.m_bInPlace = true;
  EXPECT_EQ(Sharpen(source, params), source);
  EXPECT_EQ(RowsOf<Grey8>(source), Line8(30, 175));

  params.MaskAmount = 10;
  EXPECT_NE(Sharpen(source, params), source);
}

TEST(UnsharpMask, KeepsItsBlurForTheSameRadiusAndSizeUntilCleared) {
  CUnsharpMask filter;
  const CUnsharpMaskParams params = Settings(200, 1);
  ASSERT_TRUE(filter.Apply(MakeImage<Grey8>(Line8(50, 150)), params));
  // Another picture of the same size is sharpened against the kept blur (64, 121, 64).
  EXPECT_EQ(RowsOf<Grey8>(filter.Apply(MakeFlat<Grey8>(3, 1, 100), params)), Line8(121, 75));
  filter.ClearCache();
  EXPECT_EQ(RowsOf<Grey8>(filter.Apply(MakeFlat<Grey8>(3, 1, 100), params)), Line8(100, 100));
  // A kept blur of another size is never used.
  const DIBHandle larger = MakeScene(9, 5, PF_Grey8);
  EXPECT_TRUE(SameImage(filter.Apply(larger, params), Sharpen(larger, params)));
  const DIBHandle deeper = MakeScene(9, 5, PF_Grey16);
  EXPECT_TRUE(SameImage(filter.Apply(deeper, params), Sharpen(deeper, params)));
}

// A hard vertical edge between dark and light, well inside the picture.
DIBHandle Edge8(int width, int height) {
  return MakeImage<Grey8>(width, height, [&](int x, int) { return x < width / 2 ? 20 : 220; });
}

TEST(UnsharpMask, EdgeMaskShowsWhereTheSharpeningIsKept) {
  CUnsharpMaskParams params = Settings(200, 2);
  params.ShowMask = true;
  // Without masking strength every weight is 1.
  EXPECT_TRUE(SameImage(Sharpen(MakeScene(9, 6, PF_Grey8), params), MakeFlat<Grey8>(9, 6, 255)));
  EXPECT_EQ(RowsOf<Rgba64>(Sharpen(MakeScene(5, 3, PF_RGBA64), params))[1][1], Rgb16(65535, 65535, 65535, 0));
  EXPECT_EQ(RowsOf<Bgr24>(Sharpen(MakeScene(5, 3, PF_BGR24), params))[2][4], Rgb8(255, 255, 255));

  params.MaskAmount = 20;
  const Rows<Grey8> shown = RowsOf<Grey8>(Sharpen(Edge8(11, 7), params));
  ASSERT_EQ(shown.size(), 7u);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 11; ++x) {
      // The border of the edge map is 0. Inside, the blurred edge gives 4 x 28 = 112 or more from column 3 to 6,
      // more than 255 x 0.2 x ln 5, so those weigh 1; the flat parts weigh 0.
      const bool inside = y > 0 && y < 6 && x > 0 && x < 10;
      EXPECT_EQ(shown[y][x], inside && x >= 3 && x <= 6 ? 255 : 0) << x << ", " << y;
    }
  }

  // At strength 50 the outer sides of the edge weigh 1.3 - 1.5 exp(-2e) in part. At 8 bits the blurred row reads 48 and
  // 191 beside the edge, so the map holds 4 x 28 = 112 and 4 x 29 = 116 there; at 16 bits 12482 and 49197 in a row of
  // 5140 and 56540 give 29368 and 29372, read as shares of 65535.
  params.MaskAmount = 50;
  const std::vector<Grey8> partly8 = {0, 0, 0, 173, 255, 255, 178, 0, 0, 0, 0};
  const std::vector<Grey16> partly16 = {0, 0, 0, 45079, 65535, 65535, 45084, 0, 0, 0, 0};
  const Rows<Grey8> shown8 = RowsOf<Grey8>(Sharpen(Edge8(11, 7), params));
  const Rows<Grey16> shown16 = RowsOf<Grey16>(
      Sharpen(MakeImage<Grey16>(11, 7, [](int x, int) { return x < 5 ? 20 * 257 : 220 * 257; }), params));
  for (int y = 1; y < 6; ++y) {
    EXPECT_EQ(shown8[y], partly8) << y;
    EXPECT_EQ(shown16[y], partly16) << y;
  }
}

TEST(UnsharpMask, EdgeMaskTakesFlatAreasBackToTheSource) {
  // Radius 5 (half width 3) sharpens from column 2 to 7, where the edge map weighs 1 only from 3 to 6.
  const DIBHandle edge = Edge8(11, 7);
  CUnsharpMaskParams params = Settings(200, 5);
  params.MaskAmount = 20;
  const Rows<Grey8> masked = RowsOf<Grey8>(Sharpen(edge, params));
  const Rows<Grey8> sharpened = RowsOf<Grey8>(Sharpen(edge, Settings(200, 5)));
  for (int x = 3; x <= 6; ++x) EXPECT_EQ(masked[3][x], sharpened[3][x]) << x;
  EXPECT_NE(sharpened[3][2], 20);
  EXPECT_EQ(masked[3][2], 20);
  EXPECT_EQ(masked[0][4], 20);  // The border row.

  // A pre-blurred picture without edges masks everything. One of another depth is not used; nor one of another size
  // that the crop rectangle does not bring to the source's.
  params.PreBlurred = MakeFlat<Grey8>(11, 7, 99);
  EXPECT_TRUE(SameImage(Sharpen(edge, params), edge));
  params.PreBlurred = MakeFlat<Grey16>(11, 7, 99);
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params)), masked);
  // Grey serves colour at the same bits per channel, and colour grey.
  const DIBHandle colourEdge = MakeImage<Bgr24>(InColour(RowsOf<Grey8>(edge)));
  params.PreBlurred = MakeFlat<Grey8>(11, 7, 99);
  EXPECT_TRUE(SameImage(Sharpen(colourEdge, params), colourEdge));
  params.PreBlurred = MakeFlat(11, 7, Rgb8(99, 20, 7));
  EXPECT_TRUE(SameImage(Sharpen(edge, params), edge));
  params.PreBlurred = MakeFlat<Grey8>(3, 2, 99);
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params)), sharpened);
  params.CropRect = {0, 0, 11, 7};
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params)), sharpened);
}

TEST(UnsharpMask, ReusesTheEdgeMapOnlyWhileItsKeyMatches) {
  const DIBHandle edge = Edge8(11, 7);
  CUnsharpMaskParams params = Settings(200, 2);
  params.MaskAmount = 20;
  const Rows<Grey8> masked = RowsOf<Grey8>(Sharpen(edge, params));

  CUnsharpMask filter;
  params.MadeSize = {11, 7};
  params.NeededSize = {11, 7};
  params.PreBlurred = MakeFlat<Grey8>(11, 7, 99);
  ASSERT_TRUE(filter.Apply(edge, params));
  params.PreBlurred = {};
  EXPECT_TRUE(SameImage(filter.Apply(edge, params), edge));  // The empty map of the flat picture is kept.
  params.CropFlag = true;
  params.CropRect = {0, 0, 11, 7};
  EXPECT_EQ(RowsOf<Grey8>(filter.Apply(edge, params)), masked);

  // A map made at 0 x 0 is never reused.
  CUnsharpMask unkeyed;
  CUnsharpMaskParams first = Settings(200, 2);
  first.MaskAmount = 20;
  first.PreBlurred = MakeFlat<Grey8>(11, 7, 99);
  ASSERT_TRUE(unkeyed.Apply(edge, first));
  first.PreBlurred = {};
  EXPECT_EQ(RowsOf<Grey8>(unkeyed.Apply(edge, first)), masked);
}

TEST(UnsharpMask, ResizesAnEdgeMapMadeForAnotherSize) {
  const DIBHandle edge = Edge8(11, 7);
  CUnsharpMaskParams params = Settings(200, 2);
  params.MaskAmount = 20;
  const Rows<Grey8> masked = RowsOf<Grey8>(Sharpen(edge, params));
  const Rows<Grey8> unmasked = RowsOf<Grey8>(Sharpen(edge, Settings(200, 2)));
  ASSERT_NE(masked, unmasked);

  // Made for a 6 x 4 picture, needed at 11 x 7: the map is resampled to the needed size, which at the map's own
  // size takes every pixel as it is, so the masked result stands.
  params.MadeSize = {6, 4};
  params.NeededSize = {11, 7};
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params)), masked);
  // A needed size that is no size at all cannot be resampled to: the combination is left out.
  params.NeededSize = {0, 7};
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params)), unmasked);
}

TEST(UnsharpMask, CutsAnEdgeMapOfALargerPictureToTheSource) {
  const DIBHandle edge = Edge8(11, 7);
  CUnsharpMaskParams params = Settings(200, 2);
  params.MaskAmount = 20;
  params.ShowMask = true;
  const Rows<Grey8> shown = RowsOf<Grey8>(Sharpen(edge, params));

  // Rows 1 to 7 of the map of a taller picture, whose first and last are no border there.
  params.PreBlurred = Edge8(11, 9);
  params.CropRect = {0, 1, 11, 8};
  const Rows<Grey8> cut = RowsOf<Grey8>(Sharpen(edge, params));
  ASSERT_EQ(cut.size(), 7u);
  EXPECT_EQ(cut[0], shown[3]);
  EXPECT_EQ(cut[3], shown[3]);
  EXPECT_EQ(cut[6], shown[3]);

  // A map of another width is cut only with the crop flag.
  params.PreBlurred = Edge8(13, 7);
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params)), RowsOf<Grey8>(Sharpen(edge, Settings(200, 2))));
  params.CropFlag = true;
  params.CropRect = {1, 0, 12, 7};
  EXPECT_EQ(RowsOf<Grey8>(Sharpen(edge, params))[3], shown[3]);
}

TEST(UnsharpMask, OnePassPathForDeepPictures) {
  const auto grey = [](int level) { return Rgb16(level, level, level, 0); };
  CUnsharpMaskParams params = Settings(200, 1);
  params.FastPath = true;
  // Weights 1, 4, 1 along both axes, of the pixels that exist: the blur of the line is 17920, 29866, 17920.
  const Rows<Rgba64> line = {{grey(12800), grey(38400), grey(12800)}};
  const Rows<Rgba64> expected = {{grey(6511), grey(44491), grey(6511)}};
  EXPECT_EQ(RowsOf<Rgba64>(Sharpen(MakeImage<Rgba64>(line), params)), expected);
  EXPECT_EQ(RowsOf<Rgba64>(Sharpen(MakeImage<Rgba64>(Transposed(line)), params)), Transposed(expected));

  // Detail 100 and an amount of 0 take the ordinary path; a radius below 1 fails.
  params.Detail = 100;
  EXPECT_TRUE(SameImage(Sharpen(MakeImage<Rgba64>(line), params),
                        CUnsharpMask().Apply(MakeImage<Rgba64>(line), Settings(200, 1, 0, 100))));
  params.Detail = 50;
  params.Amount = 0;
  EXPECT_EQ(RowsOf<Rgba64>(Sharpen(MakeImage<Rgba64>(line), params)), line);
  params.Amount = 200;
  params.Radius = 0.5f;
  EXPECT_FALSE(Sharpen(MakeImage<Rgba64>(line), params));
}

TEST(UnsharpMask, GivesTheSameBytesOnAnyNumberOfThreadsAndInPlace) {
  for (const PixelFormatCode format : kWorkingFormats) {
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << (fast ? " one pass" : ""));
      CUnsharpMaskParams params = Settings(250, 3.5f, 2);
      params.FastPath = fast;
      params.MaskAmount = fast ? 0 : 30;
      const DIBHandle source = MakeScene(101, 57, format);
      const DIBHandle once = WithThreads(1, [&] { return Sharpen(source, params); });
      EXPECT_TRUE(SameImage(WithThreads(8, [&] { return Sharpen(source, params); }), once));
      if (fast) {
        params.m_bInPlace = true;
        const DIBHandle copy = CopyDIB(source);
        EXPECT_TRUE(SameImage(WithThreads(8, [&] { return Sharpen(copy, params); }), once));
      }
    }
  }
}

TEST(UnsharpMask, CancellingInAnyPhaseGivesNothing) {
  // Phases report within 0-20 (luminance), 20-40 (blur), 40-60 (sharpening), 60-80 (edge map) and 80-100 (mask).
  const DIBHandle source = MakeScene(15, 41, PF_RGBA64);
  CUnsharpMaskParams params = Settings(200, 2);
  params.MaskAmount = 40;
  ProgressLog log;
  params.SetProgress(log.Get());
  ASSERT_TRUE(WithThreads(1, [&] { return Sharpen(source, params); }));
  for (const int phase : {0, 1, 2, 3, 4}) {
    const auto first = std::ranges::find_if(log.Calls(), [&](auto call) { return call.first >= 20 * phase; });
    ASSERT_NE(first, log.Calls().end()) << phase;
    ASSERT_LT(first->first, 20 * phase + 20) << phase;
    ProgressLog cancelling(static_cast<int>(first - log.Calls().begin()));
    params.SetProgress(cancelling.Get());
    EXPECT_FALSE(WithThreads(1, [&] { return Sharpen(source, params); })) << phase;
    EXPECT_TRUE(cancelling.Cancelled());
  }

  // The one-pass path reports every hundredth row while it sharpens.
  CUnsharpMaskParams onePass = Settings(200, 2);
  onePass.FastPath = true;
  ProgressLog cancelling(0);
  onePass.SetProgress(cancelling.Get());
  EXPECT_FALSE(Sharpen(source, onePass));
  EXPECT_EQ(cancelling.Calls().size(), 1u);
}

TEST(UnsharpMask, FailsWithoutABlurOrAFormatItServes) {
  EXPECT_FALSE(Sharpen(MakeScene(5, 3), Settings(200, -1)));
  CUnsharpMaskParams unconverted = Settings(200, 1);
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(Sharpen(MakeNoise(5, 3, PF_RGB555), unconverted));
  const DIBHandle scene = MakeScene(5, 3);
  for (const int which : {0, 1, 3}) {  // The output, a plane or the blur.
    const FailingAllocation failing(which);
    EXPECT_FALSE(Sharpen(scene, Settings(200, 1))) << which;
    EXPECT_TRUE(failing.Happened());
  }
}

}  // namespace
}  // namespace qor
