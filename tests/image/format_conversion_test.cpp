#include "image/format_conversion.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Bytes = ByteRows;

std::vector<Bgr24> ColoursOf(const DIBHandle& image) {
  std::vector<Bgr24> colours;
  for (int y = 0; y < image->GetHeight(); ++y) {
    for (int x = 0; x < image->GetWidth(); ++x) colours.push_back(image->GetPixel(x, y));
  }
  return colours;
}

constexpr bool IsGreyCode(PixelFormatCode format) { return (format & 64) != 0; }

TEST(ConvertDIB, ConvertsExactlyThePairsThatTheCostTableAllows) {
  std::vector<PixelFormatCode> formats(std::begin(kConvertibleFormats), std::end(kConvertibleFormats));
  formats.push_back(PF_BGRA32);
  for (const PixelFormatCode from : formats) {
    const DIBHandle source = MakeNoise(7, 3, from);
    ASSERT_EQ(source->GetPixelFormat(), from);
    for (PixelFormatCode to : formats) {
      SCOPED_TRACE(testing::Message() << from << " to " << to);
      const DIBHandle result = IP_ConvertDIB(source, to);
      if (GetFormatConversionCost(from, to) < 0) {
        EXPECT_FALSE(result);
        continue;
      }
      ASSERT_TRUE(result);
      EXPECT_EQ(result->GetSize(), source->GetSize());
      EXPECT_EQ(result->GetBitCount(), GetFormatBitCount(to));
      // A colour palette target may come out grey (a grey source, or Indexed1's black and white).
      const PixelFormatCode made = result->GetPixelFormat();
      EXPECT_TRUE(made == to || (!IsGreyCode(to) && made == (to ^ 128 ^ 64))) << made;
    }
    EXPECT_FALSE(IP_ConvertDIB(source, PF_None));
  }
}

TEST(ConvertDIB, GivesTheSourceItselfWhenNothingChanges) {
  const DIBHandle source = MakeScene(5, 3);
  EXPECT_EQ(IP_ConvertDIB(source, PF_BGR24).Get(), source.Get());
  EXPECT_EQ(IP_ToRGBDIB(source).Get(), source.Get());
  const DIBHandle grey = MakeNoise(5, 3, PF_Grey8);
  EXPECT_EQ(IP_ConvertDIB(grey, PF_Grey8).Get(), grey.Get());
  const DIBHandle deep = MakeScene(5, 3, PF_Grey16);
  EXPECT_EQ(IP_ToRGBDIB(deep)->GetPixelFormat(), PF_RGBA64);
}

TEST(ConvertDIB, WorksOutGreyAndWidensByHand) {
  // Green 255 -> 601 x 255 >> 10 = 149; white 255; red 306 x 255 >> 10 = 76; blue 117 x 255 >> 10 = 29.
  const DIBHandle source =
      MakeImage<Bgr24>({{Rgb8(0, 255, 0), Rgb8(255, 255, 255), Rgb8(255, 0, 0)}, {Rgb8(0, 0, 255), Rgb8(1, 2, 3), {}}});
  EXPECT_EQ(RowsOf<Grey8>(IP_ConvertDIB(source, PF_Grey8)), (Rows<Grey8>{{149, 255, 76}, {29, 1, 0}}));
  EXPECT_EQ(RowsOf<Rgba64>(IP_ConvertDIB(source, PF_RGBA64))[1],
            (std::vector<Rgba64>{Rgb16(0, 0, 65280), Rgb16(256, 512, 768), Rgb16(0, 0, 0)}));
  // 0.3 x 255 / 255 x 65535 = 19660.5, truncated.
  EXPECT_EQ(PixelAt<Grey16>(IP_ConvertDIB(source, PF_Grey16), 2, 0), 19660);

  // 5-5-5 words: red 31, green 31, blue 31 and a mix, with the low bits of each channel clear.
  const DIBHandle words =
      MakeImage<Rgb555>({{Rgb555{0x7C00}, Rgb555{0x03E0}, Rgb555{0x001F}, Rgb555{0x0421}, Rgb555{0}}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_ConvertDIB(words, PF_BGR24)),
            (Rows<Bgr24>{{Rgb8(248, 0, 0), Rgb8(0, 248, 0), Rgb8(0, 0, 248), Rgb8(8, 8, 8), Rgb8(0, 0, 0)}}));
  // Through BGR24 on the way to 16 bits per channel.
  EXPECT_EQ(PixelAt<Rgba64>(IP_ConvertDIB(words, PF_RGBA64), 0, 0), Rgb16(248 << 8, 0, 0));
}

