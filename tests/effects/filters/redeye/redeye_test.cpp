#include "effects/filters/redeye/redeye.h"

#include <climits>
#include <cmath>
#include <numbers>
#include <string>

#include "effects/detail/gaussian_blur.h"
#include "image/dib_factory.h"
#include "platform/rect.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

constexpr Bgr24 kSkin = Rgb8(224, 172, 140);
constexpr Bgr24 kPupil = Rgb8(200, 30, 30);

template <class Pixel>
Pixel Deep(Bgr24 colour) {
  if constexpr (std::is_same_v<Pixel, Rgba64>) {
    return Rgb16(colour.R * 257, colour.G * 257, colour.B * 257);
  } else {
    return colour;
  }
}

// A face patch with a red pupil of radius `radius` centred at (cx, cy), rows from the top.
template <class Pixel>
DIBHandle MakeFace(int width, int height, int cx, int cy, int radius) {
  return MakeImage<Pixel>(width, height, [&](int x, int y) {
    return Deep<Pixel>((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius ? kPupil : kSkin);
  });
}

// The same rectangle with its rows counted from the bottom, as IP_RedeyeRemove takes it.
RECT FromBottom(const RECT& rect, int height) {
  return {rect.left, height - rect.bottom, rect.right, height - rect.top};
}

TEST(RedEye, MeasuresRednessAndRedLuma) {
  struct Case {
    double R, G, B, Redness;
  };
  // 0.1R / (0.8G + 0.1R + 0.1B) - 0.1, times 10/9.
  for (const Case& c :
       {Case{255, 0, 0, 1.0}, Case{100, 100, 100, 0}, Case{0, 0, 0, 0}, Case{20, 100, 0, 0},
        Case{200, 30, 30, (20.0 / 47 - 0.1) * 10 / 9}, Case{51400, 7710, 7710, (20.0 / 47 - 0.1) * 10 / 9}}) {
    EXPECT_NEAR(RednessMetric(c.R, c.G, c.B), c.Redness, 1e-12) << c.R << " " << c.G << " " << c.B;
  }
  EXPECT_EQ(RedLumaMetric(1, 0, 0), 1.0);  // 7 x 1, clamped.
  EXPECT_EQ(RedLumaMetric(0, 0, 0), 0.0);
  EXPECT_EQ(RedLumaMetric(0.5, 0.5, 0.5), 0.0);
  // Redness 0.0196..., luma 0.52990 above 0.33: 7 x 0.0196 x 0.5299 / 0.33.
  EXPECT_NEAR(RedLumaMetric(0.6, 0.5, 0.5), 0.220398, 1e-6);
  EXPECT_TRUE(IsRedPixel(61, 60, 60));
  EXPECT_FALSE(IsRedPixel(60, 0, 0));
  EXPECT_FALSE(IsRedPixel(100, 100, 0));
}

TEST(RedEye, FindsThePixelsOfTheInscribedEllipse) {
  std::string drawn;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) drawn += IsPixelInEllipse(x, y, 5, 3) ? '#' : '.';
    drawn += '/';
  }
  EXPECT_EQ(drawn, ".###./#####/.###./");
}

TEST(RedEye, PullsAPixelTowardTheTint) {
  const COLORREF black = RedEyeTintColour(RedEyeTint::Black, 0);
  // v = 0.5: green 15 + 8; red trunc(min(100, 30) x 0.5 + 100) x 0.5 = 57.5, + 8.
  EXPECT_EQ(CorrectRedEyePixel(kPupil, 0.5, black), Rgb8(66, 23, 23));
  EXPECT_EQ(CorrectRedEyePixel(kPupil, 1.0, MakeColorRef(5, 60, 90)), Rgb8(5, 60, 90));
  EXPECT_EQ(CorrectRedEyePixel(kPupil, 0.0, black), kPupil);
  // 16-bit: tint x 256 x w + the channel; the fourth word becomes 0 unless nothing changes.
  EXPECT_EQ(CorrectRedEyePixel(Rgb16(51400, 7710, 7710, 999), 0.5, black), Rgb16(16826, 5903, 5903, 0));
  EXPECT_EQ(CorrectRedEyePixel(Rgb16(51400, 7710, 7710, 999), 0.0, black), Rgb16(51400, 7710, 7710, 999));
}

