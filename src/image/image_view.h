// Typed two-dimensional access to pixels. Strides and strips are dealt with here and nowhere else.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "image/dib.h"
#include "image/pixel.h"
#include "platform/check.h"

namespace qor {

/// A rectangle of pixels that something else owns; cheap to copy. Row 0 of an image's view is the bottom row of the
/// picture. Checked builds assert every access.
template <class Pixel>
class ImageView {
 public:
  using Value = std::remove_const_t<Pixel>;

  ImageView() = default;

  /// Rows that lie `pitch` bytes apart in one block.
  ImageView(Pixel* first, int width, int height, std::ptrdiff_t pitch)
      : m_Rows{.Origin = reinterpret_cast<Byte*>(first), .Step = pitch}, m_Width(width), m_Height(height) {}

  /// Rows that lie wherever the table says.
  ImageView(std::span<std::uint8_t* const> rows, int width)
      : m_Rows{.Table = rows.data(), .Step = 1}, m_Width(width), m_Height(static_cast<int>(rows.size())) {}

  operator ImageView<const Value>() const { return As<const Value>(m_Width); }

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  SIZE Size() const { return {m_Width, m_Height}; }
  bool IsEmpty() const { return m_Width == 0 || m_Height == 0; }
  bool Contains(int x, int y) const { return x >= 0 && x < m_Width && y >= 0 && y < m_Height; }

  std::span<Pixel> Row(int y) const {
    QOR_CHECK(y >= 0 && y < m_Height);
    Byte* start = m_Rows.Table ? m_Rows.Table[y * m_Rows.Step] : m_Rows.Origin + y * m_Rows.Step;
    return {reinterpret_cast<Pixel*>(start + m_Rows.Indent), static_cast<std::size_t>(m_Width)};
  }

  Pixel& operator()(int x, int y) const {
    QOR_CHECK(x >= 0 && x < m_Width);
    return Row(y)[x];
  }

  /// The nearest row or pixel inside the view.
  std::span<Pixel> ClampedRow(int y) const { return Row(std::clamp(y, 0, m_Height - 1)); }
  Pixel& Clamped(int x, int y) const { return ClampedRow(y)[std::clamp(x, 0, m_Width - 1)]; }

  /// The part whose pixel (0, 0) is this view's (x, y). It must lie inside.
  ImageView Window(int x, int y, int width, int height) const {
    QOR_CHECK(x >= 0 && y >= 0 && width >= 0 && height >= 0 && width <= m_Width - x && height <= m_Height - y);
    ImageView window = *this;
    window.m_Width = width;
    window.m_Height = height;
    window.m_Rows.Indent += x * static_cast<std::ptrdiff_t>(sizeof(Pixel));
    if (height > 0) window.StartAt(y);
    return window;
  }

  /// The same pixels with the rows counted from the other end: from the top, for the view of an image.
  ImageView Flipped() const {
    ImageView flipped = *this;
    if (m_Height > 0) flipped.StartAt(m_Height - 1);
    flipped.m_Rows.Step = -m_Rows.Step;
    return flipped;
  }

  /// The same rows as runs of samples, fourth words included, for loops that treat all channels alike.
  auto Samples() const {
    using Sample = std::conditional_t<std::is_const_v<Pixel>, const SampleOf<Pixel>, SampleOf<Pixel>>;
    return As<Sample>(m_Width * kSamplesPerPixel<Pixel>);
  }

 private:
  template <class>
  friend class ImageView;
  using Byte = std::conditional_t<std::is_const_v<Pixel>, const std::uint8_t, std::uint8_t>;

  struct RowLocator {
    Byte* Origin = nullptr;
    std::uint8_t* const* Table = nullptr;
    std::ptrdiff_t Step = 0;    // In bytes from Origin, or in entries of Table.
    std::ptrdiff_t Indent = 0;  // Bytes to skip in every row.
  };

