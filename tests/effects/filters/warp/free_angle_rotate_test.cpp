#include "effects/filters/warp/free_angle_rotate.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "image/format_conversion.h"
#include "imaging/point_geometry.h"
#include "imaging/sample.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 9 x 5 pixels that say where they come from: red 10 + 20x, green 10 + 40y, y counted from the bottom.
Bgr24 Marked(int x, int y) { return Rgb8(10 + 20 * x, 10 + 40 * y, 200); }

DIBHandle MarkedPicture() {
  return MakeImage<Bgr24>(9, 5, [](int x, int top) { return Marked(x, 4 - top); });
}

Bgr24 At(const DIBHandle& image, int x, int y) { return PixelAt<Bgr24>(image, x, image->GetHeight() - 1 - y); }

DIBHandle Rotate(const DIBHandle& source, double angle, WarpSampling sampling = WarpSampling::Nearest,
                 COLORREF background = 0) {
  CFreeAngleRotateParams params;
  params.Angle = angle;
  params.Sampling = sampling;
  params.Background = background;
  return CFreeAngleRotate().Apply(source, params);
}

TEST(FreeAngleRotate, CopiesAtAngleZeroAndTurnsAQuarterClockwise) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    const DIBHandle scene = MakeScene(9, 5, format);
    EXPECT_TRUE(SameImage(Rotate(scene, 0), scene)) << format;
    EXPECT_TRUE(SameImage(Rotate(scene, 360), scene)) << format;
    // Wider and taller than the tiles that the bicubic reading works in.
    const DIBHandle noise = MakeNoise(301, 37, format, 3);
    EXPECT_TRUE(SameImage(Rotate(noise, 0), noise)) << format;
  }

  // 90 degrees on 9 x 5 gives 5 x 9. About the centres (4.5, 2.5) and (2.5, 4.5) the pixel (x, y) reads
  // (9 - y, x), so the bottom row lies beyond the source and takes the background.
  const DIBHandle turned = Rotate(MarkedPicture(), 90, WarpSampling::Nearest, MakeColorRef(1, 2, 3));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->GetSize(), (SIZE{5, 9}));
  EXPECT_EQ(At(turned, 0, 8), Marked(1, 0));
  EXPECT_EQ(At(turned, 4, 8), Marked(1, 4));
  EXPECT_EQ(At(turned, 3, 2), Marked(7, 3));
  EXPECT_EQ(At(turned, 2, 0), Rgb8(1, 2, 3));

  // One turn more changes nothing.
  EXPECT_TRUE(SameImage(Rotate(MarkedPicture(), 450, WarpSampling::Bicubic),
                        Rotate(MarkedPicture(), 90, WarpSampling::Bicubic)));
  EXPECT_TRUE(SameImage(Rotate(MarkedPicture(), -330, WarpSampling::Bilinear),
                        Rotate(MarkedPicture(), 30, WarpSampling::Bilinear)));
}

TEST(FreeAngleRotate, FillsTheUncoveredCornersWithTheBackground) {
  // 45 degrees on 31 x 21 gives 36 x 36; its corners lie beyond the source. At 64 bits the source's fourth word
  // comes through, and the background's is 0.
  const DIBHandle source = MakeFlat(31, 21, Rgb16(1000, 2000, 3000, 777));
  for (const WarpSampling sampling : {WarpSampling::Nearest, WarpSampling::Bilinear, WarpSampling::Bicubic}) {
    SCOPED_TRACE(static_cast<int>(sampling));
    const DIBHandle turned = Rotate(source, 45, sampling, MakeColorRef(1, 2, 3));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->GetSize(), (SIZE{36, 36}));
    for (const POINT corner : {POINT{0, 0}, POINT{35, 0}, POINT{0, 35}, POINT{35, 35}}) {
      EXPECT_EQ(PixelAt<Rgba64>(turned, corner.x, corner.y), Rgb16(256, 512, 768, 0));
    }
    // Bilinear truncates what it weighs, which may lose a level of a flat picture.
    const Rgba64 middle = PixelAt<Rgba64>(turned, 18, 18);
    EXPECT_NEAR(middle.R, 1000, 1);
    EXPECT_NEAR(middle.G, 2000, 1);
    EXPECT_NEAR(middle.B, 3000, 1);
    EXPECT_NEAR(middle.A, 777, 1);
  }
}

