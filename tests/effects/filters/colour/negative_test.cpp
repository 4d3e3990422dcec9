/*
 * Checks an effect that replaces each sample by its distance from the top level, in 8-bit and
 * 16-bit pictures, and does the same to the colour table of a palette image. Results are compared
 * with hand-made rows or with the source's own colours.
 */
#include "effects/filters/colour/negative.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(Negative, InvertsEverySample) {
  EXPECT_EQ(RowsOf<Bgr24>(CNegative().ApplyWithDefaults(MakeImage<Bgr24>({{Rgb8(0, 10, 255)}, {Rgb8(1, 2, 3)}}))),
            (Rows<Bgr24>{{Rgb8(255, 245, 0)}, {Rgb8(254, 253, 252)}}));
  // The fourth word is inverted like the others: 65535 - 5 = 65530.
  EXPECT_EQ(PixelAt<Rgba64>(CNegative().ApplyWithDefaults(MakeFlat(3, 2, Rgb16(0, 535, 65535, 5))), 2, 1),
            Rgb16(65535, 65000, 0, 65530));
  EXPECT_EQ(RowsOf<Grey8>(CNegative().ApplyWithDefaults(MakeImage<Grey8>({{0, 55, 255}}))),
            (Rows<Grey8>{{255, 200, 0}}));
}

TEST(Negative, InvertsTheTableOfAPaletteImageAndKeepsItsIndices) {
  for (const PixelFormatCode format : {PF_Grey1, PF_Indexed4, PF_Indexed8}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(11, 3, format);
    const DIBHandle result = CNegative().ApplyWithDefaults(source);
    ASSERT_TRUE(result);
    // The index bytes must be the same as before; the new colours come from the table alone.
    EXPECT_TRUE(std::ranges::equal(ReadBytes(*result).Row(1), ReadBytes(*source).Row(1)));
    // The last column of the last row, read as a colour through the table on both sides.
    const Bgr24 before = source->GetPixel(10, 2);
    EXPECT_EQ(result->GetPixel(10, 2), Rgb8(255 - before.R, 255 - before.G, 255 - before.B));
  }
}

TEST(Negative, FailsWhenCancelledOrGivenAnUnconvertedFormat) {
  CNegativeParams cancelled;
  // The cancel comes through the progress callback, and a stopped run returns an empty handle, not
  // a half-done picture.
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CNegative().Apply(MakeScene(5, 4), cancelled));

  CNegativeParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CNegative().Apply(MakeNoise(5, 4, PF_RGB555), unconverted));
}

}  // namespace
}  // namespace qor
