/*
 * Checks a set of three histogram slots, each with red, green, blue and luminance counts, a valid
 * flag and, when asked for, a thumbnail. Counts enter either from ready arrays or from an image,
 * into a named slot or the current one. Queries such as statistics, percentile levels, clipping
 * and auto level points then read the current slot, so SetSlot decides what they see. Failures
 * must leave a slot both invalid and empty, so stale counts cannot be mistaken for a result.
 */
#include "imaging/histogram_set.h"

#include <map>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Counted = std::map<int, std::uint32_t>;

// Reduces an array to its non-zero levels, so that one comparison also proves the other levels are
// empty.
Counted Occupied(std::span<const std::uint32_t> counts) {
  Counted occupied;
  for (std::size_t level = 0; level < counts.size(); ++level) {
    if (counts[level] != 0) occupied[static_cast<int>(level)] = counts[level];
  }
  return occupied;
}

// One pixel at every level in every channel, but blue has all 256 at level 3 and green all at level 200, so the
// channel codes can be told apart.
struct LevelRamp {
  LevelRamp() : Ones(256, 1), Blue(256), Green(256) {
    Blue[3] = 256;
    Green[200] = 256;
  }
  // The order is red, green, blue, luminance, then the number of levels and the number of pixels.
  // Every channel sums to 256, in agreement with the pixel count.
  bool FillInto(CHistogramSet& set, int slot = CHistogramSet::kCurrentSlot) const {
    return set.SetFromArrays(Ones, Green, Blue, Ones, 256, 256, slot);
  }
  std::vector<std::uint32_t> Ones, Blue, Green;
};

TEST(HistogramSet, StartsWithThreeValidEmptySlots) {
  CHistogramSet set;
  EXPECT_TRUE(set.IsValid());
  EXPECT_EQ(set.GetMaxCount(true, true, true, true), 0u);
  EXPECT_EQ(set.GetBinCount(), 256);
  EXPECT_EQ(set.GetPixelCount(), 0);
  // SetSlot takes a number outside 0 to 2 without complaint; it shows up afterwards as an invalid
  // set.
  set.SetSlot(5);
  EXPECT_FALSE(set.IsValid());
}

TEST(HistogramSet, StatisticsOverALevelRange) {
  CHistogramSet set;
  ASSERT_TRUE(LevelRamp().FillInto(set));
  // Both bounds are inclusive: levels 10 to 20 are 11 levels, and 11 / 256 is 4.296875 percent.
  // Mean and median ignore the range and cover the whole channel.
  const HistogramStatistics stats = set.GetStatistics(HistogramChannel::Red, 10, 20);
  EXPECT_EQ(stats.CountBelow, 10u);
  EXPECT_EQ(stats.CountInside, 11u);
  EXPECT_EQ(stats.CountAbove, 235u);
  EXPECT_DOUBLE_EQ(stats.PercentInside, 4.296875);
  EXPECT_DOUBLE_EQ(stats.PercentBelow, 10.0 / 256 * 100);
  EXPECT_EQ(stats.Mean, 127u);    // 32640 / 256 truncated
  EXPECT_EQ(stats.Median, 126u);  // 127 pixels up to level 126, 128 = half at 127

  // A range past the last level counts everything below it.
  const HistogramStatistics past = set.GetStatistics(HistogramChannel::Luminance, 300, 400);
  EXPECT_EQ(past.CountBelow, 256u);
  EXPECT_EQ(past.CountInside, 0u);
  EXPECT_EQ(past.CountAbove, 0u);
}

TEST(HistogramSet, ChannelCodesAreRedBlueGreenLuminance) {
  CHistogramSet set;
  ASSERT_TRUE(LevelRamp().FillInto(set));
  EXPECT_EQ(set.GetStatistics(HistogramChannel::Blue, 0, 255).Mean, 3u);
  EXPECT_EQ(set.GetStatistics(HistogramChannel::Green, 0, 255).Mean, 200u);
  // An unknown code still gets an answer: 127 is the mean of the ramp that red and luminance
  // share, not of blue or green.
  EXPECT_EQ(set.GetStatistics(static_cast<HistogramChannel>(7), 0, 255).Mean, 127u);
  EXPECT_EQ(set.FindPercentileLevel(HistogramChannel::Blue, 0.0, false), 3);
  EXPECT_EQ(set.FindPercentileLevel(HistogramChannel::Green, 0.0, true), 200);
  EXPECT_EQ(set.GetMaxCount(false, true, false, false), 256u);
  EXPECT_EQ(set.GetMaxCount(true, false, false, true), 1u);
  EXPECT_EQ(set.GetMaxCount(false, false, false, false), 0u);
}

