/*
 * Builds line tables over small pictures whose pixels spell out their own position, then compares
 * the lines with steps worked out by hand. Positions makes the picture, StepsOf turns one line
 * into (step, column, stored row) triples, and Row and Column give the triples expected of a
 * straight cut. The last two tests go through an effect instead: CacheProbe collects the tables
 * that one run's cache hands out, and the distance rows are asked of the filter directly.
 */
#include "effects/framework/directional_line_table.h"

#include <cmath>
#include <vector>

#include "effects/framework/effect.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using testing::FloatNear;
using testing::Pointwise;

// Each pixel tells its column and stored row apart: blue the column, green the stored row, red fixed.
DIBHandle Positions(int width, int height) {
  // The lambda's y runs against the stored rows: in a picture 4 high, y = 0 gets green 3. Both
  // values are cut to a byte, so positions stay distinct only up to 256 pixels a side.
  return MakeImage<Bgr24>(width, height, [&](int x, int y) {
    return Bgr24{std::uint8_t(x), std::uint8_t(height - 1 - y), 77};
  });
}

struct Step {
  int T, X, Y;
};

// The steps of a line inside the picture, as (step, column, stored row); also checks that each holds its pixel.
std::vector<std::vector<int>> StepsOf(const CDirectionalLineTable& table, int index) {
  std::vector<std::vector<int>> steps;
  const DirectionalLine* line = table.GetLine(index);
  if (!line) return steps;
  // A line that misses the picture has First at -1 and gives no steps, the same answer as an index
  // without a line. Tests that need to tell the two apart ask GetLine themselves.
  for (int t = line->First; line->First >= 0 && t <= line->Last; ++t) {
    const LinePixel& pixel = line->Pixels[t];
    EXPECT_EQ(pixel.Colour, (Bgr24{std::uint8_t(pixel.X), std::uint8_t(pixel.Y), 77}));
    steps.push_back({t, pixel.X, pixel.Y});
  }
  return steps;
}

// Step and column agree, as a flat line is followed from the left edge.
std::vector<std::vector<int>> Row(int y, int width) {
  std::vector<std::vector<int>> steps;
  steps.reserve(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) steps.push_back({x, x, y});
  return steps;
}

// Here the step is the stored row, since a steep line advances by rows.
std::vector<std::vector<int>> Column(int x, int height) {
  std::vector<std::vector<int>> steps;
  steps.reserve(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) steps.push_back({y, x, y});
  return steps;
}

TEST(DirectionalLineTable, CutsAFlatAngleIntoRows) {
  CDirectionalLineTable table;
  // The picture is a temporary and its handle is gone before the lines are read below.
  ASSERT_TRUE(table.Build(*Positions(10, 4), 0));
  // Offsets -14 to 3: trunc(10 / sin(pi / 4 - a little)) = 14 lines start beyond the bottom.
  ASSERT_EQ(table.GetCount(), 18);
  EXPECT_EQ(table.GetDirection(), -1);
  EXPECT_EQ(table.GetCapacity(), 11);  // trunc(sqrt(116) + 0.5)
  // Index is offset + 14, so these are the offsets -14 to -2. Even the nearest one misses:
  // trunc(-2 + 0.5) is -1.
  for (int index = 0; index <= 12; ++index) {
    EXPECT_EQ(table.GetLine(index)->First, -1) << index;
    EXPECT_EQ(table.GetLine(index)->Last, -1) << index;
    EXPECT_TRUE(table.GetLine(index)->Inside().empty());
  }
  EXPECT_EQ(StepsOf(table, 13), Row(0, 10));  // Offset -1: trunc(-0.5) is 0.
  EXPECT_EQ(StepsOf(table, 14), Row(0, 10));
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(StepsOf(table, 14 + y), Row(y, 10)) << y;
  EXPECT_EQ(table.GetLine(18), nullptr);
  EXPECT_EQ(table.GetLine(-1), nullptr);
}

TEST(DirectionalLineTable, CutsARightAngleIntoColumns) {
  CDirectionalLineTable table;
  ASSERT_TRUE(table.Build(*Positions(10, 4), 90));
  // With s the sine of just under 45 degrees, trunc(4 / s) = 5 negative offsets join the 10
  // columns: 15 lines, index = offset + 5.
  ASSERT_EQ(table.GetCount(), 15);  // Offsets -5 to 9.
  EXPECT_EQ(table.GetDirection(), -1);
  for (int index = 0; index <= 3; ++index) EXPECT_EQ(table.GetLine(index)->First, -1) << index;
  // Offset -1 truncates to 0 as in the flat case, so column 0 is cut twice.
  EXPECT_EQ(StepsOf(table, 4), Column(0, 4));
  for (int x = 0; x <= 9; ++x) EXPECT_EQ(StepsOf(table, 5 + x), Column(x, 4)) << x;
}

TEST(DirectionalLineTable, StepsDiagonallyJustBelowASlopeOfOne) {
  CDirectionalLineTable table;
  ASSERT_TRUE(table.Build(*Positions(5, 5), 45));
  // trunc(5 / s) = 7 negative offsets and 5 from 0 up, so index = offset + 7.
  ASSERT_EQ(table.GetCount(), 12);  // Offsets -7 to 4.
  // Offset 0: t x (1 - e) + 0.5 truncates to t.
  EXPECT_EQ(StepsOf(table, 7), (std::vector<std::vector<int>>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}));
  // Offset -1: t x (1 - e) - 0.5 truncates to 0 at t = 0 and 1, then to t - 1.
  EXPECT_EQ(StepsOf(table, 6), (std::vector<std::vector<int>>{{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 4, 3}}));
  // Offset 3 leaves the picture after two steps.
  EXPECT_EQ(StepsOf(table, 10), (std::vector<std::vector<int>>{{0, 0, 3}, {1, 1, 4}}));
}

