#include "imaging/soften_sharpen.h"

#include <algorithm>

#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Levels = std::vector<std::vector<int>>;

/// A picture whose red (or grey) channel has these levels, top row first; the other channels are 0 and 64-bit pixels
/// carry a fourth word of 1234.
template <class Pixel>
DIBHandle RedImage(const Levels& levels, int scale = 1) {
  return MakeImage<Pixel>(static_cast<int>(levels[0].size()), static_cast<int>(levels.size()), [&](int x, int y) {
    const int level = levels[y][x] * scale;
    if constexpr (std::is_same_v<Pixel, Rgba64>) {
      return Rgb16(level, 0, 0, 1234);
    } else if constexpr (std::is_same_v<Pixel, Bgr24>) {
      return Rgb8(level, 0, 0);
    } else {
      return level;
    }
  });
}

// Two bright pixels on black, 5 wide and 6 high: one inside at (1, 2), one on the right edge at (4, 4).
const Levels kTwoSpots = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
                          {0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}};

TEST(Soften, SpreadsAnIsolatedPixelOverItsNeighboursAtFullStrength) {
  // Amount 100: centre weight 0, divisor 12. Sides (2 x 255 + 6) / 12 = 43, corners (255 + 6) / 12 = 21; edge pixels
  // are copied, the one on the right edge included.
  const Levels expected = {{0, 0, 0, 0, 0},    {0, 43, 21, 0, 0},  {0, 0, 43, 0, 0},
                           {0, 43, 21, 21, 0}, {0, 0, 0, 43, 255}, {0, 0, 0, 0, 0}};
  EXPECT_EQ(RowsOf<Bgr24>(IP_SoftenDIB(RedImage<Bgr24>(kTwoSpots, 255), 100)),
            RowsOf<Bgr24>(RedImage<Bgr24>(expected)));

  // At 16 bits: (2 x 65535 + 6) / 12 = 10923 and (65535 + 6) / 12 = 5461; the fourth word stays.
  const Levels deep = {{0, 0, 0, 0, 0},           {0, 10923, 5461, 0, 0},  {0, 0, 10923, 0, 0},
                       {0, 10923, 5461, 5461, 0}, {0, 0, 0, 10923, 65535}, {0, 0, 0, 0, 0}};
  EXPECT_EQ(RowsOf<Rgba64>(IP_SoftenDIB(InStrips(RedImage<Rgba64>(kTwoSpots, 65535)), 100)),
            RowsOf<Rgba64>(RedImage<Rgba64>(deep)));
  const DIBHandle grey = IP_SoftenDIB(RedImage<Grey16>(kTwoSpots, 65535), 100);
  EXPECT_EQ(RowsOf<Grey16>(grey), RowsOf<Grey16>(RedImage<Grey16>(deep)));
  EXPECT_EQ(grey->GetPixelFormat(), PF_Grey16);

  // Amount 0: centre 50, divisor 62. The inner spot keeps (50 x 255 + 31) / 62 = 206, a side gets (510 + 31) / 62 = 8.
  const auto weak = RowsOf<Bgr24>(IP_SoftenDIB(RedImage<Bgr24>(kTwoSpots, 255), 0));
  EXPECT_EQ(weak[2][1], Rgb8(206, 0, 0));
  EXPECT_EQ(weak[2][2], Rgb8(8, 0, 0));
}

