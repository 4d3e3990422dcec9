/*
 * Checks the making of thumbnails: when they stay grey, how they are enlarged, and which input
 * gives nothing. Flat sources are used almost throughout, so the expected pixel follows from the
 * depth conversion alone, whatever filter ran.
 */
#include "effects/resize/thumbnail.h"

#include "support/images.h"

namespace qor {
namespace {

TEST(Thumbnail, IsGreyOnlyForALargerGreySourceWithout24Bits) {
  const DIBHandle grey = MakeFlat<Grey8>(41, 29, 100);
  const DIBHandle small = IP_MakeThumbnailDIB(grey, {10, 6}, false);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->GetPixelFormat(), PF_Grey8);
  EXPECT_THAT(RowsOf<Grey8>(small), testing::Each(testing::Each(Grey8{100})));

  const DIBHandle forced = IP_MakeThumbnailDIB(grey, {10, 6}, true);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->GetPixelFormat(), PF_BGR24);
  EXPECT_THAT(RowsOf<Bgr24>(forced), testing::Each(testing::Each(Rgb8(100, 100, 100))));

  // Growing both ways, the resampling effect makes it, in the format it gives the source.
  const DIBHandle grown = IP_MakeThumbnailDIB(MakeFlat<Grey8>(8, 6, 100), {13, 9}, false);
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(grown->GetSize(), (SIZE{13, 9}));

  // Wider than the source but lower: not larger both ways, so 24-bit.
  EXPECT_EQ(IP_MakeThumbnailDIB(grey, {50, 6}, false)->GetPixelFormat(), PF_BGR24);
}

TEST(Thumbnail, GrowsOneSideThenShrinksTheOther) {
  // 64 bits, 20 x 10 to 31 x 5: resampled to 31 x 10 at 64 bits, then shrunk by the high bytes.
  const DIBHandle deep = MakeFlat<Rgba64>(20, 10, Rgb16(0x1234, 0x5678, 0x9ABC, 7));
  const DIBHandle result = IP_MakeThumbnailDIB(deep, {31, 5}, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetPixelFormat(), PF_BGR24);
  EXPECT_THAT(RowsOf<Bgr24>(result), testing::Each(testing::Each(Rgb8(0x12, 0x56, 0x9A))));
}

TEST(Thumbnail, EnlargesTinySourcesWithoutGoingRoundInCircles) {
  struct Case {
    const char* Name;
    DIBHandle Source;
    Bgr24 Expected;
  };
  // The blue word 0x33FF tells two conversions apart: its high byte is 0x33, while dividing by 257
  // and rounding gives 0x34. Likewise a 5-bit 31 becomes 31 x 8 = 248, not 255.
  const Case cases[] = {
      {"grey", MakeFlat<Grey8>(2, 2, 77), Rgb8(77, 77, 77)},
      {"16-bit grey", MakeFlat<Grey16>(1, 2, 0x4321), Rgb8(0x43, 0x43, 0x43)},
      {"64 bits", MakeFlat<Rgba64>(2, 1, Rgb16(0x1100, 0x2200, 0x33FF)), Rgb8(0x11, 0x22, 0x33)},
      {"5-5-5", MakeFlat<Rgb555>(2, 2, {31 << 10}), Rgb8(248, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // These sources have sides below 3, which the resampling effect itself hands to the thumbnail
    // code, so passing them back to the effect would never end. The second size leaves the height
    // of the two-row sources unchanged.
    for (const SIZE size : {SIZE{5, 5}, SIZE{9, 2}}) {
      const DIBHandle result = IP_MakeThumbnailDIB(c.Source, size, true);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->GetSize(), size);
      EXPECT_THAT(RowsOf<Bgr24>(result), testing::Each(testing::Each(c.Expected)));
    }
  }
}

TEST(Thumbnail, NeedsASourceAndASize) {
  EXPECT_FALSE(IP_MakeThumbnailDIB({}, {5, 5}, true));
  EXPECT_FALSE(IP_MakeThumbnailDIB(MakeFlat<Bgr24>(9, 9, {}), {0, 5}, true));
  EXPECT_FALSE(IP_MakeThumbnailDIB(MakeFlat<Bgr24>(9, 9, {}), {-4, -4}, false));
  // The fill is a marker: the refused call must leave it untouched.
  DIBHandle destination = MakeFlat<Bgr24>(3, 3, Rgb8(1, 2, 3));
  EXPECT_FALSE(IP_EnlargeResample({}, destination));
  EXPECT_THAT(RowsOf<Bgr24>(destination), testing::Each(testing::Each(Rgb8(1, 2, 3))));
}

}  // namespace
}  // namespace qor
