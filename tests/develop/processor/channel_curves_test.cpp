/*
 * Tests the curve tables of the three colour channels: BuildCurveTable turns nodes into one table,
 * and BuildChannelCurveTables combines a master curve, a curve for each channel and their gammas.
 * Expected levels come from a spline solved separately or from plain formulas. Output buffers
 * start with a marker value, so that entries which must stay unwritten can be told from written
 * ones.
 */
#include "develop/processor/channel_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "platform/rounding.h"

namespace qor {
namespace {

struct Curve {
  std::vector<double> X, Y;
  double Gamma = 1.0;

  // Takes the node count from X, so X and Y must have the same length.
  NodeCurve View() const { return {static_cast<int>(X.size()), X, Y, Gamma}; }
};

const Curve kIdentity{{0.0, 1.0}, {0.0, 1.0}};

struct Tables {
  std::vector<std::uint16_t> Entries = std::vector<std::uint16_t>(kChannelCurveTablesSize, 7);

  // Each channel's table starts at a multiple of 65536, whatever number of entries is in use.
  std::uint16_t At(int channel, int i) const { return Entries[static_cast<std::size_t>(channel) * 65536 + i]; }
};

TEST(ChannelCurves, IdentityCurvesWithGammaOneGiveIdentityTablesAtEverySize) {
  for (const int n : {1, 256, 65536}) {
    Tables t;
    ASSERT_TRUE(BuildChannelCurveTables(t.Entries, kIdentity.View(), kIdentity.View(), kIdentity.View(),
                                        kIdentity.View(), n, false));
    for (int c = 0; c < 3; ++c) {
      for (const int i : {0, n / 3, n - 1}) EXPECT_EQ(t.At(c, i), i) << c << " " << n;
      // With n at 65536 there is no entry beyond the table: index n would already be the next
      // channel's first entry.
      if (n < 65536) {
        EXPECT_EQ(t.At(c, n), 7) << "beyond n stays";
      }
    }
  }
}

TEST(ChannelCurves, EachChannelTakesItsCurveThenTheMasterThenItsGamma) {
  // Tables of 256 levels, from a natural cubic spline solved apart from the code through the nodes at thousandths:
  // master (0, 0), (0.25, 0.5), (1, 1), whose table reaches 256 at the top; red (0, 0), (0.5, 1), (1, 1), which
  // overshoots to 281, with gamma 2.
  const Curve master{{0.0, 0.25, 1.0}, {0.0, 0.5, 1.0}};
  const Curve red{{0.0, 0.5, 1.0}, {0.0, 1.0, 1.0}, 2.0};
  Tables t;
  // Green at 64 is x = 0.25, where the master has 0.5, so 128. Red at 200 overshoots its range and
  // must be limited to 255 before the master table is read with it.
  ASSERT_TRUE(
      BuildChannelCurveTables(t.Entries, master.View(), red.View(), kIdentity.View(), kIdentity.View(), 256, false));
  const int at[] = {0, 1, 32, 64, 100, 128, 200, 255};
  const int redWanted[] = {0, 32, 196, 238, 252, 255, 255, 255};
  const int greenWanted[] = {0, 2, 68, 128, 179, 206, 244, 255};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(t.At(0, at[k]), redWanted[k]) << at[k];
    EXPECT_EQ(t.At(1, at[k]), greenWanted[k]) << at[k];
    EXPECT_EQ(t.At(2, at[k]), greenWanted[k]) << at[k];
  }

  // Master only: the channel curves and gammas are not read; the master's gamma still counts.
  Curve gammaMaster = kIdentity;
  gammaMaster.Gamma = 0.5;
  // 300 nodes are more than a curve may have, so success here proves that the channel curves are
  // not even checked.
  const Curve tooLong{std::vector<double>(300, 0.5), std::vector<double>(300, 0.5), 2.0};
  ASSERT_TRUE(BuildChannelCurveTables(t.Entries, gammaMaster.View(), tooLong.View(), tooLong.View(), tooLong.View(),
                                      65536, true));
  for (const int i : {1, 1000, 40000, 65535}) {
    // A gamma of 0.5 means the exponent 1 / 0.5 = 2: level 40000 becomes 40000 x 40000 / 65535 =
    // 24414.
    const int wanted = RoundHalfUp(65535 * std::pow(i / 65535.0, 2.0));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t.At(c, i), wanted) << i;
  }
}