TEST(Sharpen, SteepensAnEdgeAndSaturatesAtFullStrength) {
  // Columns 0 to 2 at 50, 3 to 6 at 200. Next to the edge, amount 0 (centre 70, divisor 58) gives
  // (3500 - 1200 + 29) / 58 = 40 on the dark side and (14000 - 1800 + 29) / 58 = 210 on the bright side; amount 100
  // (centre 20, divisor 8) gives (-200 + 4) / 8 = -24, clipped to 0, and (2200 + 4) / 8 = 275, clipped to 255.
  const Levels edge(5, {50, 50, 50, 200, 200, 200, 200});
  const Levels weak = {{50, 50, 50, 200, 200, 200, 200},
                       {50, 50, 40, 210, 200, 200, 200},
                       {50, 50, 40, 210, 200, 200, 200},
                       {50, 50, 40, 210, 200, 200, 200},
                       {50, 50, 50, 200, 200, 200, 200}};
  Levels strong = weak;
  for (int y = 1; y < 4; ++y) strong[y][2] = 0, strong[y][3] = 255;
  EXPECT_EQ(RowsOf<Bgr24>(IP_SharpenDIB(RedImage<Bgr24>(edge), 0)), RowsOf<Bgr24>(RedImage<Bgr24>(weak)));
  EXPECT_EQ(RowsOf<Bgr24>(IP_SharpenDIB(RedImage<Bgr24>(edge), 100)), RowsOf<Bgr24>(RedImage<Bgr24>(strong)));

  // At 16 bits, 257 times the levels: (591100 + 29) / 58 = 10191 and (3135400 + 29) / 58 = 54059.
  const auto deep = RowsOf<Rgba64>(IP_SharpenDIB(RedImage<Rgba64>(edge, 257), 0));
  EXPECT_EQ(deep[2][2], Rgb16(10191, 0, 0, 1234));
  EXPECT_EQ(deep[2][3], Rgb16(54059, 0, 0, 1234));
  const auto clipped = RowsOf<Rgba64>(IP_SharpenDIB(RedImage<Rgba64>(edge, 257), 100));
  EXPECT_EQ(clipped[3][2], Rgb16(0, 0, 0, 1234));
  EXPECT_EQ(clipped[3][3], Rgb16(65535, 0, 0, 1234));
}

TEST(SoftenSharpen, LeaveFlatAreasAndShortOrNarrowImagesAsTheyAre) {
  // 16-bit grey levels that a round trip through colour would lower by one.
  for (const int amount : {0, 37, 100}) {
    SCOPED_TRACE(amount);
    const DIBHandle flat = MakeFlat(7, 5, Rgb8(90, 140, 230));
    EXPECT_TRUE(SameImage(IP_SharpenDIB(flat, amount), flat));
    EXPECT_TRUE(SameImage(IP_SoftenDIB(flat, amount), flat));
    const auto grey =
        RowsOf<Grey16>(IP_SoftenDIB(MakeImage<Grey16>(7, 6, [](int x, int) { return x < 3 ? 1 : 20; }), amount));
    EXPECT_EQ(grey[2][1], 1);
    EXPECT_EQ(grey[2][5], 20);
    EXPECT_EQ(RowsOf<Grey16>(IP_SharpenDIB(MakeFlat(5, 6, Grey16{4}), amount))[2][2], 4);

    const DIBHandle shortImage = MakeNoise(6, 3, PF_BGR24);
    EXPECT_TRUE(SameImage(IP_SharpenDIB(shortImage, amount), shortImage));
    const DIBHandle narrow = MakeNoise(2, 9, PF_RGBA64);
    EXPECT_TRUE(SameImage(IP_SoftenDIB(narrow, amount), narrow));
  }
}

TEST(SoftenSharpen, RefuseOtherDepthsAmountsAndTargets) {
  const DIBHandle scene = MakeScene(7, 5);
  const DIBHandle deep = MakeScene(7, 5, PF_RGBA64);
  EXPECT_FALSE(IP_SoftenDIB(scene, -1));
  EXPECT_FALSE(IP_SharpenDIB(scene, 101));
  EXPECT_FALSE(IP_SoftenDIB(MakeScene(7, 5, PF_Grey8), 50));
  EXPECT_FALSE(IP_SharpenDIB(MakeNoise(7, 5, PF_RGB555), 50));
  EXPECT_FALSE(IP_SoftenDIB({}, 50));
  EXPECT_FALSE(IP_Soften3x3(*deep, *NewDIBLike(*deep), 50));
  EXPECT_FALSE(IP_Sharpen3x3_64(*scene, *NewDIBLike(*scene), 50));
  EXPECT_FALSE(IP_Sharpen3x3(*scene, *NewDIBLike(*scene, 7, 6), 50));
  EXPECT_FALSE(IP_Soften3x3_64(*deep, *NewDIBLike(*deep), 101));
  EXPECT_TRUE(IP_Soften3x3_64(*deep, *NewDIBLike(*deep), 0));
}

