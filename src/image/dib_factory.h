// Where images come from. Most code needs only the free functions at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/function_ref.h"

namespace qor {

class CDIBFactory;
using DIBFactoryHandle = std::shared_ptr<CDIBFactory>;

/// Makes every image, and knows the live ones by the address of their pixels, so that a second request over the same
/// memory shares it instead of owning it twice. Images at one address are told apart by their size in bytes alone.
///
/// Any thread may call it, and nothing here throws: a creation that fails gives an empty handle and sets the
/// allocation-failed flag. New pixels are not cleared, but the padding of their rows is.
class CDIBFactory : public std::enable_shared_from_this<CDIBFactory> {
 public:
  /// The factory of the process, made when it is first needed.
  static DIBFactoryHandle GetInstance();
  static void CreateInstance();
  /// Lets go of it. Its images stay valid and keep it alive.
  static void ReleaseInstance();

  /// A new image in one block or, when the factory allows strips and a 48- or 64-bit image gets no block, in strips.
  /// A failure is traced, with the report.
  DIBHandle GetDIB(const DIBLayout& layout, std::uint32_t flags = 0);
  /// A new image in strips whatever its depth, as image files read with forced strips are; for exercising the code
  /// that must meet such images. Empty when a row passes 4 MiB or the image 4 GiB.
  DIBHandle GetStripDIB(const DIBLayout& layout, std::uint32_t flags = 0);
  /// A new 8-bit image with the grey ramp.
  DIBHandle GetGreyDIB(int width, int height);
  /// The same over `bits`, which it takes over.
  DIBHandle GetGreyDIB(int width, int height, PixelBlock bits);
  /// An image that takes over `bits`, which must hold the layout's rows; without bits, one with pixels of its own.
  DIBHandle GetDIB(const DIBLayout& layout, PixelBlock bits, std::uint32_t flags = 0);
  /// The same for a header, which is copied with its colour table. Empty without bits.
  DIBHandle GetDIBFromMemory(const BITMAPINFO& info, PixelBlock bits);

  /// An image over pixels that stay the caller's. When they are a live image's, the result is that image if it has
  /// the same size in bytes, and otherwise a view that keeps it alive.
  DIBHandle WrapBits(const DIBLayout& layout, void* bits);
  DIBHandle WrapMemory(const BITMAPINFO& info, void* bits);
  /// An image of exactly this layout over pixels that stay the caller's, unknown to the registry.
  DIBHandle BorrowBits(const DIBLayout& layout, void* bits);
  /// An image over pixels that a system object holds, such as a DIB section. `release`, which must not throw, frees
  /// them when the image dies, unless it has been told it does not own them. Empty, with `release` called at once and
  /// the allocation-failed flag set, when the header names no layout, `bits` is null or memory runs out.
  DIBHandle AdoptSystemMemory(const BITMAPINFOHEADER& header, std::span<const RGBQUAD> palette, std::uint8_t* bits,
                              void* systemObject, std::function<void()> release);

  /// Reads an image file (see image/bitmap_file.h). In strips when `forceStrips` is set, else as GetDIB would store
  /// it. Empty, with the allocation-failed flag set, when the file is missing, malformed, shorter than its header
  /// says, or too large.
  DIBHandle LoadDIBFromDisk(const std::string& path, bool forceStrips = false);

  /// An image over the parent's pixels from a byte offset on. The parent must be one block, and large enough; for
  /// 16, 48 and 64 bits per pixel the offset must be even.
  DIBHandle GetViewDIB(const DIBLayout& layout, const DIBHandle& parent, std::size_t offset);
  /// An image without pixels cannot be registered, so this is the empty handle.
  DIBHandle GetEmptyDIB() { return {}; }

  /// A copy of the pixels, the colour table and the flags, stored as GetDIB would store it.
  DIBHandle CopyDIB(const DIBHandle& source);
  /// Empties the handle and gives its pixels to the caller: without a copy when nothing else refers to them. Null, with
  /// the handle left as it is, for an image in strips or when memory runs out.
  PixelBlock DetachBits(DIBHandle& image);

  bool GetAllocationFailed() const { return m_AllocationFailed; }
  void ClearAllocationFailed() { m_AllocationFailed = false; }
  /// Whether DIBStorage::FactoryDefault falls back to strips. Off at first.
  void SetAllowStrips(bool allow) { m_AllowStrips = allow; }
  /// Asks `gate` before each allocation of pixels; a false answer counts as memory having run out.
  void SetAllocationGate(std::function<bool(std::size_t bytes)> gate);

  /// Keeps other threads from making or destroying images. The same thread may lock again.
  void Lock() { m_Lock.lock(); }
  void Unlock() { m_Lock.unlock(); }

  static std::uint64_t ComputeImageSize(int width, int height, int bitCount);
  /// Live images that the registry knows, views included.
  std::size_t GetImageCount() const;
  /// Traces a line for every live image but those whose pixels start inside one already listed (views, mostly),
  /// then their total.
  void ReportDIBs() const;

 private:
  struct RegistryEntry {
    const CDIB* Identity;
    std::weak_ptr<CDIB> Image;
  };

  /// Where the pixels of a new image may lie. Only images of 48 or 64 bits per pixel fall back to strips.
  enum class DIBStorage { FactoryDefault, OneBlock, BlockElseStrips, Strips };

  friend DIBHandle ReadDIBFromDisk(const std::string& path, bool allowStrips, bool forceStrips);
  friend DIBHandle IP_MakeContiguousDIB(const DIBHandle& source);

  DIBHandle Create(const DIBLayout& layout, FunctionRef<bool(CDIB&)> attachPixels);
  /// GetDIB without the trace.
  DIBHandle NewImage(const DIBLayout& layout, std::uint32_t flags, DIBStorage storage);
  DIBHandle Copy(const DIBHandle& source, DIBStorage storage);
  DIBHandle ReadFile(const std::string& path, DIBStorage storage);
  DIBHandle Fail();
  PixelBlock Allocate(std::size_t bytes);
  bool AllocateBlock(CDIB& image);
  bool AllocateStrips(CDIB& image);

  DIBHandle Register(std::unique_ptr<CDIB> image);
  void Unregister(const CDIB& image);
  std::vector<DIBHandle> ImagesAt(const void* address) const;

  mutable std::recursive_mutex m_Lock;
  std::multimap<const void*, RegistryEntry> m_Registry;
  std::function<bool(std::size_t)> m_AllocationGate;
  std::atomic<bool> m_AllocationFailed = false;
  std::atomic<bool> m_AllowStrips = false;
};

/// A new image with unset pixels. Empty when a side is 0 or memory runs out.
DIBHandle NewDIB(const DIBLayout& layout);
DIBHandle NewDIB(int width, int height, PixelFormatCode format);
/// The same with the model's depth, colour table and grey marker, but not its flags.
DIBHandle NewDIBLike(const CDIB& model);
DIBHandle NewDIBLike(const CDIB& model, int width, int height);
/// A copy of the pixels, the colour table and the flags. Empty for an empty source.
DIBHandle CopyDIB(const DIBHandle& source);

/// Returns `image` once `fill` has written it. Empty when there is no image, or when `fill` returns false or throws:
/// this is where a routine's exceptions end.
DIBHandle Filled(DIBHandle image, FunctionRef<bool(CDIB&)> fill) noexcept;

/// A copy in one block of an image in strips; any other image itself.
DIBHandle IP_MakeContiguousDIB(const DIBHandle& source);
/// A copy of the rows and the flags alone: a palette becomes the grey ramp.
DIBHandle IP_CopyDIBRows(const DIBHandle& source);

}  // namespace qor