TEST(RedEye, ScoresRoundRedBlobsOfTenPixelsOrMore) {
  // A 5 x 5 block and a 3 x 3 one on skin, 13 x 11, drawn in rows from the bottom.
  const DIBHandle image = MakeImage<Bgr24>(13, 11, [](int x, int top) {
    const int y = 10 - top;
    const bool block = x >= 2 && x <= 6 && y >= 2 && y <= 6;
    const bool small = x >= 9 && x <= 11 && y >= 2 && y <= 4;
    return block || small ? kPupil : kSkin;
  });
  const RECT all = image->GetRect();
  CConnectedComponents components;
  ASSERT_TRUE(components.SetMask(GetRedEyeMask(*image, all, 0.2), 13, 11));
  ASSERT_TRUE(components.FindComponents(true));
  ASSERT_EQ(components.GetComponentCount(), 2);
  double scores[2] = {-1, -1};
  EXPECT_EQ(GetComponentFlags(*image, all, components, scores), (std::vector{1, 0}));
  // Roundness of the block: radius 2 about (4, 4) over its box without the last row and column holds 11 of its
  // 16 pixels, so (11 - 5 - 0) / 4 pi + 1. Its window reaches the skin: the brightest minimum is 140.
  EXPECT_NEAR(scores[0], (20.0 / 47 - 0.1) * 10 / 9 * ((11 - 5) / (4 * std::numbers::pi) + 1) * 140 / 255, 1e-12);
  EXPECT_EQ(scores[1], 0.0);

  // A bar in the area's last column lies outside its own window, which stops short of that column: it scores 0 (no
  // member pixel gives a redness), and being the only blob it is its own best score.
  const DIBHandle bar = MakeImage<Bgr24>(5, 12, [](int x, int) { return x == 4 ? kPupil : kSkin; });
  CConnectedComponents barComponents;
  ASSERT_TRUE(barComponents.SetMask(GetRedEyeMask(*bar, bar->GetRect(), 0.2), 5, 12));
  ASSERT_TRUE(barComponents.FindComponents(true));
  ASSERT_EQ(barComponents.GetComponentCount(), 1);
  double barScore = -1;
  EXPECT_EQ(GetComponentFlags(*bar, bar->GetRect(), barComponents, std::span(&barScore, 1)), (std::vector{1}));
  EXPECT_EQ(barScore, 0.0);
}

TEST(RedEye, FlagsTheTwoBestEyesAndThoseTiedWithTheSecond) {
  EXPECT_DOUBLE_EQ(EyeScoreThreshold(std::vector{0.6, 1.0}), 0.67);
  EXPECT_DOUBLE_EQ(EyeScoreThreshold(std::vector{1.0, 0.7}), 0.7);
  EXPECT_DOUBLE_EQ(EyeScoreThreshold(std::vector{0.5}), 0.335);
  EXPECT_DOUBLE_EQ(EyeScoreThreshold(std::vector{0.2, 0.9, 0.8}), 0.8);

  // Two like blocks and a paler third, 19 x 9.
  const DIBHandle image = MakeImage<Bgr24>(19, 9, [](int x, int y) {
    if (y < 2 || y > 6 || x % 6 == 0) return kSkin;
    return x < 12 ? kPupil : Rgb8(150, 60, 60);
  });
  const RECT all = image->GetRect();
  CConnectedComponents components;
  ASSERT_TRUE(components.SetMask(GetRedEyeMask(*image, all, 0.1), 19, 9));
  ASSERT_TRUE(components.FindComponents(true));
  ASSERT_EQ(components.GetComponentCount(), 3);
  EXPECT_EQ(GetComponentFlags(*image, all, components), (std::vector{1, 1, 0}));
}

// The pixels of a face patch that lie beyond `distance` of the pupil's centre, or outside the area.
template <class Pixel>
void ExpectSkinKept(const DIBHandle& result, const DIBHandle& source, int cx, int cy, int distance) {
  for (int y = 0; y < source->GetHeight(); ++y) {
    for (int x = 0; x < source->GetWidth(); ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= distance * distance) continue;
      ASSERT_EQ(PixelAt<Pixel>(result, x, y), PixelAt<Pixel>(source, x, y)) << x << ", " << y;
    }
  }
}