  void StartAt(int y) {
    if (m_Rows.Table) {
      m_Rows.Table += y * m_Rows.Step;
    } else {
      m_Rows.Origin += y * m_Rows.Step;
    }
  }

  template <class Other>
  ImageView<Other> As(int width) const {
    ImageView<Other> view;
    view.m_Rows = {m_Rows.Origin, m_Rows.Table, m_Rows.Step, m_Rows.Indent};
    view.m_Width = width;
    view.m_Height = m_Height;
    return view;
  }

  RowLocator m_Rows;
  int m_Width = 0;
  int m_Height = 0;
};

namespace detail {

template <class Pixel, class Image>
ImageView<Pixel> ViewOf(Image& image, int width) {
  if (image.IsInStrips()) return {image.GetStripRows(), width};
  return {reinterpret_cast<Pixel*>(image.GetBits()), width, image.GetHeight(), image.GetStride()};
}

inline int UsedBytesPerRow(const CDIB& image) {
  return static_cast<int>((std::int64_t{image.GetWidth()} * image.GetBitCount() + 7) / 8);
}

}  // namespace detail

/// Whether the image is made of these pixels. Every 8-bit image counts as Grey8, whatever its colour table.
template <class Pixel>
bool Holds(const CDIB& image) {
  if (image.GetBitCount() != 8 * sizeof(Pixel)) return false;
  return sizeof(Pixel) != 2 || image.IsGrey() == std::is_same_v<Pixel, Grey16>;
}

/// The pixels of an image whose depth is that of `Pixel`.
template <class Pixel>
ImageView<const Pixel> ReadView(const CDIB& image) {
  QOR_CHECK(image.GetBitCount() == 8 * sizeof(Pixel));
  return detail::ViewOf<const Pixel>(image, image.GetWidth());
}

template <class Pixel>
ImageView<Pixel> WriteView(CDIB& image) {
  QOR_CHECK(image.GetBitCount() == 8 * sizeof(Pixel));
  return detail::ViewOf<Pixel>(image, image.GetWidth());
}

/// The bytes of each row without its padding, at any depth.
inline ImageView<const std::uint8_t> ReadBytes(const CDIB& image) {
  return detail::ViewOf<const std::uint8_t>(image, detail::UsedBytesPerRow(image));
}

inline ImageView<std::uint8_t> WriteBytes(CDIB& image) {
  return detail::ViewOf<std::uint8_t>(image, detail::UsedBytesPerRow(image));
}

/// Picks the one of `Pixels` that the image holds and returns `kernel(view)`; false when it holds none of them.
template <class... Pixels, class Kernel>
bool ReadPixels(const CDIB& image, const Kernel& kernel) {
  return ((Holds<Pixels>(image) && kernel(ReadView<Pixels>(image))) || ...);
}

/// The same with a view that can be written.
template <class... Pixels, class Kernel>
bool EditPixels(CDIB& image, const Kernel& kernel) {
  return ((Holds<Pixels>(image) && kernel(WriteView<Pixels>(image))) || ...);
}

/// The same with `kernel(in, out)` on two images of one pixel type. Their sizes are the caller's business.
template <class... Pixels, class Kernel>
bool TransformPixels(const CDIB& source, CDIB& target, const Kernel& kernel) {
  return (
      (Holds<Pixels>(source) && Holds<Pixels>(target) && kernel(ReadView<Pixels>(source), WriteView<Pixels>(target))) ||
      ...);
}

/// Copies between views of one size that do not overlap.
template <class Pixel>
void CopyPixels(std::type_identity_t<ImageView<const Pixel>> from, ImageView<Pixel> to) {
  QOR_CHECK(from.Size() == to.Size());
  for (int y = 0; y < from.Height(); ++y) std::ranges::copy(from.Row(y), to.Row(y).begin());
}

template <class Pixel>
void FillPixels(ImageView<Pixel> view, std::type_identity_t<Pixel> value) {
  for (int y = 0; y < view.Height(); ++y) std::ranges::fill(view.Row(y), value);
}

}  // namespace qor
