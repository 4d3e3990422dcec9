#include "videofilter/frame_resize.h"

#include <algorithm>
#include <optional>

#include "image/copy_rect.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "imaging/resample.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

constexpr ResampleMethod kResizeMethod = ResampleMethod::Lanczos3;

bool IsFrame(const DIBHandle& image) { return image && image->GetBitCount() == 24; }

DIBHandle NewFrame(SIZE size) { return NewDIB({size.cx, size.cy, 24}); }

DIBHandle Black(SIZE size) {
  return Filled(NewFrame(size), [](CDIB& image) {
    FillPixels(WriteView<Bgr24>(image), Bgr24{0, 0, 0});
    return true;
  });
}

/// `picture` on black, its first column at `left` and its bottom row at `bottom`; it must fit.
DIBHandle PlaceOnBlack(const CDIB& picture, SIZE size, int left, int bottom) {
  return Filled(Black(size), [&](CDIB& frame) {
    CopyPixels(ReadView<Bgr24>(picture),
               WriteView<Bgr24>(frame).Window(left, bottom, picture.GetWidth(), picture.GetHeight()));
    return true;
  });
}

DIBHandle Resampled(const CDIB& source, SIZE size) {
  return Filled(NewFrame(size), [&](CDIB& target) { return IP_Resample(source, target, kResizeMethod); });
}

DIBHandle Stretch(const DIBHandle& source, SIZE size) { return Resampled(*source, size); }

DIBHandle CropOrPad(const DIBHandle& source, SIZE size) {
  const int w = source->GetWidth();
  const int h = source->GetHeight();
  if (source->GetSize() == size) return CopyDIB(source);
  // A side that is too long is cut to its centre first, the top row counted from the top of the picture.
  const SIZE cut{std::min<int>(w, size.cx), std::min<int>(h, size.cy)};
  DIBHandle cropped = source;
  if (cut != source->GetSize()) {
    const RECT rect{(w - cut.cx) / 2, (h - cut.cy) / 2, (w - cut.cx) / 2 + cut.cx, (h - cut.cy) / 2 + cut.cy};
    cropped = Filled(NewFrame(cut), [&](CDIB& target) { return IP_CopyRect(*source, target, rect); });
    if (!cropped || cut == size) return cropped;
  }
  return PlaceOnBlack(*cropped, size, (size.cx - cut.cx) / 2, (size.cy - cut.cy) / 2);
}

SIZE LetterboxSize(SIZE target, SIZE source) {
  SIZE fitted = FitAspect(target.cx, target.cy, source.cx, source.cy, true);
  if (target.cx == 480 && (target.cy == 480 || target.cy == 576)) {
    // The picture of square pixels that such a frame shows, squeezed into its width.
    const SIZE square = target.cy == 480 ? FitAspect(640, 480, source.cx, source.cy, true)
                                         : FitAspect(768, 576, source.cx, source.cy, true);
    fitted = {FitAspect(target.cx, target.cy, square.cx, square.cy, true).cx, square.cy};
  }
  // A very long picture would be scaled to nothing along its short side.
  return {std::clamp<int>(fitted.cx, 1, target.cx), std::clamp<int>(fitted.cy, 1, target.cy)};
}

DIBHandle Letterbox(const DIBHandle& source, SIZE size) {
  const SIZE fitted = LetterboxSize(size, source->GetSize());
  DIBHandle scaled = source;
  if (fitted != source->GetSize()) {
    scaled = NewFrame(fitted);
    if (!scaled) return Stretch(source, size);
    if (!IP_Resample(*source, *scaled, kResizeMethod)) {
      DebugTrace("Resample Failed");
      return {};
    }
  }
  return PlaceOnBlack(*scaled, size, (size.cx - fitted.cx) / 2, (size.cy - fitted.cy) / 2);
}

/// The smallest size of the source's aspect ratio that covers the target; none when it passes 32 bits.
std::optional<SIZE> CoveringSize(SIZE target, SIZE source) {
  SIZE scaled = FitAspect(target.cx, target.cy, source.cx, source.cy, true);
  if (scaled.cx < target.cx) scaled = {target.cx, MulDiv(scaled.cy, target.cx, scaled.cx)};
  if (scaled.cy < target.cy) scaled = {MulDiv(scaled.cx, target.cy, scaled.cy), target.cy};
  if (scaled.cx < target.cx || scaled.cy < target.cy) return std::nullopt;
  return scaled;
}

// Only the centre of the covering picture is resampled: the covering size of a very long picture can be thousands of
// times the frame (a 1 x 17 frame filled to 4097 x 1 covers 4097 x 69649).
DIBHandle Fill(const DIBHandle& source, SIZE size) {
  const std::optional<SIZE> scaled = CoveringSize(size, source->GetSize());
  if (!scaled) return {};
  if (*scaled == size && size == source->GetSize()) return CopyDIB(source);
  DIBHandle frame = NewFrame(size);
  if (!frame) return Stretch(source, size);
  ZoomOptions centre;
  centre.Window = ZoomWindow{*scaled, {(scaled->cx - size.cx) / 2, (scaled->cy - size.cy) / 2}};
  if (!IP_Resample(*source, *frame, kResizeMethod, true, centre)) return {};
  return frame;
}

}  // namespace

std::uint64_t ComputeStride(std::int64_t width, int bitCount) {
  if (width < 0 || bitCount < 0) return 0;
  return static_cast<std::uint64_t>((width * bitCount + 31) >> 3) & ~std::uint64_t{3};
}

std::uint64_t ComputeImageBytes(std::int64_t width, std::int64_t height, int bitCount) {
  return ComputeStride(width, bitCount) * static_cast<std::uint64_t>(height < 0 ? -height : height);
}

SIZE FitAspect(int boxWidth, int boxHeight, int width, int height, bool allowEnlarge) {
  const SIZE unchanged{width, height};
  if (boxWidth <= 0 || boxHeight <= 0 || width <= 0 || height <= 0) return unchanged;
  SIZE fitted = unchanged;
  if (std::int64_t{boxWidth} * height < std::int64_t{boxHeight} * width) {
    if (allowEnlarge || boxWidth < width) fitted = {boxWidth, MulDiv(height, boxWidth, width)};
  } else if (allowEnlarge || boxHeight < height) {
    fitted = {MulDiv(width, boxHeight, height), boxHeight};
  }
  return fitted.cx < 0 || fitted.cy < 0 ? unchanged : fitted;
}

DIBHandle ResizeByFlag(const DIBHandle& source, SIZE size, int mode) {
  if (!IsFrame(source) || size.cx <= 0 || size.cy <= 0) return {};
  switch (mode) {
    case kResizeStretch: return Stretch(source, size);
    case kResizeCropOrPad: return CropOrPad(source, size);
    case kResizeLetterbox: return Letterbox(source, size);
    case kResizeFill: return Fill(source, size);
    default: return {};
  }
}

}  // namespace qor
