// Smaller (and, where it must, larger) copies of an image as new images, mainly for thumbnails.
#pragma once

#include "image/dib.h"

namespace qor {

/// A copy of `source` at `target` size: an 8-bit grey one when the source is an 8-bit grey image wider and taller
/// than the target and `force24` is false, shrunk by grey boxes; otherwise a 24-bit one made by IP_ResizeTo24, which
/// takes the format of the resampler's result when both sides grow. Empty for an empty source, a side below 1, or
/// when memory runs out.
DIBHandle IP_MakeThumbnailDIB(const DIBHandle& source, SIZE target, bool force24);
/// The same into `out`, which is the new image, or empty when there is none; false when the making failed, in which
/// case `out` may hold the image in part.
[[nodiscard]] bool IP_MakeThumbnail(const DIBHandle& source, DIBHandle& out, SIZE target, bool force24);

/// `destination` (at the new size) made from `source`: shrunk by boxes when no side grows; resampled when both grow,
/// the destination then being replaced by the resampler's image; and, when one side grows and the other shrinks,
/// resampled to the larger width and height and then shrunk. With `keepOrientation` false the shrunk rows are
/// mirrored. False when a step fails; the destination may then have been written in part.
[[nodiscard]] bool IP_ResizeTo24(const DIBHandle& source, DIBHandle& destination, bool keepOrientation);

/// Replaces `destination` by `source` resampled to its size with the default method. Sizes of 3 and more on both
/// images go through the resampling effect, and so take the format that it gives the source; smaller ones through
/// the filtered resampler directly, into a 24-bit image. False, with the destination as it was, when either is empty
/// or it fails.
[[nodiscard]] bool IP_EnlargeResample(const DIBHandle& source, DIBHandle& destination);

}  // namespace qor
