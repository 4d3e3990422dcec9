#include "imaging/region_offsets.h"

#include <algorithm>
#include <cstdint>

#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {

void IP_MapRegionOffsets(const RegionOffsetInput& input, RegionOffsets& offsets) {
  RECT working{};
  if (input.HasClip) {
    working = {std::max<LONG>(input.Clip.left, 0), std::max<LONG>(input.Clip.top, 0),
               Saturate<LONG>(std::min<std::int64_t>(std::int64_t{input.ImageSize.cx} - 1, input.Clip.right)),
               Saturate<LONG>(std::min<std::int64_t>(std::int64_t{input.ImageSize.cy} - 1, input.Clip.bottom))};
  }

  const RECT& area = input.MaskArea;
  if (input.HasMask && !IsEmpty(area)) {
    offsets.MaskAreaCopy = area;
    const std::int64_t width = std::int64_t{area.right} - area.left;
    std::int64_t height = std::int64_t{area.bottom} - area.top;
    if (!(input.MaskSize == input.SourceSize)) {
      offsets.MaskColumn = Saturate<int>(std::int64_t{area.left} - input.Crop.left);
      offsets.MaskRow = Saturate<int>(std::max<std::int64_t>(std::int64_t{input.Crop.bottom} - area.bottom, 0));
      if (offsets.MaskRow + height > input.SourceSize.cy) height = std::int64_t{input.SourceSize.cy} - offsets.MaskRow;
      offsets.ColumnEnd = Saturate<int>(input.ColumnStart + width);
      offsets.RowEnd = Saturate<int>(input.RowStart + height);
    }
  }

  if (!IsEmpty(working)) {
    offsets.ImageColumn = working.left;
    offsets.ImageRow = Saturate<int>(std::int64_t{input.ImageSize.cy} - working.bottom - 1);
  } else if (!IsEmpty(input.Crop)) {
    offsets.ImageColumn = Truncate(input.Crop.left * input.Scale);
    const std::int64_t row = std::int64_t{input.ImageSize.cy} - Truncate(input.Crop.bottom * input.Scale) - 1;
    offsets.ImageRow = Saturate<int>(std::max<std::int64_t>(row, 0));
  }
}

}  // namespace qor
