/*
 * Checks IP_QuantizeDIB and IP_ReduceForDepthDIB on small images built in memory. Colours looks
 * each index of an 8-bit result up in its own colour table, so most comparisons hold whatever
 * order the palette has. kCorners is both source and expected result, because its colours must
 * survive the reduction exactly. A refused request shows as an empty handle, and an image the
 * screen can already show comes back as the handle passed in.
 */
#include "image/quantize_dib.h"

#include "support/images.h"

namespace qor {
namespace {

using enum QuantizeMode;

/// The colour of every pixel of an 8-bit image through its colour table, top row first.
Rows<Bgr24> Colours(const DIBHandle& image) {
  Rows<Bgr24> rows;
  // Grey8 serves here only to read the raw bytes: they are indices into the table, not grey
  // levels.
  for (const auto& row : RowsOf<Grey8>(image)) {
    auto& colours = rows.emplace_back();
    for (const Grey8 index : row) colours.push_back(ToBgr24(image->GetFullColorTable()[index]));
  }
  return rows;
}

// Black, white and the primaries, lopsided: each a corner of any colour cube.
const Rows<Bgr24> kCorners = {
    {Rgb8(0, 0, 0), Rgb8(255, 255, 255), Rgb8(255, 0, 0), Rgb8(0, 0, 255), Rgb8(0, 0, 0)},
    {Rgb8(0, 255, 0), Rgb8(0, 0, 0), Rgb8(255, 255, 255), Rgb8(255, 255, 255), Rgb8(255, 0, 0)}};

DIBHandle Deep(const Rows<Bgr24>& rows) {
  return MakeImage<Rgba64>(5, 2, [&](int x, int y) {
    const Bgr24 p = rows[y][x];
    // Multiplying by 257 repeats the byte in both halves of the word, so 255 becomes 65535 and the
    // high byte gives back the original level exactly.
    return Rgb16(p.R * 257, p.G * 257, p.B * 257);
  });
}

TEST(QuantizeDIB, ReadsEveryDepthFromItsTrueForm) {
  const DIBHandle colour = MakeImage<Bgr24>(kCorners);
  const DIBHandle quads = MakeImage<Bgra32>(5, 2, [&](int x, int y) {
    const Bgr24 p = kCorners[y][x];
    // The fourth byte is neither 0 nor 255, so a reader that let it into the colour would miss the
    // expected corners.
    return Bgra32{p.B, p.G, p.R, 99};
  });
  const DIBHandle sources[] = {colour, Deep(kCorners), quads, InStrips(Deep(kCorners))};
  for (const DIBHandle& source : sources) {
    SCOPED_TRACE(source->GetBitCount());
    // The corners of the cube are its own colours, whatever the mode.
    for (const QuantizeMode mode : {Nearest, OrderedDither, ErrorDiffusion, static_cast<QuantizeMode>(7)}) {
      const DIBHandle reduced = IP_QuantizeDIB(source, mode, 8, 16);
      ASSERT_TRUE(reduced);
      EXPECT_EQ(reduced->GetColorCount(), 16);
      EXPECT_EQ(reduced->GetBitmapInfo()->bmiHeader.biClrImportant, 16u);
      EXPECT_EQ(Colours(reduced), kCorners);
    }
    // To 5-5-5 words the levels keep their top five bits.
    const DIBHandle words = IP_QuantizeDIB(source, Nearest, 16, 0);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->GetPixelFormat(), PF_RGB555);
    // Pixel (2, 0) is pure red: 255 >> 3 = 31, and 31 << 10 = 0x7C00. Pixel (0, 1) is pure green,
    // 31 << 5 = 0x03E0.
    EXPECT_EQ(PixelAt<Rgb555>(words, 2, 0).Bits, 0x7C00);
    EXPECT_EQ(PixelAt<Rgb555>(words, 0, 1).Bits, 0x03E0);
  }
  // 16-bit grey is read as grey, not as 5-5-5: 0x8000 becomes 0x80 in each channel, 16 in five bits.
  const DIBHandle grey = MakeFlat<Grey16>(3, 2, 0x8000);
  EXPECT_EQ(PixelAt<Rgb555>(IP_QuantizeDIB(grey, Nearest, 16, 0), 1, 1).Bits, 16 << 10 | 16 << 5 | 16);
}

TEST(QuantizeDIB, MapsOntoAGivenPaletteOrOneChosenByMedianCut) {
  // RGBQUAD starts with blue, so the entries are black, blue, green, red and white. Each colour of
  // kCorners is among them, which leaves error diffusion no error to pass on.
  const RGBQUAD palette[] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
  for (const DIBHandle& source : {MakeImage<Bgr24>(kCorners), Deep(kCorners)}) {
    const DIBHandle mapped = IP_QuantizeDIB(source, ErrorDiffusion, 8, 5, palette);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->GetColorCount(), 5);
    EXPECT_EQ(Colours(mapped), kCorners);
  }

