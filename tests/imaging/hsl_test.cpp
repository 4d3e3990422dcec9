#include "imaging/hsl.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/wide_kernels.h"
#include "support/images.h"

namespace qor {
namespace {

struct ToRgbCase {
  Hsl In;
  Bgr24 Out8;
  Rgba64 Out16;  // The fourth word is always 0.
};

TEST(HSLToRGB, GivesEachSectorOfTheHueCircle) {
  // Full saturation at lightness 0.5 gives q = 1 and p = 0, so each channel is 0, 1 or the hue's fraction f in its
  // sector: the rising channel is f, the falling one 1 - f. Hues are binary fractions, so 6H is exact.
  const ToRgbCase cases[] = {
      {{0.0f, 1, 0.5f}, Rgb8(255, 0, 0), Rgb16(65535, 0, 0, 0)},           // sector 0 at its start: red
      {{0.125f, 1, 0.5f}, Rgb8(255, 191, 0), Rgb16(65535, 49151, 0, 0)},   // sector 0, f 0.75: green rises
      {{0.25f, 1, 0.5f}, Rgb8(128, 255, 0), Rgb16(32768, 65535, 0, 0)},    // sector 1, f 0.5: red falls
      {{0.375f, 1, 0.5f}, Rgb8(0, 255, 64), Rgb16(0, 65535, 16384, 0)},    // sector 2, f 0.25: blue rises
      {{0.5f, 1, 0.5f}, Rgb8(0, 255, 255), Rgb16(0, 65535, 65535, 0)},     // sector 3 at its start: cyan
      {{0.5625f, 1, 0.5f}, Rgb8(0, 159, 255), Rgb16(0, 40959, 65535, 0)},  // sector 3, f 0.375: green falls
      {{0.75f, 1, 0.5f}, Rgb8(128, 0, 255), Rgb16(32768, 0, 65535, 0)},    // sector 4, f 0.5: red rises
      {{0.9375f, 1, 0.5f}, Rgb8(255, 0, 96), Rgb16(65535, 0, 24576, 0)},   // sector 5, f 0.625: blue falls
      {{1.0f, 1, 0.5f}, Rgb8(255, 0, 0), Rgb16(65535, 0, 0, 0)},           // sector 6 is red again
      {{-0.5f, 1, 0.5f}, Rgb8(255, 0, 0), Rgb16(65535, 0, 0, 0)},          // below the circle: clamped, not wrapped
  };
  for (const ToRgbCase& c : cases) {
    SCOPED_TRACE(c.In.H);
    EXPECT_EQ(HSLToRGB8(c.In), c.Out8);
    EXPECT_EQ(HSLToRGB16(c.In), c.Out16);
  }
}

TEST(HSLToRGB, FollowsLightnessAndSaturation) {
  const ToRgbCase cases[] = {
      // L > 0.5: q = S + L - SL = 0.875, p = 2L - q = 0.625; sector 4 at f 0.5 adds t = 0.125 to red.
      {{0.75f, 0.5f, 0.75f}, Rgb8(191, 159, 223), Rgb16(49151, 40959, 57343, 0)},
      // L <= 0.5: q = (S + 1) L = 0.5, p = 0; sector 5 at f 0.625 takes t = 0.3125 from blue.
      {{0.9375f, 1, 0.25f}, Rgb8(128, 0, 48), Rgb16(32768, 0, 12288, 0)},
      // Grey, and no saturation: the lightness, rounded half up (127.5 + 0.5 and 32767.5 + 0.5).
      {{Hsl::kGreyHue, 1, 0.5f}, Rgb8(128, 128, 128), Rgb16(32768, 32768, 32768, 0)},
      {{0.3f, 0, 0.5f}, Rgb8(128, 128, 128), Rgb16(32768, 32768, 32768, 0)},
      {{0.3f, 1, 1}, Rgb8(255, 255, 255), Rgb16(65535, 65535, 65535, 0)},
      {{0.3f, 1, 0}, Rgb8(0, 0, 0), Rgb16(0, 0, 0, 0)},
  };
  for (const ToRgbCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.In.H << " " << c.In.S << " " << c.In.L);
    EXPECT_EQ(HSLToRGB8(c.In), c.Out8);
    EXPECT_EQ(HSLToRGB16(c.In), c.Out16);
  }
}

TEST(RGBToHSL, GivesHueSaturationAndLightness) {
  struct Case {
    int R, G, B;
    Hsl Out;
  };
  // L = sum / 510; S = d / sum or d / (510 - sum); H = the standard hue over 360 degrees.
  const Case cases[] = {
      {255, 0, 0, {1.0f, 1, 255 * 0.0019607844f}},  // a red with equal green and blue comes out as 1
      {0, 0, 255, {2.0f / 3, 1, 255 * 0.0019607844f}},
      {128, 128, 128, {Hsl::kGreyHue, 0, 256 * 0.0019607844f}},
      {255, 128, 0, {128.0f / 1530, 1, 255 * 0.0019607844f}},  // (g - b) / 6d
      {0, 255, 128, {1.0f / 3 + 128.0f / 1530, 1, 255 * 0.0019607844f}},
      {100, 50, 50, {1.0f, 50.0f / 150, 150 * 0.0019607844f}},         // dark: S = d / sum
      {200, 200, 100, {1.0f / 6, 100.0f / 210, 300 * 0.0019607844f}},  // a tie of red and green goes to red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.R << " " << c.G << " " << c.B);
    const Hsl hsl = RGBToHSL8(c.R, c.G, c.B);
    EXPECT_FLOAT_EQ(hsl.H, c.Out.H);
    EXPECT_FLOAT_EQ(hsl.S, c.Out.S);
    EXPECT_FLOAT_EQ(hsl.L, c.Out.L);
    const Hsl wide = RGBToHSL16(c.R * 257, c.G * 257, c.B * 257);  // The same colour at 16 bits.
    EXPECT_NEAR(wide.H, c.Out.H, 1e-6);
    EXPECT_NEAR(wide.S, c.Out.S, 1e-6);
    EXPECT_NEAR(wide.L, c.Out.L, 1e-6);
  }
}

TEST(RGBToHSL, GoesBackToTheSameColour) {
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 5) {
        const Bgr24 back = HSLToRGB8(RGBToHSL8(r, g, b));
        ASSERT_LE(std::abs(back.R - r) + std::abs(back.G - g) + std::abs(back.B - b), 1) << r << " " << g << " " << b;
        const Rgba64 wide = HSLToRGB16(RGBToHSL16(r * 257, g * 257, b * 257));
        ASSERT_LE(std::abs(wide.R - r * 257) + std::abs(wide.G - g * 257) + std::abs(wide.B - b * 257), 3);
      }
    }
  }
}

