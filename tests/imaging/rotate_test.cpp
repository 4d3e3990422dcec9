/*
 * Checks quarter turns of images, of raw pixel buffers and of points. Most image tests turn a
 * coded picture into a prepared target, and TurnedAsDisplayed then traces each turned pixel back
 * to its source through SourceOf. Small pictures with their rows written out fix the direction of
 * the turn independently of that formula. The other tests cover refused input, kept formats, bytes
 * shared between threads, strips, progress and cancelling.
 */
#include "imaging/rotate.h"

#include "coded_pictures.h"
#include "support/probes.h"

namespace qor {
namespace {

// Where pixel (x, y from the top) of the turned picture comes from, for a source of width w and height h: a
// clockwise quarter turn brings the left column to the top row.
POINT SourceOf(int angle, int x, int y, int w, int h) {
  // For w = 3, h = 2 and 90 degrees, turned pixel (1, 0) comes from (0, 2 - 1 - 1) = (0, 0), the
  // top left. The angle must already be reduced: 450 would fall to the default and count as no
  // turn.
  switch (angle) {
    case 90: return {y, h - 1 - x};
    case 180: return {w - 1 - x, h - 1 - y};
    case 270: return {w - 1 - y, x};
    default: return {x, y};
  }
}

// The loops run over the turned picture and take its size as given, so a wrong size has to be
// caught by the caller.
testing::AssertionResult TurnedAsDisplayed(const CDIB& source, const CDIB& turned, int angle) {
  for (int y = 0; y < turned.GetHeight(); ++y) {
    for (int x = 0; x < turned.GetWidth(); ++x) {
      const POINT from = SourceOf(angle, x, y, source.GetWidth(), source.GetHeight());
      if (CodeAt(turned, x, y) != CodeAt(source, from.x, from.y)) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top";
      }
    }
  }
  if (!SpareBitsAreClear(turned)) return testing::AssertionFailure() << "bits beyond the rows are set";
  return testing::AssertionSuccess();
}

TEST(Rotate90, TurnsALopsidedPictureAtEveryDepth) {
  // 13 x 5 and 5 x 13: rows of 1 and 4 bits end inside a byte both ways.
  for (const int bitCount : kGeometryDepths) {
    const DIBHandle source = MakeCoded(bitCount, 13, 5);
    for (const int angle : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << bitCount << " bits, " << angle << " degrees");
      const DIBHandle target = MakeDirty(bitCount, RotatedSize90(source->GetSize(), angle));
      ASSERT_TRUE(IP_Rotate90(*source, *target, angle));
      EXPECT_TRUE(TurnedAsDisplayed(*source, *target, angle));
    }
  }
}

