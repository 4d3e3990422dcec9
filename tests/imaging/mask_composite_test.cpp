/*
 * Checks how a layer or a single colour is blended onto a base through an 8-bit mask, and how such
 * masks are made and combined. Each case fills small images with known values, runs one operation
 * into an output and compares pixels with integer arithmetic done by hand. Mode, opacity and clip
 * travel together in CompositeParams, while the depths of the images decide which arithmetic
 * applies. Rounding is part of what is tested, so a change to a shift or a weight shows up as a
 * difference of one level.
 */
#include "imaging/mask_composite.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Leaving out the clip means the whole image. Where one is given, its right and bottom edges are
// exclusive.
CompositeParams Params(BlendMode mode, int opacity, std::optional<RECT> clip = std::nullopt) {
  CompositeParams params;
  params.Mode = mode;
  params.Opacity = opacity;
  params.Clip = clip;
  return params;
}

// The level is cast to a byte, so m has to lie in 0..255.
DIBHandle FlatMask(int width, int height, int m) { return MakeFlat<Grey8>(width, height, static_cast<Grey8>(m)); }

// The output starts as a copy of the base, so pixels outside the clip must still match the base
// after the call. Layer and base differ, which shows on which side of the clip edge a pixel was
// taken.
TEST(CompositeMasked, FullMaskCopiesTheLayerInsideTheClipOnly) {
  const DIBHandle base = MakeScene(5, 3);
  const DIBHandle layer = MakeNoise(5, 3, PF_BGR24, 7);
  const DIBHandle output = CopyDIB(base);
  // Columns 1..2 of the top two rows.
  ASSERT_TRUE(
      IP_CompositeMasked(output, base, layer, FlatMask(5, 3, 255), Params(BlendMode::Normal, 100, {{1, 0, 3, 2}})));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 3 && y < 2;
      EXPECT_EQ(PixelAt<Bgr24>(output, x, y), PixelAt<Bgr24>(inside ? layer : base, x, y)) << x << "," << y;
    }
  }
  // A clip beyond the images is cut to the output; no clip is the whole image.
  const DIBHandle all = CopyDIB(base);
  ASSERT_TRUE(
      IP_CompositeMasked(all, base, layer, FlatMask(5, 3, 255), Params(BlendMode::Normal, 100, {{-9, -9, 99, 99}})));
  // The match is exact, so full coverage at 24 bits cannot go through the shift by 8: from 10 to
  // 210 that would give 10 + (200 x 255) >> 8 = 209.
  EXPECT_TRUE(SameImage(all, layer));
  const DIBHandle inPlace = CopyDIB(base);
  // Output and base may be the same image.
  ASSERT_TRUE(IP_CompositeMasked(inPlace, inPlace, layer, FlatMask(5, 3, 255), Params(BlendMode::Normal, 100)));
  EXPECT_TRUE(SameImage(inPlace, layer));
}

TEST(CompositeMasked, EightBitWeights) {
  // Rounding down makes the two directions differ. With mask 3, a fall of 200 gives -600 >> 8 = -3
  // and a rise of 200 gives 600 >> 8 = 2, hence 207 and 12.
  struct Case {
    BlendMode Mode;
    int Opacity, Mask;
    Bgr24 Base, Layer, Expected;
  } const cases[] = {
      // Normal at 100 %: b + ((l - b) m) >> 8, the shift rounding toward minus infinity.
      {BlendMode::Normal, 100, 128, Rgb8(10, 210, 10), Rgb8(210, 10, 10), Rgb8(110, 110, 10)},
      {BlendMode::Normal, 100, 3, Rgb8(210, 10, 0), Rgb8(10, 210, 0), Rgb8(207, 12, 0)},
      // 30 %: weight 255 x 0.3 = 76.5, to even 76: 10 + (200 x 76) >> 8 = 69.
      {BlendMode::Normal, 30, 255, Rgb8(10, 10, 10), Rgb8(210, 210, 210), Rgb8(69, 69, 69)},
      // Multiply at full coverage: (l b) >> 8.
      {BlendMode::Multiply, 100, 255, Rgb8(200, 100, 255), Rgb8(128, 255, 255), Rgb8(100, 99, 254)},
      // The mix weight is never given, so this mode acts as normal.
      {BlendMode::OverlayScreenMix, 100, 255, Rgb8(1, 2, 3), Rgb8(40, 50, 60), Rgb8(40, 50, 60)},
  };
  for (const Case& c : cases) {
    const DIBHandle base = MakeFlat<Bgr24>(3, 1, c.Base);
    // The output is a new image, so the base part of the result has to be read from the base and
    // not from what the output holds.
    const DIBHandle output = NewDIB(3, 1, PF_BGR24);
    ASSERT_TRUE(IP_CompositeMasked(output, base, MakeFlat<Bgr24>(3, 1, c.Layer), FlatMask(3, 1, c.Mask),
                                   Params(c.Mode, c.Opacity)));
    EXPECT_EQ(PixelAt<Bgr24>(output, 2, 0), c.Expected) << static_cast<int>(c.Mode) << " " << c.Mask;
  }
}