TEST(RedEye, RemovesADrawnRedPupilAndLeavesTheSkin) {
  // 61 x 47, pupil of radius 5 at (23, 20) from the top, area from (6, 4) to (42, 37).
  const RECT area = FromBottom({6, 4, 42, 37}, 47);
  {
    const DIBHandle face = MakeFace<Bgr24>(61, 47, 23, 20, 5);
    const DIBHandle result = IP_RedeyeRemoveDIB(face, 100, area, RedEyeTint::Black, 0);
    ASSERT_TRUE(result);
    // Full strength at the centre: the pixel becomes the tint.
    EXPECT_EQ(PixelAt<Bgr24>(result, 23, 20), Rgb8(16, 16, 16));
    for (int dx = -2; dx <= 2; ++dx) {
      const Bgr24 pupil = PixelAt<Bgr24>(result, 23 + dx, 20);
      EXPECT_LT(pupil.R, 60) << dx;
      EXPECT_LE(pupil.R - pupil.G, 12) << dx;
    }
    ExpectSkinKept<Bgr24>(result, face, 23, 20, 14);
  }
  {
    const DIBHandle face = MakeFace<Rgba64>(61, 47, 23, 20, 5);
    const DIBHandle result = IP_RedeyeRemoveDIB(face, 100, area, RedEyeTint::Black, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt<Rgba64>(result, 23, 20), Rgb16(4096, 4096, 4096, 0));
    ExpectSkinKept<Rgba64>(result, face, 23, 20, 14);
    EXPECT_TRUE(SameImage(IP_RedeyeRemoveDIB(InStrips(face), 100, area, RedEyeTint::Black, 0), result));
  }
}

TEST(RedEye, RemovesAsItsStepsDoOnTheWholeBlurredPicture) {
  // Reddish stripes on the skin, and an area whose left edge cuts through the pupil's rim, where the blur reaches
  // across the edge into the skin.
  const DIBHandle face = MakeImage<Bgr24>(61, 47, [](int x, int y) {
    if ((x - 23) * (x - 23) + (y - 20) * (y - 20) <= 25) return kPupil;
    return x % 3 == 0 ? Rgb8(230, 120, 110) : kSkin;
  });
  const RECT area = FromBottom({19, 4, 42, 37}, 47);
  CGaussianBlurParams blur;
  blur.Radius = 1.0f;
  blur.Mode = GaussianBlurMode::Fast;
  const DIBHandle blurred = CGaussianBlur().Apply(CopyDIB(face), blur);
  ASSERT_TRUE(blurred);

  // The steps one by one, on the blur of the whole picture, at strength 100 (s = 1).
  const auto statistics = GetRedEyeAreaStatistics(*blurred, area);
  ASSERT_TRUE(statistics);
  const double threshold = statistics->Max * 55 / 255 + statistics->Mean * 200 / 255;
  CConnectedComponents components;
  ASSERT_TRUE(components.SetMask(GetRedEyeMask(*blurred, area, threshold), Width(area), Height(area)));
  ASSERT_TRUE(components.FindComponents(true));
  const std::vector<int> flags = GetComponentFlags(*blurred, area, components);
  ASSERT_EQ(std::ranges::count(flags, 1), 1);
  const std::vector<double> weights = GetRedEyeWeights(*blurred, area, components, flags, 1.0);
  ASSERT_EQ(weights.size(), static_cast<std::size_t>(Width(area)) * Height(area));

  const DIBHandle result = IP_RedeyeRemoveDIB(face, 100, area, RedEyeTint::Black, 0);
  ASSERT_TRUE(result);
  const COLORREF tint = RedEyeTintColour(RedEyeTint::Black, 0);
  for (int y = 0; y < 47; ++y) {
    for (int x = 0; x < 61; ++x) {
      // PixelAt counts rows from the top, the area from the bottom.
      const int row = 46 - y;
      const bool inside = x >= area.left && x < area.right && row >= area.top && row < area.bottom;
      const Bgr24 expected =
          inside ? CorrectRedEyePixel(PixelAt<Bgr24>(face, x, y),
                                      weights[static_cast<std::size_t>(row - area.top) * Width(area) + x - area.left],
                                      tint)
                 : PixelAt<Bgr24>(face, x, y);
      ASSERT_EQ(PixelAt<Bgr24>(result, x, y), expected) << x << ", " << y;
    }
  }
}

