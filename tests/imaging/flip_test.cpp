/*
 * Checks mirroring left to right and top to bottom by reading pixels back. Coded source pictures
 * are flipped either into a target the caller supplies or into a newly made picture, and the
 * result is compared with the source at mirrored coordinates. The remaining tests pin down exact
 * bits, refusals, the kept format and colour table, and the progress calls with their power to
 * cancel.
 */
#include "imaging/flip.h"

#include "coded_pictures.h"
#include "support/probes.h"

namespace qor {
namespace {

// The source is read at w - 1 - x or h - 1 - y, so in a 13-wide picture column 0 must show source
// column 12. The loops take their bounds from the source, so flipped must be at least as large.
testing::AssertionResult MirroredAsDisplayed(const CDIB& source, const CDIB& flipped, bool horizontal, bool vertical) {
  const int w = source.GetWidth();
  const int h = source.GetHeight();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (CodeAt(flipped, x, y) != CodeAt(source, horizontal ? w - 1 - x : x, vertical ? h - 1 - y : y)) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top";
      }
    }
  }
  if (!SpareBitsAreClear(flipped)) return testing::AssertionFailure() << "bits beyond the rows are set";
  return testing::AssertionSuccess();
}

// 13 is no multiple of 8, so at 1 bit a row ends three bits short of a full byte and reversing
// whole bytes is not enough.
TEST(Flip, MirrorsALopsidedPictureAtEveryDepth) {
  for (const int bitCount : kGeometryDepths) {
    const DIBHandle source = MakeCoded(bitCount, 13, 5);
    for (const auto& [horizontal, vertical] : {std::pair(true, false), {false, true}, {true, true}, {false, false}}) {
      SCOPED_TRACE(testing::Message() << bitCount << " bits, " << horizontal << vertical);
      // A fresh, pre-filled target for each combination keeps a missed pixel from passing on an
      // earlier round's result.
      const DIBHandle target = MakeDirty(bitCount, source->GetSize());
      ASSERT_TRUE(IP_Flip(*source, *target, horizontal, vertical));
      EXPECT_TRUE(MirroredAsDisplayed(*source, *target, horizontal, vertical));
    }
  }
}

TEST(Flip, MirrorsBitsExactlyAndTwiceRestores) {
  const RGBQUAD blackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  DIBHandle bits = NewDIB({3, 2, 1, blackWhite});
  // Top row 1 0 0, bottom row 1 1 0, in the high bits; the rows are bottom first.
  WriteBytes(*bits).Row(1)[0] = 0b1000'0000;
  WriteBytes(*bits).Row(0)[0] = 0b1100'0000;
  const DIBHandle flipped = IP_FlipDIB(bits, true, false);
  ASSERT_TRUE(flipped);
  // 100 becomes 001 within the three pixels; mirroring the whole byte would give 0b0000'0001
  // instead.
  EXPECT_EQ(ReadBytes(*flipped).Row(1)[0], 0b0010'0000);
  EXPECT_EQ(ReadBytes(*flipped).Row(0)[0], 0b0110'0000);
  EXPECT_TRUE(SameImage(IP_FlipDIB(flipped, true, false), bits));
}

TEST(Flip, RefusesOtherDepthsAndUnlikeTargets) {
  const DIBHandle source = MakeCoded(8, 5, 3);
  EXPECT_FALSE(IP_FlipDIB(MakeNoise(5, 3, PF_BGRA32), true, false));
  EXPECT_FALSE(IP_Flip(*source, *NewDIB(3, 5, PF_Grey8), true, false));
  EXPECT_FALSE(IP_Flip(*source, *NewDIB(5, 3, PF_BGR24), true, false));
  // A picture is refused as its own target, although size and depth agree.
  EXPECT_FALSE(IP_Flip(*source, *source, false, true));
  EXPECT_FALSE(IP_FlipDIB({}, true, true));
}

TEST(Flip, KeepsTheFormatAndWorksInStrips) {
  for (const int bitCount : {16, 64}) {
    const DIBHandle source = MakeCoded(bitCount, 7, 4);
    const DIBHandle flipped = IP_FlipDIB(InStrips(source), true, true);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->GetPixelFormat(), source->GetPixelFormat());
    EXPECT_TRUE(MirroredAsDisplayed(*source, *flipped, true, true));
  }
  // Indices mean nothing without their colours, so the flipped picture must carry the same table.
  const DIBHandle indexed = MakeNoise(5, 3, PF_Indexed8, 4);
  EXPECT_TRUE(std::ranges::equal(std::as_bytes(IP_FlipDIB(indexed, false, true)->GetColorTable()),
                                 std::as_bytes(indexed->GetColorTable())));
}

TEST(Flip, ReportsTheSliceByRowsAndStopsWhenCancelled) {
  ProgressLog whole;
  EXPECT_TRUE(IP_FlipDIB(MakeCoded(4, 3, 4), true, false, whole.Get()));
  EXPECT_EQ(whole.Calls(), (std::vector<ProgressLog::Call>{{25, 100}, {50, 100}, {75, 100}, {100, 100}}));

  // Rows past which the rounded percentage stays the same report nothing: 10 rows across one percent.
  ProgressLog slice;
  EXPECT_TRUE(IP_FlipDIB(MakeCoded(24, 3, 10), false, true, slice.Get(0.2, 0.21)));
  // The slice starts at 20 percent, which is not reported as new.
  EXPECT_EQ(slice.Calls(), (std::vector<ProgressLog::Call>{{21, 100}}));

  ProgressLog cancelled(1);
  EXPECT_FALSE(IP_FlipDIB(MakeCoded(64, 3, 4), false, true, cancelled.Get()));
  // Four rows would give four calls; the second one is refused and no third follows.
  EXPECT_EQ(cancelled.Calls().size(), 2u);
}

}  // namespace
}  // namespace qor