TEST(FreeAngleRotate, BlendsTheBackgroundIntoTheEdgeWithBackgroundTaps) {
  // Bicubic with taps beyond the source taking the background: the edge pixels of a turned white picture on black
  // darken, where without the taps they stay white.
  CFreeAngleRotateParams params;
  params.Angle = 30;
  params.Background = MakeColorRef(0, 0, 0);
  const DIBHandle white = MakeFlat(21, 15, Rgb8(255, 255, 255));
  const DIBHandle plain = CFreeAngleRotate().Apply(white, params);
  params.BackgroundTaps = true;
  const DIBHandle blended = CFreeAngleRotate().Apply(white, params);
  ASSERT_TRUE(plain && blended);
  const Rows<Bgr24> plainRows = RowsOf<Bgr24>(plain);
  const Rows<Bgr24> blendedRows = RowsOf<Bgr24>(blended);
  int darkerInside = 0;
  int lighterOutside = 0;
  for (std::size_t y = 0; y < plainRows.size(); ++y) {
    for (std::size_t x = 0; x < plainRows[y].size(); ++x) {
      const int before = plainRows[y][x].G;
      const int after = blendedRows[y][x].G;
      darkerInside += before == 255 && after < 255;
      lighterOutside += before == 0 && after > 0;
      EXPECT_TRUE(before == 255 || before == 0);
    }
  }
  EXPECT_GT(darkerInside, 10);
  EXPECT_GT(lighterOutside, 10);
  EXPECT_EQ(PixelAt<Bgr24>(blended, 12, 11), Rgb8(255, 255, 255));

  // Far beyond the source every tap is the background, at either depth: the rows above and below the source too,
  // not its edge rows drawn out across the canvas. At 30 degrees 21 x 15 turns onto 25 x 23, whose corners and the
  // middles of the top and bottom rows lie more than two pixels beyond the turned picture.
  params.Background = MakeColorRef(10, 20, 30);
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const DIBHandle turned = CFreeAngleRotate().Apply(IP_ConvertDIB(white, format), params);
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->GetSize(), (SIZE{25, 23}));
    for (const POINT beyond : {POINT{0, 0}, POINT{24, 0}, POINT{0, 22}, POINT{24, 22}, POINT{3, 0}, POINT{21, 22}}) {
      SCOPED_TRACE(testing::Message() << beyond.x << ", " << beyond.y);
      if (format == PF_BGR24) {
        EXPECT_EQ(PixelAt<Bgr24>(turned, beyond.x, beyond.y), Rgb8(10, 20, 30));
      } else {
        EXPECT_EQ(PixelAt<Rgba64>(turned, beyond.x, beyond.y), Rgb16(2560, 5120, 7680, 2560));
      }
    }
  }
}

TEST(FreeAngleRotate, PutsPixelsWhereTheTurnedPointsGo) {
  // A white 3 x 3 dot on black, turned by the effect, has its middle where RotatePoints puts the dot's centre, up to
  // rounding.
  for (const double angle : {30.0, 90.0, 200.0, -45.0, 300.0}) {
    for (const POINT dot : {POINT{10, 5}, POINT{45, 30}, POINT{30, 20}}) {
      SCOPED_TRACE(testing::Message() << angle << " at " << dot.x << ", " << dot.y);
      const DIBHandle source = MakeDot(61, 41, dot);
      const DIBHandle turned = Rotate(source, angle);
      ASSERT_TRUE(turned);
      EXPECT_EQ(turned->GetSize(), RotatedBoundingSize({61, 41}, angle));
      double sumX = 0, sumY = 0;
      int count = 0;
      const Rows<Bgr24> rows = RowsOf<Bgr24>(turned);
      for (int y = 0; y < std::ssize(rows); ++y) {
        for (int x = 0; x < std::ssize(rows[y]); ++x) {
          if (rows[y][x].G == 255) sumX += x, sumY += y, ++count;
        }
      }
      ASSERT_GT(count, 0);
      std::array<POINT, 1> point{dot};
      RotatePoints({61, 41}, angle, point);
      EXPECT_NEAR(sumX / count, point[0].x, 1.0);
      EXPECT_NEAR(sumY / count, point[0].y, 1.0);
    }
  }
}