TEST(Rotate90, TurnsClockwiseForNinetyAndBackForTwoHundredSeventy) {
  const DIBHandle source = MakeImage<Grey8>({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateDIB(source, 90)), (Rows<Grey8>{{4, 1}, {5, 2}, {6, 3}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateDIB(source, 270)), (Rows<Grey8>{{3, 6}, {2, 5}, {1, 4}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateDIB(source, 180)), (Rows<Grey8>{{6, 5, 4}, {3, 2, 1}}));

  // Rows of 3 and of 5 nibbles both end in half a byte, and 270 + 90 is a full turn, so the source
  // must come back.
  const DIBHandle nibbles = MakeCoded(4, 3, 5);
  EXPECT_TRUE(SameImage(IP_RotateDIB(IP_RotateDIB(nibbles, 270), 90), nibbles));
}

TEST(Rotate90, ReducesMultiplesOfNinetyAndRefusesOtherAnglesAndUnlikeImages) {
  const DIBHandle source = MakeCoded(24, 7, 4);
  // In C++ -450 % 360 is -90, so a negative angle needs another 360 to reach 270.
  for (const auto& [angle, like] : {std::pair(-90, 270), {450, 90}, {360, 0}, {-450, 270}, {-360, 0}}) {
    SCOPED_TRACE(angle);
    EXPECT_TRUE(SameImage(IP_RotateDIB(source, angle), IP_RotateDIB(source, like)));
    EXPECT_EQ(ReduceRightAngle(angle), like);
  }
  // Neighbours of right angles show up any rounding to a quarter turn; -1 / 90, for one, truncates
  // to 0.
  for (const int angle : {45, 1, -1, 89, 91}) {
    SCOPED_TRACE(angle);
    EXPECT_FALSE(IP_RotateDIB(source, angle));
    EXPECT_FALSE(IP_Rotate90(*source, *NewDIB(4, 7, PF_BGR24), angle));
  }
  EXPECT_FALSE(IP_Rotate90(*source, *NewDIB(7, 4, PF_BGR24), 90));  // not turned
  EXPECT_FALSE(IP_Rotate90(*source, *NewDIB(4, 7, PF_Grey8), 90));  // another depth
  // A half turn keeps size and format, so only the shared pixels are left as a reason to refuse.
  EXPECT_FALSE(IP_Rotate90(*source, *source, 180));                 // the image itself
  EXPECT_FALSE(IP_RotateDIB(MakeNoise(5, 3, PF_BGRA32), 90));
  EXPECT_FALSE(IP_RotateDIB({}, 90));
}

TEST(Rotate90, KeepsTheFormatOfTheImage) {
  const DIBHandle grey16 = MakeCoded(16, 5, 3);
  const DIBHandle turned = IP_RotateDIB(grey16, 90);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->GetSize(), (SIZE{3, 5}));
  EXPECT_EQ(turned->GetPixelFormat(), PF_Grey16);

  const DIBHandle indexed = MakeNoise(5, 3, PF_Indexed4, 9);
  // The turned image is held by a temporary that lives until the comparison is done; a span kept
  // for longer would need a named handle.
  EXPECT_TRUE(std::ranges::equal(std::as_bytes(IP_RotateDIB(indexed, 270)->GetColorTable()),
                                 std::as_bytes(indexed->GetColorTable())));
}

TEST(Rotate90, LosesNoBitsWhenThreadsShareBytes) {
  for (const int bitCount : {1, 4}) {
    SCOPED_TRACE(bitCount);
    // In a quarter turn the pixels of one target byte come from different source rows, 8 of them
    // at 1 bit and 2 at 4 bits. Threads dividing the work by source rows would therefore update
    // the same byte.
    const DIBHandle source = MakeCoded(bitCount, 61, 37);
    for (const int angle : {90, 270}) {
      const DIBHandle target = MakeDirty(bitCount, {37, 61});
      EXPECT_TRUE(WithThreads(8, [&] { return IP_Rotate90(*source, *target, angle); }));
      EXPECT_TRUE(TurnedAsDisplayed(*source, *target, angle));
    }
  }
}

TEST(Rotate90, TurnsImagesInStrips) {
  for (const int bitCount : {24, 64}) {
    const DIBHandle source = MakeCoded(bitCount, 9, 6);
    const DIBHandle target = CDIBFactory::GetInstance()->GetStripDIB({6, 9, bitCount});
    ASSERT_TRUE(target && target->IsInStrips());
    EXPECT_TRUE(IP_Rotate90(*InStrips(source), *target, 270));
    EXPECT_TRUE(TurnedAsDisplayed(*source, *target, 270));
  }
}

TEST(Rotate90, ReportsTheSliceByRowsAndStopsWhenCancelled) {
  const DIBHandle source = MakeCoded(8, 4, 3);
  for (const int angle : {90, 180}) {
    SCOPED_TRACE(angle);
    ProgressLog log;
    // One thread keeps the order of the calls fixed. The three steps match the 3 source rows,
    // although the picture turned by 90 has 4.
    EXPECT_TRUE(WithThreads(1, [&] { return IP_RotateDIB(source, angle, log.Get(0.5, 0.6)); }));
    // 50 + 10 k / 3 for k = 1, 2, 3, rounded.
    EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{53, 100}, {57, 100}, {60, 100}}));
  }
  ProgressLog copying;
  EXPECT_TRUE(IP_RotateDIB(source, 0, copying.Get()));
  EXPECT_TRUE(copying.Calls().empty());

  for (const int angle : {90, 180, 270}) {
    ProgressLog cancelled(0);
    EXPECT_FALSE(IP_RotateDIB(MakeCoded(1, 30, 40), angle, cancelled.Get()));
    // The first report already asks to stop, so no second one may follow, whatever the number of
    // rows.
    EXPECT_EQ(cancelled.Calls().size(), 1u);
  }
}

