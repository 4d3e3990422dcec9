/*
 * Checks the DIB pixel helpers and the antialiased line drawing against results worked out by
 * hand. Small images are built in memory, passed to one routine and read back as rows or bytes, so
 * a mix-up of channels, rows or padding shows as a wrong value. The paste tests share a fixture
 * with a source and a target, while the line tests read canvas rows as grey levels. Some checks
 * repeat a call on the same image held in strips, since the result must not depend on how rows are
 * stored.
 */
#include "imaging/image_utils.h"

#include "imaging/line_drawing.h"
#include "support/images.h"

namespace qor {
namespace {

TEST(ImageUtils, WidensTo64BitsWithTheFixedScale) {
  // Three wide, so the source rows carry padding; words = byte / 255 x 0.006 x 65535 truncated.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(255, 255, 255), Rgb8(1, 100, 128), Rgb8(0, 0, 37)},
                                             {Rgb8(128, 0, 1), Rgb8(37, 37, 37), Rgb8(100, 255, 0)}});
  // Each word is the byte times about 1.542, so 255 gives 393.2 and 128 gives 197.4 before
  // truncation. The fourth word has no source channel and is 0.
  const Rows<Rgba64> expected = {{{393, 393, 393, 0}, {1, 154, 197, 0}, {0, 0, 57, 0}},
                                 {{197, 0, 1, 0}, {57, 57, 57, 0}, {154, 393, 0, 0}}};
  EXPECT_EQ(RowsOf<Rgba64>(IP_Convert24To64Scaled(source)), expected);
  EXPECT_EQ(RowsOf<Rgba64>(IP_Convert24To64Scaled(InStrips(source))), expected);
  EXPECT_FALSE(IP_Convert24To64Scaled(MakeScene(3, 2, PF_Grey8)));
  EXPECT_FALSE(IP_Convert24To64Scaled({}));
}

TEST(ImageUtils, ComparesEveryByteOfEveryRow) {
  const DIBHandle image = MakeScene(5, 3);
  EXPECT_TRUE(IP_CompareDIB(image, image));
  EXPECT_TRUE(IP_CompareDIB(image, InStrips(image)));
  const DIBHandle padded = CopyDIB(image);
  padded->GetRowBits(1)[15] ^= 1;  // a padding byte: five pixels use 15 of the 16
  EXPECT_FALSE(IP_CompareDIB(image, padded));
  const DIBHandle changed = CopyDIB(image);
  changed->GetRowBits(2)[0] ^= 1;
  EXPECT_FALSE(IP_CompareDIB(image, changed));
  // Rows in strips lie 16-byte aligned: three 64-bit pixels take 24 bytes a row in one block and 32 in strips, and
  // only the bytes that both rows have can be compared.
  const DIBHandle deep = MakeScene(3, 4, PF_RGBA64);
  EXPECT_TRUE(IP_CompareDIB(InStrips(deep), deep));
  EXPECT_TRUE(IP_CompareDIB(deep, InStrips(deep)));
  const DIBHandle deepChanged = InStrips(deep);
  // Byte 23 ends the third pixel and is the last one that both layouts hold, so the comparison has
  // to cover all 24 shared bytes to see this change.
  deepChanged->GetRowBits(3)[23] ^= 1;
  EXPECT_FALSE(IP_CompareDIB(deepChanged, deep));
  EXPECT_FALSE(IP_CompareDIB(image, MakeScene(5, 2)));
  EXPECT_FALSE(IP_CompareDIB(image, MakeScene(5, 3, PF_RGBA64)));
  EXPECT_FALSE(IP_CompareDIB(image, {}));
}

