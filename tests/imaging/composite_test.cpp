#include "imaging/composite.h"

#include "coded_pictures.h"
#include "support/probes.h"

namespace qor {
namespace {

CompositeParams Placed(int x, int y, std::optional<RECT> clip = {}) {
  CompositeParams params;
  params.X = x;
  params.Y = y;
  params.Clip = clip;
  return params;
}

CompositeParams Blended(BlendMode mode, int opacity = 100, std::optional<int> mixWeight = {}) {
  CompositeParams params;
  params.Mode = mode;
  params.Opacity = opacity;
  params.MixWeight = mixWeight;
  return params;
}

/// A coded picture with every byte inverted, so that no layer pixel equals the base pixel beneath it.
DIBHandle MakeInvertedCoded(int bitCount, int width, int height) {
  DIBHandle image = MakeCoded(bitCount, width, height);
  const auto rows = WriteBytes(*image);
  for (int y = 0; y < rows.Height(); ++y) {
    for (std::uint8_t& byte : rows.Row(y)) byte = static_cast<std::uint8_t>(~byte);
  }
  return image;
}

/// Base pixel (x, y from the top) shows layer pixel (x - X, y - Y) inside the overlap and clip, and its own outside.
testing::AssertionResult ShowsLayerWhereItLies(const CDIB& before, const CDIB& after, const CDIB& layer, int left,
                                               int top, const RECT& clip) {
  for (int y = 0; y < after.GetHeight(); ++y) {
    for (int x = 0; x < after.GetWidth(); ++x) {
      const bool inClip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
      const bool covered = inClip && layer.IsInside(x - left, y - top);
      const std::uint64_t expected = covered ? CodeAt(layer, x - left, y - top) : CodeAt(before, x, y);
      if (CodeAt(after, x, y) != expected) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top";
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(Composite, NormalAtFullOpacityPlacesTheLayerAtEveryDepth) {
  struct Placing {
    int X, Y;
    std::optional<RECT> Clip;
  };
  const Placing placings[] = {
      {-2, -1, {}},              // off the top-left corner
      {6, 5, {}},                // off the bottom-right corner
      {2, 1, RECT{3, 0, 6, 3}},  // clipped to columns 3..5 and rows 0..2
      {1, 2, RECT{0, 0, 9, 1}},  // a clip that misses the layer
      {20, 0, {}},               // beside the base
  };
  for (const int bitCount : kGeometryDepths) {
    for (const auto& [x, y, clip] : placings) {
      SCOPED_TRACE(testing::Message() << bitCount << " bits at (" << x << ", " << y << ")");
      const DIBHandle before = MakeCoded(bitCount, 9, 7);
      const DIBHandle base = CopyDIB(before);
      const DIBHandle layer = MakeInvertedCoded(bitCount, 5, 4);
      ASSERT_TRUE(IP_Composite(base, {}, layer, {}, Placed(x, y, clip)));
      EXPECT_TRUE(ShowsLayerWhereItLies(*before, *base, *layer, x, y, clip.value_or(RECT{0, 0, 9, 7})));
    }
  }
}

TEST(Composite, RefusesWhatDoesNotFitAndChangesNothing) {
  const DIBHandle base = MakeScene(9, 7);
  const DIBHandle layer = MakeScene(5, 4);
  const DIBHandle mask8 = MakeFlat<Grey8>(5, 4, 128);
  const DIBHandle mask16 = MakeFlat<Grey16>(5, 4, 128);
  const DIBHandle deep = MakeScene(5, 4, PF_RGBA64);
  const DIBHandle rgb555 = MakeNoise(9, 7, PF_RGB555);
  const DIBHandle layer555 = MakeNoise(5, 4, PF_RGB555);
  struct Refusal {
    const char* What;
    DIBHandle Image, ImageMask, Layer, LayerMask;
    bool CopyWidensTheMask = false;
  };
  const Refusal refusals[] = {
      {"no image", {}, {}, layer, {}},
      {"no layer", base, {}, {}, {}},
      {"depths differ", base, {}, deep, {}},
      {"layer mask of another size", base, {}, layer, MakeFlat<Grey8>(4, 5, 128)},
      {"image mask of the layer's size", base, mask8, layer, {}},
      {"16-bit mask on 24 bits", base, {}, layer, mask16},
      {"8-bit mask on 64 bits", MakeScene(9, 7, PF_RGBA64), {}, deep, mask8, true},
      {"24-bit mask", base, {}, layer, MakeScene(5, 4)},
      {"8-bit mask on 5-5-5", rgb555, {}, layer555, mask8},
      {"16-bit mask on 5-5-5", rgb555, {}, layer555, mask16},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.What);
    const DIBHandle before = refusal.Image ? CopyDIB(refusal.Image) : DIBHandle{};
    EXPECT_FALSE(IP_Composite(refusal.Image, refusal.ImageMask, refusal.Layer, refusal.LayerMask, {}));
    if (before) {
      EXPECT_TRUE(SameImage(refusal.Image, before));
    }
    // A composite that is refused gives no copy at all.
    EXPECT_EQ(
        static_cast<bool>(IP_CompositeDIB(refusal.Image, refusal.ImageMask, refusal.Layer, refusal.LayerMask, {})),
        refusal.CopyWidensTheMask);
  }
}

TEST(Composite, CoverageAndOpacityFollowEachDepthsRule) {
  // Base level 200 under layer 60, image mask 200, layer mask 100, opacity 50 %.
  //  24 bits: m = 200 x 100 >> 8 = 78, o = 127, eff = 127 x 78 / 255 = 38: 200 + (-140 x 38 >> 8) = 179.
  //  8 bits: m = nearest(100 x 200 / 255) = 78, eff = nearest(78 x 127 / 255) = 39: 200 + (-140 x 39 >> 8) = 178.
  const CompositeParams half = Blended(BlendMode::Normal, 50);
  const DIBHandle colour = MakeFlat<Bgr24>(3, 1, Rgb8(200, 200, 200));
  ASSERT_TRUE(IP_Composite(colour, MakeFlat<Grey8>(3, 1, 200), MakeFlat<Bgr24>(3, 1, Rgb8(60, 60, 60)),
                           MakeFlat<Grey8>(3, 1, 100), half));
  EXPECT_EQ(PixelAt<Bgr24>(colour, 2, 0), Rgb8(179, 179, 179));
  const DIBHandle grey = MakeFlat<Grey8>(3, 1, 200);
  ASSERT_TRUE(
      IP_Composite(grey, MakeFlat<Grey8>(3, 1, 200), MakeFlat<Grey8>(3, 1, 60), MakeFlat<Grey8>(3, 1, 100), half));
  EXPECT_EQ(PixelAt<Grey8>(grey, 2, 0), 178);

  // 16-bit grey without masks: o = 32767, eff = nearest(65535 x 32767 / 65535) = 32767:
  // 1000 + (59000 x 32767 >> 16) = 1000 + 29499.
  const DIBHandle grey16 = MakeFlat<Grey16>(3, 1, 1000);
  ASSERT_TRUE(IP_Composite(grey16, {}, MakeFlat<Grey16>(3, 1, 60000), {}, half));
  EXPECT_EQ(PixelAt<Grey16>(grey16, 0, 0), 30499);

  // A layer mask alone at 100 %: 24 bits copy at 255, 8 bits mix by 255 >> 8 and stop short.
  const DIBHandle colourCopy = MakeFlat<Bgr24>(3, 1, Rgb8(60, 60, 60));
  ASSERT_TRUE(IP_Composite(colourCopy, {}, MakeFlat<Bgr24>(3, 1, Rgb8(200, 200, 200)), MakeFlat<Grey8>(3, 1, 255), {}));
  EXPECT_EQ(PixelAt<Bgr24>(colourCopy, 1, 0), Rgb8(200, 200, 200));
  const DIBHandle greyCopy = MakeFlat<Grey8>(3, 1, 60);
  ASSERT_TRUE(IP_Composite(greyCopy, {}, MakeFlat<Grey8>(3, 1, 200), MakeFlat<Grey8>(3, 1, 255), {}));
  EXPECT_EQ(PixelAt<Grey8>(greyCopy, 1, 0), 199);  // 60 + (140 x 255 >> 8)

  // 64 bits under both 16-bit masks at 50 %: m = 40000 x 30000 >> 16 = 18310, o = 32767, eff = 18310 x 32767 /
  // 65535 = 9154: 20000 + (40000 x 9154 >> 16) = 25587, and blue falls by 5588 (floored); the fourth word stays the
  // base's.
  const DIBHandle deepBase = MakeFlat<Rgba64>(3, 1, Rgb16(20000, 20000, 60000, 1111));
  const DIBHandle deepLayer = MakeFlat<Rgba64>(3, 1, Rgb16(60000, 20000, 20000, 2222));
  ASSERT_TRUE(IP_Composite(deepBase, MakeFlat<Grey16>(3, 1, 40000), deepLayer, MakeFlat<Grey16>(3, 1, 30000), half));
  EXPECT_EQ(PixelAt<Rgba64>(deepBase, 2, 0), Rgb16(25587, 20000, 54412, 1111));
  // A 16-bit layer mask alone at 100 %: the full mask copies all four words, half of it mixes the colour words.
  const DIBHandle deepMasked = MakeFlat<Rgba64>(2, 1, Rgb16(20000, 20000, 60000, 1111));
  const DIBHandle deepMask = MakeImage<Grey16>(2, 1, [](int x, int) { return x == 0 ? 65535 : 32768; });
  ASSERT_TRUE(IP_Composite(deepMasked, {}, MakeFlat<Rgba64>(2, 1, Rgb16(60000, 20000, 20000, 2222)), deepMask, {}));
  EXPECT_EQ(PixelAt<Rgba64>(deepMasked, 0, 0), Rgb16(60000, 20000, 20000, 2222));
  EXPECT_EQ(PixelAt<Rgba64>(deepMasked, 1, 0), Rgb16(40000, 20000, 40000, 1111));

  // 64 bits, screen at 100 %: the full screen result, the fourth word the base's.
  const DIBHandle deep = MakeFlat<Rgba64>(3, 1, Rgb16(20000, 40000, 60000, 1111));
  ASSERT_TRUE(
      IP_Composite(deep, {}, MakeFlat<Rgba64>(3, 1, Rgb16(65535, 30000, 10000, 2222)), {}, Blended(BlendMode::Screen)));
  EXPECT_EQ(PixelAt<Rgba64>(deep, 0, 0), Rgb16(65535, 51690, 60845, 1111));
}

TEST(Composite, ModesThatOnlyPartOfTheDepthsKnow) {
  // The overlay-screen mix acts as normal on 8-bit images, whatever the weight; so does it on 24 bits without one.
  const CompositeParams mix = Blended(BlendMode::OverlayScreenMix, 100, 128);
  const DIBHandle grey = MakeFlat<Grey8>(3, 2, 200);
  ASSERT_TRUE(IP_Composite(grey, {}, MakeFlat<Grey8>(3, 2, 60), {}, mix));
  EXPECT_EQ(PixelAt<Grey8>(grey, 1, 1), 60);
  const DIBHandle colour = MakeFlat<Bgr24>(3, 2, Rgb8(200, 200, 200));
  ASSERT_TRUE(
      IP_Composite(colour, {}, MakeFlat<Bgr24>(3, 2, Rgb8(60, 60, 60)), {}, Blended(BlendMode::OverlayScreenMix)));
  EXPECT_EQ(PixelAt<Bgr24>(colour, 1, 1), Rgb8(60, 60, 60));

  // Dissolve at 100 % always takes the layer; at 1 % (o = 2, threshold 0) never.
  for (const int bitCount : {8, 16, 24, 64}) {
    SCOPED_TRACE(bitCount);
    const DIBHandle layer = MakeInvertedCoded(bitCount, 7, 5);
    const DIBHandle always = MakeCoded(bitCount, 7, 5);
    ASSERT_TRUE(IP_Composite(always, {}, layer, {}, Blended(BlendMode::Dissolve)));
    EXPECT_TRUE(SameImage(always, layer));
    const DIBHandle never = MakeCoded(bitCount, 7, 5);
    ASSERT_TRUE(IP_Composite(never, {}, layer, {}, Blended(BlendMode::Dissolve, 1)));
    EXPECT_TRUE(SameImage(never, MakeCoded(bitCount, 7, 5)));
  }
}

TEST(Composite, DissolveGivesOnePatternWhateverTheThreads) {
  const DIBHandle layer = MakeScene(31, 40);
  const auto dissolved = [&] {
    DIBHandle base = MakeFlat<Bgr24>(31, 40, Rgb8(1, 2, 3));
    EXPECT_TRUE(IP_Composite(base, {}, layer, {}, Blended(BlendMode::Dissolve, 50)));
    return base;
  };
  const DIBHandle single = WithThreads(1, dissolved);
  EXPECT_TRUE(SameImage(WithThreads(4, dissolved), single));
  int taken = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 31; ++x) taken += PixelAt<Bgr24>(single, x, y) == PixelAt<Bgr24>(layer, x, y);
  }
  EXPECT_NEAR(taken, 31 * 40 / 2.0, 100);  // threshold 127 x 100 / 255 = 49
}

TEST(Composite, PackedPixelsFollowTheirMasks) {
  for (const int bitCount : {1, 4}) {
    SCOPED_TRACE(bitCount);
    const DIBHandle before = MakeCoded(bitCount, 9, 3);
    const DIBHandle base = CopyDIB(before);
    const DIBHandle layer = MakeInvertedCoded(bitCount, 9, 3);
    // Only the odd columns of the layer mask let the layer through.
    const DIBHandle mask = MakeImage<Grey8>(9, 3, [](int x, int) { return x % 2 ? 255 : 0; });
    ASSERT_TRUE(IP_Composite(base, {}, layer, mask, Blended(BlendMode::Normal, 30)));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(CodeAt(*base, x, y), CodeAt(x % 2 ? *layer : *before, x, y)) << x << ", " << y;
      }
    }
  }
}