// Where a turn's source lies in its frame and which part of the canvas it makes, rows from the top; without them, the
// whole source is the frame and the whole canvas is made.
struct Placement {
  SIZE Frame;
  RECT SourceRect;
  RECT OutputRect;
};

// The bicubic turn as the sampler of one position reads each pixel (x, y) of the made part, rows from the bottom: the
// inverse turn about the centres of canvas and frame in single precision, moved into the source, and where that
// position rounds (ties to even) to no pixel of the source, the background.
template <class Pixel>
void ExpectEachPixelAsReadAlone(const DIBHandle& source, const DIBHandle& turned, double angle, COLORREF background,
                                std::optional<Placement> placement = std::nullopt) {
  const auto in = ReadView<Pixel>(*source);
  const auto out = ReadView<Pixel>(*turned);
  if (!placement) {
    const SIZE canvas = RotatedBoundingSize(in.Size(), angle);
    placement = Placement{in.Size(), {0, 0, in.Width(), in.Height()}, {0, 0, canvas.cx, canvas.cy}};
  }
  const SIZE frame = placement->Frame;
  const RECT from = placement->SourceRect;
  const RECT part = placement->OutputRect;
  const SIZE canvas = RotatedBoundingSize(frame, angle);
  ASSERT_EQ(out.Size(), (SIZE{part.right - part.left, part.bottom - part.top}));
  const auto phi = static_cast<float>(-(angle * 0.0174532925));
  const float sin = std::sin(phi), cos = std::cos(phi);
  int inside = 0, outside = 0;
  for (int y = 0; y < out.Height(); ++y) {
    for (int x = 0; x < out.Width(); ++x) {
      const float dx = static_cast<float>(part.left + x) - static_cast<float>(canvas.cx) * 0.5f;
      const float dy = static_cast<float>(canvas.cy - part.bottom + y) - static_cast<float>(canvas.cy) * 0.5f;
      const float sx = cos * dx + sin * dy + static_cast<float>(frame.cx) * 0.5f - static_cast<float>(from.left);
      const float sy =
          cos * dy - sin * dx + static_cast<float>(frame.cy) * 0.5f - static_cast<float>(frame.cy - from.bottom);
      Pixel expected = FromColorRef<Pixel>(background);
      if (in.Contains(RoundToEven(sx), RoundToEven(sy))) {
        ++inside;
        if constexpr (sizeof(Pixel) == 3) {
          expected = IP_SampleBicubic24(in, sx, sy, std::nullopt);
        } else {
          expected = IP_SampleBicubic64(in, sx, sy, Truncate(sy), std::nullopt);
        }
      } else {
        ++outside;
      }
      ASSERT_EQ(out(x, y), expected) << x << ", " << y;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
}

TEST(FreeAngleRotate, ReadsEveryPixelAsTheSamplerOfOnePositionDoes) {
  // Wider than a tile of the bicubic reading (256 columns) and taller than one (16 rows); turned so that runs of a
  // tile row lie wholly inside, wholly outside and across the edges. Both copies of the sampler's kernel.
  for (const SIZE size : {SIZE{301, 37}, SIZE{45, 67}}) {
    for (const double angle : {5.0, 30.0, 183.0, 290.0}) {
      for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
        for (const bool plainOnly : {false, true}) {
          SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << " at " << angle << ", " << format
                                          << (plainOnly ? ", plain" : ""));
          const DIBHandle source = MakeNoise(size.cx, size.cy, format, 11);
          CFreeAngleRotateParams params;
          params.Angle = angle;
          params.Background = MakeColorRef(10, 20, 30);
          std::optional<PlainKernelsOnly> plain;
          if (plainOnly) plain.emplace();
          const DIBHandle turned = CFreeAngleRotate().Apply(source, params);
          ASSERT_TRUE(turned);
          if (format == PF_BGR24) {
            ExpectEachPixelAsReadAlone<Bgr24>(source, turned, angle, params.Background);
          } else {
            ExpectEachPixelAsReadAlone<Rgba64>(source, turned, angle, params.Background);
          }
        }
      }
    }
  }

  // A part of a frame, turned into a part of the canvas that crosses its edges: the source's place in the frame and the
  // part's place in the canvas move every position.
  const Placement placed{{301, 61}, {17, 5, 290, 52}, {-9, -4, 260, 60}};
  for (const double angle : {33.0, 200.0}) {
    for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
      for (const bool plainOnly : {false, true}) {
        SCOPED_TRACE(testing::Message() << "part at " << angle << ", " << format << (plainOnly ? ", plain" : ""));
        const DIBHandle source = MakeNoise(273, 47, format, 5);
        CFreeAngleRotateParams params;
        params.Angle = angle;
        params.Background = MakeColorRef(10, 20, 30);
        params.UseSourceRect = true;
        params.FrameSize = placed.Frame;
        params.SourceRect = placed.SourceRect;
        params.UseOutputRect = true;
        params.OutputRect = placed.OutputRect;
        std::optional<PlainKernelsOnly> plain;
        if (plainOnly) plain.emplace();
        const DIBHandle turned = CFreeAngleRotate().Apply(source, params);
        ASSERT_TRUE(turned);
        if (format == PF_BGR24) {
          ExpectEachPixelAsReadAlone<Bgr24>(source, turned, angle, params.Background, placed);
        } else {
          ExpectEachPixelAsReadAlone<Rgba64>(source, turned, angle, params.Background, placed);
        }
      }
    }
  }

  // A part of the canvas some 2^31 columns away, on either side, lies wholly beyond the source; its columns there are
  // beyond 32-bit integers as well.
  const int kMax = std::numeric_limits<int>::max();
  const int kMin = std::numeric_limits<int>::min();
  for (const RECT part : {RECT{kMax - 40, 0, kMax - 7, 3}, RECT{kMin + 5, 0, kMin + 38, 3}}) {
    CFreeAngleRotateParams params;
    params.Angle = 5;
    params.Background = MakeColorRef(10, 20, 30);
    params.UseOutputRect = true;
    params.OutputRect = part;
    const DIBHandle turned = CFreeAngleRotate().Apply(MakeNoise(45, 67, PF_BGR24, 11), params);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->GetSize(), (SIZE{33, 3}));
    for (const auto& row : RowsOf<Bgr24>(turned)) {
      for (const Bgr24 pixel : row) EXPECT_EQ(pixel, Rgb8(10, 20, 30));
    }
  }
}

