#include "videofilter/frame_resize.h"

#include "imaging/resample.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

/// Every pixel tells where it came from: red from the column, green from the row (from the top).
DIBHandle Coded(int width, int height) {
  return MakeImage<Bgr24>(width, height, [](int x, int y) { return Rgb8(10 + 3 * x, 20 + 2 * y, 7); });
}

constexpr Bgr24 kBlack{0, 0, 0};

/// The source resampled by Lanczos-3 to a size, as the resize modes must do it.
DIBHandle Resampled(const DIBHandle& source, int width, int height) {
  DIBHandle target = NewDIB({width, height, 24});
  EXPECT_TRUE(IP_Resample(*source, *target, ResampleMethod::Lanczos3));
  return target;
}

/// Whether the result shows `picture` with its top left pixel at (left, top) and black everywhere else.
testing::AssertionResult ShowsOnBlack(const DIBHandle& result, const DIBHandle& picture, int left, int top) {
  if (!result) return testing::AssertionFailure() << "no result";
  for (int y = 0; y < result->GetHeight(); ++y) {
    for (int x = 0; x < result->GetWidth(); ++x) {
      const bool inside = picture->IsInside(x - left, y - top);
      const Bgr24 expected = inside ? PixelAt<Bgr24>(picture, x - left, y - top) : kBlack;
      if (PixelAt<Bgr24>(result, x, y) != expected) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top";
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(FrameResize, StridesAndImageBytesFollowWidthAndHeight) {
  EXPECT_EQ(ComputeStride(7, 24), 24u);
  EXPECT_EQ(ComputeStride(5, 24), 16u);
  EXPECT_EQ(ComputeStride(1, 1), 4u);
  EXPECT_EQ(ComputeStride(-3, 24), 0u);
  EXPECT_EQ(ComputeImageBytes(5, -7, 24), 112u);
  EXPECT_EQ(ComputeImageBytes(100000, 100000, 24), 30000000000u);
}

TEST(FrameResize, FitAspectScalesTheSideThatTheBoxLimits) {
  struct Case {
    int boxWidth, boxHeight, width, height;
    bool enlarge;
    SIZE fitted;
  };
  for (const Case& c : {
           Case{640, 480, 320, 240, true, {640, 480}},
           Case{480, 480, 640, 480, true, {480, 360}},
           Case{480, 480, 640, 360, true, {480, 270}},
           Case{9, 9, 15, 5, true, {9, 3}},
           Case{5, 5, 9, 5, true, {5, 3}},  // 2.78 rounds up
           Case{100, 100, 50, 40, false, {50, 40}},
           Case{100, 100, 200, 40, false, {100, 20}},
           Case{0, 100, 200, 40, true, {200, 40}},
       }) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " into " << c.boxWidth << " x " << c.boxHeight);
    EXPECT_EQ(FitAspect(c.boxWidth, c.boxHeight, c.width, c.height, c.enlarge), c.fitted);
  }
}

TEST(FrameResize, StretchIsTheLanczosResampling) {
  const DIBHandle source = MakeScene(9, 5);
  EXPECT_TRUE(SameImage(ResizeByFlag(source, {4, 7}, kResizeStretch), Resampled(source, 4, 7)));
}

TEST(FrameResize, CropOrPadCentresTheSource) {
  const DIBHandle source = Coded(100, 50);
  // Columns 10..89, placed from memory row 10: 10 black rows at the bottom and at the top.
  const DIBHandle result = ResizeByFlag(source, {80, 70}, kResizeCropOrPad);
  ASSERT_TRUE(result);
  EXPECT_EQ(PixelAt<Bgr24>(result, 0, 10), PixelAt<Bgr24>(source, 10, 0));
  EXPECT_EQ(PixelAt<Bgr24>(result, 79, 59), PixelAt<Bgr24>(source, 89, 49));
  EXPECT_EQ(PixelAt<Bgr24>(result, 40, 9), kBlack);
  EXPECT_EQ(PixelAt<Bgr24>(result, 40, 60), kBlack);

  struct Case {
    SIZE from, to;
    RECT kept;  // Of the source, rows from the top.
    POINT at;   // Where its top left pixel lands.
  };
  for (const Case& c : {
           Case{{9, 4}, {5, 8}, {2, 0, 7, 4}, {0, 2}},  // Narrower and taller: the extra row goes on top.
           Case{{5, 8}, {9, 3}, {0, 2, 5, 5}, {2, 0}},  // Wider and lower.
           Case{{7, 5}, {3, 2}, {2, 1, 5, 3}, {0, 0}},  // Smaller both ways.
           Case{{3, 2}, {8, 5}, {0, 0, 3, 2}, {2, 2}},  // Larger both ways.
       }) {
    SCOPED_TRACE(testing::Message() << c.from.cx << " x " << c.from.cy << " into " << c.to.cx << " x " << c.to.cy);
    const DIBHandle picture = Coded(c.from.cx, c.from.cy);
    const DIBHandle kept = MakeImage<Bgr24>(c.kept.right - c.kept.left, c.kept.bottom - c.kept.top, [&](int x, int y) {
      return PixelAt<Bgr24>(picture, x + c.kept.left, y + c.kept.top);
    });
    const DIBHandle resized = ResizeByFlag(picture, c.to, kResizeCropOrPad);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->GetSize(), c.to);
    EXPECT_TRUE(ShowsOnBlack(resized, kept, c.at.x, c.at.y));
  }
}