TEST(CompositeDIB, WidensAnEightBitMaskAndLeavesTheImage) {
  const DIBHandle image = MakeFlat<Rgba64>(5, 3, Rgb16(10000, 20000, 30000, 7));
  const DIBHandle before = CopyDIB(image);
  const DIBHandle layer = MakeFlat<Rgba64>(5, 3, Rgb16(50000, 20000, 0, 9));
  // 128 widens to 32768: b + ((l - b) 32768 >> 16).
  const DIBHandle result = IP_CompositeDIB(image, {}, layer, MakeFlat<Grey8>(5, 3, 128), {});
  ASSERT_TRUE(result);
  EXPECT_EQ(PixelAt<Rgba64>(result, 4, 2), Rgb16(30000, 20000, 15000, 7));
  EXPECT_TRUE(SameImage(image, before));

  ProgressLog cancelled(0);
  EXPECT_FALSE(IP_CompositeDIB(image, {}, layer, MakeFlat<Grey8>(5, 3, 128), {}, cancelled.Get()));
}

TEST(CompositeInPlace, ALayerThatIsTheImageItself) {
  const DIBHandle image = MakeCoded(24, 7, 3);
  const DIBHandle before = CopyDIB(image);
  ASSERT_TRUE(IP_CompositeInPlace(image, {}, image, {}, Placed(1, 0)));
  EXPECT_TRUE(ShowsLayerWhereItLies(*before, *image, *before, 1, 0, RECT{0, 0, 7, 3}));
}

}  // namespace
}  // namespace qor