// The row conversions must give the scalar ones' bits exactly, on the wide kernels and on the plain ones.
template <class Pixel, class Convert>
void ExpectRowsAsScalar(const std::vector<Pixel>& pixels, const Convert& scalarToHsl) {
  const std::size_t n = pixels.size();
  std::vector<float> h(n), s(n), l(n);
  std::vector<Pixel> back(n);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "wide");
    std::optional<PlainKernelsOnly> only;
    if (plain) only.emplace();
    const HslRow row{h, s, l};
    RowToHsl(std::span<const Pixel>(pixels), row);
    RowFromHsl(row, std::span<const Pixel>(pixels), std::span<Pixel>(back));
    for (std::size_t i = 0; i < n; ++i) {
      const Hsl expected = scalarToHsl(pixels[i]);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(h[i]), std::bit_cast<std::uint32_t>(expected.H)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(s[i]), std::bit_cast<std::uint32_t>(expected.S)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(expected.L)) << i;
      ASSERT_EQ(back[i], WithHsl(pixels[i], expected)) << i;
    }
  }
}

TEST(HSLRows, GiveTheScalarConversionsBitForBit) {
  // Every red and green level against a spread of blues that takes in the ties with either: all orders of the
  // three, greys, and both halves of the lightness.
  std::vector<Bgr24> bytes;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (const int b : {0, 1, 127, 128, 254, 255, r, g, (r + g) / 2, 255 - r}) bytes.push_back(Rgb8(r, g, b));
    }
  }
  ExpectRowsAsScalar(bytes, [](Bgr24 p) { return RGBToHSL8(p.R, p.G, p.B); });

  // 16 bits with a fourth word that must stay, in a count that leaves a tail past any vector width.
  std::vector<Rgba64> words;
  for (int i = 0; i < 40001; ++i) {
    const auto level = [&](int k) { return static_cast<std::uint16_t>((i * k * 2654435761u) >> 16); };
    words.push_back(Rgb16(level(1), i % 7 == 0 ? level(1) : level(3), i % 5 == 0 ? 65535 : level(5), level(7)));
  }
  ExpectRowsAsScalar(words, [](Rgba64 p) { return RGBToHSL16(p.R, p.G, p.B); });
}

