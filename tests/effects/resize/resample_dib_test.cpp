/*
 * Checks the calls that resample a picture to a given size: the depth of the result, the status
 * returned, and the state of the output handle. A failure must leave that handle empty, even if it
 * held a picture before. Where a separate resampler serves a method, the result is compared with a
 * direct call to it.
 */
#include "effects/resize/resample_dib.h"

#include "imaging/resample7.h"
#include "support/images.h"

namespace qor {
namespace {

using enum ResampleStatus;

TEST(ResampleToSize, PicksTheResultsDepthFromTheSource) {
  // An RGBQUAD lists blue first, so these two entries are red and green. One colour in the table
  // is enough to turn an 8-bit source into a 24-bit result.
  const RGBQUAD colours[] = {{0, 0, 255, 0}, {0, 255, 0, 0}};
  struct Case {
    const char* Name;
    DIBHandle Source;
    PixelFormatCode Expected;
  };
  const Case cases[] = {
      {"64 bits", MakeScene(13, 9, PF_RGBA64), PF_RGBA64},
      {"64 bits in strips", InStrips(MakeScene(13, 9, PF_RGBA64)), PF_RGBA64},
      {"colour palette", MakeFromBytes(5, 8, ByteRows(4, {0, 1, 1, 0, 1}), colours), PF_BGR24},
      {"grey palette", MakeScene(13, 9, PF_Grey8), PF_Grey8},
      {"16-bit grey", MakeScene(13, 9, PF_Grey16), PF_Grey16},
      {"24 bits", MakeScene(13, 9, PF_BGR24), PF_BGR24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DIBHandle out;
    EXPECT_EQ(IP_ResampleToSizeDIB(c.Source, out, {17, 11}, ResampleMethod::Hermite), Done);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), c.Expected);
    EXPECT_EQ(out->GetSize(), (SIZE{17, 11}));
  }
}

TEST(ResampleToSize, SendsMethod7To24BitSourcesOnly) {
  const DIBHandle colour = MakeScene(13, 9, PF_BGR24);
  DIBHandle out;
  ASSERT_EQ(IP_ResampleToSizeDIB(colour, out, {21, 15}, ResampleMethod::EdgeAdaptive), Done);
  DIBHandle expected = NewDIB({21, 15, 24});
  ASSERT_TRUE(IP_Resample7(*colour, *expected, {0.5, true}));
  EXPECT_TRUE(SameImage(out, expected));

  // The handle still holds the 24-bit result here, so finding it empty afterwards shows that a
  // failed call clears it.
  EXPECT_EQ(IP_ResampleToSizeDIB(MakeScene(13, 9, PF_RGBA64), out, {21, 15}, ResampleMethod::EdgeAdaptive), Failed);
  EXPECT_FALSE(out);
}

TEST(ResampleToSize, ReportsSizesAndFailures) {
  DIBHandle out;
  // 8 x 20000 x 20000 bytes reach 2^31: refused before any allocation.
  EXPECT_EQ(IP_ResampleToSizeDIB(MakeFlat<Rgba64>(3, 3, {}), out, {20000, 20000}, ResampleMethod::Box), TooLarge);
  // An empty size shares the TooLarge status and does not count as Failed.
  EXPECT_EQ(IP_ResampleToSizeDIB(MakeScene(9, 9), out, {0, 4}, ResampleMethod::Box), TooLarge);
  EXPECT_EQ(IP_ResampleToSizeDIB(MakeScene(9, 9), out, {4, 4}, static_cast<ResampleMethod>(9)), Failed);
  EXPECT_EQ(IP_ResampleToSizeDIB({}, out, {4, 4}, ResampleMethod::Box), Failed);
  EXPECT_FALSE(out);

  EXPECT_EQ(IP_Resample7ToSizeDIB(MakeScene(9, 9, PF_Grey8), out, {20, 20}, 0.5, true), Failed);
  // The width grows but the height falls from 9 to 7, and one shrinking side is enough to fail.
  EXPECT_EQ(IP_Resample7ToSizeDIB(MakeScene(9, 9), out, {20, 7}, 0.5, true), Failed);
  EXPECT_EQ(IP_Resample7ToSizeDIB(MakeScene(9, 9), out, {20, 20}, 1.7, true), Failed);
  // At 24 bits this asks for 3 x 30000 x 30000 = 2,700,000,000 bytes, past 2^31 - 1.
  EXPECT_EQ(IP_Resample7ToSizeDIB(MakeScene(9, 9), out, {30000, 30000}, 0.5, true), TooLarge);
  EXPECT_FALSE(out);
  EXPECT_EQ(IP_Resample7ToSizeDIB(MakeScene(9, 9), out, {20, 20}, 1.5, false), Done);
  EXPECT_TRUE(out);
}

TEST(ResampleDIB, KeepsTheSourcesFormat) {
  const DIBHandle result = IP_ResampleDIB(MakeNoise(11, 7, PF_RGB555), {6, 9}, ResampleMethod::Triangle);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetPixelFormat(), PF_RGB555);
  EXPECT_EQ(result->GetSize(), (SIZE{6, 9}));
}

}  // namespace
}  // namespace qor