TEST(CompositeMasked, DeepAndGreyDepths) {
  // 64 bits at 100 % and mask 255 blend at 65280: 1000 + (60000 x 65280) >> 16 = 60765; the fourth word stays.
  const DIBHandle deep = CopyDIB(MakeFlat<Rgba64>(3, 2, Rgb16(1000, 1000, 61000, 77)));
  // The largest weight is 255 x 256 = 65280 out of 65536, so a full mask stops just short of the
  // layer here, unlike at 24 bits.
  ASSERT_TRUE(IP_CompositeMasked(deep, deep, MakeFlat<Rgba64>(3, 2, Rgb16(61000, 1000, 1000, 5)), FlatMask(3, 2, 255),
                                 Params(BlendMode::Normal, 100)));
  EXPECT_EQ(PixelAt<Rgba64>(deep, 0, 1), Rgb16(60765, 1000, 1234, 77));  // 61000 + floor(-59765.6)
  // At 50 % the weight is 255 x (50 x 0.01 x 256) = 32640: 1000 + (60000 x 32640) >> 16 = 1000 + 29882.
  const DIBHandle half = MakeFlat<Rgba64>(3, 2, Rgb16(1000, 0, 0, 77));
  ASSERT_TRUE(IP_CompositeMasked(half, half, MakeFlat<Rgba64>(3, 2, Rgb16(61000, 0, 0, 5)), FlatMask(3, 2, 255),
                                 Params(BlendMode::Normal, 50)));
  EXPECT_EQ(PixelAt<Rgba64>(half, 2, 0), Rgb16(30882, 0, 0, 77));

  // A 64-bit base into a 24-bit output: its high bytes, blended; mask 0 leaves them.
  const DIBHandle output = NewDIB(3, 2, PF_BGR24);
  // Base and output differ in depth here, and the layer has the depth of the output. Each word
  // gives its upper byte, so 0x1234 becomes 0x12.
  ASSERT_TRUE(IP_CompositeMasked(output, MakeFlat<Rgba64>(3, 2, Rgb16(0x1234, 0x5678, 0x9ABC)),
                                 MakeFlat<Bgr24>(3, 2, Rgb8(9, 9, 9)), FlatMask(3, 2, 0),
                                 Params(BlendMode::Normal, 100)));
  EXPECT_EQ(RowsOf<Bgr24>(output), Rows<Bgr24>(2, std::vector<Bgr24>(3, Rgb8(0x12, 0x56, 0x9A))));

  // Grey ignores the opacity: 50 % blends as 100 % does.
  for (const int opacity : {50, 100}) {
    const DIBHandle grey = MakeFlat<Grey8>(3, 1, 10);
    ASSERT_TRUE(IP_CompositeMasked(grey, grey, MakeFlat<Grey8>(3, 1, 210), FlatMask(3, 1, 128),
                                   Params(BlendMode::Normal, opacity)));
    EXPECT_EQ(RowsOf<Grey8>(grey), (Rows<Grey8>{{110, 110, 110}})) << opacity;

    const DIBHandle grey16 = MakeFlat<Grey16>(3, 1, 1000);
    // At 16 bits the weight is again 65280 for a full mask, so 60765 is expected at both
    // opacities, where the 64-bit image above came to 30882 at 50 %.
    ASSERT_TRUE(IP_CompositeMasked(grey16, grey16, MakeFlat<Grey16>(3, 1, 61000), FlatMask(3, 1, 255),
                                   Params(BlendMode::Normal, opacity)));
    EXPECT_EQ(RowsOf<Grey16>(grey16), (Rows<Grey16>{{60765, 60765, 60765}})) << opacity;
  }
}