TEST(HistogramSet, EmptyChannelGivesZeroStatistics) {
  CHistogramSet set;
  const std::vector<std::uint32_t> none(256);
  // Ten pixels are declared but the counts sum to 0; dividing by that sum would give NaN, where
  // plain zeros are expected.
  ASSERT_TRUE(set.SetFromArrays(none, none, none, none, 256, 10, 0));
  const HistogramStatistics stats = set.GetStatistics(HistogramChannel::Red, 0, 255);
  EXPECT_EQ(stats.PercentBelow, 0.0);
  EXPECT_EQ(stats.PercentInside, 0.0);
  EXPECT_EQ(stats.PercentAbove, 0.0);
  EXPECT_EQ(stats.CountInside, 0u);
  EXPECT_EQ(stats.Mean, 0u);
  EXPECT_EQ(stats.Median, 0u);
}

TEST(HistogramSet, PercentileLevelsFromEitherEnd) {
  CHistogramSet set;
  std::vector<std::uint32_t> counts(256);
  counts[40] = 5;
  counts[90] = 3;
  counts[220] = 2;
  ASSERT_TRUE(set.SetFromArrays(counts, counts, counts, counts, 256, 10, 0));
  // The last argument picks the end to start from: false walks down from the top, true walks up
  // from 0. The running count must exceed the threshold, so a fraction of 0 stops at the first
  // occupied level, not at the end itself.
  EXPECT_EQ(set.FindPercentileLevel(HistogramChannel::Red, 0.0, false), 220);
  EXPECT_EQ(set.FindPercentileLevel(HistogramChannel::Red, 0.0, true), 40);
  // Threshold trunc(10 x 0.25) = 2: from the top 2 at 220 is not more, 5 at 90 is.
  EXPECT_EQ(set.FindPercentileLevel(HistogramChannel::Red, 0.25, false), 90);
  EXPECT_EQ(set.FindPercentileLevel(HistogramChannel::Red, 1.0, true), 0);  // never more than 10
}

// Three 24-bit pixels take 9 bytes, and DIB rows are padded to 12, so counting the padding would
// spoil the totals.
TEST(HistogramSet, CountsAColourImageOfOddWidth) {
  // Top row: white, black, pure red; bottom row three times (R 200, G 20, B 10).
  const DIBHandle image = MakeImage<Bgr24>({{Rgb8(255, 255, 255), Rgb8(0, 0, 0), Rgb8(255, 0, 0)},
                                            {Rgb8(200, 20, 10), Rgb8(200, 20, 10), Rgb8(200, 20, 10)}});
  CHistogramSet set;
  ASSERT_TRUE(set.Compute(image, 2));
  EXPECT_EQ(set.GetPixelCount(), 6);
  EXPECT_FALSE(set.IsGrey());
  const HistogramChannels& slot = set.GetSlotChannels(2);
  EXPECT_EQ(Occupied(slot.Red()), (Counted{{0, 1}, {200, 3}, {255, 2}}));
  EXPECT_EQ(Occupied(slot.Green()), (Counted{{0, 2}, {20, 3}, {255, 1}}));
  EXPECT_EQ(Occupied(slot.Luminance()), (Counted{{0, 1}, {72, 3}, {76, 1}, {255, 1}}));
  EXPECT_EQ(slot.GetMaxRed(), 3u);
  EXPECT_EQ(slot.GetMaxLuminance(), 3u);
  // The current slot is still 0, and empty.
  EXPECT_EQ(set.GetMaxCount(true, true, true, true), 0u);
  // The sum has to select slot 2, the one filled above, for the maximum of 3 to appear.
  set.SetSlot(CHistogramSet::kCurrentSlot + 3);
  EXPECT_EQ(set.GetMaxCount(true, false, false, false), 3u);
}

TEST(HistogramSet, FoldsDeepImagesByTheirHighBytes) {
  // Low bytes are dropped, not rounded: 0x12FF counts at 0x12, not at 0x13.
  const DIBHandle image = MakeFlat<Rgba64>(3, 2, Rgb16(0x12FF, 0x0100, 0xFFFF));
  CHistogramSet set;
  ASSERT_TRUE(set.Calculate(image));
  EXPECT_EQ(set.GetBinCount(), 256);
  EXPECT_EQ(set.GetSlotChannels(0).GetBinCount(), 256);
  EXPECT_EQ(Occupied(set.GetRed()), (Counted{{0x12, 6}}));
  EXPECT_EQ(Occupied(set.GetGreen()), (Counted{{0x01, 6}}));
  EXPECT_EQ(Occupied(set.GetBlue()), (Counted{{0xFF, 6}}));
}

