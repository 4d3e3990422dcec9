// Bringing a 24-bit frame to another size by one of the four resize modes, and the sizes that the modes use.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "videofilter/qorfx_api.h"

namespace qor {

/// Bytes in a row of `width` pixels of `bitCount` bits, a multiple of 4: ((width x bitCount + 31) >> 3) & ~3,
/// computed in 64 bits. 0 for a negative width or bit count.
std::uint64_t ComputeStride(std::int64_t width, int bitCount);
/// ComputeStride x |height|: the size of a frame's pixels, whatever a header's size field says.
std::uint64_t ComputeImageBytes(std::int64_t width, std::int64_t height, int bitCount);

/// The size of a picture of width x height scaled to fit the box, its aspect ratio kept. When the box is relatively
/// narrower (boxWidth x height < boxHeight x width) the width becomes boxWidth and the height height x boxWidth /
/// width; else the height becomes boxHeight and the width follows. The scaled side is rounded half away from zero.
/// Without `allowEnlarge` a picture that already fits along the chosen side keeps its size. Sizes of 0 or less, or a
/// scaled side beyond 32 bits, give the picture's own size.
SIZE FitAspect(int boxWidth, int boxHeight, int width, int height, bool allowEnlarge);

/// A new 24-bit image of `size` made from the 24-bit `source` by `mode` (see ResizeMode):
///  - stretch: Lanczos-3 resampling of the whole picture;
///  - crop or pad: the same size is a copy; otherwise each side larger than the target is cut to its centre, the
///    left column at (w - W) / 2 and the top row at (h - H) / 2, and each side smaller is centred in black, its first
///    column at (W - w) / 2 and its bottom row at (H - h) / 2 from the bottom;
///  - letterbox: resampled to FitAspect of the target and centred in black the same way. The frames of 480 x 480
///    and 480 x 576 pixels hold pictures of 4:3 pixels: the fit is worked out in a 640 x 480 or 768 x 576 box, and
///    its width then squeezed into the target;
///  - fill: resampled to the smallest size with the aspect ratio kept that covers the target, and its centre cut
///    out (left column (cx - W) / 2, bottom row (cy - H) / 2).
/// When the image that letterbox or fill scale into cannot be had, the source is stretched instead. Empty for an
/// empty or not 24-bit source, a side of 0 or less, an unknown mode, when memory runs out or a resampling fails
/// (which letterbox traces as "Resample Failed").
DIBHandle ResizeByFlag(const DIBHandle& source, SIZE size, int mode);

}  // namespace qor