TEST(ConvertDIB, LooksPaletteIndicesUpOnOddRows) {
  const RGBQUAD palette[16] = {
      {0, 0, 0, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {200, 100, 0, 0}};
  // Five 4-bit pixels: 1 2 15 0 1, the padding nibble set to show that it is ignored.
  const DIBHandle indexed = MakeFromBytes(5, 4, {{0x12, 0xF0, 0x1F}, {0xFF, 0x21, 0x00}}, palette);
  ASSERT_EQ(indexed->GetPixelFormat(), PF_Indexed4);
  EXPECT_EQ(RowsOf<Bgr24>(IP_ConvertDIB(indexed, PF_BGR24)),
            (Rows<Bgr24>{{{10, 20, 30}, {40, 50, 60}, {200, 100, 0}, {0, 0, 0}, {10, 20, 30}},
                         {{200, 100, 0}, {200, 100, 0}, {40, 50, 60}, {10, 20, 30}, {0, 0, 0}}}));
  // Grey of an entry: (601 x 20 + 306 x 30 + 117 x 10) >> 10 = 21.
  EXPECT_EQ(RowsOf<Grey8>(IP_ConvertDIB(indexed, PF_Grey8))[0][0], 21);
  // Widened to a byte each, with the same table.
  const DIBHandle wide = IP_ConvertDIB(indexed, PF_Indexed8);
  EXPECT_EQ(BytesOf(wide), (Bytes{{1, 2, 15, 0, 1}, {15, 15, 2, 1, 0}}));
  EXPECT_EQ(wide->GetColorCount(), 16);
}

TEST(ConvertDIB, PacksOneAndFourBitRowsThatEndMidByte) {
  const Bgr24 w = Rgb8(255, 255, 255);
  const Bgr24 b = Rgb8(0, 0, 0);
  // Colours of the palette itself carry no error, so diffusion leaves them as they are.
  const DIBHandle blackWhite = MakeImage<Bgr24>({{w, b, w, w, b, b, b, w, w}, {b, b, b, b, b, b, b, b, w}});
  const DIBHandle grey1 = IP_ConvertDIB(blackWhite, PF_Grey1);
  EXPECT_EQ(grey1->GetPixelFormat(), PF_Grey1);
  EXPECT_EQ(BytesOf(grey1), (Bytes{{0xB1, 0x80}, {0x00, 0x80}}));

  const auto grey = [](int level) { return Rgb8(level, level, level); };
  const DIBHandle greys = MakeImage<Bgr24>({{grey(0), grey(51), grey(255), grey(170), grey(17)}});
  const DIBHandle grey4 = IP_ConvertDIB(greys, PF_Grey4);
  EXPECT_EQ(BytesOf(grey4), (Bytes{{0x03, 0xFA, 0x10}}));
  EXPECT_EQ(grey4->GetColorTable()[3].rgbGreen, 51);

  // A 1-bit grey source keeps its two entries and becomes nibbles 0 and 1.
  const DIBHandle widened = IP_ConvertDIB(grey1, PF_Grey4);
  EXPECT_EQ(widened->GetColorCount(), 2);
  EXPECT_EQ(BytesOf(widened), (Bytes{{0x10, 0x11, 0x00, 0x01, 0x10}, {0x00, 0x00, 0x00, 0x00, 0x10}}));
}

TEST(ConvertDIB, DithersTo555ByThePatternOfTheRow) {
  // Level 4 everywhere. The bottom row (memory row 0) uses pattern row 1, whose first cells are blue 48, green 15
  // and red 4: a level rises to the next multiple of 8 when (4 & 7) x 63 > (m - 1) x 7, so green and red do.
  const DIBHandle source = MakeFlat(3, 2, Rgb8(4, 4, 4));
  EXPECT_EQ(PixelAt<Rgb555>(IP_ConvertDIB(source, PF_RGB555), 0, 1), Rgb555{0x0420});
  // 248 has no remainder and stays: 31 in every field.
  EXPECT_EQ(PixelAt<Rgb555>(IP_ConvertDIB(MakeFlat(3, 2, Rgb8(248, 248, 248)), PF_RGB555), 2, 0), Rgb555{0x7FFF});
}

TEST(ConvertDIB, ChoosesAPaletteThatFitsTheTarget) {
  // Four colours at the centres of histogram cells come back exactly.
  const Bgr24 colours[] = {Rgb8(252, 2, 4), Rgb8(4, 254, 4), Rgb8(4, 2, 252), Rgb8(124, 126, 124)};
  const DIBHandle few = MakeImage<Bgr24>(5, 3, [&](int x, int y) { return colours[(x + 2 * y) % 4]; });
  for (const PixelFormatCode target : {PF_Indexed4, PF_Indexed8}) {
    SCOPED_TRACE(target);
    const DIBHandle result = IP_ConvertDIB(few, target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetColorCount(), 4);
    EXPECT_EQ(ColoursOf(result), ColoursOf(few));
  }

  // A count of 0, or one too large, stops at what the depth holds; so does a long given palette.
  const DIBHandle noise = MakeNoise(9, 7, PF_BGR24);
  EXPECT_EQ(IP_ConvertDIB(noise, PF_Indexed4)->GetColorCount(), 16);
  EXPECT_EQ(IP_ConvertDIB(noise, PF_Indexed4, {}, {}, 300)->GetColorCount(), 16);
  EXPECT_EQ(IP_ConvertDIB(noise, PF_Indexed8, {}, {}, 5)->GetColorCount(), 5);
  std::vector<RGBQUAD> given(256);
  for (int i = 0; i < 256; ++i) given[i] = {static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
  const DIBHandle mapped = IP_ConvertDIB(noise, PF_Indexed4, {}, given);
  EXPECT_EQ(mapped->GetColorCount(), 16);
  // The colour of each pixel is one of the given entries.
  const std::set<std::tuple<int, int, int>> allowed = [&] {
    std::set<std::tuple<int, int, int>> set;
    for (int i = 0; i < 16; ++i) set.emplace(given[i].rgbBlue, given[i].rgbGreen, given[i].rgbRed);
    return set;
  }();
  for (const Bgr24 p : ColoursOf(mapped)) EXPECT_TRUE(allowed.contains({p.B, p.G, p.R}));
}

TEST(ConvertDIB, RemapsAPaletteImageToAGivenPalette) {
  const RGBQUAD table[4] = {{0, 0, 0, 0}, {0, 0, 200, 0}, {0, 200, 0, 0}, {200, 0, 0, 0}};
  const DIBHandle source = MakeFromBytes(3, 8, {{1, 2, 3}}, table);
  const RGBQUAD reversed[4] = {table[3], table[2], table[1], table[0]};
  EXPECT_EQ(BytesOf(IP_ConvertDIB(source, PF_Indexed8, {}, reversed, 4)), (Bytes{{2, 1, 0}}));
  // Without a palette it is the same image.
  EXPECT_EQ(IP_ConvertDIB(source, PF_Indexed8).Get(), source.Get());
}

TEST(ConvertDIB, ReportsBothPassesOfAChosenPaletteAndStopsWhenCancelled) {
  using Calls = std::vector<ProgressLog::Call>;
  // Counting and mapping report halves of twice the height; a fixed or given palette only the second half, and a
  // one-pass conversion (row, height).
  const RGBQUAD given[2] = {{0, 0, 0, 0}, {9, 9, 9, 0}};
  const struct {
    PixelFormatCode Target;
    std::span<const RGBQUAD> Palette;
    Calls Expected;
  } cases[] = {{PF_Indexed8, {}, {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}},
               {PF_Indexed8, given, {{3, 6}, {4, 6}, {5, 6}}},
               {PF_Grey1, {}, {{3, 6}, {4, 6}, {5, 6}}},
               {PF_Grey8, {}, {{0, 3}, {1, 3}, {2, 3}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    ProgressLog log;
    ASSERT_TRUE(IP_ConvertPixels(*MakeNoise(5, 3, PF_BGR24), c.Target, log.Get(), c.Palette));
    EXPECT_EQ(log.Calls(), c.Expected);
  }

  for (const int at : {0, 4}) {
    ProgressLog cancelling(at);
    EXPECT_FALSE(IP_ConvertDIB(MakeNoise(5, 3, PF_BGR24), PF_Indexed8, cancelling.Get()));
  }
  for (const PixelFormatCode target : {PF_RGB555, PF_Grey1, PF_Grey8, PF_RGBA64, PF_Grey16}) {
    EXPECT_FALSE(IP_ConvertDIB(MakeNoise(5, 3, PF_Indexed4), target, CancelAtOnce())) << target;
  }
  // A cancel on the way through BGR24 ends the conversion: it is not taken for a lack of memory and tried again.
  ProgressLog once(0);
  EXPECT_FALSE(IP_ConvertDIB(MakeNoise(5, 3, PF_Indexed4), PF_RGBA64, once.Get()));
  EXPECT_EQ(once.Calls().size(), 1u);
}

TEST(ConvertDIB, MakesRgba64InOneStepWhenTheIntermediateFindsNoMemory) {
  const RGBQUAD palette[16] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  // Three 4-bit pixels a row: 0 1 0 above 1 1 0.
  const DIBHandle indexed = MakeFromBytes(3, 4, {{0x01, 0x00}, {0x11, 0x00}}, palette);
  const Rgba64 first = Rgb16(30 * 256, 20 * 256, 10 * 256);
  const Rgba64 second = Rgb16(60 * 256, 50 * 256, 40 * 256);
  {
    const FailingAllocation noIntermediate;
    EXPECT_EQ(RowsOf<Rgba64>(IP_ConvertDIB(indexed, PF_RGBA64)),
              (Rows<Rgba64>{{first, second, first}, {second, second, first}}));
    EXPECT_TRUE(noIntermediate.Happened());
  }
  // 16-bit grey has no way round BGR24.
  const FailingAllocation noIntermediate;
  EXPECT_FALSE(IP_ConvertDIB(indexed, PF_Grey16));
}

TEST(ConvertDIB, ConvertsImagesInStripsAndRawHeaders) {
  const DIBHandle scene = MakeScene(9, 5, PF_RGBA64);
  EXPECT_TRUE(SameImage(IP_ConvertDIB(InStrips(scene), PF_Grey8), IP_ConvertDIB(scene, PF_Grey8)));

  const DIBHandle noise = MakeNoise(7, 3, PF_Indexed4);
  const DIBHandle raw = IP_ConvertPixels(*noise->GetBitmapInfo(), noise->GetBits(), PF_BGR24);
  EXPECT_TRUE(SameImage(raw, IP_ConvertDIB(noise, PF_BGR24)));
  // Its own format is the caller's rows themselves.
  EXPECT_EQ(IP_ConvertPixels(*noise->GetBitmapInfo(), noise->GetBits(), PF_Indexed4)->GetBits(), noise->GetBits());
  EXPECT_FALSE(IP_ConvertPixels(*noise->GetBitmapInfo(), nullptr, PF_BGR24));
  // Nothing is converted to 16-bit grey or BGRA32 in one step.
  EXPECT_FALSE(IP_ConvertPixels(*noise, PF_Grey16));
  EXPECT_FALSE(IP_ConvertPixels(*noise, PF_BGRA32));
}

}  // namespace
}  // namespace qor