  // Fewer colours than the median cut's own limit bound the indices.
  const DIBHandle scene = MakeScene(31, 17);
  const DIBHandle few = IP_QuantizeDIB(scene, MedianCut, 8, 16);
  ASSERT_TRUE(few);
  EXPECT_EQ(few->GetColorCount(), 16);
  for (const auto& row : RowsOf<Grey8>(few)) EXPECT_THAT(row, testing::Each(testing::Lt(16)));
  const DIBHandle many = IP_QuantizeDIB(scene, MedianCut, 8, 256);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->GetColorCount(), 256);
}

TEST(QuantizeDIB, RefusesCountsDepthsAndPalettesThatDoNotFit) {
  const DIBHandle scene = MakeScene(7, 5);
  const RGBQUAD palette[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  EXPECT_FALSE(IP_QuantizeDIB(scene, Nearest, 8, 1));
  EXPECT_FALSE(IP_QuantizeDIB(scene, Nearest, 8, 257));
  // Output in 16-bit words takes a count of 0, as in the first test; a count of 10 is refused.
  EXPECT_FALSE(IP_QuantizeDIB(scene, Nearest, 16, 10));
  EXPECT_FALSE(IP_QuantizeDIB(scene, Nearest, 8, 2, palette));
  EXPECT_FALSE(IP_QuantizeDIB(scene, MedianCut, 8, 2, palette));
  EXPECT_FALSE(IP_QuantizeDIB(scene, Nearest, 4, 16));
  EXPECT_FALSE(IP_QuantizeDIB({}, Nearest, 8, 16));
  // Palette, depth and count are those of the two palette refusals above, so it is the mode alone
  // that decides there.
  EXPECT_TRUE(IP_QuantizeDIB(scene, ErrorDiffusion, 8, 2, palette));
}

TEST(ReduceForDepth, QuantisesOnlyWhatTheScreenCannotShow) {
  const DIBHandle colour = MakeScene(7, 5);
  const DIBHandle grey = MakeScene(7, 5, PF_Grey8);
  const DIBHandle words = MakeNoise(7, 5, PF_RGB555);
  // These four compare handles, not pixels: nothing may be copied when the depth already fits.
  EXPECT_EQ(IP_ReduceForDepthDIB(colour, 24, true), colour);
  EXPECT_EQ(IP_ReduceForDepthDIB(grey, 8, false), grey);
  EXPECT_EQ(IP_ReduceForDepthDIB(words, 16, true), words);
  EXPECT_EQ(IP_ReduceForDepthDIB(grey, 16, true), grey);

  // The dither flag must not change the size of the table chosen for a colour image.
  for (const bool dither : {false, true}) {
    const DIBHandle reduced = IP_ReduceForDepthDIB(colour, 8, dither);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->GetBitCount(), 8);
    EXPECT_EQ(reduced->GetColorCount(), kMedianCutColours);
  }
  // This grey image came back untouched at 8 bits without dithering; with it, the result has the
  // 240 colours of a cube of 5 x 8 x 6 levels.
  const DIBHandle cube = IP_ReduceForDepthDIB(grey, 8, true);
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->GetColorCount(), 240);
  const DIBHandle fiveBits = IP_ReduceForDepthDIB(MakeScene(7, 5, PF_RGBA64), 16, false);
  ASSERT_TRUE(fiveBits);
  EXPECT_EQ(fiveBits->GetPixelFormat(), PF_RGB555);
}

}  // namespace
}  // namespace qor