TEST(FreeAngleRotate, MakesAPartOfTheCanvasOrTurnsAPartOfAFrame) {
  // 30 degrees on 9 x 5 gives 10 x 8; a region of it is the same cut of the whole.
  CFreeAngleRotateParams params;
  params.Angle = 30;
  const DIBHandle source = MakeScene(9, 5);
  const DIBHandle whole = CFreeAngleRotate().Apply(source, params);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetSize(), (SIZE{10, 8}));
  params.UseOutputRect = true;
  params.OutputRect = {2, 1, 7, 4};
  const DIBHandle part = CFreeAngleRotate().Apply(source, params);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->GetSize(), (SIZE{5, 3}));
  EXPECT_EQ(CFreeAngleRotate().GetOutputSize(source, params), (SIZE{10, 8}));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt<Bgr24>(part, x, y), PixelAt<Bgr24>(whole, x + 2, y + 1));
  }

  // The columns 3 to 7 and rows 1 to 3 (from the top) of the marked picture, turned as a part of it: every pixel
  // that they cover is the whole picture's turned pixel.
  // (At 37 degrees no position falls on a half, where rounding to even would tell the two apart.)
  CFreeAngleRotateParams framed;
  framed.Angle = 37;
  framed.Sampling = WarpSampling::Nearest;
  framed.Background = MakeColorRef(1, 2, 3);
  framed.UseSourceRect = true;
  framed.SourceRect = {3, 1, 8, 4};
  framed.FrameSize = {9, 5};
  const DIBHandle crop = MakeImage<Bgr24>(5, 3, [](int x, int top) { return Marked(x + 3, 3 - top); });
  const DIBHandle turnedPart = CFreeAngleRotate().Apply(crop, framed);
  framed.UseSourceRect = false;
  const DIBHandle turnedWhole = CFreeAngleRotate().Apply(MarkedPicture(), framed);
  ASSERT_TRUE(turnedPart && turnedWhole);
  ASSERT_EQ(turnedPart->GetSize(), turnedWhole->GetSize());
  const Rows<Bgr24> partRows = RowsOf<Bgr24>(turnedPart);
  const Rows<Bgr24> wholeRows = RowsOf<Bgr24>(turnedWhole);
  int covered = 0;
  for (std::size_t y = 0; y < partRows.size(); ++y) {
    for (std::size_t x = 0; x < partRows[y].size(); ++x) {
      if (partRows[y][x] == Rgb8(1, 2, 3)) continue;
      EXPECT_EQ(partRows[y][x], wholeRows[y][x]);
      ++covered;
    }
  }
  EXPECT_GE(covered, 10);
}