TEST(RedEye, TintsWithAPresetOrTheCustomColour) {
  const DIBHandle face = MakeFace<Bgr24>(61, 47, 23, 20, 5);
  const RECT area = FromBottom({6, 4, 42, 37}, 47);
  struct Case {
    int Preset;
    Bgr24 Centre;
  };
  for (const Case& c :
       {Case{0, Rgb8(16, 16, 16)}, Case{1, Rgb8(16, 32, 48)}, Case{2, Rgb8(32, 32, 0)}, Case{3, Rgb8(16, 48, 32)},
        Case{4, Rgb8(32, 32, 32)}, Case{5, Rgb8(5, 60, 90)}, Case{-1, Rgb8(5, 60, 90)}}) {
    SCOPED_TRACE(c.Preset);
    const DIBHandle result =
        IP_RedeyeRemoveDIB(face, 100, area, static_cast<RedEyeTint>(c.Preset), MakeColorRef(5, 60, 90));
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt<Bgr24>(result, 23, 20), c.Centre);
  }
}

TEST(RedEye, TakesAStrengthOutsideTheRangeAsFifty) {
  const DIBHandle face = MakeFace<Bgr24>(61, 47, 23, 20, 5);
  const RECT area = FromBottom({6, 4, 42, 37}, 47);
  const DIBHandle half = IP_RedeyeRemoveDIB(face, 50, area, RedEyeTint::Black, 0);
  ASSERT_TRUE(half);
  // w = sqrt(0.5) at the centre: green 30 v + 16 w; red trunc(30 w + 200 v) v + 16 w, v = 1 - w.
  EXPECT_EQ(PixelAt<Bgr24>(half, 23, 20), Rgb8(34, 20, 20));
  for (const int strength : {150, -1, 101}) {
    EXPECT_TRUE(SameImage(IP_RedeyeRemoveDIB(face, strength, area, RedEyeTint::Black, 0), half)) << strength;
  }
}

TEST(RedEye, ClipsTheAreaAndWritesOnlyInsideIt) {
  const DIBHandle face = MakeFace<Bgr24>(61, 47, 23, 20, 5);
  const DIBHandle marked = MakeFlat(61, 47, Rgb8(1, 2, 3));
  // Reaching past the left and the bottom of the picture: the same as the part inside.
  EXPECT_TRUE(IP_RedeyeRemove(face, *marked, {-30, -9, 36, 30}, 100, RedEyeTint::Grey, 0));
  const DIBHandle inside = MakeFlat(61, 47, Rgb8(1, 2, 3));
  EXPECT_TRUE(IP_RedeyeRemove(face, *inside, {0, 0, 36, 30}, 100, RedEyeTint::Grey, 0));
  EXPECT_TRUE(SameImage(marked, inside));
  EXPECT_EQ(PixelAt<Bgr24>(marked, 23, 20), Rgb8(32, 32, 32));
  EXPECT_EQ(PixelAt<Bgr24>(marked, 35, 17), kSkin);          // Last column inside, row 46 - 29 from the top.
  EXPECT_EQ(PixelAt<Bgr24>(marked, 36, 20), Rgb8(1, 2, 3));  // First column outside.
  EXPECT_EQ(PixelAt<Bgr24>(marked, 20, 16), Rgb8(1, 2, 3));  // Row 30 from the bottom.
}

