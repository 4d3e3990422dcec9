// Reducing an image by averaging a small sub-sampled box of source pixels for each target pixel: an 8 x 8, 4 x 4 or
// 2 x 2 block picked by how many source pixels the target pixel covers, or one sample below 2. At most 64 source
// pixels are read for a target pixel whatever the reduction. The same scalers serve drawing to a device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/dib.h"
#include "image/image_view.h"

namespace qor {

/// For a short side of `shortSide` elements against a long side of `longSide`: how many elements of the long side
/// belong to each element of the short side, floor((i + 1) N / n) - floor(i N / n), with one more entry (0) at the
/// end. The first `shortSide` counts add up to `longSide`. Empty when the short side is not positive.
std::vector<int> BresenhamCounts(int shortSide, int longSide);

/// Reads the pixels of an image of 1, 4 or 8 bits (through its colour table), 16 bits (5-5-5, each field v as v x 8,
/// or the high byte of a grey sample), 24 bits or 64 bits (the high bytes of the first three words) as B, G, R
/// bytes. Positions outside the image take the nearest pixel inside.
class BgrPixelReader {
 public:
  /// None for any other depth, or an image without pixels.
  static std::optional<BgrPixelReader> For(const CDIB& image);

  Bgr24 operator()(int x, int y) const;
  int Width() const { return m_Bytes.Width() == 0 ? 0 : m_Width; }
  int Height() const { return m_Bytes.Height(); }
  int BitCount() const { return m_BitCount; }

 private:
  BgrPixelReader() = default;

  ImageView<const std::uint8_t> m_Bytes;
  std::span<const RGBQUAD> m_Table;
  int m_Width = 0;
  int m_BitCount = 0;
  bool m_Grey16 = false;
};

/// The bilinear sample at quarter-pixel steps of a 24-bit image at (x, y), both non-negative, in memory rows: the
/// pixel at (trunc x, trunc y), its right neighbour, the pixel on the next row in memory and its right neighbour,
/// weighted by the quarters of the fractions (truncated), the sum divided by 16 and truncated. At the last column or
/// row the neighbour is the pixel itself.
Bgr24 SampleQuarterPel(ImageView<const Bgr24> image, double x, double y);

/// The 8-bit grey level of a pixel of an 8-bit image: the red byte of its colour-table entry.
class GreyPixelReader {
 public:
  static std::optional<GreyPixelReader> For(const CDIB& image);
  std::uint8_t operator()(int x, int y) const;

 private:
  GreyPixelReader() = default;
  ImageView<const std::uint8_t> m_Indices;
  std::span<const RGBQUAD> m_Table;
};

/// Shrinks `source` (1, 4, 8, 16 or 24 bits) into the 24-bit `destination`, whose size is the new one. With
/// `keepOrientation` false the rows are mirrored too: the first target row samples the source's last row. False,
/// with nothing written, for another depth on either side or an empty image.
[[nodiscard]] bool IP_ShrinkBox(const CDIB& source, CDIB& destination, bool keepOrientation);
/// The same from an 8-bit source into an 8-bit destination, in grey levels: the red bytes of the source's colour
/// table.
[[nodiscard]] bool IP_ShrinkBoxGrey(const CDIB& source, CDIB& destination, bool keepOrientation);
/// The same from a 64-bit source into a 24-bit destination, by the high bytes of the first three words.
[[nodiscard]] bool IP_ShrinkBox64(const CDIB& source, CDIB& destination, bool keepOrientation);

/// Whether `source` is an 8-bit grey image wider and taller than `target`.
bool IP_IsLargerGrey(const DIBHandle& source, SIZE target);

}  // namespace qor
