/*
 * Drives one DevelopToneTables object through its four builds (tone curves, fill light, contrast,
 * light curves) and compares the tables read back with worked numbers or with the channel-curve
 * builder's output. A build picks its source from the settings, and the accessors then show that
 * latest result, an empty table meaning that the effect is off. Several tests rebuild the same
 * object after changing one setting, so their steps depend on order: they check that nothing stale
 * survives as well as that the new values are right. For fill light and contrast, the global table
 * gives way to a local one, indexed by level and strength, once an overlay is active.
 */
#include "develop/processor/tone_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "develop/processor/channel_curves.h"
#include "develop/settings/develop_params.h"
#include "image/dib_factory.h"

namespace qor {
namespace {

constexpr int kMax = 65535;
// One more than kMax, so that a table has an entry for level 65535 itself.
constexpr int kEntries = 65536;

// Gives the first record of a list a mask and these values; the list's overlay is active when `enabled`.
void AddOverlay(OverlayList& list, const OverlayValues& values, bool enabled = true) {
  list.Active = 1;
  // Record 0 is written again on a second call, which lets a test first add a disabled overlay and
  // then switch the same one on.
  list.SetRecord(0, NewDIB(5, 3, PF_Grey8), values, enabled ? 1 : 0, 1);
}

// Count comes from x alone, so y must have as many values, and neither may be longer than the
// record's fixed arrays: the copies check no bounds.
CurveRecord Curve(std::vector<double> x, std::vector<double> y) {
  CurveRecord curve;
  curve.Count = static_cast<int>(x.size());
  std::ranges::copy(x, curve.X.begin());
  std::ranges::copy(y, curve.Y.begin());
  return curve;
}

// The channel-curve builder's tables for four curves, the reference for what the tone tables should hold.
std::vector<std::uint16_t> Reference(const std::array<CurveRecord, 4>& curves, int count) {
  // Three full tables whatever the count, because the comparisons are between whole vectors and so
  // also cover the entries from count on.
  std::vector<std::uint16_t> tables(3 * std::size_t{kEntries}, 0);
  EXPECT_TRUE(BuildChannelCurveTables(tables, NodeCurve::Of(curves[0]), NodeCurve::Of(curves[1]),
                                      NodeCurve::Of(curves[2]), NodeCurve::Of(curves[3]), count, false));
  return tables;
}

// Returns a copy, so that a result can be kept and compared after later builds have changed the
// object's own tables.
std::vector<std::uint16_t> TablesOf(const DevelopToneTables& tones) {
  return {tones.ToneCurveTables().begin(), tones.ToneCurveTables().end()};
}

const CurveRecord kIdentity = Curve({0.0, 1.0}, {0.0, 1.0});
const CurveRecord kLift = Curve({0.0, 0.5, 1.0}, {0.1, 0.7, 1.0});
const CurveRecord kDip = Curve({0.0, 0.4, 1.0}, {0.0, 0.2, 0.9});

TEST(ToneTables, WithoutCurvesEveryToneTableIsTheIdentityToTheLastEntry) {
  for (const int count : {kEntries, 256}) {
    DevelopToneTables tones;
    ASSERT_TRUE(tones.BuildToneCurveTables(CDevelopParams(), DevelopRenderSettings(), kMax, count));
    for (int c = 0; c < 3; ++c) {
      const auto table = tones.ToneCurveTable(c);
      ASSERT_EQ(table.size(), std::size_t{kEntries});
      // The count does not shorten or rescale a table: with 256 entries asked for and a maximum of
      // 65535, entry 255 still holds 255.
      for (const int i : {0, 1, count / 2, count - 1}) EXPECT_EQ(table[static_cast<std::size_t>(i)], i) << count;
    }
  }
}

// One object goes through the whole sequence, so a source or count wrongly remembered from one
// step shows up in the next.
TEST(ToneTables, ToneCurvesFollowTheirSourceThroughEveryChange) {
  DevelopToneTables tones;
  CDevelopParams p;
  DevelopRenderSettings rs;
  rs.UseCurves = true;
  rs.Curves = {kLift, kIdentity, kDip, kIdentity};
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, kMax, kEntries));
  const std::vector<std::uint16_t> renderCurves = TablesOf(tones);
  EXPECT_EQ(renderCurves, Reference(rs.Curves, kEntries));

