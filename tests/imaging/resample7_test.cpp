#include "imaging/resample7.h"

#include <cmath>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// A lopsided picture (x, y from the top) with a diagonal edge between a warm side, whose hues lie where the colour
// switch matters, and a blue one. Wider pictures repeat its ramps.
Bgr24 EdgeColour(int x, int y) {
  const int u = x % 9;
  const int v = y % 8;
  if (x + 2 * y > 9) return Rgb8(200 + 3 * u, 150 + 2 * v, 120 + u);
  return Rgb8(30 + 5 * v, 60 + u, 190 - 4 * u);
}

DIBHandle EdgePicture(int width = 9, int height = 8) { return MakeImage<Bgr24>(width, height, EdgeColour); }

// The same at 16 bits, with low bytes of its own in each channel.
DIBHandle DeepEdgePicture(int width = 9, int height = 8) {
  return MakeImage<Rgba64>(width, height, [](int x, int y) {
    const Bgr24 c = EdgeColour(x, y);
    return Rgb16(c.R * 256 + x, c.G * 256 + y, c.B * 256 + 7, 4321);
  });
}

DIBHandle Resampled7(const DIBHandle& source, int width, int height, Resample7Settings settings = {},
                     const Progress& progress = {}) {
  DIBHandle target = NewDIB({width, height, source->GetBitCount()});
  return IP_Resample7(*source, *target, settings, progress) ? target : DIBHandle{};
}

struct Expected {
  int X, Y;  // From the top.
  int R, G, B;
};

// Values of a reference written from the rules alone, in double precision with the single-precision scale factors
// and positions; the comments name the steps of the second pass that each channel (R, G, B) went through.
void ExpectPixels(const DIBHandle& image, std::span<const Expected> expected, int tolerance) {
  ASSERT_TRUE(image);
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "at " << e.X << ", " << e.Y);
    int r, g, b;
    if (image->GetBitCount() == 24) {
      const Bgr24 p = PixelAt<Bgr24>(image, e.X, e.Y);
      r = p.R, g = p.G, b = p.B;
    } else {
      const Rgba64 p = PixelAt<Rgba64>(image, e.X, e.Y);
      r = p.R, g = p.G, b = p.B;
    }
    EXPECT_NEAR(r, e.R, tolerance);
    EXPECT_NEAR(g, e.G, tolerance);
    EXPECT_NEAR(b, e.B, tolerance);
  }
}

TEST(Resample7Tables, HoldTheirKernelsAndLevels) {
  EXPECT_EQ(LanczosKernel(0), 1.0f);
  EXPECT_EQ(LanczosKernel(3), 0.0f);
  EXPECT_EQ(LanczosKernel(-3.5f), 0.0f);
  EXPECT_NEAR(LanczosKernel(1.5f), -0.1351, 1e-4);  // sinc(1.5) sinc(0.5) = -(2 / 3pi)(2 / pi)
  EXPECT_NEAR(LanczosKernel(-2.5f), 0.0243, 1e-4);

  const Resample7Tables& tables = GetResample7Tables();
  EXPECT_EQ(tables.LanczosFixed[0], 1024);
  EXPECT_EQ(tables.Lanczos[0], 1.0f);
  // Entry 384 is x = 1.5: -0.1351 x 1024 = -138.3, and + 0.5 truncated toward zero is -137.
  EXPECT_EQ(tables.LanczosFixed[384], -137);
  EXPECT_EQ(tables.KeysFixed[0], 1024);
  EXPECT_EQ(tables.KeysFixed[128], 576);  // x = 0.5: 0.1875 - 0.625 + 1 = 0.5625
  EXPECT_EQ(tables.KeysFixed[384], -63);  // x = 1.5: -1.6875 + 5.625 - 6 + 2 = -0.0625; -64 + 0.5 truncated
  EXPECT_EQ(tables.LevelLog[0], 0);
  EXPECT_EQ(tables.LevelLog[9], 106);
  EXPECT_EQ(tables.LevelLog[255], 255);
}

