/*
 * Checks two effects against pixels worked out by hand: one tints a picture by its luminance, the
 * other mixes the three channels into a grey. Each test builds a tiny picture, runs a freshly made
 * effect with a parameter record and compares the pixels exactly. The tests set few fields of a
 * record, so the expected numbers rest on the defaults of the others as well.
 */
#include "effects/filters/colour/colorize.h"

#include "effects/filters/colour/channel_mixer.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(Colorize, GivesEachPixelTheHueAtALightnessOfItsLuminance) {
  CColorizeParams red;
  red.Hue = 0;
  red.Saturation = 100;
  // Luminances 128 (lightness 0.5: pure red), 29 ((114 x 255 + 500) / 1000; 0.2265625 x 255 = 57.8) and 0.
  const DIBHandle source = MakeImage<Bgr24>(
      {{Rgb8(128, 128, 128), Rgb8(0, 0, 255), Rgb8(0, 0, 0)}, {Rgb8(255, 0, 0), Rgb8(0, 255, 0), Rgb8(1, 1, 1)}});
  // 76 (lightness 0.296875: 0.59375 x 255 = 151.4), 150 (0.5859375: q = 1, p = 0.171875, 43.8) and 1 (1 / 128 x 255).
  EXPECT_EQ(RowsOf<Bgr24>(CColorize().Apply(source, red)),
            (Rows<Bgr24>{{Rgb8(255, 0, 0), Rgb8(58, 0, 0), Rgb8(0, 0, 0)},
                         {Rgb8(151, 0, 0), Rgb8(255, 44, 44), Rgb8(2, 0, 0)}}));

  // The default tint of white is light, but not white: lightness 255 / 256, q = 0.99703, p = 0.99516.
  EXPECT_EQ(PixelAt<Bgr24>(CColorize().ApplyWithDefaults(MakeFlat(3, 1, Rgb8(255, 255, 255))), 2, 0),
            Rgb8(254, 254, 254));
}

TEST(Colorize, ReadsTheBytesOfAn8BitPictureNotItsColours) {
  CColorizeParams red;
  red.Hue = 0;
  red.Saturation = 100;
  red.m_bConvertFormat = false;
  // Entry 0 is green and entry 1 blue, and byte 128 lies past both, yet the bytes alone decide:
  // 128 / 256 is lightness 0.5 and gives pure red, 0 gives black and 1 a red of 2.
  const DIBHandle indexed =
      MakeFromBytes(3, 8, {{128, 0, 1}}, std::array{RGBQUAD{0, 255, 0, 0}, RGBQUAD{255, 0, 0, 0}});
  const DIBHandle result = CColorize().Apply(indexed, red);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetBitCount(), 24);
  EXPECT_EQ(RowsOf<Bgr24>(result), (Rows<Bgr24>{{Rgb8(255, 0, 0), Rgb8(0, 0, 0), Rgb8(2, 0, 0)}}));

  // With conversion off, a depth that the effect does not take yields an empty handle instead of a
  // picture.
  EXPECT_FALSE(CColorize().Apply(MakeNoise(3, 2, PF_Grey16), red));
  EXPECT_FALSE(CColorize().Apply(MakeNoise(3, 2, PF_RGBA64), red));
}

TEST(ChannelMixer, MakesGreyOfTheWeightedChannelsAndTheConstant) {
  // Red 30, Blue 59, Green 11: 3 + 17.7 + 2.2 = 22.9, white 255, pure blue 150.45.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(10, 20, 30), Rgb8(255, 255, 255), Rgb8(0, 0, 255)}});
  EXPECT_EQ(RowsOf<Bgr24>(CChannelMixer().ApplyWithDefaults(source)),
            (Rows<Bgr24>{{Rgb8(23, 23, 23), Rgb8(255, 255, 255), Rgb8(150, 150, 150)}}));

  CChannelMixerParams darker;
  // The constant counts in 8-bit levels: 22.9 - 50 is held at 0, 255 gives 205 and 150.45 gives
  // 100.
  darker.Constant = -50;
  EXPECT_EQ(RowsOf<Bgr24>(CChannelMixer().Apply(source, darker)),
            (Rows<Bgr24>{{Rgb8(0, 0, 0), Rgb8(205, 205, 205), Rgb8(100, 100, 100)}}));
  CChannelMixerParams heavy;
  // 200 + 100 = 300 is held at 255; the green of 255 has weight 0 and adds nothing.
  heavy.Red = 100;
  heavy.Blue = 100;
  heavy.Green = 0;
  EXPECT_EQ(RowsOf<Bgr24>(CChannelMixer().Apply(MakeImage<Bgr24>({{Rgb8(200, 255, 100)}}), heavy)),
            (Rows<Bgr24>{{Rgb8(255, 255, 255)}}));

  // 3000 + 17700 + 2200 = 22900, and the constant counts 256 times; the fourth word stays.
  CChannelMixerParams deep;
  deep.Constant = 1;
  EXPECT_EQ(RowsOf<Rgba64>(CChannelMixer().Apply(MakeImage<Rgba64>({{Rgb16(10000, 20000, 30000, 9)}}), deep)),
            (Rows<Rgba64>{{Rgb16(23156, 23156, 23156, 9)}}));
}

}  // namespace
}  // namespace qor
