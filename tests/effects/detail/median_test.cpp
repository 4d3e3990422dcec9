/*
 * Checks CMedian on small pictures with medians worked by hand, then its destination bands,
 * threads, memory failures and progress. The filter replaces each channel by the median of its
 * neighbourhood, whose shape the mode selects, and leaves out neighbours beyond the border. The
 * larger tests compare runs with each other: a plain run without bands gives the reference that
 * banded, strip-wise and in-place runs must match.
 */
#include "effects/detail/median.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

DIBHandle Median(const DIBHandle& source, MedianMode mode, bool allowBands = true) {
  CMedianParams params;
  params.Mode = mode;
  params.m_bAllowMultithreading = allowBands;
  return CMedian().Apply(source, params);
}

TEST(Median, TakesTheMedianOfEachNeighbourhood) {
  // Rows from the top; the picture is lopsided so that the corners differ.
  const DIBHandle image = MakeImage<Grey8>({{10, 20, 90, 7, 3}, {30, 255, 40, 8, 60}, {1, 2, 3, 4, 5}});
  // Corner (0, 0) has {10, 20, 30, 255} and takes the lower middle, 20.
  EXPECT_EQ(RowsOf<Grey8>(Median(image, MedianMode::Square)),
            (Rows<Grey8>{{20, 30, 20, 8, 7}, {10, 20, 8, 7, 5}, {2, 3, 4, 5, 5}}));
  // The plus: corner (0, 0) takes {10, 20, 30} -> 20; the cross: corner (0, 0) the lower of {10, 255}.
  EXPECT_EQ(RowsOf<Grey8>(Median(image, MedianMode::Plus)),
            (Rows<Grey8>{{20, 20, 20, 7, 7}, {10, 30, 40, 8, 5}, {2, 2, 3, 4, 5}}));
  EXPECT_EQ(RowsOf<Grey8>(Median(image, MedianMode::Cross)),
            (Rows<Grey8>{{10, 30, 90, 40, 3}, {20, 10, 7, 5, 7}, {1, 30, 8, 40, 5}}));
  // The value 3 is none of the three modes above and leaves the samples as they were.
  EXPECT_EQ(RowsOf<Grey8>(Median(image, static_cast<MedianMode>(3))), RowsOf<Grey8>(image));
}

