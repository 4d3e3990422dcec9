/*
 * Checks an effect that sends each channel through its own table and shifts the outcome by what a
 * master table does to the same source level. The tests build tables from small functions, wrap
 * them in a record and compare the pixels with results worked out by hand, with and without the
 * marking of clipped pixels. The last test asks for the cached curves image outside a run. A
 * record only refers to its tables, so the tables have to stay alive until the run is over.
 */
#include "effects/filters/colour/curves.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Table = std::vector<std::uint32_t>;

// Entries may exceed the top level, such as 255 + 100 = 355, and it is then the effect that holds
// them. They must not be negative: the cast would turn -1 into 4294967295, so falling tables stop
// at 0 themselves.
Table MakeTable(int levels, const std::function<std::int64_t(int)>& entry) {
  Table table(levels);
  for (int v = 0; v < levels; ++v) table[v] = static_cast<std::uint32_t>(entry(v));
  return table;
}

// Owns the four tables that a record refers to.
struct Curves {
  Table Master, Red, Green, Blue;

  // The record is valid only as long as this object. Identity(256).Params() inside a call is fine,
  // since the temporary lives to the end of the full expression; a record used in later statements
  // needs a named Curves.
  CCurvesParams Params(bool showClipping = false) const {
    CCurvesParams params;
    params.MasterCurve = Master;
    params.RedCurve = Red;
    params.GreenCurve = Green;
    params.BlueCurve = Blue;
    params.ShowClipping = showClipping;
    return params;
  }
};

Curves Identity(int levels) {
  const Table identity = MakeTable(levels, [](int v) { return v; });
  return {identity, identity, identity, identity};
}

DIBHandle Picture() {
  return MakeImage<Bgr24>({{Rgb8(200, 50, 50), Rgb8(255, 50, 150), Rgb8(10, 10, 120)},
                           {Rgb8(255, 100, 200), Rgb8(0, 7, 255), Rgb8(99, 1, 100)}});
}

TEST(Curves, ShiftEachChannelsCurveByTheMasterCurve) {
  EXPECT_TRUE(SameImage(CCurves().Apply(Picture(), Identity(256).Params()), Picture()));

  Curves halved = Identity(256);
  halved.Master = MakeTable(256, [](int v) { return v / 2; });
  EXPECT_EQ(RowsOf<Bgr24>(CCurves().Apply(Picture(), halved.Params())),
            (Rows<Bgr24>{{Rgb8(100, 25, 25), Rgb8(127, 25, 75), Rgb8(5, 5, 60)},
                         {Rgb8(127, 50, 100), Rgb8(0, 3, 127), Rgb8(49, 0, 50)}}));

  // The master takes 30 off, or all of a level below 30; red is inverted and blue halved before that, and both
  // are held at 0.
  Curves mixed = Identity(256);
  mixed.Master = MakeTable(256, [](int v) { return std::max(v - 30, 0); });
  // The master is looked up at the source level, not at the channel's result. Red 10 becomes 245,
  // the master takes 10 off level 10, and 235 remains; a lookup at 245 would have given 215.
  mixed.Red = MakeTable(256, [](int v) { return 255 - v; });
  mixed.Blue = MakeTable(256, [](int v) { return v / 2; });
  EXPECT_EQ(RowsOf<Bgr24>(CCurves().Apply(Picture(), mixed.Params())),
            (Rows<Bgr24>{{Rgb8(25, 20, 0), Rgb8(0, 20, 45), Rgb8(235, 0, 30)},
                         {Rgb8(0, 70, 70), Rgb8(255, 0, 97), Rgb8(126, 0, 20)}}));
}

TEST(Curves, PaintNewlyClippedPixelsRedForWhiteAndGreenForBlack) {
  // A mark needs a level that reaches an end it was not at before, and white goes before black
  // when both happen in one pixel.
  Curves clipping = Identity(256);
  clipping.Red = MakeTable(256, [](int v) { return v + 100; });
  clipping.Blue = MakeTable(256, [](int v) { return v >= 100 ? v - 100 : 0; });
  // (200, 50, 50): red newly at 255 and blue newly at 0 gives red. (255, 50, 150): red was at white already, green
  // stays, blue 50: unmarked. (10, 10, 120): (110, 10, 20). (255, 100, 200): stays at white, unmarked. (0, 7, 255):
  // (100, 7, 155). (99, 1, 100): blue newly at 0 gives green.
  EXPECT_EQ(RowsOf<Bgr24>(CCurves().Apply(Picture(), clipping.Params(true))),
            (Rows<Bgr24>{{Rgb8(255, 0, 0), Rgb8(255, 50, 50), Rgb8(110, 10, 20)},
                         {Rgb8(255, 100, 100), Rgb8(100, 7, 155), Rgb8(0, 255, 0)}}));
  // The same tables without marks leave the last pixel as computed: 99 + 100 = 199, 1, and 100 -
  // 100 = 0.
  EXPECT_EQ(RowsOf<Bgr24>(CCurves().Apply(Picture(), clipping.Params(false)))[1][2], Rgb8(199, 1, 0));
}