TEST(RedEye, MeasuresTheEllipseOfTheCallersAreaWhereItReachesBeyondThePicture) {
  constexpr Bgr24 kGrey = Rgb8(120, 120, 120);
  constexpr Bgr24 kRed = Rgb8(255, 0, 0);
  const double pupil = (20.0 / 47 - 0.1) * 10 / 9;
  // 20 x 20 in rows from the bottom: pure red at (0, 1) and (0, 2), a 3 x 4 pupil block at x 2..4, y 8..11.
  const DIBHandle image = MakeImage<Bgr24>(20, 20, [&](int x, int top) {
    const int y = 19 - top;
    if (x == 0 && (y == 1 || y == 2)) return kRed;
    return x >= 2 && x <= 4 && y >= 8 && y <= 11 ? kPupil : kGrey;
  });
  const RECT all = image->GetRect();
  // The ellipse of the picture itself (centre (10, 10), halves 10) holds the block but not the red at its left edge.
  const auto inside = GetRedEyeAreaStatistics(*image, all);
  ASSERT_TRUE(inside);
  EXPECT_NEAR(inside->Max, pupil, 1e-12);
  EXPECT_NEAR(inside->Mean, pupil, 1e-12);
  // The ellipse of {-20, 0, 20, 20} (centre (0, 10), halves 20 and 10) holds both; pure red measures 1.
  const auto reaching = GetRedEyeAreaStatistics(*image, all, {-20, 0, 20, 20});
  ASSERT_TRUE(reaching);
  EXPECT_NEAR(reaching->Max, 1.0, 1e-12);
  EXPECT_NEAR(reaching->Mean, (2 + 12 * pupil) / 14, 1e-12);

  // The whole removal on a face at the left edge, with an area reaching 200 columns past it, equals the same cut of
  // the face drawn 200 grey columns further right, where the area lies inside. In the picture the area's ellipse is
  // a narrow lens around the pupil (centre column -88, half width 112), while the area cut to the picture would have
  // a circle of radius 12 that also takes in a pure red block above the pupil, which would raise the threshold past
  // the pupil's redness.
  const auto face = [&](int shift) {
    return MakeImage<Bgr24>(40 + shift, 30, [&](int x, int y) {
      const int dx = x - shift - 10;
      const int dy = y - 15;
      if (x - shift >= 14 && x - shift <= 17 && y >= 6 && y <= 9) return kRed;
      return dx * dx + dy * dy <= 16 ? kPupil : kGrey;
    });
  };
  const DIBHandle atEdge = IP_RedeyeRemoveDIB(face(0), 100, FromBottom({-200, 3, 24, 27}, 30), RedEyeTint::Black, 0);
  const DIBHandle padded = IP_RedeyeRemoveDIB(face(200), 100, FromBottom({0, 3, 224, 27}, 30), RedEyeTint::Black, 0);
  ASSERT_TRUE(atEdge);
  ASSERT_TRUE(padded);
  EXPECT_LT(PixelAt<Bgr24>(atEdge, 10, 15).R, 60);  // The pupil is corrected.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(PixelAt<Bgr24>(atEdge, x, y), PixelAt<Bgr24>(padded, x + 200, y)) << x << y;
  }
}

TEST(RedEye, ReportsEachRowOfTheAreaAndKeepsTheRowsDoneWhenCancelled) {
  const DIBHandle face = MakeFace<Bgr24>(61, 47, 23, 20, 5);
  const RECT area = FromBottom({6, 4, 42, 37}, 47);
  ProgressLog all;
  EXPECT_TRUE(IP_RedeyeRemoveDIB(face, 100, area, RedEyeTint::Black, 0, all.Get()));
  ASSERT_EQ(all.Calls().size(), 33u);
  EXPECT_EQ(all.Calls().front(), ProgressLog::Call(0, 33));
  EXPECT_EQ(all.Calls().back(), ProgressLog::Call(32, 33));

  const DIBHandle target = MakeFlat(61, 47, Rgb8(1, 2, 3));
  ProgressLog cancelled(1);
  EXPECT_FALSE(IP_RedeyeRemove(face, *target, area, 100, RedEyeTint::Black, 0, cancelled.Get()));
  // The area's first two rows from the bottom are rows 36 and 35 from the top.
  EXPECT_EQ(PixelAt<Bgr24>(target, 6, 36), kSkin);
  EXPECT_EQ(PixelAt<Bgr24>(target, 6, 35), kSkin);
  EXPECT_EQ(PixelAt<Bgr24>(target, 6, 34), Rgb8(1, 2, 3));
}