TEST(DirectionalLineTable, PicksTheFamilyOfEachAngleWithoutReducingIt) {
  const DIBHandle picture = Positions(7, 3);
  // The count gives the family away: 3 rows + 9 = 12 lines when a line steps by columns, 7 columns
  // + 4 = 11 when it steps by rows. 45 and 46 degrees fall on either side of the switch.
  const int below = 9;   // trunc(7 / s)
  const int beside = 4;  // trunc(3 / s)
  struct Case {
    int Angle, Count, Direction;
  };
  const Case cases[] = {
      {-30, 3 + below, -1}, {-400, 3 + below, -1}, {45, 3 + below, -1},  {46, 7 + beside, -1},
      {100, 11, -1},        {180, 12, +1},         {200, 3 + below, +1}, {260, 7 + beside, +1},
      {300, 11, +1},        {316, 12, -1},         {720, 12, -1},
  };
  for (const Case& test : cases) {
    CDirectionalLineTable table;
    ASSERT_TRUE(table.Build(*picture, test.Angle)) << test.Angle;
    EXPECT_EQ(table.GetCount(), test.Count) << test.Angle;
    EXPECT_EQ(table.GetDirection(), test.Direction) << test.Angle;
  }
}

TEST(DirectionalLineTable, ReportsEachLineAndKeepsWhatItMadeWhenCancelled) {
  ProgressLog log;
  CDirectionalLineTable table(log.Get(), 0.5);
  ASSERT_TRUE(table.Build(*Positions(10, 4), 0));
  ASSERT_EQ(log.Calls().size(), 18u);
  // A share of 0.5 makes the 18 lines half of the work, so the total reported is 18 / 0.5 = 36.
  EXPECT_EQ(log.Calls().front(), (ProgressLog::Call{0, 36}));
  EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{17, 36}));

  ProgressLog cancel(0);
  CDirectionalLineTable cancelled(cancel.Get());
  EXPECT_FALSE(cancelled.Build(*Positions(10, 4), 100));  // Offsets from 0: the first line starts at (0, 0).
  EXPECT_EQ(cancelled.GetLine(0)->First, 0);
  EXPECT_FALSE(cancelled.GetLine(1)->Pixels);
  cancelled.Clear();
  EXPECT_EQ(cancelled.GetCount(), 0);

  CDirectionalLineTable grey;
  EXPECT_FALSE(grey.Build(*MakeFlat<Grey8>(5, 5, Grey8{3}), 0));
}

// Hands its run's caches out to the test.
struct CacheProbeParams : EffectParams<CacheProbeParams> {
  // Render gets its record as const but can still append through this pointer.
  std::vector<std::shared_ptr<const CDirectionalLineTable>>* Tables = nullptr;
  // Kept apart from the run's own progress, so that one build can be cancelled while the run goes
  // on.
  Progress TableProgress;
};

class CacheProbe : public Effect<CacheProbe, CacheProbeParams> {
 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override {
    // The order matters: a repeat, a change of angle, a cancelled build, then the angle that was
    // cached before it.
    for (const int angle : {30, 30, 120}) params.Tables->push_back(GetDirectionalLineTable(angle));
    params.Tables->push_back(GetDirectionalLineTable(10, params.TableProgress));
    params.Tables->push_back(GetDirectionalLineTable(120));
    return source;
  }
};

TEST(DirectionalLineTableCache, KeepsOneTableForItsAngleAndNothingWhenCancelled) {
  std::vector<std::shared_ptr<const CDirectionalLineTable>> tables;
  CacheProbeParams params;
  params.Tables = &tables;
  params.TableProgress = CancelAtOnce();
  ASSERT_TRUE(CacheProbe().Apply(Positions(6, 4), params));
  ASSERT_EQ(tables.size(), 5u);
  ASSERT_TRUE(tables[0]);
  EXPECT_EQ(tables[1], tables[0]);
  ASSERT_TRUE(tables[2]);
  EXPECT_NE(tables[2], tables[0]);
  EXPECT_EQ(tables[2]->GetCount(), 11);  // trunc(4 / s + 6) lines from offset 0.
  EXPECT_FALSE(tables[3]);
  ASSERT_TRUE(tables[4]);
  // The vector still owns the earlier table, so a different pointer does mean a new build.
  EXPECT_NE(tables[4], tables[2]);  // The cancelled build emptied the cache.
}

TEST(DistanceTableCache, HoldsTheDistancesUpToTheDiagonal) {
  CacheProbe filter;
  const DIBHandle source = Positions(3, 4);
  const std::span<const float> row = filter.GetDistanceTable(4, {}, source);
  // Element x is sqrt(x * x + 4 * 4), for x from 0 to the 3 x 4 picture's diagonal of 5. Rows end
  // at 5 too, which is why row 6 is empty.
  EXPECT_THAT(row, Pointwise(FloatNear(1e-4), std::vector<float>{4, 4.1231f, 4.4721f, 5, 5.6569f, 6.4031f}));
  EXPECT_EQ(filter.GetDistanceTable(4).data(), row.data());  // Kept, whatever the source.
  EXPECT_TRUE(filter.GetDistanceTable(6).empty());
  EXPECT_TRUE(filter.GetDistanceTable(-1).empty());

  CacheProbe cancelled;
  EXPECT_TRUE(cancelled.GetDistanceTable(0, CancelAtOnce(), source).empty());
  // A cancelled build leaves nothing behind that would stop the next call from building the table.
  EXPECT_EQ(cancelled.GetDistanceTable(0, {}, source).size(), 6u);
}

}  // namespace
}  // namespace qor