TEST(CompositeMasked, RefusesAreasThatDoNotFitAndSkipsOtherDepths) {
  const DIBHandle base = MakeScene(5, 3);
  const DIBHandle layer = MakeNoise(5, 3, PF_BGR24, 3);
  const DIBHandle output = CopyDIB(base);
  const CompositeParams params = Params(BlendMode::Normal, 100);
  // With no clip the area is the full 5 x 3, so a mask one column short or a layer one row short
  // is refused. So are a mask that is not 8-bit grey and an empty layer.
  EXPECT_FALSE(IP_CompositeMasked(output, base, layer, FlatMask(4, 3, 255), params));
  EXPECT_FALSE(IP_CompositeMasked(output, base, MakeNoise(5, 2, PF_BGR24), FlatMask(5, 3, 255), params));
  EXPECT_FALSE(IP_CompositeMasked(output, base, layer, MakeFlat<Bgr24>(5, 3, Rgb8(255, 255, 255)), params));
  EXPECT_FALSE(IP_CompositeMasked(output, base, {}, FlatMask(5, 3, 255), params));
  // A mask that covers only the clip is enough.
  EXPECT_TRUE(
      IP_CompositeMasked(output, base, layer, FlatMask(2, 1, 255), Params(BlendMode::Normal, 100, {{0, 2, 2, 3}})));
  // The clip covers columns 0 and 1 of row 2, while the mask has just one row. The mask is
  // therefore counted from the corner of the clip, and the layer from the corner of the image.
  EXPECT_EQ(PixelAt<Bgr24>(output, 1, 2), PixelAt<Bgr24>(layer, 1, 2));
  EXPECT_EQ(PixelAt<Bgr24>(output, 2, 2), PixelAt<Bgr24>(base, 2, 2));

  const DIBHandle untouched = CopyDIB(base);
  // A layer of another depth than the 24-bit output is no failure: the call returns true and
  // writes nothing, so the return value alone does not show that something was blended.
  EXPECT_TRUE(IP_CompositeMasked(untouched, base, MakeNoise(5, 3, PF_RGBA64), FlatMask(5, 3, 255), params));
  EXPECT_TRUE(SameImage(untouched, base));
}

// Dissolve has to give the same pixels however the rows are shared out among threads, so a run on
// one thread serves as the reference for a run on four.
TEST(CompositeMasked, DissolveDoesNotDependOnThreads) {
  const DIBHandle base = MakeScene(31, 40);
  const DIBHandle layer = MakeNoise(31, 40, PF_BGR24, 5);
  const DIBHandle mask = MakeNoise(31, 40, PF_Grey8, 9);
  // Each run starts from a fresh copy, so the second cannot build on the result of the first.
  const auto run = [&] {
    DIBHandle output = CopyDIB(base);
    EXPECT_TRUE(IP_CompositeMasked(output, base, layer, mask, Params(BlendMode::Dissolve, 60)));
    return output;
  };
  const DIBHandle one = WithThreads(1, run);
  EXPECT_TRUE(SameImage(WithThreads(4, run), one));
  // Without this check, two runs that both did nothing would pass as equal.
  EXPECT_FALSE(SameImage(one, base));
}

