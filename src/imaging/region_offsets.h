// Lining up a local-adjustment mask and a crop with the rows and columns of the image being worked on.
#pragma once

#include "platform/win32_types.h"

namespace qor {

/// What IP_MapRegionOffsets works from. Rows of the image count from the bottom; clip is inclusive of its right and
/// bottom, in image pixels from the top; the mask area and crop are in source pixels.
struct RegionOffsetInput {
  RECT Clip{};
  RECT MaskArea{};
  RECT Crop{};
  /// Image pixels per source pixel.
  double Scale = 1;
  SIZE MaskSize{};
  SIZE SourceSize{};
  SIZE ImageSize{};
  bool HasMask = false;
  bool HasClip = false;
  int RowStart = 0;
  int ColumnStart = 0;
};

/// What IP_MapRegionOffsets gives. Each field is written only on the path that names it and keeps its value otherwise,
/// so start from the values the caller would use without a mask or clip.
struct RegionOffsets {
  RECT MaskAreaCopy{};
  int RowEnd = 0;
  int ColumnEnd = 0;
  int MaskRow = 0;
  int MaskColumn = 0;
  int ImageRow = 0;
  int ImageColumn = 0;
};

/// With a mask whose area is not empty: MaskAreaCopy becomes the area, and unless the mask has the source's size, the
/// mask's column (area left - crop left) and bottom-up row (crop bottom - area bottom, at least 0), and the row and
/// column ends (start + the area's size, its height cut to what is left of the source above the mask row). Then the
/// first image column and bottom-up row: from the clip held within the image when it is not empty, else from the
/// crop scaled to the image (the row at least 0) when that is not empty. Sums that would pass the 32-bit range are
/// held at its limits.
void IP_MapRegionOffsets(const RegionOffsetInput& input, RegionOffsets& offsets);

}  // namespace qor