TEST(RedEye, RefusesWithoutRedOrEyesAndOnBadArguments) {
  const DIBHandle face = MakeFace<Bgr24>(61, 47, 23, 20, 5);
  const RECT area = FromBottom({6, 4, 42, 37}, 47);
  const DIBHandle grey = MakeFlat(61, 47, Rgb8(120, 120, 120));
  const DIBHandle target = MakeFlat(61, 47, Rgb8(1, 2, 3));
  EXPECT_FALSE(IP_RedeyeRemove(grey, *target, area, 100, RedEyeTint::Black, 0));
  EXPECT_EQ(RowsOf<Bgr24>(target), RowsOf<Bgr24>(MakeFlat(61, 47, Rgb8(1, 2, 3))));

  EXPECT_FALSE(IP_RedeyeRemove(face, *NewDIB(61, 46, PF_BGR24), area, 100, RedEyeTint::Black, 0));
  EXPECT_FALSE(IP_RedeyeRemove(face, *NewDIB(61, 47, PF_RGBA64), area, 100, RedEyeTint::Black, 0));
  EXPECT_FALSE(IP_RedeyeRemove(face, *target, {30, 4, 20, 30}, 100, RedEyeTint::Black, 0));
  EXPECT_FALSE(IP_RedeyeRemove(face, *target, {70, 4, 90, 30}, 100, RedEyeTint::Black, 0));
  EXPECT_FALSE(IP_RedeyeRemoveDIB(MakeScene(61, 47, PF_Grey8), 100, area, RedEyeTint::Black, 0));
  EXPECT_FALSE(IP_RedeyeRemoveDIB({}, 100, area, RedEyeTint::Black, 0));
  EXPECT_FALSE(IP_RedeyeRemoveDIB(face, 100, area, RedEyeTint::Black, 0, CancelAtOnce()));
}

TEST(RedEye, FindsASquareAroundThePupilNearAPoint) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    // 91 x 63: the search reaches trunc(6.3 + 0.5) = 6 pixels from the point.
    const DIBHandle face =
        format == PF_BGR24 ? MakeFace<Bgr24>(91, 63, 40, 30, 4) : MakeFace<Rgba64>(91, 63, 40, 30, 4);
    const auto square = IP_RedeyeRectFromPoint(face, {42, 31});
    ASSERT_TRUE(square);
    EXPECT_EQ(Width(*square), Height(*square));
    EXPECT_GE(Width(*square), 8);
    EXPECT_LE(Width(*square), 24);
    EXPECT_TRUE(Contains(*square, RECT{36, 26, 45, 35}));
    // Removing the eyes of that square takes the red out of the pupil.
    const RECT area = FromBottom(*square, 63);
    EXPECT_LT(IP_RedeyeRemoveDIB(face, 100, area, RedEyeTint::Black, 0)->GetPixel(40, 30).R, 30);
  }
}

TEST(RedEye, SearchesPixelsThatStayTheCallers) {
  // The face's rows, bottom row first, in a buffer of the caller's with a header of its own.
  const DIBHandle face = MakeFace<Bgr24>(91, 63, 40, 30, 4);
  const ImageView<const std::uint8_t> rows = ReadBytes(*face);
  const std::size_t stride = (3 * 91 + 3) / 4 * 4;
  std::vector<std::uint8_t> bits(stride * 63, 0);
  for (int y = 0; y < 63; ++y) std::ranges::copy(rows.Row(y), bits.begin() + static_cast<std::ptrdiff_t>(y * stride));
  const std::vector<std::uint8_t> before = bits;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = 91;
  header.biHeight = 63;
  header.biPlanes = 1;
  header.biBitCount = 24;

  const auto square = IP_RedeyeRectFromPoint(&header, bits.data(), {42, 31});
  ASSERT_TRUE(square);
  const auto expected = IP_RedeyeRectFromPoint(face, {42, 31});
  ASSERT_TRUE(expected);
  EXPECT_EQ(square->left, expected->left);
  EXPECT_EQ(square->top, expected->top);
  EXPECT_EQ(square->right, expected->right);
  EXPECT_EQ(square->bottom, expected->bottom);
  EXPECT_EQ(bits, before);  // Read, not written; and the buffer is freed by its owner alone.

  EXPECT_FALSE(IP_RedeyeRectFromPoint(nullptr, bits.data(), {42, 31}));
  EXPECT_FALSE(IP_RedeyeRectFromPoint(&header, nullptr, {42, 31}));
  BITMAPINFOHEADER other = header;
  other.biCompression = 3;  // Bit fields.
  EXPECT_FALSE(IP_RedeyeRectFromPoint(&other, bits.data(), {42, 31}));
  other = header;
  other.biHeight = -63;  // Top-down rows.
  EXPECT_FALSE(IP_RedeyeRectFromPoint(&other, bits.data(), {42, 31}));
  other = header;
  other.biBitCount = 32;
  EXPECT_FALSE(IP_RedeyeRectFromPoint(&other, bits.data(), {42, 31}));
}