TEST(ImageUtils, MeanColourIsTheMeanOfRowMeans) {
  // The mean of 255 and 0 is 127.5, truncated to 127 = 0x7F, and red sits in the lowest byte of
  // the result.
  EXPECT_EQ(IP_MeanColor24(MakeImage<Bgr24>({{Rgb8(255, 0, 0), Rgb8(0, 0, 0)}})), 0x0000007Fu);
  // Row means (R, G, B): (1, 4, 255) truncated, then (100, 4, 9); their means (50, 4, 132) truncated.
  const DIBHandle image = MakeImage<Bgr24>(
      {{Rgb8(2, 8, 255), Rgb8(0, 0, 255), Rgb8(1, 5, 255)}, {Rgb8(100, 0, 9), Rgb8(100, 6, 9), Rgb8(100, 6, 9)}});
  EXPECT_EQ(IP_MeanColor24(image), MakeColorRef(50, 4, 132));
  // A refused image gives 0, which is also the value of a black one.
  EXPECT_EQ(IP_MeanColor24(MakeScene(3, 2, PF_RGBA64)), 0u);
  EXPECT_EQ(IP_MeanColor24({}), 0u);
}

// GoogleTest builds a new fixture for each test, so what one test pastes into m_Target does not
// reach the next. The four source pixels all differ, which makes swapped rows or columns visible.
class Paste : public testing::Test {
 protected:
  const DIBHandle m_Source = MakeImage<Bgr24>({{Rgb8(1, 1, 1), Rgb8(2, 2, 2)}, {Rgb8(3, 3, 3), Rgb8(4, 4, 4)}});
  const Bgr24 o = Rgb8(9, 9, 9);
  // Members are initialised in order of declaration and this one is filled with o, so it must stay
  // below it.
  DIBHandle m_Target = MakeFlat<Bgr24>(5, 3, o);
};

TEST_F(Paste, PlacesTheSourceFromTheTopAndClipsIt) {
  ASSERT_TRUE(IP_PasteAt24(m_Source, m_Target, 2, 1));
  EXPECT_EQ(
      RowsOf<Bgr24>(m_Target),
      (Rows<Bgr24>{{o, o, o, o, o}, {o, o, Rgb8(1, 1, 1), Rgb8(2, 2, 2), o}, {o, o, Rgb8(3, 3, 3), Rgb8(4, 4, 4), o}}));
  DIBHandle clipped = MakeFlat<Bgr24>(5, 3, o);
  // At (4, -1) the top source row falls above the target and the right source column beyond its
  // last column, so only the lower left pixel, 3, lands, at (4, 0).
  ASSERT_TRUE(IP_PasteAt24(m_Source, clipped, 4, -1));
  EXPECT_EQ(RowsOf<Bgr24>(clipped), (Rows<Bgr24>{{o, o, o, o, Rgb8(3, 3, 3)}, {o, o, o, o, o}, {o, o, o, o, o}}));
  // Missing the target altogether still counts as success, while a target of another depth is
  // refused.
  EXPECT_TRUE(IP_PasteAt24(m_Source, clipped, -7, 99));
  EXPECT_FALSE(IP_PasteAt24(m_Source, MakeScene(5, 3, PF_Grey8), 0, 0));
}

TEST_F(Paste, OtherDepthsGoThroughTheirColours) {
  // RGBQUAD stores blue first, so entry 1 is red 10, green 20, blue 30.
  const RGBQUAD palette[] = {{0, 0, 0, 0}, {30, 20, 10, 0}};
  const DIBHandle indexed = MakeFromBytes(3, 8, {{1, 0, 1}}, palette);
  ASSERT_TRUE(IP_PasteAt24(indexed, m_Target, 1, 2));
  EXPECT_EQ(RowsOf<Bgr24>(m_Target)[2], (std::vector<Bgr24>{o, Rgb8(10, 20, 30), Rgb8(0, 0, 0), Rgb8(10, 20, 30), o}));
}