TEST(FreeAngleRotate, WritesEveryPixelOfTheDestination) {
  // A small turn maps the first column to positions just below 0; they read the edge, as every other pixel of the
  // destination is written.
  CFreeAngleRotateParams params;
  params.Angle = 0.5;
  params.Sampling = WarpSampling::Bilinear;
  params.Background = MakeColorRef(0, 0, 255);
  const DIBHandle source = MakeFlat(41, 31, Rgb8(0, 255, 0));
  const SIZE size = RotatedBoundingSize({41, 31}, 0.5);
  params.m_Destination = MakeFlat(size.cx, size.cy, Rgb8(255, 0, 0));
  const DIBHandle turned = CFreeAngleRotate().Apply(source, params);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned, params.m_Destination);
  for (const auto& row : RowsOf<Bgr24>(turned)) {
    for (const Bgr24 pixel : row) EXPECT_NE(pixel, Rgb8(255, 0, 0));
  }
  // A destination of another size is refused.
  params.m_Destination = MakeFlat(size.cx + 1, size.cy, Rgb8(255, 0, 0));
  EXPECT_FALSE(CFreeAngleRotate().Apply(source, params));
}

TEST(FreeAngleRotate, ReportsRowsAndFailsWhenCancelledOrGivenAnotherDepth) {
  for (const SIZE size : {SIZE{1, 1}, SIZE{2, 3}, SIZE{9, 5}}) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << " on " << threads);
      for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
        const DIBHandle source = MakeScene(size.cx, size.cy, format);
        CFreeAngleRotateParams params;
        params.Angle = 17;
        ProgressLog log;
        params.SetProgress(log.Get());
        const DIBHandle turned = WithThreads(threads, [&] { return CFreeAngleRotate().Apply(source, params); });
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->GetPixelFormat(), format);
        // Rows done of the destination's height; the last report is the last row only on one thread.
        if (threads == 1) {
          EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{turned->GetHeight(), turned->GetHeight()}));
        }
        params.SetProgress(CancelAtOnce());
        EXPECT_FALSE(WithThreads(threads, [&] { return CFreeAngleRotate().Apply(source, params); }));
      }
    }
  }
  CFreeAngleRotateParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CFreeAngleRotate().Apply(MakeScene(9, 5, PF_Grey8), unconverted));
  EXPECT_TRUE(CFreeAngleRotate().ApplyWithDefaults(MakeScene(9, 5, PF_Grey8)));
  // Bicubic by default, without background taps or rectangles.
  const CFreeAngleRotateParams defaults;
  EXPECT_EQ(defaults.Sampling, WarpSampling::Bicubic);
  EXPECT_FALSE(defaults.BackgroundTaps || defaults.UseSourceRect || defaults.UseOutputRect);
  EXPECT_EQ(CFreeAngleRotate().GetFilterID(), 21);
}

TEST(FreeAngleRotate, RefusesAnOutputBeyondTwoGibibytes) {
  // 26755 x 26755 x 3 bytes passes 2^31 - 1 (26754 x 26754 x 3 would not).
  CFreeAngleRotateParams params;
  params.UseOutputRect = true;
  params.OutputRect = {0, 0, 26755, 26755};
  EXPECT_FALSE(CFreeAngleRotate().Apply(MakeScene(9, 5, PF_BGR24), params));
  params.OutputRect = {0, 0, 26755, 3};
  EXPECT_TRUE(CFreeAngleRotate().Apply(MakeScene(9, 5, PF_BGR24), params));
  // At 8 bytes a pixel the limit comes sooner: 16385 x 16385 x 8 passes 2^31.
  params.OutputRect = {0, 0, 16385, 16385};
  EXPECT_FALSE(CFreeAngleRotate().Apply(MakeScene(9, 5, PF_RGBA64), params));
}

}  // namespace
}  // namespace qor
