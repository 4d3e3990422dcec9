/*
 * Checks resizing in its four modes and the pasting of a resampled picture onto a larger canvas.
 * Most expectations are built by a second route, such as converting the source first or resampling
 * it directly, and the two images are then compared. Progress logs recorded in a full run also
 * serve to repeat that run with a cancel.
 */
#include "effects/resize/resize_dib.h"

#include "effects/resize/resample_dib.h"
#include "image/depth_conversion.h"
#include "image/format_conversion.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using enum ResizeMode;
// One filter throughout, so a difference between two results comes from the mode or the source.
constexpr auto kHermite = ResampleMethod::Hermite;

// A COLORREF keeps red in its low byte: Colour(9, 8, 7) is 0x070809. Nothing is masked, so each
// argument must lie in 0 to 255 or it spills into the next channel.
constexpr COLORREF Colour(int red, int green, int blue) { return red | green << 8 | blue << 16; }

TEST(ResizeDIB, NearestRowsTakesEverySecondRowAndKeepsTheFormat) {
  // Each row's level is its index in memory, which counts from the bottom.
  const DIBHandle rows = MakeImage<Grey8>(100, 100, [](int, int y) { return 99 - y; });
  const DIBHandle half = IP_ResizeDIB(rows, {50, 50}, NearestRows, kHermite, true);
  ASSERT_TRUE(half);
  // PixelAt counts y from the top and the levels count from the bottom, hence 49 - y. For y = 3
  // the pixel at height 46 must hold 6, the level of source row 6.
  for (int y = 0; y < 50; ++y) EXPECT_EQ(PixelAt<Grey8>(half, 17, 49 - y), 2 * y) << y;

  // A 1-bit row of nine set pixels to five: the spare bits of the byte stay clear.
  const RGBQUAD blackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Nine pixels take one full byte and the top bit of the next, 0xFF 0x80. Five set pixels then
  // make 11111000, which is 0xF8.
  const DIBHandle bits = MakeFromBytes(9, 1, {{0xFF, 0x80}, {0xFF, 0x80}, {0xFF, 0x80}}, blackWhite);
  EXPECT_EQ(BytesOf(IP_ResizeDIB(bits, {5, 2}, NearestRows, kHermite, true)), (ByteRows{{0xF8}, {0xF8}}));

  const DIBHandle indexed = MakeNoise(9, 7, PF_Indexed8);
  const DIBHandle smaller = IP_ResizeDIB(indexed, {4, 3}, NearestRows, kHermite, true);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->GetPixelFormat(), PF_Indexed8);
  // The comparison also fails if the lengths differ, so the smaller picture must carry as many
  // palette entries as its source.
  EXPECT_TRUE(std::ranges::equal(smaller->GetFullColorTable(), indexed->GetFullColorTable(),
                                 [](RGBQUAD a, RGBQUAD b) { return a.rgbRed == b.rgbRed && a.rgbBlue == b.rgbBlue; }));
  EXPECT_EQ(IP_ResizeDIB(MakeScene(9, 7, PF_RGBA64), {4, 3}, NearestRows, kHermite, true)->GetPixelFormat(), PF_RGBA64);
}

TEST(ResizeDIB, ResamplesWhateverTheModeWhenASideGrows) {
  const DIBHandle scene = MakeScene(13, 9);
  // The width grows from 13 to 20 while the height falls from 9 to 5: one growing side is enough
  // to set the mode aside.
  const DIBHandle expected = IP_ResampleDIB(scene, {20, 5}, kHermite);
  for (const ResizeMode mode : {Average, AverageSharpened, Resample, NearestRows}) {
    EXPECT_TRUE(SameImage(IP_ResizeDIB(scene, {20, 5}, mode, kHermite, true), expected));
  }
}

