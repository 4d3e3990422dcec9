// The engine's one image type. Images are made by CDIBFactory and held through DIBHandle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "image/pixel.h"
#include "image/pixel_format.h"
#include "platform/object_handle.h"
#include "platform/win32_types.h"

namespace qor {

class CDIB;

/// A shared reference to an image. An empty handle is how every operation reports failure or cancellation.
using DIBHandle = ObjectHandle<CDIB>;

using PixelBlock = std::unique_ptr<std::uint8_t[]>;

/// Everything about an image but its pixels. The signs of the width and the height are ignored.
struct DIBLayout {
  int Width = 0;
  int Height = 0;
  int BitCount = 24;
  /// Copied by the image. Without one, depths up to 8 get a ramp from black to white.
  std::span<const RGBQUAD> Palette = {};
  /// At 16 bits per pixel: one grey sample instead of 5-5-5.
  bool IsGrey16 = false;

  /// The palette formats all get the grey ramp.
  static DIBLayout Of(int width, int height, PixelFormatCode format);
  /// The colour table must follow the header in memory; the layout points at it.
  static DIBLayout Of(const BITMAPINFOHEADER& header);

  /// Bytes from one row to the next in a single block: a multiple of 4.
  std::uint64_t GetStride() const;
  /// False for an unknown depth, a side of 0, or pixels that do not fit in 4 GiB.
  bool IsValid() const;
};

/// A device-independent bitmap: a header, a colour table and rows of pixels, of which row 0 is the bottom one.
/// The rows lie in one block or, for deep images that could not get one, in strips. Code that works on the pixels
/// takes an ImageView (image_view.h), which hides the difference.
class CDIB {
 public:
  /// Use the factory: an image made directly has no pixels.
  explicit CDIB(const DIBLayout& layout);
  CDIB(const CDIB&) = delete;
  CDIB& operator=(const CDIB&) = delete;
  ~CDIB();

  int GetWidth() const { return m_Info.Header.biWidth; }
  int GetHeight() const { return m_Info.Header.biHeight; }
  SIZE GetSize() const { return {GetWidth(), GetHeight()}; }
  /// The same as GetSize: {width, height}.
  SIZE GetDimensions() const { return GetSize(); }
  /// Writes {width, height} to `size` and returns it; does nothing for null.
  SIZE* GetSize(SIZE* size) const {
    if (size) *size = GetSize();
    return size;
  }
  RECT GetRect() const { return {0, 0, GetWidth(), GetHeight()}; }
  /// Writes {0, 0, width, height} to `rect`; does nothing for null.
  void GetRect(RECT* rect) const {
    if (rect) *rect = GetRect();
  }
  bool IsInside(int x, int y) const { return x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight(); }
  double GetDiagonal() const;
  /// The layout points at this image's colour table.
  DIBLayout GetLayout() const { return DIBLayout::Of(m_Info.Header); }

  int GetBitCount() const { return m_Info.Header.biBitCount; }
  PixelFormatCode GetPixelFormat() const { return qor::GetPixelFormat(&m_Info.Header); }
  bool Is16BitPerChannel() const;
  bool IsGrey() const;

  int GetColorCount() const { return qor::GetColorCount(m_Info.Header); }
  /// The entries in use; empty for an image without a table.
  std::span<RGBQUAD> GetColorTable() { return std::span(m_Info.Colors).first(GetColorCount()); }
  std::span<const RGBQUAD> GetColorTable() const { return std::span(m_Info.Colors).first(GetColorCount()); }
  /// The table for looking pixels up: any index is safe, and those beyond the count are black.
  std::span<const RGBQUAD, 256> GetFullColorTable() const { return m_Info.Colors; }
  /// Replaces the table and its count; entries beyond 256 are dropped.
  void SetColorTable(std::span<const RGBQUAD> colours);

  /// The header, followed by the colour table.
  const BITMAPINFO* GetBitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(&m_Info); }

  /// Bytes from one row to the next: a multiple of 4, in strips of 16.
  int GetStride() const { return m_Stride; }
  /// The stride rounded up to a multiple of 16, whatever the storage.
  std::uint32_t GetAlignedStride() const { return (m_Stride + 15u) & ~15u; }
  std::size_t GetImageSize() const { return static_cast<std::size_t>(m_Stride) * GetHeight(); }

  bool IsInStrips() const { return !m_StripRows.empty(); }
  /// Where each row starts, for an image in strips; otherwise empty.
  std::span<std::uint8_t* const> GetStripRows() const { return m_StripRows; }
  /// The bottom row of an image in one block; null in strips.
  std::uint8_t* GetBits() { return m_Bits; }
  const std::uint8_t* GetBits() const { return m_Bits; }
  /// Row y from the bottom; null outside the image.
  std::uint8_t* GetRowBits(int y) { return FindRow(y); }
  const std::uint8_t* GetRowBits(int y) const { return FindRow(y); }

  /// The colour at (x, y from the top) at 8 bits per channel; black outside. A 64-bit pixel is also copied to `raw`.
  Bgr24 GetPixel(int x, int y, Rgba64* raw = nullptr) const;
  /// Sets (x, y from the top) of a 24-bit image. Does nothing outside it or at another depth.
  void SetPixel24(int x, int y, Bgr24 colour);

  /// A word that travels with the image through effects and copies. Develop records finished stages in it.
  std::uint32_t GetFlags() const { return m_Flags; }
  void AddFlags(std::uint32_t flags) { m_Flags |= flags; }
  void ClearFlags() { m_Flags = 0; }

  /// The name in the factory's report.
  std::string GetName() const;
  void SetName(std::string name);

  /// The system object that holds the pixels (a DIB section on Windows), or null.
  void* GetSystemObject() const { return m_SystemObject; }

  /// Gives up ownership: from now on the image frees neither its block of pixels nor its bitmap.
  void SetOwnsMemory();
  /// The pixels for the caller to keep: the image's own block if it owns one, which it then only borrows, else a
  /// copy. Null in strips or when memory runs out.
  PixelBlock DetachBits();

 private:
  friend class CDIBFactory;

  struct Info {
    BITMAPINFOHEADER Header{};
    RGBQUAD Colors[256]{};
  };

  std::uint8_t* FindRow(int y) const;
  PixelBlock CopyBits() const;

  Info m_Info;
  int m_Stride;
  std::uint8_t* m_Bits = nullptr;
  std::vector<std::uint8_t*> m_StripRows;

  // What keeps the pixels alive: at most one of these. With none they are borrowed.
  PixelBlock m_Block;
  std::vector<PixelBlock> m_Strips;
  DIBHandle m_Parent;
  std::function<void()> m_ReleaseSystemMemory;
  void* m_SystemObject = nullptr;

  std::atomic<std::uint32_t> m_Flags = 0;
  mutable std::mutex m_NameLock;
  std::string m_Name;
};

}  // namespace qor