TEST(ChannelCurves, AChannelGammaOfTwoTakesTheSquareRoot) {
  Curve red = kIdentity;
  red.Gamma = 2.0;
  Tables t;
  ASSERT_TRUE(BuildChannelCurveTables(t.Entries, kIdentity.View(), red.View(), kIdentity.View(), kIdentity.View(),
                                      65536, false));
  for (const int i : {0, 1, 2, 100, 32768, 65534, 65535}) {
    // Level 1 goes to the square root of 65535, 255.998, so 256; the steepest part of the curve is
    // at the dark end.
    EXPECT_EQ(t.At(0, i), RoundHalfUp(65535 * std::sqrt(i / 65535.0))) << i;
    EXPECT_EQ(t.At(1, i), i);
  }
}

TEST(ChannelCurves, NodesSharingAnXKeepTheFirstAndNeverDivideByZero) {
  std::vector<int> out(256, -1);
  // (0.5, 0.5) and (0.5, 1) share an x: the straight line through the rest is the identity.
  const std::vector<double> x{0.0, 0.5, 0.5, 1.0}, y{0.0, 0.5, 1.0, 1.0};
  ASSERT_TRUE(BuildCurveTable(4, x, y, out));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], i) << i;
  // Every node at one x: flat at the first one's level, 256 - 0.3 x 256 = 76.8.
  const std::vector<double> sameX{0.5, 0.5, 0.5}, levels{0.3, 0.8, 0.1};
  // The later nodes at this x are dropped, so their levels 0.8 and 0.1 leave no trace.
  ASSERT_TRUE(BuildCurveTable(3, sameX, levels, out));
  EXPECT_EQ(out, std::vector<int>(256, 77));
  // No node: nothing to bend, the identity.
  ASSERT_TRUE(BuildCurveTable(0, {}, {}, out));
  EXPECT_EQ(out[200], 200);
}

TEST(ChannelCurves, FailsWithoutWritingForBadCountsSizesOrArrays) {
  const Curve nodes257{std::vector<double>(257, 0.5), std::vector<double>(257, 0.5)};
  const Curve id = kIdentity;
  const struct {
    const char* what;
    NodeCurve master, red;
    int n;
    std::size_t size;
  } cases[] = {
      {"257 master nodes", nodes257.View(), id.View(), 256, kChannelCurveTablesSize},
      {"257 red nodes", id.View(), nodes257.View(), 256, kChannelCurveTablesSize},
      {"negative nodes", {-1, id.X, id.Y}, id.View(), 256, kChannelCurveTablesSize},
      {"more nodes than values", {3, id.X, id.Y}, id.View(), 256, kChannelCurveTablesSize},
      {"no entries", id.View(), id.View(), 0, kChannelCurveTablesSize},
      {"too many entries", id.View(), id.View(), 65537, kChannelCurveTablesSize},
      {"short output", id.View(), id.View(), 256, kChannelCurveTablesSize - 1},
  };
  for (const auto& c : cases) {
    std::vector<std::uint16_t> out(c.size, 7);
    EXPECT_FALSE(BuildChannelCurveTables(out, c.master, c.red, id.View(), id.View(), c.n, false)) << c.what;
    EXPECT_EQ(out, std::vector<std::uint16_t>(c.size, 7)) << c.what;
  }
}

TEST(ChannelCurves, ReadsTheRenderSettingsCurveRecords) {
  CurveRecord record;
  record.Count = 3;
  record.X = {0.0, 0.25, 1.0};
  record.Y = {0.0, 0.5, 1.0};
  std::vector<int> out(256);
  const NodeCurve view = NodeCurve::Of(record, 1.5);
  EXPECT_EQ(view.Gamma, 1.5);
  // The gamma is not passed on, so it has no part in the result: entry 64 is x = 0.25, and 0.5 x
  // 256 = 128.
  ASSERT_TRUE(BuildCurveTable(view.Nodes, view.X, view.Y, out));
  EXPECT_EQ(out[64], 128);
}

}  // namespace
}  // namespace qor