TEST(HSLRows, ShiftAsTheScalarConversionsAndShiftDo) {
  // Each colour of a spread with ties and greys, in a count that leaves a tail past the blocks and the lanes; shifts
  // that wrap the hue both ways and clamp saturation and lightness at both ends. In place and into another row.
  std::vector<Bgr24> bytes;
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 3) {
      for (const int b : {0, 128, 255, r, g}) bytes.push_back(Rgb8(r, g, b));
    }
  }
  std::vector<Rgba64> words;
  for (const Bgr24 pixel : bytes) words.push_back(Rgb16(pixel.R * 257, pixel.G * 257 + 1, pixel.B * 257, 4321));
  const HslShift shifts[] = {{0.1f, 0.2f, 0.05f}, {-0.73f, -0.4f, 0.3f}, {0.5f, 1.0f, -1.0f}, {2.25f, -1.0f, 1.0f}};
  const auto expect = [&](const auto& pixels) {
    for (const HslShift& shift : shifts) {
      for (const bool plain : {false, true}) {
        SCOPED_TRACE(testing::Message() << shift.Hue << (plain ? " plain" : " wide"));
        std::optional<PlainKernelsOnly> only;
        if (plain) only.emplace();
        auto out = pixels;
        RowShiftHsl(std::span(pixels), std::span(out), shift);
        auto inPlace = pixels;
        RowShiftHsl(std::span(inPlace), std::span(inPlace), shift);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          const auto expected = WithHsl(pixels[i], shift(HslOf(pixels[i])));
          ASSERT_EQ(out[i], expected) << i;
          ASSERT_EQ(inPlace[i], expected) << i;
        }
      }
    }
  };
  expect(bytes);
  expect(words);
}

TEST(HSLRows, TakeTriplesOutOfRangeBackAsTheScalarDoes) {
  // Hues past the circle, below it, far beyond the unsigned range, and not numbers; saturation 0; lightness at and
  // around a half.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float hues[] = {Hsl::kGreyHue, -0.5f, -0.0f,  0.0f, 1.0f / 6, 0.5f, 0.99999994f, 1.0f,
                        1.5f,          7.0f,  3.6e8f, 4e9f, 1e12f,    inf,  -inf,        nan};
  const float saturations[] = {0.0f, 0.3f, 1.0f};
  const float lightnesses[] = {0.0f, 0.25f, 0.5f, 0.50000006f, 1.0f};
  std::vector<float> h, s, l;
  for (const float hue : hues) {
    for (const float saturation : saturations) {
      for (const float lightness : lightnesses) {
        h.push_back(hue), s.push_back(saturation), l.push_back(lightness);
      }
    }
  }
  const std::vector<Bgr24> model8(h.size());
  std::vector<Bgr24> out8(h.size());
  const std::vector<Rgba64> model16(h.size(), Rgb16(1, 2, 3, 4321));
  std::vector<Rgba64> out16(h.size());
  for (const bool plain : {false, true}) {
    std::optional<PlainKernelsOnly> only;
    if (plain) only.emplace();
    RowFromHsl({h, s, l}, model8, out8);
    RowFromHsl({h, s, l}, model16, out16);
    for (std::size_t i = 0; i < h.size(); ++i) {
      const Hsl triple{h[i], s[i], l[i]};
      EXPECT_EQ(out8[i], HSLToRGB8(triple)) << plain << " " << h[i] << " " << s[i] << " " << l[i];
      EXPECT_EQ(out16[i], WithHsl(model16[i], triple)) << plain << " " << h[i] << " " << s[i] << " " << l[i];
    }
  }
}

}  // namespace
}  // namespace qor
