/*
 * Checks four small helpers against values worked out by hand or, for the bell curve, recomputed
 * in double precision. Three of them write into what the caller hands over, a span, three channel
 * variables or a table, so their tests inspect that same data after the call. The spline helper
 * returns its result and also emits a trace line, which its test collects through a sink.
 */
#include "imaging/shared_primitives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/trace.h"

namespace qor {
namespace {

using testing::ElementsAre;

TEST(GaussianCurve, FillsEveryEntryAndNothingBeyond) {
  for (const std::size_t count : {std::size_t{7}, std::size_t{9}}) {
    SCOPED_TRACE(count);
    // The spare last entry holds -7, which a curve running between 1 and 11 cannot produce, so a
    // write past the span shows.
    std::vector<float> table(count + 1, -7.0f);
    IP_GaussianCurve(2.0f, 1.0f, 10.0f, 1.5f, std::span(table).first(count));
    for (std::size_t i = 0; i < count; ++i) {
      const double d = static_cast<double>(i) - 2.0;
      EXPECT_NEAR(table[i], 10.0 * std::exp(-d * d / 4.5) + 1.0, 1e-5) << i;
    }
    EXPECT_EQ(table[count], -7.0f);
  }
}

TEST(TintClippedPixel, PullsHighlightsToTheFirstChannelAndShadowsToTheSecond) {
  struct Case {
    int In[3];
    int Out[3];
  };
  // full 255, low 0, high 250.
  const Case cases[] = {
      {{255, 255, 100}, {255, 85, 33}},  // two high: a third is kept
      {{0, 100, 200}, {0, 152, 133}},    // one low: 100 x 2/3 + 85, 200 x 2/3
      {{255, 0, 90}, {255, 0, 60}},      // highlights win over shadows
      {{251, 252, 253}, {255, 0, 0}},    // three high: nothing of the pixel is kept
      {{100, 120, 249}, {100, 120, 249}},
  };
  for (const Case& c : cases) {
    // The call overwrites its arguments; working on copies keeps the input intact for the failure
    // message.
    int c0 = c.In[0], c1 = c.In[1], c2 = c.In[2];
    IP_TintClippedPixel(c0, c1, c2, 255, 0, 250);
    EXPECT_THAT((std::vector{c0, c1, c2}), ElementsAre(c.Out[0], c.Out[1], c.Out[2]))
        << c.In[0] << "," << c.In[1] << "," << c.In[2];
  }
}

TEST(ScaledParam, FollowsTheSplineThroughItsThreePoints) {
  std::vector<std::string> traces;
  SetTraceSink([&](std::string_view text) { traces.emplace_back(text); });
  // Through (1, 1), (25, 50), (100, 200): by hand c1 = -1/1584, b1 = 2 + 50/1584, d1 = 1/356400, so x = 50 gives
  // 50 + 1250/1584 + 50 - 625/1584 + 15625/356400 = 100.44.
  EXPECT_EQ(IP_ScaledParam(0.5, 200), 100);
  // 0.25 becomes x = 25, the middle point itself, so the result is its 50 exactly.
  EXPECT_EQ(IP_ScaledParam(0.25, 200), 50);
  EXPECT_EQ(IP_ScaledParam(0.25, 1000), 100) << "the middle point is capped at 100";
  EXPECT_EQ(IP_ScaledParam(-0.3, 200), 0) << "below the first point the curve is 0";
  EXPECT_NEAR(IP_ScaledParam(7.0, 200), 200, 1) << "held at x = 100";
  // The sink refers to the local vector, so it is removed before the ASSERT below, which can leave
  // the test early.
  SetTraceSink({});
  ASSERT_EQ(traces.size(), 5u);
  EXPECT_EQ(traces[0], "Scaled Param = 100\n");
}

TEST(RemapTable, HoldsIndexesAndValuesWithinTheTable) {
  std::vector<int> values = {5, -3, 9, 3, 0};
  const std::vector<int> indexes = {4, -5, 2, 7, 1};
  // Entry 0 turns from 5 into 0, yet entry 1, with -5 held at index 0, still receives 5: lookups
  // must see the table as it was before the call.
  EXPECT_TRUE(IP_RemapTable(values, indexes));
  // values[4], values[0], values[2] held at n = 5, values[4], values[1] held at 0.
  EXPECT_THAT(values, ElementsAre(0, 5, 5, 0, 0));

  // Four indexes for five values are refused, and the table must stay untouched.
  EXPECT_FALSE(IP_RemapTable(values, std::span(indexes).first(4)));
  EXPECT_THAT(values, ElementsAre(0, 5, 5, 0, 0));
  EXPECT_TRUE(IP_RemapTable({}, {}));
}

}  // namespace
}  // namespace qor