TEST_F(Paste, KeyedAndMaskedLeavePixelsOut) {
  // Every source pixel equals the key, so the call succeeds and leaves the target as it was for
  // the next paste.
  ASSERT_TRUE(IP_PasteAtKeyed24(MakeFlat<Bgr24>(2, 2, Rgb8(5, 6, 7)), m_Target, 1, 1, Rgb8(5, 6, 7)));
  EXPECT_EQ(RowsOf<Bgr24>(m_Target), RowsOf<Bgr24>(MakeFlat<Bgr24>(5, 3, o)));
  ASSERT_TRUE(IP_PasteAtKeyed24(m_Source, m_Target, 0, 0, Rgb8(2, 2, 2)));
  EXPECT_EQ(RowsOf<Bgr24>(m_Target)[0], (std::vector<Bgr24>{Rgb8(1, 1, 1), o, o, o, o}));

  DIBHandle masked = MakeFlat<Bgr24>(5, 3, o);
  // One nonzero channel is enough to let a pixel through: blue 1 passes source pixel 2 and red 1
  // passes pixel 3, while black holds back 1 and 4.
  const DIBHandle mask = MakeImage<Bgr24>({{Rgb8(0, 0, 0), Rgb8(0, 0, 1)}, {Rgb8(1, 0, 0), Rgb8(0, 0, 0)}});
  ASSERT_TRUE(IP_PasteAtMasked24(m_Source, mask, masked, 3, 1));
  EXPECT_EQ(RowsOf<Bgr24>(masked),
            (Rows<Bgr24>{{o, o, o, o, o}, {o, o, o, o, Rgb8(2, 2, 2)}, {o, o, o, Rgb8(3, 3, 3), o}}));
  EXPECT_FALSE(IP_PasteAtMasked24(m_Source, MakeScene(3, 2), masked, 0, 0));
}

// Canvas pixels by buffer row, as the drawing routines count them.
Bgr24 At(const DIBHandle& canvas, int x, int y) { return ReadView<Bgr24>(*canvas)(x, y); }
// The return value rules out ASSERT macros here, so a coloured pixel is reported and the row is
// still read to its end, by its blue channel.
std::vector<int> GreyRow(const DIBHandle& canvas, int y) {
  std::vector<int> levels;
  for (const Bgr24 pixel : ReadView<Bgr24>(*canvas).Row(y)) {
    EXPECT_TRUE(pixel.B == pixel.G && pixel.G == pixel.R);
    levels.push_back(pixel.B);
  }
  return levels;
}

TEST(LineDrawing, LevelLineFadesFromItsMiddle) {
  const DIBHandle canvas = MakeFlat<Bgr24>(7, 3, Rgb8(9, 9, 9));
  RECT line{0, 0, 4, 0};
  IP_DrawAntialiasedLine24(line, WriteView<Bgr24>(*canvas), false, false);
  // The fades over the four columns are 0.5, 0.75, 1 and 0.75 of 255, truncated. Column 4, the end
  // point, is not drawn.
  EXPECT_EQ(GreyRow(canvas, 0), (std::vector<int>{127, 191, 255, 191, 9, 9, 9}));
  EXPECT_EQ(GreyRow(canvas, 1), std::vector<int>(7, 9));

  RECT outlined{5, 2, 5, 0};  // upright, drawn from its lower end
  IP_DrawAntialiasedLine24(outlined, WriteView<Bgr24>(*canvas), true, false);
  EXPECT_EQ(At(canvas, 5, 0), Rgb8(0, 0, 0));
  EXPECT_EQ(At(canvas, 6, 1), Rgb8(254, 254, 254));
  // The ends are put in order of y first, so the point left out is the one at row 2, although the
  // line was given from there.
  EXPECT_EQ(At(canvas, 5, 2), Rgb8(9, 9, 9));
}

TEST(LineDrawing, SteepLineSpreadsOverTwoColumns) {
  // (0, 0) to (1, 4): step 65536 / 4, so the fraction runs 0, 64, 128, 192; fades 0.5, 0.75, 1, 0.75.
  const DIBHandle canvas = MakeFlat<Bgr24>(3, 5, Rgb8(9, 9, 9));
  RECT line{1, 4, 0, 0};
  IP_DrawAntialiasedLine24(line, WriteView<Bgr24>(*canvas), false, false);
  EXPECT_EQ(line.left, 0);
  EXPECT_EQ(line.bottom, 4);  // the end points were swapped
  // Each row shares 255 between two columns by the fraction and then fades both. Row 1 has
  // fraction 64: (255 - 64) x 0.75 = 143 and 64 x 0.75 = 48. Row 0 has fraction 0, yet its second
  // column is overwritten with 0.
  const std::vector<std::vector<int>> expected = {{127, 0, 9}, {143, 48, 9}, {127, 128, 9}, {47, 144, 9}, {9, 9, 9}};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(GreyRow(canvas, y), expected[y]) << y;
}