TEST(FrameResize, LetterboxFitsThePictureIntoBlackBands) {
  struct Case {
    SIZE from, to, fitted;
    POINT at;
  };
  for (const Case& c : {
           Case{{15, 5}, {9, 9}, {9, 3}, {0, 3}},
           Case{{5, 9}, {8, 5}, {3, 5}, {2, 0}},  // The odd column of black goes to the right.
           // 480-wide frames fit a picture of 4:3 pixels: 320 x 240 fills 480 x 480, and 640 x 360 keeps 360 rows.
           Case{{320, 240}, {480, 480}, {480, 480}, {0, 0}}, Case{{640, 360}, {480, 480}, {480, 360}, {0, 60}},
           Case{{90, 72}, {480, 576}, {480, 576}, {0, 0}},  // A plain fit would give 480 x 384.
       }) {
    SCOPED_TRACE(testing::Message() << c.from.cx << " x " << c.from.cy << " into " << c.to.cx << " x " << c.to.cy);
    const DIBHandle source = MakeScene(c.from.cx, c.from.cy);
    EXPECT_TRUE(ShowsOnBlack(ResizeByFlag(source, c.to, kResizeLetterbox), Resampled(source, c.fitted.cx, c.fitted.cy),
                             c.at.x, c.at.y));
  }
}

TEST(FrameResize, FillCoversTheTargetAndKeepsTheCentre) {
  // 64 x 48 into 48 x 48 scales to 64 x 48, its own size, and keeps columns 8..55.
  const DIBHandle source = Coded(64, 48);
  const DIBHandle square = ResizeByFlag(source, {48, 48}, kResizeFill);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->GetSize(), (SIZE{48, 48}));
  EXPECT_EQ(PixelAt<Bgr24>(square, 0, 0), PixelAt<Bgr24>(source, 8, 0));
  EXPECT_EQ(PixelAt<Bgr24>(square, 47, 47), PixelAt<Bgr24>(source, 55, 47));

  // 9 x 5 into 5 x 5: the fit 5 x 3 grows to 8 x 5 (8.33 rounded), of which columns 1..5 are kept.
  const DIBHandle scene = MakeScene(9, 5);
  const DIBHandle scaled = Resampled(scene, 8, 5);
  const DIBHandle expected = MakeImage<Bgr24>(5, 5, [&](int x, int y) { return PixelAt<Bgr24>(scaled, x + 1, y); });
  EXPECT_TRUE(SameImage(ResizeByFlag(scene, {5, 5}, kResizeFill), expected));

  // 7 x 3 into 4 x 6: the fit 4 x 2 (1.71 rounded) grows to 12 x 6, of which columns 4..7 are kept.
  const DIBHandle wide = MakeScene(7, 3);
  const DIBHandle tall = Resampled(wide, 12, 6);
  EXPECT_TRUE(SameImage(ResizeByFlag(wide, {4, 6}, kResizeFill),
                        MakeImage<Bgr24>(4, 6, [&](int x, int y) { return PixelAt<Bgr24>(tall, x + 4, y); })));
}