TEST(Curves, MapDeepPicturesThroughTablesOfEveryLevel) {
  Curves deep = Identity(65536);
  // 65000 + 1000 passes 65535 and is held there, and the inverted green takes 1 to 65534 and 65535
  // to 0. The fourth words, 17 and 4, go through no table.
  deep.Red = MakeTable(65536, [](int v) { return v + 1000; });
  deep.Green = MakeTable(65536, [](int v) { return 65535 - v; });
  const DIBHandle source = MakeImage<Rgba64>({{Rgb16(65000, 1, 300, 17), Rgb16(0, 65535, 65535, 4)}});
  EXPECT_EQ(RowsOf<Rgba64>(CCurves().Apply(source, deep.Params())),
            (Rows<Rgba64>{{Rgb16(65535, 65534, 300, 17), Rgb16(1000, 0, 65535, 4)}}));
  // Red newly at white marks the first pixel red; green newly at black marks the second green,
  // while its blue was at 65535 already and does not count.
  EXPECT_EQ(RowsOf<Rgba64>(CCurves().Apply(source, deep.Params(true))),
            (Rows<Rgba64>{{Rgb16(65535, 0, 0, 17), Rgb16(0, 65535, 0, 4)}}));
}

TEST(Curves, RefuseMissingOrShortTables) {
  EXPECT_FALSE(CCurves().ApplyWithDefaults(Picture()));
  Curves missing = Identity(256);
  // One empty table is enough to refuse the run, even with the other three complete.
  missing.Green.clear();
  EXPECT_FALSE(CCurves().Apply(Picture(), missing.Params()));
  // Tables for 24-bit pictures are too short for deep ones.
  EXPECT_FALSE(CCurves().Apply(MakeNoise(3, 2, PF_RGBA64), Identity(256).Params()));
}

TEST(Curves, ReportEveryTwentiethRowAndStopWhenCancelled) {
  const ScopedThreads inOrder(1);
  ProgressLog log;
  // Named, because the record made from it is used by two runs in separate statements.
  const Curves identity = Identity(256);
  CCurvesParams params = identity.Params();
  params.SetProgress(log.Get());
  ASSERT_TRUE(CCurves().Apply(MakeScene(3, 45), params));
  // Rows 0, 20 and 40 report their index; the last row, 44, makes no call of its own.
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 45}, {20, 45}, {40, 45}}));
  params.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CCurves().Apply(MakeScene(3, 45), params));
}

// Exposes the source that a run would set, so that the cache can be asked outside a run.
class CurvesOwner : public CCurves {
 public:
  void SetSource(const DIBHandle& source) { m_Source = source; }
};

TEST(CurvesImage, SqueezesTheLevelsIntoTheMiddleFifthAndIsKeptForOneSizeAndFormat) {
  CurvesOwner owner;
  // Without a source there is nothing to squeeze, and the handle is empty.
  EXPECT_FALSE(owner.GetCurvesImage());

  // n = 256: from 102 in steps of 51 / 256; 128 -> trunc(127.5) = 127, 255 -> trunc(152.8) = 152.
  owner.SetSource(MakeImage<Bgr24>(
      {{Rgb8(0, 255, 128), Rgb8(1, 6, 5)}, {Rgb8(10, 20, 30), Rgb8(254, 200, 100)}, {Rgb8(0, 0, 0), Rgb8(0, 0, 0)}}));
  const DIBHandle first = owner.GetCurvesImage();
  EXPECT_EQ(RowsOf<Bgr24>(first), (Rows<Bgr24>{{Rgb8(102, 152, 127), Rgb8(102, 103, 102)},
                                               {Rgb8(103, 105, 107), Rgb8(152, 141, 121)},
                                               {Rgb8(102, 102, 102), Rgb8(102, 102, 102)}}));
  // Another picture of the same size and format gets the same handle back: the cache does not look
  // at the pixels, so it still shows the first picture.
  owner.SetSource(MakeScene(2, 3));
  EXPECT_EQ(owner.GetCurvesImage(), first);

  // A new size makes a new image; below, a new format does so at the same 3 x 3 size.
  owner.SetSource(MakeFlat(3, 3, Rgb8(255, 0, 128)));
  const DIBHandle second = owner.GetCurvesImage();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(PixelAt<Bgr24>(second, 2, 2), Rgb8(152, 102, 127));

  // n = 65536: from 26214 in steps of 13107 / 65536, up to 39320; a 16-bit grey picture is worked at that depth.
  owner.SetSource(MakeFlat(3, 3, Rgb16(65535, 0, 32768, 3)));
  EXPECT_EQ(PixelAt<Rgba64>(owner.GetCurvesImage(), 0, 0), Rgb16(39320, 26214, 32767, 3));
  owner.SetSource(MakeFlat<Grey16>(3, 3, 65535));
  EXPECT_NEAR(PixelAt<Grey16>(owner.GetCurvesImage(), 1, 1), 39320, 1);
}

}  // namespace
}  // namespace qor