TEST(LineDrawing, BlendedShallowLineMixesTowardGrey) {
  // (0, 0) to (3, 1): step 21845, fractions 0, 85, 170; fades 2/3, 1, 2/3.
  const DIBHandle canvas = MakeFlat<Bgr24>(5, 3, Rgb8(100, 100, 100));
  RECT line{0, 0, 3, 1};
  IP_DrawAntialiasedLine24(line, WriteView<Bgr24>(*canvas), false, true);
  // The weight of grey 200 is the uncovered part times the fade. In column 2 that is (255 - 170) x
  // 2/3 = 56 truncated, and 100 + 100 x 56 / 255 = 121.
  EXPECT_EQ(GreyRow(canvas, 0), (std::vector<int>{166, 166, 121, 100, 100}));
  EXPECT_EQ(GreyRow(canvas, 1), (std::vector<int>{100, 133, 144, 100, 100}));
  EXPECT_EQ(GreyRow(canvas, 2), std::vector<int>(5, 100));
}

TEST(LineDrawing, BlendTowardGrey) {
  // Coverage 255 or factor 0 keeps the pixel, and coverage 0 at factor 1 turns it to grey 200. For
  // 128 at 1.0, red is 255 - 55 x 127 / 255 = 227.
  struct Case {
    int Coverage;
    double Factor;
    Bgr24 Expected;
  } const cases[] = {
      {0, 1.0, Rgb8(200, 200, 200)}, {255, 1.0, Rgb8(255, 100, 0)}, {128, 1.0, Rgb8(227, 149, 99)},
      {64, 0.5, Rgb8(234, 137, 74)}, {0, 0.0, Rgb8(255, 100, 0)},
  };
  for (const Case& c : cases) {
    const DIBHandle canvas = MakeFlat<Bgr24>(3, 1, Rgb8(255, 100, 0));
    BlendPixelTowardGrey(1, 0, static_cast<std::uint8_t>(c.Coverage), WriteView<Bgr24>(*canvas), c.Factor);
    EXPECT_EQ(At(canvas, 1, 0), c.Expected) << c.Coverage << " " << c.Factor;
    EXPECT_EQ(At(canvas, 0, 0), Rgb8(255, 100, 0));
  }
}

TEST(LineDrawing, NothingOutsideTheCanvasOrWithoutLength) {
  const DIBHandle canvas = MakeScene(5, 3);
  const ByteRows before = BytesOf(canvas);
  for (const RECT& outside : {RECT{-20, -5, -2, -9}, RECT{6, 0, 90, 2}, RECT{2, 1, 2, 1}, RECT{0, 7, 4, 9}}) {
    for (const bool outlined : {false, true}) {
      for (const bool blended : {false, true}) {
        // The routine may swap the ends in the RECT it is given, so each call gets its own copy.
        RECT line = outside;
        IP_DrawAntialiasedLine24(line, WriteView<Bgr24>(*canvas), outlined, blended);
        EXPECT_EQ(BytesOf(canvas), before) << outside.left << "," << outside.top << " " << outlined << blended;
      }
    }
  }
  // Lines across the whole coordinate range end at once, drawing only what lies inside.
  for (RECT line : {RECT{-2147483647, 1, 2147483647, 1}, RECT{0, -2000000000, 3, 2000000000}}) {
    // The ends lie about 4 x 10^9 apart, more than a 32-bit int can hold, so the length needs a
    // wider type.
    const DIBHandle target = CopyDIB(canvas);
    IP_DrawAntialiasedLine24(line, WriteView<Bgr24>(*target), false, true);
    EXPECT_NE(BytesOf(target), before);
  }
}

}  // namespace
}  // namespace qor