TEST(FrameResize, FillResamplesOnlyTheCentreButGivesTheCutOfTheWholeCover) {
  // The covering sizes worked out by hand; the expected frame is the cover resampled whole and its centre cut out,
  // its bottom row (cy - H) / 2 rows up from the cover's.
  struct Case {
    SIZE from, to, cover;
  };
  for (const Case& c : {
           Case{{3, 17}, {31, 3}, {31, 93}},     // Fit 1 x 3 (0.53 rounded), grown to the width.
           Case{{33, 4}, {5, 7}, {35, 7}},       // Fit 5 x 1 (0.61 rounded), grown to the height.
           Case{{9, 17}, {129, 1}, {129, 129}},  // One row of a Lanczos cover, though the frame itself is one row.
           Case{{9, 5}, {2, 2}, {4, 2}},         // A cover lower than the kernel's reach: the box on both axes.
           Case{{23, 17}, {41, 29}, {41, 30}},   // Fit 39 x 29, grown to 41 x 30 (30.49).
           Case{{64, 47}, {7, 9}, {13, 9}},      // Reduced: fit 7 x 5, grown to 13 x 9 (12.6).
       }) {
    SCOPED_TRACE(testing::Message() << c.from.cx << " x " << c.from.cy << " into " << c.to.cx << " x " << c.to.cy);
    const DIBHandle source = MakeScene(c.from.cx, c.from.cy);
    const DIBHandle cover = Resampled(source, c.cover.cx, c.cover.cy);
    const DIBHandle expected = NewDIB({c.to.cx, c.to.cy, 24});
    CopyPixels(ReadView<Bgr24>(*cover).Window((c.cover.cx - c.to.cx) / 2, (c.cover.cy - c.to.cy) / 2, c.to.cx, c.to.cy),
               WriteView<Bgr24>(*expected));
    EXPECT_TRUE(SameImage(ResizeByFlag(source, c.to, kResizeFill), expected));
  }
}

TEST(FrameResize, LetterboxAndFillStretchWhenTheirScaledImageCannotBeHad) {
  const DIBHandle source = MakeScene(15, 5);
  const DIBHandle stretched = Resampled(source, 9, 9);
  for (const int mode : {kResizeLetterbox, kResizeFill}) {
    SCOPED_TRACE(mode);
    const FailingAllocation failing;
    const DIBHandle result = ResizeByFlag(source, {9, 9}, mode);
    EXPECT_TRUE(failing.Happened());
    EXPECT_TRUE(SameImage(result, stretched));
  }
}

TEST(FrameResize, SameSizeIsACopyInTheUnscaledModes) {
  const DIBHandle source = MakeScene(7, 5);
  for (const int mode : {kResizeCropOrPad, kResizeLetterbox, kResizeFill}) {
    SCOPED_TRACE(mode);
    const DIBHandle result = ResizeByFlag(source, {7, 5}, mode);
    EXPECT_TRUE(SameImage(result, source));
    EXPECT_NE(result, source);
  }
}

TEST(FrameResize, RefusesWhatItCannotMake) {
  const DIBHandle source = MakeScene(7, 5);
  EXPECT_FALSE(ResizeByFlag(source, {7, 5}, 4));
  EXPECT_FALSE(ResizeByFlag(source, {7, 5}, -1));
  EXPECT_FALSE(ResizeByFlag(source, {0, 5}, kResizeStretch));
  EXPECT_FALSE(ResizeByFlag(source, {7, -5}, kResizeCropOrPad));
  EXPECT_FALSE(ResizeByFlag(MakeScene(7, 5, PF_RGBA64), {3, 3}, kResizeStretch));
  EXPECT_FALSE(ResizeByFlag({}, {3, 3}, kResizeStretch));
  // A picture far longer than the target still gets a row.
  const DIBHandle line = ResizeByFlag(MakeScene(400, 1), {9, 9}, kResizeLetterbox);
  ASSERT_TRUE(line);
  EXPECT_EQ(PixelAt<Bgr24>(line, 4, 3), kBlack);
  EXPECT_NE(PixelAt<Bgr24>(line, 4, 4), kBlack);
}

}  // namespace
}  // namespace qor