TEST(Resample7Tables, IterativeHypotStopsAtItsTolerance) {
  // One step from (4, 3): r = 9 / 16, s = 9 / 73, p = 4 (1 + 18 / 73).
  EXPECT_NEAR(IterativeHypot(3, 4), 4 * (1 + 18.0 / 73), 1e-5);
  EXPECT_NEAR(IterativeHypot(-5, 12), 13, 0.01);
  EXPECT_EQ(IterativeHypot(0.005f, -0.004f), 0.004f);  // Both below the tolerance: the smaller one.
  EXPECT_EQ(IterativeHypot(0, 0), 0.0f);
}

TEST(Resample7, RefusesWithTheTargetUntouched) {
  struct Case {
    const char* Name;
    DIBHandle Source;
    SIZE Target;
    int TargetBits;
    double Sharpness;
  };
  const Case cases[] = {
      {"equal sizes", EdgePicture(), {9, 8}, 24, 0.5},
      {"16 bits", MakeFlat<Rgb555>(9, 8, {0x1234}), {17, 13}, 16, 0.5},
      {"32 bits", MakeFlat<Bgra32>(9, 8, {1, 2, 3, 4}), {17, 13}, 32, 0.5},
      {"depths differ", EdgePicture(), {17, 13}, 64, 0.5},
      {"source 7 wide", EdgePicture(7, 8), {17, 13}, 24, 0.5},
      {"target 7 high", EdgePicture(), {17, 7}, 24, 0.5},
      {"sharpness above 1.5", EdgePicture(), {17, 13}, 24, 1.6},
      {"sharpness below 0", EdgePicture(), {17, 13}, 24, -0.1},
      {"sharpness not a number", EdgePicture(), {17, 13}, 24, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DIBHandle target = MakeFromBytes(c.Target.cx, c.TargetBits, ByteRows(c.Target.cy, std::vector<std::uint8_t>{}));
    const ByteRows before = BytesOf(target);
    EXPECT_FALSE(IP_Resample7(*c.Source, *target, {c.Sharpness, true}));
    EXPECT_EQ(BytesOf(target), before);
  }
  const DIBHandle image = EdgePicture(17, 13);
  EXPECT_FALSE(IP_Resample7(*image, *image, {}));
}

TEST(Resample7, EnlargingRunsBothPasses) {
  const Expected sharpnessHalf[] = {
      {0, 12, 200, 164, 120},  // Flat: the first pass's value.
      {0, 9, 203, 162, 119},   // Blended with Lanczos; green and blue then along the edge, and limited.
      {4, 9, 206, 161, 122},   // Skin hues: every gradient below the raised threshold.
      {0, 8, 191, 143, 136},   // Along the edge; blue wholly Lanczos first.
      {2, 8, 206, 156, 131},   //
      {5, 7, 209, 160, 119},   //
      {4, 6, 59, 77, 165},     //
      {10, 6, 218, 158, 125},  //
      {9, 3, 0, 52, 174},      // Below the neighbourhood: undershoot is not limited.
  };
  ExpectPixels(Resampled7(EdgePicture(), 17, 13, {0.5, true}), sharpnessHalf, 0);

  // Without the colour switch the warm pixels are sharpened too.
  const Expected noColourClass[] = {{10, 6, 218, 158, 124}, {0, 8, 191, 143, 136}};
  ExpectPixels(Resampled7(EdgePicture(), 17, 13, {0.5, false}), noColourClass, 0);

  const Expected catmullRom[] = {{0, 9, 203, 162, 115}, {0, 8, 201, 148, 132}, {4, 6, 50, 72, 167}, {9, 3, 0, 46, 174}};
  ExpectPixels(Resampled7(EdgePicture(), 17, 13, {1.5, false}), catmullRom, 0);

  // Below 0.5 the spread grows and the edge threshold falls.
  const Expected soft[] = {{4, 9, 204, 160, 122}, {0, 8, 188, 141, 137}, {9, 3, 0, 56, 173}};
  ExpectPixels(Resampled7(EdgePicture(), 17, 13, {0.2, true}), soft, 0);

  // Equal widths and a taller target count as enlarging.
  const Expected taller[] = {{3, 4, 3, 53, 181}, {7, 4, 224, 156, 126}};
  ExpectPixels(Resampled7(EdgePicture(), 9, 12, {1.0, false}), taller, 0);
}

TEST(Resample7, EnlargesDeepImagesInFloatsAndClearsTheFourthWord) {
  const DIBHandle result = Resampled7(DeepEdgePicture(), 17, 13);
  // The reference sums in double precision, the routine in single.
  const Expected expected[] = {
      {0, 12, 51220, 41971, 30733}, {0, 9, 51969, 41478, 29769}, {4, 9, 52602, 41113, 31228},
      {0, 8, 48992, 36854, 34307},  {4, 6, 15047, 19656, 42154}, {9, 3, 0, 12431, 44551},
  };
  ExpectPixels(result, expected, 4);
  for (const auto& row : RowsOf<Rgba64>(result)) {
    for (const Rgba64& pixel : row) ASSERT_EQ(pixel.A, 0);
  }
}

TEST(Resample7, FlatStaysFlatThroughBothPasses) {
  // The cubic weights at these positions add up to slightly less than one in floats, so 51200 becomes 51199 in
  // places; the second pass changes nothing where the neighbourhood is flat.
  const Rows<Bgr24> grey = RowsOf<Bgr24>(Resampled7(MakeFlat<Bgr24>(9, 8, Rgb8(200, 200, 200)), 17, 13));
  ASSERT_EQ(grey.size(), 13u);
  for (const auto& row : grey) EXPECT_THAT(row, testing::Each(Rgb8(200, 200, 200)));
  for (const auto& row : RowsOf<Rgba64>(Resampled7(MakeFlat<Rgba64>(9, 8, Rgb16(51200, 51200, 51200)), 17, 13))) {
    for (const Rgba64& pixel : row) {
      EXPECT_TRUE(pixel.R == pixel.G && pixel.G == pixel.B && (pixel.R == 51200 || pixel.R == 51199)) << pixel.R;
    }
  }
}

TEST(Resample7, ReducingToTwoThirdsStretchesTheKeysCubic) {
  // 30 to 20 is exactly two thirds: the stretched path on both axes. 30 to 21 takes the cubic path.
  const Expected stretched[] = {
      {0, 0, 32, 60, 189}, {7, 3, 204, 159, 121}, {12, 5, 205, 162, 122}, {19, 8, 204, 156, 121}};
  ExpectPixels(Resampled7(EdgePicture(30, 12), 20, 9), stretched, 1);
  const Expected cubic[] = {{0, 0, 31, 60, 189}, {7, 3, 204, 158, 121}, {12, 5, 215, 163, 125}, {20, 8, 205, 156, 122}};
  ExpectPixels(Resampled7(EdgePicture(30, 12), 21, 9), cubic, 0);
}

TEST(Resample7, GrowingOneSideAndShrinkingTheOtherRunsTheFirstPassAlone) {
  // 21 x 11 to 30 x 9: the cubic path (9 > 11 x 2 / 3), wider but lower, so no second pass. The values are those of
  // an independent reference of the cubic pass.
  const Expected expected[] = {{0, 0, 30, 60, 190},    {7, 3, 215, 158, 124},  {12, 4, 217, 160, 125},
                               {29, 8, 206, 153, 122}, {20, 2, 215, 155, 125}, {3, 6, 206, 158, 122}};
  ExpectPixels(Resampled7(EdgePicture(21, 11), 30, 9, {0.5, true}), expected, 0);
}

TEST(Resample7, ReducesDeepImagesThroughTheStretchedKeysCubic) {
  // 30 x 12 to 20 x 8 is two thirds both ways: the stretched path, summed in floats with the float table; the
  // reference sums in double precision.
  const DIBHandle result = Resampled7(DeepEdgePicture(30, 12), 20, 8);
  const Expected expected[] = {{0, 0, 8241, 15399, 48494},
                               {7, 3, 52188, 40965, 31053},
                               {12, 5, 52408, 39113, 31124},
                               {19, 7, 52258, 39870, 31070},
                               {4, 1, 42206, 32814, 35369}};
  ExpectPixels(result, expected, 2);
  for (const auto& row : RowsOf<Rgba64>(result)) {
    for (const Rgba64& pixel : row) ASSERT_EQ(pixel.A, 0);
  }
}

TEST(Resample7, AnEmptyWindowTakesTheNearestPixel) {
  // 8 to 32 across beside 30 to 10 down: the radius across is 0.5, so column 0 (position 0) has no tap, and takes
  // source column 0 of the nearest row: target row 9 from the bottom sits at 27, which is row 2 from the top,
  // coloured (30 + 5 x 2, 60, 190).
  const DIBHandle result = Resampled7(EdgePicture(8, 30), 32, 10);
  const Expected expected[] = {
      {0, 0, 40, 60, 190}, {2, 4, 203, 162, 121}, {5, 9, 203, 160, 121}, {31, 9, 221, 160, 127}};
  ExpectPixels(result, expected, 0);
}

TEST(Resample7, TheThreadCountChangesNoByte) {
  for (const PixelFormatCode format : {PF_BGR24, PF_RGBA64}) {
    const DIBHandle source = MakeScene(61, 47, format);
    for (const SIZE size : {SIZE{97, 83}, SIZE{33, 29}, SIZE{20, 60}}) {
      const DIBHandle one = WithThreads(1, [&] { return Resampled7(source, size.cx, size.cy); });
      const DIBHandle many = WithThreads(4, [&] { return Resampled7(source, size.cx, size.cy); });
      EXPECT_TRUE(SameImage(many, one)) << format << " to " << size.cx << " x " << size.cy;
    }
  }
}

TEST(Resample7, ReportsEachPassAndStopsWhenCancelled) {
  const ScopedThreads oneThread(1);  // Only the calling thread reports.
  ProgressLog log;
  ASSERT_TRUE(Resampled7(EdgePicture(), 17, 13, {}, log.Get()));
  ASSERT_EQ(log.Calls().size(), 26u);
  EXPECT_EQ(log.Calls().front(), std::pair(0, 65));
  EXPECT_EQ(log.Calls()[12], std::pair(12, 65));
  EXPECT_EQ(log.Calls()[13], std::pair(17, 65));  // The second pass starts at the height, in steps of 4.
  EXPECT_EQ(log.Calls().back(), std::pair(65, 65));

  ProgressLog stretched;
  ASSERT_TRUE(Resampled7(EdgePicture(30, 12), 20, 9, {}, stretched.Get()));
  EXPECT_EQ(stretched.Calls().back(), std::pair(8, 9));

  for (const int cancelAt : {0, 13}) {
    ProgressLog cancelling(cancelAt);
    EXPECT_FALSE(Resampled7(EdgePicture(), 17, 13, {}, cancelling.Get()));
    EXPECT_EQ(std::ssize(cancelling.Calls()), cancelAt + 1);
  }
}

TEST(Resample7, ReadsImagesInStrips) {
  const DIBHandle source = MakeScene(41, 23, PF_RGBA64);
  DIBHandle target = InStrips(NewDIB({77, 51, 64}));
  ASSERT_TRUE(IP_Resample7(*InStrips(source), *target, {}));
  EXPECT_TRUE(SameImage(target, Resampled7(source, 77, 51)));
}

}  // namespace
}  // namespace qor