TEST(Rotate90Bits, TurnsPixelsTheCallerHolds) {
  // 3 x 2 bytes in rows of 4; turned, 2 x 3 in rows of 4. Memory rows are bottom first.
  const std::uint8_t source[] = {4, 5, 6, 0, 1, 2, 3, 0};
  std::uint8_t target[12];
  std::ranges::fill(target, 0xEE);
  // A positive height means rows stored bottom first. The image size stays 0, so the copy for the
  // target needs only a new width and height.
  BITMAPINFOHEADER sourceHeader{sizeof(BITMAPINFOHEADER), 3, 2, 1, 8, 0, 0, 0, 0, 0, 0};
  BITMAPINFOHEADER targetHeader = sourceHeader;
  targetHeader.biWidth = 2;
  targetHeader.biHeight = 3;
  ASSERT_TRUE(IP_Rotate90Bits(sourceHeader, source, targetHeader, target, 90));
  // Top first: {4, 1}, {5, 2}, {6, 3}.
  EXPECT_EQ(std::vector(target, target + 12),
            (std::vector<std::uint8_t>{6, 3, 0xEE, 0xEE, 5, 2, 0xEE, 0xEE, 4, 1, 0xEE, 0xEE}));
  EXPECT_FALSE(IP_Rotate90Bits(sourceHeader, nullptr, targetHeader, target, 90));
  // A half turn needs a 3 x 2 target, but this header says 2 x 3.
  EXPECT_FALSE(IP_Rotate90Bits(sourceHeader, source, targetHeader, target, 180));

  ProgressLog log;
  EXPECT_TRUE(IP_Rotate90Bits(sourceHeader, source, targetHeader, target, 270, log.Get()));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{50, 100}, {100, 100}}));
}

TEST(RotatePoints90, MovesPointsWithThePicture) {
  const SIZE frame{4, 3};
  const auto turned = [&](int angle, POINT point) {
    RotatePoints90(frame, angle, std::span(&point, 1));
    return point;
  };
  EXPECT_EQ(turned(90, {0, 0}), (POINT{2, 0}));
  EXPECT_EQ(turned(180, {0, 0}), (POINT{3, 2}));
  EXPECT_EQ(turned(270, {0, 0}), (POINT{0, 3}));
  EXPECT_EQ(turned(-270, {3, 1}), (POINT{1, 3}));
  EXPECT_EQ(turned(45, {3, 1}), (POINT{3, 1}));
  // 4 - 1 - INT_MIN does not fit an int, so the result is held at INT_MAX instead of wrapping.
  EXPECT_EQ(turned(180, {INT_MIN, 0}), (POINT{INT_MAX, 2}));

  std::vector<POINT> points{{0, 0}, {1, 2}};
  RotatePoints90(frame, 270, points);
  EXPECT_EQ(points, (std::vector<POINT>{{0, 3}, {2, 2}}));
  RotatePoints90(frame, 90, {});

  EXPECT_EQ(RotatedSize90({640, 480}, 90), (SIZE{480, 640}));
  EXPECT_EQ(RotatedSize90({640, 480}, -90), (SIZE{480, 640}));
  EXPECT_EQ(RotatedSize90({640, 480}, 180), (SIZE{640, 480}));
  EXPECT_EQ(RotatedSize90({640, 480}, 45), (SIZE{640, 480}));
}

}  // namespace
}  // namespace qor
