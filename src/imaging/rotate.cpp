/*
 * Turns images by right angles and maps points and sizes the same way. The image entry points meet
 * in one routine that reduces the angle and checks the target before a pixel is written, then
 * picks the pixel type for the depth and hands over to a template that copies, mirrors or
 * transposes row by row. Points follow the same mapping with y counted from the top, while the
 * pixel loops count rows from the bottom, so a change to one must be matched in the other.
 */
#include "imaging/rotate.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "image/dib_factory.h"
#include "imaging/flip_pixels.h"

namespace qor {

using namespace flip_detail;

namespace {

// Matters for quarter turns only: the 0 and 180 degree paths stay on the calling thread either
// way.
enum class Threads { All, CallingOnly };

// Expects an angle already reduced, because whatever is not 0, 180 or 90 is turned as 270.
template <class Kind>
bool Rotate(const CDIB& source, CDIB& target, int angle, Threads threads, const Progress& progress) {
  PrepareTarget<Kind>(target);
  const auto in = Kind::Read(source);
  const auto out = Kind::Write(target);
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const RowReporter report = ReportRows(progress, height);

  if (angle == 0) {
    // No progress is reported here, so a plain copy cannot be cancelled.
    for (int y = 0; y < height; ++y) std::ranges::copy(in.Row(y), out.Row(y).begin());
    return true;
  }
  if (angle == 180) {
    return ForEachRowInOrder(height, report,
                             [&](int y) { MirrorRow<Kind>(in.Row(y), out.Row(height - 1 - y), width); });
  }
  // Source row y becomes target column y (90) or height - 1 - y (270). Packed pixels of neighbouring columns share
  // bytes, which rows on other threads write at the same time.
  const auto turnRow = [&](int y) {
    const auto row = in.Row(y);
    for (int x = 0; x < width; ++x) {
      if (angle == 90) {
        // With width 3, the bottom-left pixel (x 0, row 0) lands in column 0 of row 2, the top
        // row: clockwise.
        Kind::PutShared(out.Row(width - 1 - x), y, Kind::Get(row, x));
      } else {
        Kind::PutShared(out.Row(x), height - 1 - y, Kind::Get(row, x));
      }
    }
  };
  return threads == Threads::All ? ForEachRow(height, report, turnRow) : ForEachRowInOrder(height, report, turnRow);
}

bool RotateImage(const CDIB& source, CDIB& target, int angle, Threads threads, const Progress& progress) {
  const std::optional<int> reduced = ReduceRightAngle(angle);
  // Source and target must differ, since a turn in place would overwrite pixels not yet read.
  if (!reduced || &source == &target || source.GetBitCount() != target.GetBitCount()) return false;
  if (target.GetSize() != RotatedSize90(source.GetSize(), *reduced)) return false;
  return WithGeometryPixels(source.GetBitCount(), [&]<class Kind>(Kind) {
    return Rotate<Kind>(source, target, *reduced, threads, progress);
  });
}

DIBLayout LayoutOf(const BITMAPINFOHEADER& header) {
  return {.Width = header.biWidth, .Height = header.biHeight, .BitCount = header.biBitCount};
}

}  // namespace

std::optional<int> ReduceRightAngle(int angle) {
  // The first remainder keeps the sum from overflowing, and the added 360 lifts negative ones: -90
  // gives 270, 450 gives 90.
  const int reduced = (angle % 360 + 360) % 360;
  if (reduced % 90 != 0) return std::nullopt;
  return reduced;
}

bool IP_Rotate90(const CDIB& source, CDIB& target, int angle, const Progress& progress) {
  return RotateImage(source, target, angle, Threads::All, progress);
}

bool IP_Rotate90Bits(const BITMAPINFOHEADER& source, const void* sourceBits, const BITMAPINFOHEADER& target,
                     void* targetBits, int angle, const Progress& progress) {
  CDIBFactory& factory = *CDIBFactory::GetInstance();
  // The source is only read; the image over it is never handed out.
  const DIBHandle in = factory.BorrowBits(LayoutOf(source), const_cast<void*>(sourceBits));
  const DIBHandle out = factory.BorrowBits(LayoutOf(target), targetBits);
  return in && out && RotateImage(*in, *out, angle, Threads::CallingOnly, progress);
}

void RotatePoints90(SIZE frame, int angle, std::span<POINT> points) {
  const std::optional<int> reduced = ReduceRightAngle(angle);
  if (!reduced || *reduced == 0) return;
  // Widened to 64 bits before subtracting, as a far negative coordinate would overflow 32 bits.
  const std::int64_t lastX = std::int64_t{frame.cx} - 1;
  const std::int64_t lastY = std::int64_t{frame.cy} - 1;
  for (POINT& point : points) {
    const std::int64_t x = point.x;
    const std::int64_t y = point.y;
    const auto [newX, newY] = *reduced == 90    ? std::pair(lastY - y, x)
                              : *reduced == 180 ? std::pair(lastX - x, lastY - y)
                                                : std::pair(y, lastX - x);
    point = {Saturate<LONG>(newX), Saturate<LONG>(newY)};
  }
}

// An angle that is no right angle returns the size unchanged, so callers have to refuse it
// themselves.
SIZE RotatedSize90(SIZE size, int angle) {
  const std::optional<int> reduced = ReduceRightAngle(angle);
  if (reduced && (*reduced == 90 || *reduced == 270)) return {size.cy, size.cx};
  return size;
}

DIBHandle IP_RotateDIB(const DIBHandle& source, int angle, const Progress& progress) {
  const std::optional<int> reduced = ReduceRightAngle(angle);
  if (!source || !reduced) return {};
  const SIZE size = RotatedSize90(source->GetSize(), *reduced);
  return Filled(NewDIBLike(*source, size.cx, size.cy),
                [&](CDIB& result) { return IP_Rotate90(*source, result, *reduced, progress); });
}

}  // namespace qor
