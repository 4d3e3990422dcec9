/*
 * Checks a gamma curve, new = top x (old / top) ^ (1 / gamma) cut to a whole level, on the three
 * kinds of data it can meet: 24-bit pixels, 5-bit fields and colour tables. For palette images the
 * table changes and the indices stay, and a table named by the record is mapped along with it. The
 * tests also cover work in place, where the source itself is changed and returned, and depths that
 * are taken only through a conversion.
 */
#include "effects/filters/colour/gamma.h"

#include <array>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 255 x sqrt(v / 255) truncated: 64 -> 127, 128 -> 180, 16 -> 63, 200 -> 225.
TEST(Gamma, MapsEachByteOfA24BitPictureThroughTheCurve) {
  const DIBHandle source = MakeImage<Bgr24>(
      {{Rgb8(64, 128, 16), Rgb8(0, 255, 200), Rgb8(16, 64, 128)}, {Rgb8(200, 0, 64), Rgb8(255, 16, 0), Rgb8(1, 2, 3)}});
  EXPECT_EQ(RowsOf<Bgr24>(CGamma().ApplyWithDefaults(2.0, source)),
            (Rows<Bgr24>{{Rgb8(127, 180, 63), Rgb8(0, 255, 225), Rgb8(63, 127, 180)},
                         {Rgb8(225, 0, 127), Rgb8(255, 63, 0), Rgb8(15, 22, 27)}}));
  // A gamma of 0 has no usable exponent 1 / 0 and acts like 1: the picture comes back unchanged.
  for (const double unchanged : {1.0, 0.0}) {
    EXPECT_TRUE(SameImage(CGamma().ApplyWithDefaults(unchanged, source), source));
  }
  EXPECT_TRUE(SameImage(CGamma().ApplyWithDefaults(source), source));
}

// Little-endian words of 5-bit red, green and blue fields.
std::vector<std::uint8_t> Words555(std::initializer_list<std::array<int, 3>> pixels) {
  std::vector<std::uint8_t> bytes;
  for (const auto& [red, green, blue] : pixels) {
    // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. {8, 1, 31} gives 8192 + 32 +
    // 31 = 8255, or 0x203F, stored as 0x3F and then 0x20.
    const int word = red << 10 | green << 5 | blue;
    bytes.push_back(static_cast<std::uint8_t>(word));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return bytes;
}

// 31 x sqrt(f / 31) truncated: 8 -> 15, 1 -> 5, 31 -> 31, 16 -> 22.
TEST(Gamma, MapsEachFieldOfA555Picture) {
  const DIBHandle source = MakeFromBytes(
      3, 16, {Words555({{8, 1, 31}, {0, 16, 8}, {31, 0, 1}}), Words555({{16, 8, 0}, {1, 1, 1}, {0, 0, 0}})});
  const DIBHandle result = CGamma().ApplyWithDefaults(2.0, source);
  ASSERT_TRUE(result);
  // The picture has to stay at 16 bits; a conversion to 24 bits would use the curve for 255 levels
  // and give other fields.
  EXPECT_EQ(result->GetPixelFormat(), PF_RGB555);
  EXPECT_EQ(BytesOf(result), (ByteRows{Words555({{15, 5, 31}, {0, 22, 15}, {31, 0, 5}}),
                                       Words555({{22, 15, 0}, {5, 5, 5}, {0, 0, 0}})}));
}

// An RGBQUAD starts with blue, then green and red. The fourth byte is not a colour, and the values
// 9 and 7 show whether it is left alone.
constexpr std::array kPalette = {RGBQUAD{64, 128, 16, 9}, RGBQUAD{200, 0, 255, 7}, RGBQUAD{1, 2, 3, 0}};

TEST(Gamma, MapsTheColourTableOfAPaletteImageAndTheRecordsEntries) {
  const DIBHandle source = MakeFromBytes(3, 8, {{0, 1, 2}, {2, 2, 0}}, kPalette);
  ASSERT_EQ(source->GetPixelFormat(), PF_Indexed8);
  std::array<RGBQUAD, 16> entries{};
  // The record's table is longer than the palette and ends in a different entry, so a loop that
  // stops after the image's three colours, or one short of 16, is noticed.
  entries.fill({64, 128, 16, 9});
  entries[15] = {200, 0, 255, 7};

  CGammaParams params;
  params.Gamma = 2.0;
  params.ColorTable = entries;
  const DIBHandle result = CGamma().Apply(source, params);
  ASSERT_TRUE(result);
  // Not in place: the result is a new picture with the same indices, and the source keeps its old
  // colours.
  EXPECT_NE(result, source);
  EXPECT_EQ(BytesOf(result), BytesOf(source));
  EXPECT_EQ(source->GetPixel(0, 0), ToBgr24(kPalette[0]));
  EXPECT_EQ(result->GetPixel(0, 0), (Bgr24{127, 180, 63}));
  EXPECT_EQ(result->GetPixel(1, 0), (Bgr24{225, 0, 255}));
  EXPECT_EQ(result->GetPixel(2, 0), (Bgr24{15, 22, 27}));
  EXPECT_EQ(result->GetColorTable()[0].rgbReserved, 9);
  for (const RGBQUAD& entry : std::span(entries).first(15)) {
    EXPECT_EQ((std::array{entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved}),
              (std::array<std::uint8_t, 4>{127, 180, 63, 9}));
  }
  EXPECT_EQ((std::array{entries[15].rgbBlue, entries[15].rgbGreen, entries[15].rgbRed, entries[15].rgbReserved}),
            (std::array<std::uint8_t, 4>{225, 0, 255, 7}));
}

TEST(Gamma, InPlaceChangesAndReturnsTheSource) {
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(64, 128, 16), Rgb8(0, 255, 200), Rgb8(16, 64, 128)}});
  CGammaParams params;
  params.Gamma = 2.0;
  params.m_bInPlace = true;
  EXPECT_EQ(CGamma().Apply(source, params), source);
  EXPECT_EQ(RowsOf<Bgr24>(source), (Rows<Bgr24>{{Rgb8(127, 180, 63), Rgb8(0, 255, 225), Rgb8(63, 127, 180)}}));

  // The record may name the image's own table, which is then mapped once.
  const DIBHandle palette = MakeFromBytes(3, 4, {{0x01, 0x20}}, kPalette);
  // Two passes over the shared table would show: 64 goes to 127, and 127 would go on to 179.
  params.ColorTable = palette->GetColorTable();
  EXPECT_EQ(CGamma().Apply(palette, params), palette);
  EXPECT_EQ(palette->GetPixel(0, 0), (Bgr24{127, 180, 63}));
  EXPECT_EQ(palette->GetPixel(1, 0), (Bgr24{225, 0, 255}));
  EXPECT_EQ(palette->GetPixel(2, 0), (Bgr24{15, 22, 27}));
}

TEST(Gamma, RefusesOtherDepthsUnconverted) {
  CGammaParams params;
  // With conversion off the run fails for these depths; the deep picture further down is accepted
  // because the default record converts.
  params.m_bConvertFormat = false;
  params.Gamma = 2.0;
  for (const PixelFormatCode format : {PF_RGBA64, PF_Grey16}) {
    EXPECT_FALSE(CGamma().Apply(MakeNoise(3, 2, format), params));
  }
  // Converted, a 64-bit picture is mapped at 24 bits and comes back deep.
  const DIBHandle deep = CGamma().ApplyWithDefaults(2.0, MakeFlat(3, 2, Rgb16(64 << 8, 0, 65535)));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->GetPixel(2, 1), Rgb8(127, 0, 255));
}

}  // namespace
}  // namespace qor
