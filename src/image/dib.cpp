/*
 * Implements the image type: a layout gives the row size and the limits, the constructor turns it
 * into a header and colour table, and the rest reads and writes rows, pixels and the name. The
 * constructor sets no pixel pointers, and until they are set FindRow gives null. Rows count from
 * the bottom in FindRow but from the top in GetPixel and SetPixel24. The last functions settle who
 * frees the pixels.
 */
#include "image/dib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "image/image_view.h"
#include "image/packed_indices.h"
#include "platform/rounding.h"

namespace qor {

DIBLayout DIBLayout::Of(int width, int height, PixelFormatCode format) {
  return {.Width = width, .Height = height, .BitCount = GetFormatBitCount(format), .IsGrey16 = format == PF_Grey16};
}

DIBLayout DIBLayout::Of(const BITMAPINFOHEADER& header) {
  // Nothing is copied, so the layout must not outlive the memory that holds the header and its
  // table.
  const std::span palette(reinterpret_cast<const RGBQUAD*>(&header + 1), GetColorCount(header));
  return {header.biWidth, header.biHeight, header.biBitCount, palette, header.biCompression == BI_GREY16};
}

// Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or 16 bytes.
// The width is widened first so that its absolute value exists even for INT_MIN.
std::uint64_t DIBLayout::GetStride() const { return (std::abs(std::int64_t{Width}) * BitCount + 31) / 32 * 4; }

bool DIBLayout::IsValid() const {
  constexpr int kDepths[] = {1, 4, 8, 16, 24, 32, 48, 64};
  if (std::ranges::count(kDepths, BitCount) == 0) return false;
  // The absolute value of INT_MIN does not fit an int, and the next line and the constructor both
  // take it.
  if (Width == 0 || Height == 0 || Width == INT_MIN || Height == INT_MIN) return false;
  // With the stride held to INT_MAX first, the product stays below 2^62 and cannot wrap past the
  // second test.
  return GetStride() <= INT_MAX && GetStride() * std::abs(Height) <= UINT32_MAX;
}

CDIB::CDIB(const DIBLayout& layout) : m_Stride(static_cast<int>(layout.GetStride())) {
  QOR_CHECK(layout.IsValid());
  BITMAPINFOHEADER& header = m_Info.Header;
  header.biSize = sizeof header;
  header.biWidth = std::abs(layout.Width);
  header.biHeight = std::abs(layout.Height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(layout.BitCount);
  // At 16 bits this field alone tells grey from 5-5-5; IsGrey and Is16BitPerChannel read it later.
  if (layout.BitCount == 16 && layout.IsGrey16) header.biCompression = BI_GREY16;
  if (layout.BitCount >= 48) header.biCompression = BI_DEEP;

  // Must come before the ramp: with an empty palette it clears the table and sets the count to 0,
  // which the ramp then replaces.
  SetColorTable(layout.Palette);
  if (layout.Palette.empty() && layout.BitCount <= 8) {
    const int count = 1 << layout.BitCount;
    header.biClrUsed = header.biClrImportant = count;
    for (int i = 0; i < count; ++i) {
      // The ramp reaches 255 at its last entry: at 4 bits the step is 17, so entry 5 has level 85.
      const auto level = static_cast<BYTE>(MulDiv(i, 255, count - 1));
      m_Info.Colors[i] = {level, level, level, 0};
    }
  }
}

CDIB::~CDIB() {
  // Blocks and strips are freed by their own members; only system memory needs this call.
  if (m_ReleaseSystemMemory) m_ReleaseSystemMemory();
}

double CDIB::GetDiagonal() const {
  // In doubles the squares cannot overflow, as an int would from a side of 46,341.
  const double width = GetWidth();
  const double height = GetHeight();
  return std::sqrt(width * width + height * height);
}

bool CDIB::Is16BitPerChannel() const { return GetBitCount() == 64 || m_Info.Header.biCompression == BI_GREY16; }

bool CDIB::IsGrey() const { return m_Info.Header.biCompression == BI_GREY16 || IsGreyPalette(&m_Info.Header); }

void CDIB::SetColorTable(std::span<const RGBQUAD> colours) {
  const std::size_t count = std::min(colours.size(), std::size(m_Info.Colors));
  for (std::size_t i = 0; i < std::size(m_Info.Colors); ++i) m_Info.Colors[i] = i < count ? colours[i] : RGBQUAD{};
  m_Info.Header.biClrUsed = m_Info.Header.biClrImportant = static_cast<DWORD>(count);
}

std::uint8_t* CDIB::FindRow(int y) const {
  if (y < 0 || y >= GetHeight()) return nullptr;
  if (IsInStrips()) return m_StripRows[y];
  // Widened before multiplying, because an offset within a block of up to 4 GiB may not fit an
  // int.
  return m_Bits ? m_Bits + static_cast<std::size_t>(y) * m_Stride : nullptr;
}

Bgr24 CDIB::GetPixel(int x, int y, Rgba64* raw) const {
  if (!IsInside(x, y)) return {};
  // Turns the row from the top into one from the bottom: in an image 100 high, y = 0 is row 99.
  const int row = GetHeight() - 1 - y;
  switch (GetBitCount()) {
    case 1:
    case 4:
    case 8: return ToBgr24(m_Info.Colors[GetIndex(ReadBytes(*this).Row(row), GetBitCount(), x)]);
    case 16: {
      if (!IsGrey()) return ToBgr24(ReadView<Rgb555>(*this)(x, row));
      const std::uint8_t level = HighByte(ReadView<Grey16>(*this)(x, row));
      return {level, level, level};
    }
    case 24: return ReadView<Bgr24>(*this)(x, row);
    case 32: return ToBgr24(ReadView<Bgra32>(*this)(x, row));
    case 64: {
      const Rgba64 pixel = ReadView<Rgba64>(*this)(x, row);
      if (raw) *raw = pixel;
      return ToBgr24(pixel);
    }
    default: return {};
  }
}

void CDIB::SetPixel24(int x, int y, Bgr24 colour) {
  if (GetBitCount() == 24 && IsInside(x, y)) WriteView<Bgr24>(*this).Flipped()(x, y) = colour;
}

std::string CDIB::GetName() const {
  // The copy is made under the lock, so a SetName on another thread cannot change the string
  // halfway.
  const std::lock_guard lock(m_NameLock);
  return m_Name;
}

void CDIB::SetName(std::string name) {
  const std::lock_guard lock(m_NameLock);
  m_Name = std::move(name);
}

void CDIB::SetOwnsMemory() {
  // release() frees nothing, and m_Bits goes on pointing at the block. The caller must free it
  // with delete[], and not before the last use of the image's pixels.
  [[maybe_unused]] const std::uint8_t* callersNow = m_Block.release();
  m_ReleaseSystemMemory = nullptr;
}

// After the move the image still reads the block through m_Bits, so the caller must keep it as
// long as the image is used. A second call finds m_Block empty and returns a copy.
PixelBlock CDIB::DetachBits() { return m_Block ? std::move(m_Block) : CopyBits(); }

PixelBlock CDIB::CopyBits() const {
  if (!m_Bits) return nullptr;
  try {
    // Left uninitialised, since the copy overwrites every byte.
    PixelBlock copy = std::make_unique_for_overwrite<std::uint8_t[]>(GetImageSize());
    std::copy_n(m_Bits, GetImageSize(), copy.get());
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qor