TEST(FillColorMasked, BlendsOneColour) {
  const COLORREF red = 0x0000FF;  // 0x00BBGGRR
  const DIBHandle base = MakeImage<Bgr24>({{Rgb8(10, 20, 30), Rgb8(40, 50, 60), Rgb8(70, 80, 90)}});
  const DIBHandle output = NewDIB(3, 1, PF_BGR24);
  // The three mask values cover the three cases: 255 writes the colour itself, 0 has to bring the
  // base pixel into the new output, and 128 mixes the two.
  ASSERT_TRUE(IP_FillColorMasked(output, base, red, MakeImage<Grey8>({{255, 0, 128}}), Params(BlendMode::Normal, 100)));
  // 128 on (70, 80, 90): 70 + (185 x 128) >> 8 = 162, 80 + (-80 x 128) >> 8 = 40, 90 - 45 = 45.
  EXPECT_EQ(RowsOf<Bgr24>(output), (Rows<Bgr24>{{Rgb8(255, 0, 0), Rgb8(40, 50, 60), Rgb8(162, 40, 45)}}));

  // 64 bits: colour bytes x 256, weight 65280: 1000 + (64280 x 65280) >> 16 = 65028; the fourth word stays.
  const DIBHandle deep = MakeFlat<Rgba64>(3, 1, Rgb16(1000, 1000, 1000, 321));
  // A colour byte of 255 becomes 65280, not 65535, so red rises by at most 64280 from 1000 and the
  // weight then takes off a little more.
  ASSERT_TRUE(IP_FillColorMasked(deep, deep, red, FlatMask(3, 1, 255), Params(BlendMode::Normal, 100)));
  EXPECT_EQ(PixelAt<Rgba64>(deep, 1, 0), Rgb16(65028, 3, 3, 321));  // 1000 + (-1000 x 65280) >> 16 = 3
  // At 50 %: (255 x 256) x 0.5 = 32640, so 1000 + (64280 x 32640) >> 16 = 1000 + 32014.
  const DIBHandle half = MakeFlat<Rgba64>(3, 1, Rgb16(1000, 0, 0, 321));
  ASSERT_TRUE(IP_FillColorMasked(half, half, red, FlatMask(3, 1, 255), Params(BlendMode::Normal, 50)));
  EXPECT_EQ(PixelAt<Rgba64>(half, 0, 0), Rgb16(33014, 0, 0, 321));

  // A 64-bit base into a 24-bit output ignores the opacity.
  const DIBHandle narrow = NewDIB(3, 1, PF_BGR24);
  // An opacity of 10 would leave red near the base's 0x10 if it counted; the full 255 shows that
  // only the mask does.
  ASSERT_TRUE(IP_FillColorMasked(narrow, MakeFlat<Rgba64>(3, 1, Rgb16(0x1000, 0x2000, 0x3000)), red,
                                 FlatMask(3, 1, 255), Params(BlendMode::Normal, 10)));
  EXPECT_EQ(PixelAt<Bgr24>(narrow, 0, 0), Rgb8(255, 0, 0));

  EXPECT_FALSE(IP_FillColorMasked(output, base, red, FlatMask(2, 1, 255), Params(BlendMode::Normal, 100)));
  EXPECT_FALSE(IP_FillColorMasked(output, MakeScene(2, 1), red, FlatMask(3, 1, 255), Params(BlendMode::Normal, 100)));
}

TEST(MaskOperations, ColourKey) {
  const DIBHandle image =
      MakeImage<Bgr24>({{Rgb8(1, 2, 3), Rgb8(3, 2, 1), Rgb8(1, 2, 3)}, {Rgb8(0, 0, 0), Rgb8(1, 2, 3), Rgb8(1, 2, 4)}});
  // The key 0x030201 is red 1, green 2, blue 3, and pixels equal to it get 0. The reversed (3, 2,
  // 1) and the near miss (1, 2, 4) both get 255, so the match is exact and depends on channel
  // order.
  EXPECT_EQ(RowsOf<Grey8>(IP_ColorKeyMask(image, 0x030201)), (Rows<Grey8>{{0, 255, 0}, {255, 0, 255}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_ColorKeyMask(image, 0x808080)), (Rows<Grey8>{{255, 255, 255}, {255, 255, 255}}));
  EXPECT_FALSE(IP_ColorKeyMask(MakeScene(3, 2, PF_RGBA64), 0));
  EXPECT_FALSE(IP_ColorKeyMask({}, 0));
}

TEST(MaskOperations, ProductAndMaximum) {
  const DIBHandle a = MakeImage<Grey8>({{255, 128, 1, 0, 200}});
  const DIBHandle b = MakeImage<Grey8>({{128, 255, 1, 90, 100}});
  // A value of 255 leaves the other mask unchanged: 255 x 128 gives 128, where a plain shift by 8
  // would give 127. Small products vanish, as 1 x 1 gives 0.
  EXPECT_EQ(RowsOf<Grey8>(IP_MultiplyMasks(a, b)), (Rows<Grey8>{{128, 128, 0, 0, 78}}));
  EXPECT_FALSE(IP_MultiplyMasks(a, MakeImage<Grey8>({{1, 2, 3, 4}})));
  EXPECT_FALSE(IP_MultiplyMasks(a, MakeScene(5, 1)));

  const DIBHandle colour = MakeScene(5, 1);
  const ByteRows before = BytesOf(colour);
  // The maximum is written into the first mask, so a refused call must leave both images as they
  // were. The test reads both back before the valid call.
  EXPECT_FALSE(IP_MaxMask(a, colour));
  EXPECT_EQ(BytesOf(colour), before);
  EXPECT_EQ(RowsOf<Grey8>(a), (Rows<Grey8>{{255, 128, 1, 0, 200}}));
  ASSERT_TRUE(IP_MaxMask(a, b));
  // The const handle does not protect the pixels it refers to: the first mask now holds the larger
  // value of each pair, such as 90 from 0 and 90.
  EXPECT_EQ(RowsOf<Grey8>(a), (Rows<Grey8>{{255, 255, 1, 90, 200}}));
}

}  // namespace
}  // namespace qor