TEST(SoftenSharpen, ReportInnerRowsStopWhenCancelledAndWorkInPlace) {
  const DIBHandle scene = MakeScene(7, 5);
  ProgressLog log;
  EXPECT_TRUE(WithThreads(1, [&] { return bool(IP_SoftenDIB(scene, 40, log.Get())); }));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{1, 5}, {2, 5}, {3, 5}}));
  EXPECT_FALSE(IP_SoftenDIB(scene, 40, CancelAtOnce()));
  EXPECT_FALSE(IP_SharpenDIB(MakeScene(7, 5, PF_Grey16), 40, CancelAtOnce()));

  const DIBHandle inPlace = CopyDIB(scene);
  ASSERT_TRUE(IP_Sharpen3x3(*inPlace, *inPlace, 60));
  EXPECT_TRUE(SameImage(inPlace, IP_SharpenDIB(scene, 60)));
}

TEST(SoftenSharpen, GiveTheSameBytesWithAnyNumberOfThreads) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64, PF_Grey16}) {
    SCOPED_TRACE(format);
    const DIBHandle scene = InStrips(MakeScene(37, 23, format));
    const DIBHandle softened = WithThreads(1, [&] { return IP_SoftenDIB(scene, 30); });
    EXPECT_TRUE(SameImage(WithThreads(4, [&] { return IP_SoftenDIB(scene, 30); }), softened));
    const DIBHandle sharpened = WithThreads(1, [&] { return IP_SharpenDIB(scene, 90); });
    EXPECT_TRUE(SameImage(WithThreads(3, [&] { return IP_SharpenDIB(scene, 90); }), sharpened));
  }
}

// The filter as its header states it, one channel of one pixel at a time: the reference for the row kernels.
template <class Pixel>
Rows<Pixel> Reference3x3(const DIBHandle& source, bool sharpen, int amount) {
  const int centre = sharpen ? (140 - amount) / 2 : (100 - amount) / 2;
  const int divisor = sharpen ? centre - 12 : centre + 12;
  const int ring = sharpen ? -1 : 1;
  const Rows<Pixel> in = RowsOf<Pixel>(source);
  Rows<Pixel> out = in;
  const int height = static_cast<int>(in.size());
  const int width = static_cast<int>(in[0].size());
  for (int y = 1; y + 1 < height && height >= 4; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      for (int c = 0; c < kChannels<Pixel>; ++c) {
        const auto at = [&](int dx, int dy) { return int{Channel(in[y + dy][x + dx], c)}; };
        const int corners = at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1);
        const int sides = at(0, -1) + at(0, 1) + at(-1, 0) + at(1, 0);
        const int sum = ring * (corners + 2 * sides) + centre * at(0, 0);
        Channel(out[y][x], c) =
            static_cast<SampleOf<Pixel>>(std::clamp((sum + divisor / 2) / divisor, 0, kMaxLevel<Pixel>));
      }
    }
  }
  return out;
}

TEST(SoftenSharpen, MatchTheirStatedSumsOnEveryDepthWithEitherKernelCopy) {
  // Noise of the full range reaches both clips; 11 wide, so a row of samples is no multiple of a vector.
  for (const bool sharpen : {false, true}) {
    for (const int amount : {0, 1, 50, 77, 100}) {
      SCOPED_TRACE(testing::Message() << (sharpen ? "sharpen " : "soften ") << amount);
      const auto run = [&](const DIBHandle& source) {
        return sharpen ? IP_SharpenDIB(source, amount) : IP_SoftenDIB(source, amount);
      };
      const auto check = [&]<class Pixel>(PixelFormatCode format) {
        const DIBHandle noise = MakeNoise(11, 7, format, 5 + amount);
        const DIBHandle wide = run(noise);
        EXPECT_EQ(RowsOf<Pixel>(wide), Reference3x3<Pixel>(noise, sharpen, amount));
        const PlainKernelsOnly plain;
        EXPECT_TRUE(SameImage(run(noise), wide));
      };
      check.operator()<Bgr24>(PF_BGR24);
      check.operator()<Rgba64>(PF_RGBA64);
      check.operator()<Grey16>(PF_Grey16);
    }
  }
}

}  // namespace
}  // namespace qor
