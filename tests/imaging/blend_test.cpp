#include "imaging/blend.h"

#include "support/images.h"

namespace qor {
namespace {

// Base B, G, R = 200, 100, 30 (channel mean A = 110) under layer 60, 180, 255: the overlay test falls both ways on
// the base and on the layer, and every product is worked out below by hand.
constexpr Bgr24 kBase8{200, 100, 30};
constexpr Bgr24 kLayer8{60, 180, 255};

// Words R, G, B = 20000, 40000, 60000 (mean 40000, so l A passes 31 bits in dodge), fourth word 1111, under 65535,
// 30000, 10000 with fourth word 2222.
constexpr Rgba64 kBase16{20000, 40000, 60000, 1111};
constexpr Rgba64 kLayer16{65535, 30000, 10000, 2222};

struct Case8 {
  BlendMode Mode;
  Bgr24 Expected;  // B, G, R
};

TEST(BlendPixel8, EveryModeAtFullOpacity) {
  const Case8 cases[] = {
      {BlendMode::Normal, kLayer8},
      // l + b - l b / 255: 260 - 47, 280 - 70, 285 - 30.
      {BlendMode::Screen, {213, 210, 255}},
      // l b >> 8: 12000, 18000, 7650.
      {BlendMode::Multiply, {46, 70, 29}},
      // b + (l 110 >> 7): 200 + 51, 100 + 154, 30 + 219.
      {BlendMode::Dodge, {251, 254, 249}},
      // b - ((255 - l) 145 >> 8): 200 - 110, 100 - 42, 30 - 0.
      {BlendMode::Burn, {90, 58, 30}},
      // Base 200 is in the upper half: 2 x 213 - 255; the others 2 (l b >> 8).
      {BlendMode::Overlay, {171, 140, 58}},
      {BlendMode::Difference, {140, 80, 225}},
      {BlendMode::Darken, {60, 100, 30}},
      {BlendMode::Lighten, {200, 180, 255}},
      // Layer 60 is in the lower half: 2 (12000 >> 8); the others 2 s - 255.
      {BlendMode::HardLight, {92, 165, 255}},
      // dark = b - ((255 - l) 145 >> 10) = 173, 90, 30; light = ((l 110 >> 7) + b) >> 1 = 125, 127, 124;
      // (1 - l / 255) dark + l / 255 light = 161.7, 116.1, 124.
      {BlendMode::SoftLight, {161, 116, 124}},
      // Base H, S, L = 0.598, 0.739, 0.451 (red 30, green 100, blue 200); layer 0.103, 1, 0.618. Each triple back
      // through q, p and the hue's sector, in single precision, + 0.5 truncated. Luminosity: q = 0.900, p = 0.335,
      // sector 3 with t = 0.332 gives red p, green q - t, blue q: 85.4, 144.8, 229.6.
      {BlendMode::Hue, {30, 135, 200}},
      {BlendMode::Saturation, {230, 95, 0}},
      {BlendMode::Color, {0, 142, 230}},
      {BlendMode::Luminosity, {230, 145, 85}},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(static_cast<int>(mode));
    Bgr24 base = kBase8;
    IP_BlendPixel8(base, kLayer8, 255, mode);
    EXPECT_EQ(base, expected);
    // Opacity above 255 counts as full.
    Bgr24 over = kBase8;
    IP_BlendPixel8(over, kLayer8, 100000, mode);
    EXPECT_EQ(over, expected);
    // Opacity 0 leaves the base in every mode.
    Bgr24 none = kBase8;
    IP_BlendPixel8(none, kLayer8, 0, mode);
    EXPECT_EQ(none, kBase8);
  }
}

TEST(BlendPixel8, OpacityMixesWithAnArithmeticShift) {
  // Multiply gives 46, 70, 29; at 128 each byte moves by (r - b) 128 >> 8: -77, -15, and -1 for -0.5.
  Bgr24 base = kBase8;
  IP_BlendPixel8(base, kLayer8, 128, BlendMode::Multiply);
  EXPECT_EQ(base, (Bgr24{123, 85, 29}));

  Bgr24 lerp = kBase8;
  IP_LerpPixel24(lerp, kLayer8, 64);  // (l - b) 64 >> 8: -35, 20, 56.
  EXPECT_EQ(lerp, (Bgr24{165, 120, 86}));
  Bgr24 negative = kBase8;
  IP_LerpPixel24(negative, kLayer8, -1000);
  EXPECT_EQ(negative, kBase8);
}

TEST(BlendPixel8, EdgesOfTheProductModes) {
  const auto blend = [](std::uint8_t b, std::uint8_t l, BlendMode mode) {
    Bgr24 base{b, b, b};
    IP_BlendPixel8(base, Bgr24{l, l, l}, 255, mode);
    return base.B;
  };
  EXPECT_EQ(blend(255, 255, BlendMode::Screen), 255);
  EXPECT_EQ(blend(255, 255, BlendMode::Multiply), 254);
  EXPECT_EQ(blend(128, 0, BlendMode::Overlay), 1);  // 2 s - 255 with s = 128

  // A grey layer has no hue: the hue of a grey is grey at the base's lightness, 230 / 510 x 255 + 0.5.
  Bgr24 base = kBase8;
  IP_BlendPixel8(base, Bgr24{90, 90, 90}, 255, BlendMode::Hue);
  EXPECT_EQ(base, (Bgr24{115, 115, 115}));
}

TEST(BlendPixel8, OverlayScreenMixAndCodesWithoutAMode) {
  // Overlay 171, 140, 58 halfway (>> 8 of 128) toward screen 213, 210, 255.
  const int half = 128;
  Bgr24 mixed = kBase8;
  IP_BlendPixel8(mixed, kLayer8, 255, BlendMode::OverlayScreenMix, &half);
  EXPECT_EQ(mixed, (Bgr24{192, 175, 156}));
  const int heavy = 1000;
  Bgr24 screen = kBase8;
  IP_BlendPixel8(screen, kLayer8, 255, BlendMode::OverlayScreenMix, &heavy);
  EXPECT_EQ(screen, (Bgr24{213, 210, 255}));
  Bgr24 normal = kBase8;
  IP_BlendPixel8(normal, kLayer8, 255, BlendMode::OverlayScreenMix);
  EXPECT_EQ(normal, kLayer8);

  for (const int code : {16, 18, -1, 1 << 30}) {
    Bgr24 base = kBase8;
    IP_BlendPixel8(base, kLayer8, 255, static_cast<BlendMode>(code));
    EXPECT_EQ(base, kBase8) << code;
  }
  for (const int code : {16, 17, -1, 1 << 30}) {
    Rgba64 deep = kBase16;
    IP_BlendPixel16(deep, kLayer16, 65535, static_cast<BlendMode>(code));
    EXPECT_EQ(deep, kBase16) << code;
  }
}

TEST(BlendPixel8, DissolveTakesTheWholePixelByChance) {
  RandomGenerator random(7);
  int taken = 0;
  for (int i = 0; i < 1000; ++i) {
    Bgr24 base = kBase8;
    IP_BlendPixel8(base, kLayer8, 128, BlendMode::Dissolve, nullptr, &random);
    ASSERT_TRUE(base == kBase8 || base == kLayer8);
    taken += base == kLayer8;
  }
  // 128 x 100 / 255 = 50: about half.
  EXPECT_GT(taken, 400);
  EXPECT_LT(taken, 600);

  Bgr24 full = kBase8;
  IP_BlendPixel8(full, kLayer8, 255, BlendMode::Dissolve, nullptr, &random);
  EXPECT_EQ(full, kLayer8);
  // Opacity 2 gives the threshold 0.
  for (int i = 0; i < 200; ++i) {
    Bgr24 base = kBase8;
    IP_BlendPixel8(base, kLayer8, 2, BlendMode::Dissolve, nullptr, &random);
    ASSERT_EQ(base, kBase8);
  }
}

struct Case16 {
  BlendMode Mode;
  Rgba64 Expected;
};

TEST(BlendPixel16, EveryModeAtFullOpacity) {
  const Case16 cases[] = {
      {BlendMode::Normal, kLayer16},
      // l + b - l b / 65535 (the products 1310700000, 1200000000, 600000000).
      {BlendMode::Screen, {65535, 51690, 60845, 1111}},
      // l b >> 16.
      {BlendMode::Multiply, {19999, 18310, 9155, 1111}},
      // b + (l 40000 >> 15), each past the maximum.
      {BlendMode::Dodge, {65535, 65535, 65535, 1111}},
      // In doubles with A' = 0.61036...: (b' - (1 - l')(1 - A')) 65535 truncated.
      {BlendMode::Burn, {20000, 26154, 38361, 1111}},
      // Base 20000 is in the lower half: 2 (l b >> 16); the others 2 s - 65535.
      {BlendMode::Overlay, {39998, 37845, 56155, 1111}},
      {BlendMode::Difference, {45535, 10000, 50000, 1111}},
      {BlendMode::Darken, {20000, 30000, 10000, 1111}},
      {BlendMode::Lighten, {65535, 40000, 60000, 1111}},
      // Layer 65535 is in the upper half, 30000 and 10000 in the lower.
      {BlendMode::HardLight, {65535, 36620, 18310, 1111}},
      // dark = (b' - (1 - l')(1 - A') / 4) 65535, light = ((2 A' l' + b') / 2) 65535, mixed by l'.
      {BlendMode::SoftLight, {50000, 37349, 51769, 1111}},
      // Base H, S, L = 0.583, 0.783, 0.610; layer 0.060, 1, 0.576.
      {BlendMode::Hue, {60000, 34405, 20000, 1111}},
      {BlendMode::Saturation, {14465, 40000, 65535, 1111}},
      {BlendMode::Color, {65535, 32857, 14465, 1111}},
      {BlendMode::Luminosity, {16019, 37768, 59516, 1111}},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(static_cast<int>(mode));
    Rgba64 base = kBase16;
    IP_BlendPixel16(base, kLayer16, 65535, mode);
    EXPECT_EQ(base, expected);
    Rgba64 none = kBase16;
    IP_BlendPixel16(none, kLayer16, 0, mode);
    EXPECT_EQ(none, kBase16);
  }
}

TEST(BlendPixel16, OpacityMixesInSixtyFourBitsAndKeepsTheFourthWord) {
  // Multiply 19999, 18310, 9155 at 60000: b + ((r - b) 60000 >> 16), where (9155 - 60000) 60000 passes 31 bits.
  Rgba64 base = kBase16;
  IP_BlendPixel16(base, kLayer16, 60000, BlendMode::Multiply);
  EXPECT_EQ(base, (Rgba64{19999, 20142, 13450, 1111}));

  Rgba64 lerp = kBase16;
  IP_LerpPixel16(lerp, kLayer16, 65534);  // (l - b) 65534 >> 16: 45533.6, -9999.7, -49998.5, floored.
  EXPECT_EQ(lerp, (Rgba64{65533, 30000, 10001, 1111}));
  Rgba64 copy = kBase16;
  IP_LerpPixel16(copy, kLayer16, 70000);
  EXPECT_EQ(copy, kLayer16);

  Rgba64 dissolved = kBase16;
  RandomGenerator random;
  IP_BlendPixel16(dissolved, kLayer16, 65535, BlendMode::Dissolve, &random);
  EXPECT_EQ(dissolved, kLayer16);
}

}  // namespace
}  // namespace qor