  // The settings' curves take precedence, with gamma 1 whatever the curves say.
  ToneCurveGroup& group = p.BrightnessContrastCurves;
  group.Active = 1;
  const std::array<CurveRecord, 4> settingsCurves{kDip, kLift, kIdentity, kLift};
  for (int c = 0; c < 4; ++c) {
    group.Channels[c].NodeCount = settingsCurves[c].Count;
    group.Channels[c].NodesX = settingsCurves[c].X;
    group.Channels[c].NodesY = settingsCurves[c].Y;
    group.Channels[c].Gamma = 2.0;
  }
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, kMax, kEntries));
  EXPECT_EQ(TablesOf(tones), Reference(settingsCurves, kEntries));

  // A node moved by less than the settings comparer notices still rebuilds.
  group.Channels[0].NodesY[1] += 1e-7;
  std::array<CurveRecord, 4> moved = settingsCurves;
  // The same addition to the same double gives the reference exactly the node that the settings
  // now hold, so the tables can be compared for equality.
  moved[0].Y[1] += 1e-7;
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, kMax, kEntries));
  EXPECT_EQ(TablesOf(tones), Reference(moved, kEntries));

  // Back to the render settings' curves, unchanged since they were last built.
  group.Active = 0;
  // rs has not changed since the first build, but the tables now hold the settings' curves.
  // Comparing rs only with its own last state would wrongly skip this rebuild.
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, kMax, kEntries));
  EXPECT_EQ(TablesOf(tones), renderCurves);

  // Fewer entries: the tables are built anew for that count.
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, 4095, 4096));
  EXPECT_EQ(TablesOf(tones), Reference(rs.Curves, 4096));

  // Curves that cannot be built leave the identity rather than an old table.
  rs.Curves[1].Count = 300;
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, 4095, 4096));
  EXPECT_EQ(tones.ToneCurveTable(0)[2000], 2000);
  EXPECT_EQ(tones.ToneCurveTable(2)[4095], 4095);

  rs.UseCurves = false;
  ASSERT_TRUE(tones.BuildToneCurveTables(p, rs, kMax, kEntries));
  // The bad record is still in rs but no longer matters once UseCurves is off. Entry 40000 lies
  // beyond the 4096 entries of the last build, so this also checks that the larger count took
  // effect.
  EXPECT_EQ(tones.ToneCurveTable(1)[40000], 40000);
}

TEST(ToneTables, LevelsOutOfRangeAreRefused) {
  DevelopToneTables tones;
  const CDevelopParams p;
  // Each pair breaks one limit and keeps the other argument acceptable: maxima of 0 and 65536,
  // then counts of 0 and 65537.
  for (const auto& [maxValue, count] : {std::pair{0, 256}, {65536, 256}, {255, 0}, {255, kEntries + 1}}) {
    EXPECT_FALSE(tones.BuildToneCurveTables(p, DevelopRenderSettings(), maxValue, count));
    EXPECT_FALSE(tones.BuildFillLightTables(p, maxValue, count));
    EXPECT_FALSE(tones.BuildContrastTables(p, maxValue, count));
  }
  EXPECT_TRUE(tones.ToneCurveTables().empty());
}

TEST(ToneTables, GlobalFillLightLiftsTheShadowsOnlyWhenAskedFor) {
  DevelopToneTables tones;
  CDevelopParams p;
  p.Exposure.FillLight = 1.0;
  // True means that the build succeeded, not that there is a table: with the effect off it returns
  // true and leaves the table empty.
  ASSERT_TRUE(tones.BuildFillLightTables(p, kMax, kEntries));
  EXPECT_TRUE(tones.GlobalFillLight().empty()) << "Exposure inactive";

  // x2 = 21: log(1 + 20 v / M) / log(21) x M, rounded half up; M / 2 goes to about 0.7876 M.
  p.Exposure.Active = 1;
  ASSERT_TRUE(tones.BuildFillLightTables(p, kMax, kEntries));
  const auto fill = tones.GlobalFillLight();
  ASSERT_EQ(fill.size(), std::size_t{kEntries});
  EXPECT_EQ(fill[0], 0);
  // For v = 1 the logarithm is nearly linear: 20 / log(21) is about 6.57, which rounds to 7.
  EXPECT_EQ(fill[1], 7);
  EXPECT_EQ(fill[32767], 51616);
  EXPECT_EQ(fill[65535], 65535);
  EXPECT_TRUE(tones.LocalFillLight().empty());

  p.Exposure.FillLight = 0.0;
  ASSERT_TRUE(tones.BuildFillLightTables(p, kMax, kEntries));
  // The table from the previous build must go, or a fill light set back to 0 would still be
  // applied.
  EXPECT_TRUE(tones.GlobalFillLight().empty());
}