TEST(HistogramSet, GreyImagesCountOnlyLuminanceAndClipByIt) {
  const DIBHandle grey = MakeImage<Grey8>({{0, 0, 255, 7, 9}, {255, 255, 255, 3, 0}});
  CHistogramSet set;
  ASSERT_TRUE(set.Calculate(grey));
  EXPECT_TRUE(set.IsGrey());
  // The colour channels stay at zero for a grey image, so clipping has to come from luminance: of
  // ten pixels four are 255 and three are 0.
  EXPECT_EQ(set.GetMaxCount(true, true, true, false), 0u);
  EXPECT_EQ(Occupied(set.GetLuminance()), (Counted{{0, 3}, {3, 1}, {7, 1}, {9, 1}, {255, 4}}));
  const auto clipping = set.GetClipping();
  ASSERT_TRUE(clipping);
  EXPECT_DOUBLE_EQ(clipping->Top, 0.4);
  EXPECT_DOUBLE_EQ(clipping->Bottom, 0.3);

  const DIBHandle deepGrey = MakeImage<Grey16>({{0x1234, 0xFF00, 0x0001}});
  ASSERT_TRUE(set.Compute(deepGrey, 1));
  EXPECT_EQ(Occupied(set.GetSlotChannels(1).Luminance()), (Counted{{0x00, 1}, {0x12, 1}, {0xFF, 1}}));
}

TEST(HistogramSet, ColourClippingAveragesTheThreeChannels) {
  // Red white in both pixels' red; one pixel fully black.
  const DIBHandle image = MakeImage<Bgr24>({{Rgb8(255, 0, 0), Rgb8(255, 255, 255)}});
  CHistogramSet set;
  ASSERT_TRUE(set.Calculate(image));
  const auto clipping = set.GetClipping();
  ASSERT_TRUE(clipping);
  // The divisor is 2 pixels x 3 channels, so the shares are averaged over the channels.
  EXPECT_DOUBLE_EQ(clipping->Top, 4.0 / 6);     // red 2 + green 1 + blue 1
  EXPECT_DOUBLE_EQ(clipping->Bottom, 2.0 / 6);  // green 1 + blue 1
  // Without a valid slot there is no clipping result at all, rather than one of zeros.
  set.SetValid(CHistogramSet::kCurrentSlot, 0);
  EXPECT_FALSE(set.GetClipping());
}

TEST(HistogramSet, FailuresLeaveSlotsInvalidAndEmpty) {
  CHistogramSet set;
  const LevelRamp ramp;
  ASSERT_TRUE(ramp.FillInto(set, 1));
  // 1000 levels do not fit arrays of 256 entries. Slot 1 was filled just before, so the checks
  // below show that its old counts are wiped.
  EXPECT_FALSE(set.SetFromArrays(ramp.Ones, ramp.Ones, ramp.Ones, ramp.Ones, 1000, 256, 1));
  EXPECT_EQ(set.GetSlotChannels(1).IsValid(), 0);
  EXPECT_EQ(Occupied(set.GetSlotChannels(1).Red()), Counted{});
  // One array that is too short is enough for a refusal, here luminance with 255 entries.
  EXPECT_FALSE(set.SetFromArrays(ramp.Ones, ramp.Ones, ramp.Ones, std::span(ramp.Ones).first(255), 256, 256, 1));

  for (const DIBHandle& refused : {MakeNoise(3, 2, PF_RGB555), MakeNoise(3, 2, PF_BGRA32), DIBHandle{}}) {
    // Refilled on each round, so that an empty slot afterwards is the work of the failed Compute
    // and not of the round before.
    ASSERT_TRUE(ramp.FillInto(set, 2));
    EXPECT_FALSE(set.Compute(refused, 2));
    EXPECT_EQ(set.GetSlotChannels(2).IsValid(), 0);
    EXPECT_EQ(set.GetSlotChannels(2).GetMaxRed(), 0u);
    EXPECT_EQ(Occupied(set.GetSlotChannels(2).Luminance()), Counted{});
  }
  // An out-of-range slot works on slot 0, and a failure there leaves slot 0 invalid too.
  ASSERT_TRUE(ramp.FillInto(set, 0));
  EXPECT_FALSE(set.Compute(MakeNoise(3, 2, PF_RGB555), 9));
  EXPECT_EQ(set.GetSlotChannels(0).IsValid(), 0);

  ASSERT_TRUE(set.Compute(MakeNoise(3, 2, PF_BGR24), 0));
  ASSERT_TRUE(set.Compute(MakeNoise(3, 2, PF_BGR24), 1));
  // Calculate names no slot, and its failure invalidates all three, including those that Compute
  // had just filled.
  EXPECT_FALSE(set.Calculate(MakeNoise(3, 2, PF_BGRA32)));
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(set.GetSlotChannels(slot).IsValid(), 0) << slot;
}