TEST(RedEye, FindsNoSquareFarFromRedOrOnSmallPictures) {
  const DIBHandle face = MakeFace<Bgr24>(91, 63, 40, 30, 4);
  EXPECT_FALSE(IP_RedeyeRectFromPoint(face, {10, 10}));
  EXPECT_FALSE(IP_RedeyeRectFromPoint(face, {500, -7}));
  EXPECT_FALSE(IP_RedeyeRectFromPoint(face, {42, 31}, CancelAtOnce()));
  EXPECT_FALSE(IP_RedeyeRectFromPoint(MakeScene(91, 63, PF_Grey8), {42, 31}));
  // A smaller side of 44 gives a search radius of 4, below the first step of 5.
  EXPECT_FALSE(IP_RedeyeRectFromPoint(MakeFace<Bgr24>(91, 44, 40, 22, 4), {40, 22}));
  EXPECT_TRUE(IP_RedeyeRectFromPoint(MakeFace<Bgr24>(91, 45, 40, 22, 4), {40, 22}));
}

// The pixels (x from, x to) of each row from the top that the ellipse of {3, 2, 16, 11} covers in a 21 x 13 picture:
// centre (9, 6) and halves 6 and 4 in rows from the bottom 2 to 11.
bool InDrawnEllipse(int x, int y) {
  constexpr int kFrom[13] = {0, 0, 0, 7, 5, 5, 4, 5, 5, 7, 0, 0, 0};
  constexpr int kTo[13] = {0, 0, 0, 11, 13, 13, 14, 13, 13, 11, -1, -1, -1};
  return x >= kFrom[y] && x <= kTo[y] && kTo[y] > 0;
}

TEST(RedEye, RecoloursTheRedOfTheEllipseByEachMethod) {
  struct Case {
    int Method;
    Bgr24 Expected;
  };
  const Bgr24 source = Rgb8(200, 100, 250);
  // At level 255 the threshold is a quarter of the mean I, so every pixel of the ellipse counts as red.
  for (const Case& c : {Case{0, Rgb8(180, 100, 250)}, Case{1, Rgb8(180, 100, 100)}, Case{2, Rgb8(250, 110, 250)},
                        Case{3, Rgb8(140, 140, 140)}, Case{4, Rgb8(0, 0, 175)}, Case{-2, Rgb8(0, 0, 175)}}) {
    SCOPED_TRACE(c.Method);
    const DIBHandle result = IP_RedeyeEllipseDIB(MakeFlat(21, 13, source), 255, {3, 2, 16, 11},
                                                 static_cast<RedEyeRecolour>(c.Method), MakeColorRef(0, 0, 255));
    ASSERT_TRUE(result);
    for (int y = 0; y < 13; ++y) {
      for (int x = 0; x < 21; ++x) {
        ASSERT_EQ(PixelAt<Bgr24>(result, x, y), InDrawnEllipse(x, y) ? c.Expected : source) << x << ", " << y;
      }
    }
  }
  // At 16 bits blue can still gain 10, and the fourth word stays.
  const DIBHandle deep = IP_RedeyeEllipseDIB(MakeFlat(21, 13, Rgb16(51400, 25700, 64250, 7)), 255, {3, 2, 16, 11},
                                             RedEyeRecolour::Bluish, 0);
  ASSERT_TRUE(deep);
  EXPECT_EQ(PixelAt<Rgba64>(deep, 9, 6), Rgb16(46260, 25700, 64260, 7));
  EXPECT_EQ(PixelAt<Rgba64>(deep, 3, 6), Rgb16(51400, 25700, 64250, 7));
}