TEST(ToneTables, LocalFillLightNeedsAnActiveOverlayAndRepeatsItsLastRow) {
  DevelopToneTables tones;
  CDevelopParams p;
  p.Exposure.Active = 1;
  p.Exposure.FillLight = 1.0;
  // A fill-light brush whose overlay is not active (the record is not enabled) is no local fill light.
  AddOverlay(p.TuningGradients, {.FillLight = 0.5}, false);
  ASSERT_TRUE(tones.BuildFillLightTables(p, kMax, kEntries));
  EXPECT_TRUE(tones.LocalFillLight().empty());
  EXPECT_EQ(tones.GlobalFillLight()[32767], 51616);

  AddOverlay(p.TuningGradients, {.FillLight = 0.5});
  ASSERT_TRUE(tones.BuildFillLightTables(p, kMax, kEntries));
  // The global strength is still 1.0, yet its table is dropped: the two are never both filled
  // here.
  EXPECT_TRUE(tones.GlobalFillLight().empty());
  const auto local = tones.LocalFillLight();
  ASSERT_EQ(local.size(), std::size_t{kLocalFillRows} * kLocalColumns);
  const auto at = [&](int row, int column) { return local[static_cast<std::size_t>(row) * kLocalColumns + column]; };
  // Row 128 is the level 32768; column 128 the strength 0.5, x2 = 6.
  EXPECT_EQ(at(128, 128), 45821);
  // Strength 255 / 256 gives x2 = 1 + 20 x 0.9961 squared, about 20.84, and row 255 is level
  // 65280, which goes to 65455.
  EXPECT_EQ(at(255, 255), 65455);
  EXPECT_EQ(at(0, 200), 0);
  // Row 256 would stand for level 65536, beyond 16 bits, so it holds row 255's values.
  for (const int column : {1, 77, 255}) EXPECT_EQ(at(256, column), at(255, column));
  EXPECT_EQ(at(100, 0), 25600) << "strength 0 holds the identity";
}

TEST(ToneTables, GlobalContrastFollowsTheSineCurve) {
  struct Case {
    int Contrast;
    std::vector<std::pair<int, int>> Entries;
  };
  // k = Contrast x 0.02 from 1 up, x 0.01 below; 50 gives k = 1, the sine curve itself.
  const Case cases[] = {
      {50, {{0, 0}, {16384, 9598}, {32767, 32767}, {49151, 55937}, {65535, 65533}}},
      {30, {{16384, 12312}, {49151, 53222}}},
      {-50, {{0, 0}, {16384, 19776}, {49151, 45757}, {65535, 65535}}},
  };
  // An entry lies k of the way from its level to the sine curve. At 16384 the curve is about 9598,
  // some 6786 lower: k = 0.6 gives about 12312, and k = -0.5 goes the other way, to about 19776.
  for (const Case& c : cases) {
    DevelopToneTables tones;
    CDevelopParams p;
    p.Exposure.Active = 1;
    p.Exposure.Contrast = c.Contrast;
    ASSERT_TRUE(tones.BuildContrastTables(p, kMax, kEntries));
    const auto table = tones.GlobalContrast();
    ASSERT_EQ(table.size(), std::size_t{kEntries});
    for (const auto& [level, wanted] : c.Entries) EXPECT_EQ(table[level], wanted) << c.Contrast << " at " << level;
    p.Exposure.Contrast = 0;
    ASSERT_TRUE(tones.BuildContrastTables(p, kMax, kEntries));
    EXPECT_TRUE(tones.GlobalContrast().empty());
  }
}

TEST(ToneTables, LocalContrastNeedsAnActiveOverlayAndItsMiddleColumnIsTheIdentity) {
  DevelopToneTables tones;
  CDevelopParams p;
  p.Exposure.Active = 1;
  p.Exposure.Contrast = 50;
  AddOverlay(p.TuningRadialGradients, {.Contrast = 20}, false);
  ASSERT_TRUE(tones.BuildContrastTables(p, kMax, kEntries));
  EXPECT_TRUE(tones.LocalContrast().empty());
  EXPECT_EQ(tones.GlobalContrast()[16384], 9598);

  AddOverlay(p.TuningRadialGradients, {.Contrast = 20});
  ASSERT_TRUE(tones.BuildContrastTables(p, kMax, kEntries));
  EXPECT_TRUE(tones.GlobalContrast().empty());
  const auto local = tones.LocalContrast();
  // Unlike the fill-light table, this one has no repeated last row, so row 255 is the last that
  // may be read.
  ASSERT_EQ(local.size(), std::size_t{256} * kLocalColumns);
  const auto at = [&](int row, int column) { return local[static_cast<std::size_t>(row) * kLocalColumns + column]; };
  for (const int row : {0, 1, 64, 200, 255}) EXPECT_EQ(at(row, 128), 256u * row);
  // A column's strength is s = (column - 128) x 100 / 128, so column 128 is 0, column 0 is -100
  // and column 255 falls just short of 100.
  EXPECT_EQ(at(64, 255), 2918u) << "s = 99.21875, k = 1.984375";
  EXPECT_EQ(at(64, 0), 23169u) << "s = -100, k = -1";
  EXPECT_EQ(at(200, 0), 44302u);
}