TEST(HistogramSet, PaletteImagesCountTheirColours) {
  const RGBQUAD palette[] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  // 0x90 is 1001 0000, of which five bits are pixels. Entry 1 occurs twice and entry 0 three
  // times, plus five in the bottom row, which makes 8. RGBQUAD stores blue first, so entry 0 has
  // red 30 and blue 10.
  const DIBHandle indexed = MakeFromBytes(5, 1, {{0x90}, {0x00}}, palette);  // top row: 1 0 0 1 0
  CHistogramSet set;
  ASSERT_TRUE(set.Calculate(indexed));
  EXPECT_EQ(Occupied(set.GetRed()), (Counted{{30, 8}, {50, 2}}));
  EXPECT_EQ(Occupied(set.GetBlue()), (Counted{{10, 8}, {200, 2}}));
}

TEST(HistogramSet, CopiesAndComparesCountsButNotTheCurrentSlot) {
  CHistogramSet a;
  ASSERT_TRUE(a.Compute(MakeScene(7, 5), 1));
  CHistogramSet b;
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  // The current slot is a matter of viewing and takes no part in the comparison.
  b.SetSlot(2);
  EXPECT_TRUE(a == b);
  b.SetValid(0, 0);
  EXPECT_FALSE(a == b);  // the valid flag counts

  HistogramChannels channels(4);
  channels.Resize(256);
  ASSERT_TRUE(channels.MakeThumbnail(MakeScene(5, 3)));
  // A copy leaves the thumbnail behind, yet still compares equal, so equality does not look at
  // thumbnails.
  HistogramChannels copy = channels;
  EXPECT_TRUE(copy == channels);
  EXPECT_FALSE(copy.GetThumbnail());
}

// The short side is scaled and truncated: 200 x 250 / 300 = 166.67 gives 166. It never drops below
// 1, as 1 x 3000 shows, and images within 250 keep their size.
TEST(HistogramSet, ThumbnailKeepsTheLongSideAt250) {
  struct Case {
    SIZE Image, Thumbnail;
  } const cases[] = {
      {{1000, 3000}, {83, 250}}, {{300, 200}, {250, 166}}, {{250, 250}, {250, 250}},
      {{251, 100}, {250, 99}},   {{3, 5}, {3, 5}},         {{1, 3000}, {1, 250}},
  };
  for (const Case& c : cases) {
    HistogramChannels channels;
    ASSERT_TRUE(channels.MakeThumbnail(NewDIB(c.Image.cx, c.Image.cy, PF_Grey8))) << c.Image.cx;
    EXPECT_EQ(channels.GetThumbnail()->GetSize(), c.Thumbnail) << c.Image.cx << " x " << c.Image.cy;
  }
  HistogramChannels channels;
  EXPECT_FALSE(channels.MakeThumbnail({}));
}

TEST(HistogramSet, ThumbnailTakesTheNearestRows) {
  // 251 x 3: each memory row holds its row index; the thumbnail is 250 x 2, rows MulDiv(y, 3, 2) = 0 and 2.
  const DIBHandle image = MakeImage<Grey8>(251, 3, [](int, int y) { return 2 - y; });
  HistogramChannels channels;
  ASSERT_TRUE(channels.MakeThumbnail(image));
  const Rows<Grey8> rows = RowsOf<Grey8>(channels.GetThumbnail());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::vector<Grey8>(250, 2));  // top row = memory row 1 -> source memory row 2
  EXPECT_EQ(rows[1], std::vector<Grey8>(250, 0));
}

TEST(HistogramSet, AutoLevelPointsFromTheCurrentSlot) {
  CHistogramSet set;
  ASSERT_TRUE(LevelRamp().FillInto(set));
  const auto points = IP_AutoLevelPointsFromSet(set, 0.0, 0.0);
  ASSERT_TRUE(points);
  // Red: one pixel on every level, so black lies one above 0 and white one below 255.
  EXPECT_EQ(points->Red, (LevelPoints{1, 254}));
  // Blue: everything at level 3.
  EXPECT_EQ(points->Blue, (LevelPoints{4, 2}));
  EXPECT_FALSE(IP_AutoLevelPointsFromSet(set, 0.0, 0.0, CancelAtOnce()));
  // Slot 3 is one past the last, so there are no counts to derive points from.
  set.SetSlot(3);
  EXPECT_FALSE(IP_AutoLevelPointsFromSet(set, 0.0, 0.0));
}

}  // namespace
}  // namespace qor