TEST(RedEye, KeepsTheShapeOfAnEllipseThatReachesBeyondThePicture) {
  const Bgr24 source = Rgb8(200, 100, 250);
  const Bgr24 recoloured = Rgb8(180, 100, 250);  // Method 0, as above.
  // The drawn ellipse moved 4 columns left: its centre 5 and half 6 reach one column past the left edge. Cut to the
  // picture first, it would be centred on column 6 and span 1..11 in its middle row instead of 0..10.
  const DIBHandle moved =
      IP_RedeyeEllipseDIB(MakeFlat(21, 13, source), 255, {-1, 2, 12, 11}, RedEyeRecolour::Bluish, 0);
  ASSERT_TRUE(moved);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 21; ++x) {
      ASSERT_EQ(PixelAt<Bgr24>(moved, x, y), InDrawnEllipse(x + 4, y) ? recoloured : source) << x << ", " << y;
    }
  }
  // An ellipse far larger than the picture covers all of it, with no overflow of its extreme coordinates.
  const DIBHandle huge = IP_RedeyeEllipseDIB(MakeFlat(21, 13, source), 255, {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                             RedEyeRecolour::Bluish, 0);
  ASSERT_TRUE(huge);
  EXPECT_EQ(RowsOf<Bgr24>(huge), RowsOf<Bgr24>(MakeFlat(21, 13, recoloured)));
}

TEST(RedEye, RecoloursThePupilButNotTheSkinAroundIt) {
  // I of the skin is about 0.42 and of the pupil 1.63; at level 128 the threshold lies between.
  const DIBHandle face = MakeFace<Bgr24>(41, 31, 17, 14, 5);
  const DIBHandle result = IP_RedeyeEllipseDIB(face, 128, {4, 2, 31, 27}, RedEyeRecolour::Bluish, 0);
  ASSERT_TRUE(result);
  // (200 + 2 x 60) / 5, green kept, max(30, 40).
  EXPECT_EQ(PixelAt<Bgr24>(result, 17, 14), Rgb8(64, 30, 40));
  EXPECT_EQ(PixelAt<Bgr24>(result, 21, 11), Rgb8(64, 30, 40));
  // A red neighbourhood may take in the skin next to the pupil, but no further.
  ExpectSkinKept<Bgr24>(result, face, 17, 14, 7);
}

TEST(RedEye, EllipseRefusesBadFormatsAndStopsWhenCancelled) {
  const DIBHandle face = MakeFace<Bgr24>(41, 31, 17, 14, 5);
  EXPECT_FALSE(IP_RedeyeEllipseDIB(face, 128, {4, 2, 31, 27}, RedEyeRecolour::Bluish, 0, CancelAtOnce()));
  EXPECT_FALSE(IP_RedeyeEllipseDIB(MakeScene(41, 31, PF_Grey8), 128, {4, 2, 31, 27}, RedEyeRecolour::Bluish, 0));
  EXPECT_FALSE(IP_RedeyeEllipse(*face, *NewDIB(41, 31, PF_RGBA64), 128, {4, 2, 31, 27}, RedEyeRecolour::Bluish, 0));
  // An area beyond the picture, or inverted, leaves a copy.
  EXPECT_TRUE(SameImage(IP_RedeyeEllipseDIB(face, 128, {-50, 2, -10, 27}, RedEyeRecolour::Bluish, 0), face));
  EXPECT_TRUE(SameImage(IP_RedeyeEllipseDIB(face, 128, {31, 27, 4, 2}, RedEyeRecolour::Bluish, 0), face));
  ProgressLog log;
  EXPECT_TRUE(IP_RedeyeEllipseDIB(face, 128, {4, 2, 31, 27}, RedEyeRecolour::Bluish, 0, log.Get()));
  EXPECT_EQ(log.Calls().back(), ProgressLog::Call(30, 31));
}

}  // namespace
}  // namespace qor
