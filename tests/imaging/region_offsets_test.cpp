/*
 * Checks how IP_MapRegionOffsets turns a mask area, a crop and a clip into column and row offsets.
 * The tests vary one shared input, and each call gets offsets freshly filled with a sentinel, so a
 * field the call leaves alone can be told from one it sets. Rectangles count rows from the top,
 * while the expected row offsets count from the bottom.
 */
#include "imaging/region_offsets.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// No expected offset is negative, so -99 can only mean that the field was not written.
constexpr int kUntouched = -99;
constexpr RegionOffsets kStart{{kUntouched, kUntouched, kUntouched, kUntouched},
                               kUntouched,
                               kUntouched,
                               kUntouched,
                               kUntouched,
                               kUntouched,
                               kUntouched};

// A 9 x 7 image made at half scale from a 20 x 14 source, with a 10 x 7 mask over part of it.
RegionOffsetInput MaskedInput() {
  RegionOffsetInput input;
  input.MaskArea = {4, 2, 9, 12};
  input.Crop = {3, 1, 19, 13};
  input.Scale = 0.5;
  input.MaskSize = {10, 7};
  input.SourceSize = {20, 14};
  input.ImageSize = {9, 7};
  input.HasMask = true;
  // The two starts differ and are not zero, so an end that left out its start, or took the other
  // one, would show.
  input.RowStart = 2;
  input.ColumnStart = 1;
  return input;
}

TEST(RegionOffsets, MapsTheMaskAndTheCropOntoImageRows) {
  RegionOffsets offsets = kStart;
  IP_MapRegionOffsets(MaskedInput(), offsets);
  EXPECT_EQ(offsets.MaskAreaCopy, (RECT{4, 2, 9, 12}));
  EXPECT_EQ(offsets.MaskColumn, 1) << "4 - 3";
  EXPECT_EQ(offsets.MaskRow, 1) << "13 - 12, counted from the bottom";
  EXPECT_EQ(offsets.ColumnEnd, 6) << "1 + width 5";
  EXPECT_EQ(offsets.RowEnd, 12) << "2 + height 10";
  EXPECT_EQ(offsets.ImageColumn, 1) << "truncate(3 x 0.5)";
  EXPECT_EQ(offsets.ImageRow, 0) << "7 - truncate(13 x 0.5) - 1";

  RegionOffsetInput shortSource = MaskedInput();
  // The mask area is 10 high, more than 8 - 1 = 7, so the end becomes 2 + 7 instead of 2 + 10.
  shortSource.SourceSize.cy = 8;
  offsets = kStart;
  IP_MapRegionOffsets(shortSource, offsets);
  EXPECT_EQ(offsets.RowEnd, 9) << "the height is cut to 8 - 1";
}

TEST(RegionOffsets, WritesOnlyWhatItsPathNames) {
  RegionOffsetInput sameSize = MaskedInput();
  sameSize.MaskSize = sameSize.SourceSize;
  sameSize.Crop = {};
  RegionOffsets offsets = kStart;
  IP_MapRegionOffsets(sameSize, offsets);
  EXPECT_EQ(offsets.MaskAreaCopy, (RECT{4, 2, 9, 12}));
  for (const int value : {offsets.MaskColumn, offsets.MaskRow, offsets.ColumnEnd, offsets.RowEnd, offsets.ImageColumn,
                          offsets.ImageRow}) {
    EXPECT_EQ(value, kUntouched);
  }

  RegionOffsetInput nothing;
  nothing.MaskArea = {4, 2, 4, 12};  // empty
  nothing.HasMask = true;
  // Without this reset, values from the call before could pass for values written by this one.
  offsets = kStart;
  IP_MapRegionOffsets(nothing, offsets);
  EXPECT_EQ(offsets.MaskAreaCopy.left, kUntouched);
  EXPECT_EQ(offsets.ImageRow, kUntouched);
}

TEST(RegionOffsets, AClipHeldWithinTheImageWinsOverTheCrop) {
  RegionOffsetInput clipped = MaskedInput();
  clipped.HasClip = true;
  // The crop alone would give column 1 and row 0, so the 0 and 2 below can only come from the
  // clip.
  clipped.Clip = {-2, 1, 20, 4};  // held to {0, 1, 8, 4}
  RegionOffsets offsets = kStart;
  IP_MapRegionOffsets(clipped, offsets);
  EXPECT_EQ(offsets.ImageColumn, 0);
  EXPECT_EQ(offsets.ImageRow, 2) << "7 - 4 - 1";

  clipped.Clip = {5, 1, 5, 4};  // no width: the crop counts
  clipped.Crop = {3, 1, 19, 30};
  // At full scale the crop's left edge stays 3, distinct from the clip's 5.
  clipped.Scale = 1;
  offsets = kStart;
  IP_MapRegionOffsets(clipped, offsets);
  EXPECT_EQ(offsets.ImageColumn, 3);
  EXPECT_EQ(offsets.ImageRow, 0) << "7 - 30 - 1 is held at 0";
}

}  // namespace
}  // namespace qor