// The rank is (n - 1) / 2 in the sorted values, rounded down: 4 of nine inside, 2 of six at an
// edge, 1 of four in a corner. For an even count this is the lower of the two middle values, so no
// average is formed.
TEST(Median, RemovesAPeakAndTakesTheLowerMiddleAtBorders) {
  const DIBHandle peak = MakeImage<Grey8>({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
  EXPECT_EQ(RowsOf<Grey8>(Median(peak, MedianMode::Square)), Rows<Grey8>(3, std::vector<Grey8>(3, 0)));
  // An edge pixel of a square median has six values 1..6: rank 2 is 3.
  const DIBHandle edge = MakeImage<Grey8>({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(PixelAt<Grey8>(Median(edge, MedianMode::Square), 1, 0), 3);
}

TEST(Median, FiltersEachChannelAndKeepsTheFourthWord) {
  const DIBHandle colour = MakeImage<Bgr24>({{Rgb8(1, 100, 7), Rgb8(2, 200, 8)}, {Rgb8(3, 50, 9), Rgb8(4, 0, 6)}});
  // Each channel is sorted alone: red {1, 2, 3, 4} gives 2, green {0, 50, 100, 200} gives 50 and
  // blue {6, 7, 8, 9} gives 7, a colour that no source pixel has.
  EXPECT_EQ(PixelAt<Bgr24>(Median(colour, MedianMode::Square), 1, 1), Rgb8(2, 50, 7));
  const DIBHandle deep =
      MakeImage<Rgba64>({{Rgb16(1, 100, 7, 11), Rgb16(2, 200, 8, 12)}, {Rgb16(3, 50, 9, 13), Rgb16(4, 0, 6, 14)}});
  const DIBHandle result = Median(deep, MedianMode::Square);
  EXPECT_EQ(PixelAt<Rgba64>(result, 1, 1), Rgb16(2, 50, 7, 14));
  EXPECT_EQ(PixelAt<Rgba64>(result, 0, 0), Rgb16(2, 50, 7, 11));
  const DIBHandle grey16 = MakeImage<Grey16>({{1000, 60000, 3}});
  EXPECT_EQ(RowsOf<Grey16>(Median(grey16, MedianMode::Plus)), (Rows<Grey16>{{1000, 1000, 3}}));
}

TEST(Median, WritesOnlyTheRowsOfTheDestinationThatItIsGiven) {
  const DIBHandle source = MakeNoise(17, 31, PF_Grey8, 3);
  const DIBHandle whole = Median(source, MedianMode::Square, false);
  CMedianParams params;
  params.m_bAllowMultithreading = false;
  params.m_Destination = MakeFlat<Grey8>(17, 31, 77);
  // The band is half open, rows 10 to 19, counted in the order of ReadView. Its edge rows must
  // still read source rows 9 and 20, or they would differ from the whole picture's result.
  params.m_nFirstRow = 10;
  params.m_nEndRow = 20;
  const DIBHandle band = CMedian().Apply(source, params);
  ASSERT_EQ(band.Get(), params.m_Destination.Get());
  for (int y = 0; y < 31; ++y) {
    const bool inBand = y >= 10 && y < 20;
    EXPECT_TRUE(std::ranges::equal(ReadView<Grey8>(*band).Row(y), inBand
                                                                      ? ReadView<Grey8>(*whole).Row(y)
                                                                      : ReadView<Grey8>(*params.m_Destination).Row(0)))
        << y;
  }
  // A destination that is the source itself reads the source as it was.
  params.m_Destination = CopyDIB(source);
  // The band has to be widened again since params is reused. Rows already written must not feed
  // the neighbourhoods of later rows, or the result would differ from whole.
  params.m_nFirstRow = 0;
  params.m_nEndRow = 31;
  EXPECT_TRUE(SameImage(CMedian().Apply(params.m_Destination, params), whole));
}

TEST(Median, GivesTheSameBytesAtAnyNumberOfThreads) {
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(45, 61, format, 5);
    const DIBHandle one = Median(source, MedianMode::Square, false);
    CMedian median;
    median.SetMaxThreads(8);
    // Left at its defaults, which have to mean the square mode with bands allowed for the
    // comparison with one to hold.
    CMedianParams params;
    const DIBHandle banded = WithThreads(8, [&] { return median.Apply(source, params); });
    EXPECT_TRUE(SameImage(banded, one));
  }
}

TEST(Median, ReadsStripsAndFailsWithoutMemory) {
  const DIBHandle source = MakeNoise(13, 9, PF_RGBA64, 2);
  EXPECT_TRUE(SameImage(Median(InStrips(source), MedianMode::Plus, false), Median(source, MedianMode::Plus, false)));
  // Made after source, so that the failure hits the filter's own allocation and not the picture's;
  // Happened confirms that an allocation was really refused.
  const FailingAllocation failing;
  EXPECT_FALSE(Median(source, MedianMode::Square, false));
  EXPECT_TRUE(failing.Happened());
}

TEST(Median, ReportsRowsAndCancels) {
  ProgressLog log;
  CMedianParams params;
  params.m_bAllowMultithreading = false;
  params.SetProgress(log.Get());
  WithThreads(1, [&] { return CMedian().Apply(MakeScene(9, 5), params); });
  // A report comes before each row with the number of rows done, so five rows give 0 to 4 and no
  // closing 5. One thread and no bands keep the calls in this order.
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));

  ProgressLog cancel(0);
  params.SetProgress(cancel.Get());
  // The refusal of the first report ends the run: no result and no further report.
  EXPECT_FALSE(CMedian().Apply(MakeScene(9, 5), params));
  EXPECT_EQ(cancel.Calls().size(), 1u);
}

}  // namespace
}  // namespace qor