TEST(ToneTables, LightCurvesAreFixedPointAndClearedWithoutLighting) {
  std::array<double, 256> brightening{};
  std::array<double, 256> darkening{};
  for (int i = 0; i < 256; ++i) {
    brightening[i] = 1.0 + i / 255.0;
    darkening[i] = 1.5;
  }
  DevelopToneTables tones;
  CDevelopParams p;
  p.Lighting.Active = 1;
  p.Lighting.Mode = 0;
  p.Lighting.Simple.Midtones = 10.0;
  tones.BuildLightCurveTables(p, brightening, darkening);
  ASSERT_EQ(tones.BrighteningGains().size(), 256u);
  // Gains are stored with 4096 as 1.0, so 2.0 becomes 8192 and 1.5 becomes 6144.
  EXPECT_EQ(tones.BrighteningGains()[0], 4096u);
  EXPECT_EQ(tones.BrighteningGains()[255], 8192u);
  EXPECT_EQ(tones.DarkeningGains()[9], 6144u);
  // The offset makes up for the gain at the top of the range: 1.5 x 65535 - 32767 is again about
  // 65535.
  EXPECT_EQ(tones.DarkeningOffsets()[9], -32767) << "0.5 x -65535 + 0.5, truncated";
  EXPECT_TRUE(tones.HasBrightening());
  EXPECT_TRUE(tones.HasDarkening());

  // Modes without an effect, and flat curves.
  for (const auto& [mode, band] : {std::pair{1, 0.0}, {3, 1.0}}) {
    p.Lighting.Mode = mode;
    p.Lighting.Vexlo.DarkeningEQPoints[15] = band;
    tones.BuildLightCurveTables(p, brightening, darkening);
    EXPECT_TRUE(tones.BrighteningGains().empty()) << mode;
    EXPECT_FALSE(tones.HasBrightening() || tones.HasDarkening()) << mode;
  }
  p.Lighting.Mode = 1;
  p.Lighting.Vexlo.DarkeningEQPoints[15] = 0.25;
  brightening.fill(1.0);
  tones.BuildLightCurveTables(p, brightening, darkening);
  // The flag and the table are separate: a flat curve still gets its table of 4096s, but is
  // reported as having no effect.
  EXPECT_FALSE(tones.HasBrightening());
  EXPECT_TRUE(tones.HasDarkening());
  EXPECT_EQ(tones.BrighteningGains()[100], 4096u);
}

TEST(ToneTables, Helpers) {
  EXPECT_EQ(LerpByRatio(10.0, 20.0, 1.0, 99.0, 4.0), 12.5);
  // A last argument of 0 would be a division by zero. LerpByRatio then gives its first value,
  // while LerpBySum below gives its second, so the two are not interchangeable.
  EXPECT_EQ(LerpByRatio(10.0, 20.0, 1.0, 99.0, 0.0), 10.0);
  EXPECT_EQ(LerpBySum(10.0, 20.0, 1.0, 1.0, 4.0), 15.0);
  EXPECT_EQ(LerpBySum(10.0, 20.0, 1.0, 1.0, 0.0), 20.0);
  const int points[8] = {5, -2, -7, 9, 3, 3, 0, 11};
  // The points are x, y pairs in one array, and the result is least x, least y, greatest x,
  // greatest y.
  EXPECT_EQ(GetBoundsOfPoints(points), (std::array<int, 4>{-7, -2, 5, 11}));
  const double x[4] = {0.5, -1.25, 3.0, 2.0};
  const double y[4] = {4.0, 0.0, -0.5, 7.5};
  EXPECT_EQ(GetBoundsOfCorners(x, y), (CornerBounds{-1.25, -0.5, 3.0, 7.5}));
}

}  // namespace
}  // namespace qor