TEST(ResizeDIB, AveragesDeepSourcesFromTheirEightBitForm) {
  const DIBHandle deep = MakeScene(13, 9, PF_RGBA64);
  const DIBHandle grey = MakeScene(13, 9, PF_Grey16);
  for (const ResizeMode mode : {Average, AverageSharpened}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_TRUE(SameImage(IP_ResizeDIB(deep, {6, 4}, mode, kHermite, true),
                          IP_ResizeDIB(IP_Convert64To24DIB(deep), {6, 4}, mode, kHermite, true)));
    // Sixteen-bit grey is averaged by way of 24 bits, unlike the 8-bit grey picture below, which
    // keeps its depth.
    EXPECT_TRUE(SameImage(IP_ResizeDIB(grey, {6, 4}, mode, kHermite, true),
                          IP_ResizeDIB(IP_ConvertGrey16To24DIB(grey), {6, 4}, mode, kHermite, true)));
  }
  for (const ResizeMode mode : {Average, AverageSharpened, Resample, NearestRows}) {
    // How the source is stored must not show in the result, so all four modes are compared here,
    // not just the two that average.
    EXPECT_TRUE(SameImage(IP_ResizeDIB(InStrips(deep), {6, 4}, mode, kHermite, true),
                          IP_ResizeDIB(deep, {6, 4}, mode, kHermite, true)));
  }
  // A flat grey-palette picture stays flat and grey.
  const DIBHandle flat = IP_ResizeDIB(MakeFlat<Grey8>(13, 9, 77), {5, 3}, Average, kHermite, true);
  // The average of equal levels must be that very level; weights that lost a unit in rounding
  // would give 76.
  EXPECT_EQ(RowsOf<Grey8>(flat), Rows<Grey8>(3, std::vector<Grey8>(5, 77)));
  EXPECT_TRUE(IsGreyPalette(&flat->GetBitmapInfo()->bmiHeader));
  // Without this check the loops above would pass even if both averaging modes did the same work.
  EXPECT_FALSE(SameImage(IP_ResizeDIB(deep, {6, 4}, Average, kHermite, true),
                         IP_ResizeDIB(deep, {6, 4}, AverageSharpened, kHermite, true)));
}

TEST(ResizeDIB, AveragesATallPictureDownToItsLastRow) {
  // 6000 rows to 320 needs four pushes of the last row beyond the source, more than a fixed allowance of three.
  const DIBHandle tall = MakeFlat<Bgr24>(5, 6000, Bgr24{10, 120, 240});
  for (const ResizeMode mode : {Average, AverageSharpened}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const DIBHandle small = IP_ResizeDIB(tall, {3, 320}, mode, kHermite, true);
    ASSERT_TRUE(small);
    EXPECT_EQ(RowsOf<Bgr24>(small), Rows<Bgr24>(320, std::vector<Bgr24>(3, Bgr24{10, 120, 240})));
  }
}

TEST(ResizeDIB, ReportsRowsAndStopsWhenCancelled) {
  const DIBHandle scene = MakeScene(13, 9);
  ProgressLog rows;
  ASSERT_TRUE(IP_ResizeDIB(scene, {6, 4}, NearestRows, kHermite, true, rows.Get()));
  // One report for each of the four result rows, counted from 0 against the nine rows of the
  // source. The last call is therefore 3 of 9, not 9 of 9.
  EXPECT_EQ(rows.Calls(), (std::vector<ProgressLog::Call>{{0, 9}, {1, 9}, {2, 9}, {3, 9}}));

  for (const ResizeMode mode : {Average, AverageSharpened, Resample, NearestRows}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ProgressLog log;
    ASSERT_TRUE(IP_ResizeDIB(scene, {6, 4}, mode, kHermite, true, log.Get()));
    if (mode == Average || mode == AverageSharpened) {
      // One report for each source row pushed, the first of them after the first push.
      ASSERT_FALSE(log.Calls().empty());
      EXPECT_EQ(log.Calls().front(), (ProgressLog::Call{1, 9}));
    }
    // The full run above has to come first, since its log tells the probe at which reports to
    // cancel.
    EXPECT_TRUE(NothingWhenCancelledAtAnyReport(log.Calls(), [&](const Progress& progress) {
      return IP_ResizeDIB(scene, {6, 4}, mode, kHermite, true, progress);
    }));
  }
  EXPECT_FALSE(IP_ResizeDIB(scene, {0, 4}, Average, kHermite, true));
  EXPECT_FALSE(IP_ResizeDIB({}, {3, 4}, Average, kHermite, true));
}

TEST(ResampleIntoCanvas, PastesTheResampledPictureOnTheBackground) {
  const DIBHandle scene = MakeScene(13, 9);
  // The rectangle includes its right and bottom edges: 10 to 109 is 100 columns and 20 to 69 is 50
  // rows, the size resampled below.
  const DIBHandle canvas = IP_ResampleIntoCanvasDIB(scene, {130, 80}, {10, 20, 109, 69}, Colour(9, 8, 7), kHermite);
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->GetPixelFormat(), PF_BGR24);
  const DIBHandle picture = IP_ResampleDIB(scene, {100, 50}, kHermite);
  for (const auto& [x, y] : {std::pair{10, 20}, {109, 69}, {55, 40}}) {
    EXPECT_EQ(PixelAt<Bgr24>(canvas, x, y), PixelAt<Bgr24>(picture, x - 10, y - 20)) << x << ", " << y;
  }
  // The first four points lie one pixel outside the left, right, top and bottom edges, where an
  // exclusive or shifted rectangle would show.
  for (const auto& [x, y] : {std::pair{9, 20}, {110, 69}, {10, 19}, {109, 70}, {129, 79}}) {
    EXPECT_EQ(PixelAt<Bgr24>(canvas, x, y), Rgb8(9, 8, 7)) << x << ", " << y;
  }
}

TEST(ResampleIntoCanvas, ChoosesTheCanvasFromTheResultAndTheBackground) {
  struct Case {
    PixelFormatCode Source;
    COLORREF Background;
    PixelFormatCode Canvas;
  };
  // A grey picture keeps a grey canvas only if the background's three channels are equal. One step
  // of difference, 41 beside 40, moves it to the colour format of its own depth.
  const Case cases[] = {
      {PF_Grey8, Colour(40, 40, 40), PF_Grey8},   {PF_Grey8, Colour(40, 41, 40), PF_BGR24},
      {PF_Grey16, Colour(40, 40, 40), PF_Grey16}, {PF_Grey16, Colour(0, 0, 1), PF_RGBA64},
      {PF_RGBA64, Colour(40, 40, 40), PF_RGBA64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source);
    const DIBHandle scene = MakeScene(13, 9, c.Source);
    // Columns -3 to 16 and rows 2 to 9 make a picture of 20 x 8, whose first three columns fall
    // off the canvas.
    const DIBHandle canvas = IP_ResampleIntoCanvasDIB(scene, {21, 11}, {-3, 2, 16, 9}, c.Background, kHermite);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->GetPixelFormat(), c.Canvas);
    // The picture's own pixel converted to the canvas's format, and the background beside it.
    const DIBHandle picture = IP_ConvertDIB(IP_ResampleDIB(scene, {20, 8}, kHermite), c.Canvas);
    // Canvas column 0 shows picture column 3, and canvas row 2 shows picture row 0. Column 3
    // starts at byte 9 at 24 bits and at byte 24 at 64 bits.
    EXPECT_EQ(BytesOf(canvas)[2][0], BytesOf(picture)[0][3 * canvas->GetBitCount() / 8]);
    // At 24 bits the first byte is blue, which equals red in the one such case. With 16 bits a
    // channel the low byte comes first: it is 0 in 0x2800, whereas 40 x 257 = 0x2828 would give
    // 40.
    EXPECT_EQ(BytesOf(canvas)[0][0], c.Canvas == PF_Grey16 || c.Canvas == PF_RGBA64 ? 0 : RedOf(c.Background));
  }
  // With both edges included, 5 to 4 is a width of 0.
  EXPECT_FALSE(IP_ResampleIntoCanvasDIB(MakeScene(13, 9), {21, 11}, {5, 5, 4, 9}, 0, kHermite));
  EXPECT_FALSE(IP_ResampleIntoCanvasDIB(MakeScene(13, 9), {0, 11}, {5, 5, 9, 9}, 0, kHermite));
  EXPECT_FALSE(IP_ResampleIntoCanvasDIB(MakeScene(13, 9), {21, 11}, {5, 5, 9, 9}, 0, kHermite, CancelAtOnce()));
}

}  // namespace
}  // namespace qor
