/*
 * Creates images, attaches pixels to them and keeps track of the live ones. Apart from BorrowBits,
 * creation runs through Create, which builds a bare image, lets a callback attach a block, strips
 * or outside memory, and passes the result to Register. Register stores a weak reference under the
 * address of row 0, and the handle's deleter takes it out again before the image is destroyed.
 * m_Lock guards the registry and the allocation gate, and nested calls lock it again on the same
 * thread.
 */
#include "image/dib_factory.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <utility>

#include "image/image_view.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

constexpr std::size_t kStripBytes = 4 << 20;
constexpr std::size_t kMegabyte = 1 << 20;

std::mutex g_InstanceLock;
DIBFactoryHandle g_Instance;

const void* RegistryKey(const CDIB& image) { return image.GetRowBits(0); }

// Routines write pixels only, so the rest of each row is cleared here: from the last byte that a pixel may share.
void ClearRowPadding(CDIB& image) {
  // Rounds down, so a byte holding both pixels and padding is cleared as well: 10 pixels of 1 bit
  // give 10 / 8 = 1, and byte 1 is zeroed although pixels 8 and 9 lie there. Hence this must run
  // before pixels are written.
  const auto wholeBytes = static_cast<int>(std::int64_t{image.GetWidth()} * image.GetBitCount() / 8);
  if (wholeBytes == image.GetStride()) return;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::fill(image.GetRowBits(y) + wholeBytes, image.GetRowBits(y) + image.GetStride(), 0);
  }
}

DIBHandle WithRowsOf(const CDIB& source, DIBHandle copy) {
  // The two images may differ in storage and stride, so a single memcpy over the whole would not
  // do.
  if (copy) CopyPixels(ReadBytes(source), WriteBytes(*copy));
  return copy;
}

}  // namespace

DIBFactoryHandle CDIBFactory::GetInstance() {
  const std::lock_guard lock(g_InstanceLock);
  // Test and creation share one lock, so two threads cannot each make a factory. After
  // ReleaseInstance a new one starts with an empty registry, unaware of the old one's images.
  if (!g_Instance) g_Instance = std::make_shared<CDIBFactory>();
  return g_Instance;
}

void CDIBFactory::CreateInstance() { GetInstance(); }

void CDIBFactory::ReleaseInstance() {
  const std::lock_guard lock(g_InstanceLock);
  g_Instance.reset();
}

DIBHandle CDIBFactory::GetDIB(const DIBLayout& layout, std::uint32_t flags) {
  DIBHandle result = NewImage(layout, flags, DIBStorage::FactoryDefault);
  if (!result) {
    const std::lock_guard lock(m_Lock);  // The report then shows the images that stood when this one failed.
    const int kilobytes = MulDiv(Saturate<int>(std::int64_t{layout.Width} * layout.BitCount), layout.Height, 8192);
    DebugTrace("CDIBFactory::GetDIB: DIB allocation failed (%d x %d x %d BPP - %d KB)\n", layout.Width, layout.Height,
               layout.BitCount, kilobytes);
    ReportDIBs();
  }
  return result;
}

DIBHandle CDIBFactory::NewImage(const DIBLayout& layout, std::uint32_t flags, DIBStorage storage) {
  if (storage == DIBStorage::FactoryDefault) {
    storage = m_AllowStrips ? DIBStorage::BlockElseStrips : DIBStorage::OneBlock;
  }
  return Create(layout, [&](CDIB& image) {
    const bool mayUseStrips = storage == DIBStorage::BlockElseStrips && layout.BitCount >= 48;
    // A failed AllocateBlock leaves neither block nor bits behind, so strips can be tried on the
    // same image.
    const bool allocated = storage == DIBStorage::Strips
                               ? AllocateStrips(image)
                               : AllocateBlock(image) || (mayUseStrips && AllocateStrips(image));
    // Must follow the allocation, because strips can change the stride and so the padding.
    if (allocated) ClearRowPadding(image);
    image.AddFlags(flags);
    return allocated;
  });
}

DIBHandle CDIBFactory::GetStripDIB(const DIBLayout& layout, std::uint32_t flags) {
  return NewImage(layout, flags, DIBStorage::Strips);
}

DIBHandle CDIBFactory::GetGreyDIB(int width, int height) { return GetDIB(DIBLayout::Of(width, height, PF_Grey8)); }

DIBHandle CDIBFactory::GetGreyDIB(int width, int height, PixelBlock bits) {
  return GetDIB(DIBLayout::Of(width, height, PF_Grey8), std::move(bits));
}

DIBHandle CDIBFactory::GetDIB(const DIBLayout& layout, PixelBlock bits, std::uint32_t flags) {
  if (!bits) return GetDIB(layout, flags);
  return Create(layout, [&](CDIB& image) {
    // The pointer is read before the move empties `bits`. If the layout is refused, this callback
    // never runs and the parameter frees the block on return.
    image.m_Bits = bits.get();
    image.m_Block = std::move(bits);
    image.AddFlags(flags);
    return true;
  });
}

DIBHandle CDIBFactory::GetDIBFromMemory(const BITMAPINFO& info, PixelBlock bits) {
  if (!bits) return {};
  return GetDIB(DIBLayout::Of(info.bmiHeader), std::move(bits));
}

DIBHandle CDIBFactory::WrapBits(const DIBLayout& layout, void* bits) {
  if (!bits) return {};
  const std::lock_guard lock(m_Lock);
  return Create(layout, [&](CDIB& image) {
    image.m_Bits = static_cast<std::uint8_t*>(bits);
    const std::vector<DIBHandle> known = ImagesAt(bits);
    if (known.empty()) return true;
    // This handle keeps the known image and its chain of parents alive. If both images have the
    // same size in bytes, Register later drops the new one and returns the known one.
    image.m_Parent = known.front();
    const CDIB* owner = image.m_Parent.Get();
    while (owner->m_Parent) owner = owner->m_Parent.Get();
    // How far borrowed memory reaches, only the caller knows.
    const bool sizeIsKnown = owner->m_Block || owner->m_ReleaseSystemMemory;
    // Strips are refused first, as they have no single m_Bits to measure from. Then the room left
    // in the root image counts: with 1000 bytes there and `bits` 200 bytes in, at most 800 fit.
    return !owner->IsInStrips() &&
           (!sizeIsKnown || image.GetImageSize() <= owner->GetImageSize() - (image.m_Bits - owner->m_Bits));
  });
}

DIBHandle CDIBFactory::WrapMemory(const BITMAPINFO& info, void* bits) {
  return WrapBits(DIBLayout::Of(info.bmiHeader), bits);
}

DIBHandle CDIBFactory::BorrowBits(const DIBLayout& layout, void* bits) try {
  if (!bits || !layout.IsValid()) return {};
  // Without Register the handle has no deleter that unregisters, and it does not keep the factory
  // alive. Bad arguments leave the allocation-failed flag alone; exhausted memory sets it.
  auto image = std::make_shared<CDIB>(layout);
  image->m_Bits = static_cast<std::uint8_t*>(bits);
  return image;
} catch (const std::bad_alloc&) {
  return Fail();
}

DIBHandle CDIBFactory::AdoptSystemMemory(const BITMAPINFOHEADER& header, std::span<const RGBQUAD> palette,
                                         std::uint8_t* bits, void* systemObject, std::function<void()> release) {
  // The memory is ours from here on: when no image takes it over, it goes at once.
  auto releaseUnlessAdopted = [&] {
    // The exchange empties `release` before the call, and `adopt` empties it when the image takes
    // over, so the calls below cannot free the memory a second time.
    if (release) std::exchange(release, nullptr)();
  };
  const auto adopt = [&](CDIB& image) {
    image.m_Bits = bits;
    image.m_SystemObject = systemObject;
    image.m_ReleaseSystemMemory = std::exchange(release, nullptr);
    return true;
  };
  try {
    DIBLayout layout = DIBLayout::Of(header);
    layout.Palette = palette;
    DIBHandle image = bits ? Create(layout, adopt) : Fail();
    releaseUnlessAdopted();
    return image;
  } catch (...) {
    releaseUnlessAdopted();
    return Fail();
  }
}

DIBHandle CDIBFactory::GetViewDIB(const DIBLayout& layout, const DIBHandle& parent, std::size_t offset) {
  return Create(layout, [&](CDIB& view) {
    if (!parent || parent->IsInStrips()) return false;
    // The first test keeps the subtraction from wrapping. With a parent of 1000 bytes and an
    // offset of 900, a view may take up to 100.
    if (offset > parent->GetImageSize() || view.GetImageSize() > parent->GetImageSize() - offset) return false;
    // Samples of 16 bits are read as words, which must not start at an odd address.
    if ((view.GetBitCount() == 16 || view.GetBitCount() >= 48) && offset % 2 != 0) return false;
    view.m_Parent = parent;
    view.m_Bits = parent->GetBits() + offset;
    return true;
  });
}

DIBHandle CDIBFactory::CopyDIB(const DIBHandle& source) { return Copy(source, DIBStorage::FactoryDefault); }

DIBHandle CDIBFactory::Copy(const DIBHandle& source, DIBStorage storage) {
  if (!source) return {};
  return WithRowsOf(*source, NewImage(source->GetLayout(), source->GetFlags(), storage));
}

PixelBlock CDIBFactory::DetachBits(DIBHandle& image) {
  if (!image || image->IsInStrips()) return nullptr;
  const std::lock_guard lock(m_Lock);  // Nobody finds the image by its address meanwhile.
  PixelBlock bits;
  // Views hold a handle to their parent and so raise its use count, which forces a copy. Images
  // over borrowed or system memory have no m_Block and are copied too.
  if (image.GetUseCount() == 1 && image->m_Block) {
    bits = image->DetachBits();
  } else if ((bits = Allocate(image->GetImageSize()))) {  // A copy, for the pixels stay another's.
    std::copy_n(image->GetBits(), image->GetImageSize(), bits.get());
  }
  if (bits) {
    image.Release();
  } else {
    m_AllocationFailed = true;
  }
  return bits;
}

void CDIBFactory::SetAllocationGate(std::function<bool(std::size_t)> gate) {
  const std::lock_guard lock(m_Lock);
  m_AllocationGate = std::move(gate);
}

std::uint64_t CDIBFactory::ComputeImageSize(int width, int height, int bitCount) {
  return DIBLayout{width, height, bitCount}.GetStride() * std::abs(std::int64_t{height});
}

std::size_t CDIBFactory::GetImageCount() const {
  const std::lock_guard lock(m_Lock);
  return m_Registry.size();
}

// It runs when memory has just run out, so its own list may fail too: the report then ends early, silently.
void CDIBFactory::ReportDIBs() const try {
  const std::lock_guard lock(m_Lock);  // An image unregisters before it dies, so every entry can be read.
  DebugTrace("----------------------\n");
  DebugTrace("CDIBFactory DIB Report\n");
  DebugTrace("----------------------\n");
  int count = 0;
  float megabytes = 0;
  // Addresses and ranges are compared by their low 32 bits, both ends of a range included.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> listed;
  for (const auto& [key, entry] : m_Registry) {
    const CDIB& image = *entry.Identity;
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
    if (std::ranges::any_of(listed,
                            [&](const auto& range) { return range.first <= address && address <= range.second; })) {
      continue;
    }
    // An image of 0x200 bytes at 0x1000 gives the range 0x1000 to 0x1200, so a view at 0x1100 is
    // skipped. The 64-bit sum does not wrap for images near the top of the 32-bit range.
    listed.emplace_back(address, address + std::uint64_t{image.GetImageSize()});
    const std::lock_guard nameLock(image.m_NameLock);
    DebugTrace("CDIBFactory DIB size = %4dx%4d, BPP=%2d, MB=%3d, Bits=%08x, Name=%s\n", image.GetWidth(),
               image.GetHeight(), image.GetBitCount(), static_cast<int>(image.GetImageSize() >> 20), address,
               image.m_Name.c_str());
    megabytes += static_cast<float>(image.GetImageSize()) / kMegabyte;
    ++count;
  }
  const int tenths = RoundToEven(megabytes * 10.0);  // Not "%.1f", whose point follows the locale.
  DebugTrace("Total: %d DIBs, %d.%d MB\n", count, tenths / 10, tenths % 10);
  DebugTrace("----------------------\n\n");
} catch (...) {
}

// Pixels are attached before registration because the registry key is their address. Until
// Register takes over, a unique_ptr owns the image, so a refusal or exception destroys it without
// touching the registry.
DIBHandle CDIBFactory::Create(const DIBLayout& layout, FunctionRef<bool(CDIB&)> attachPixels) try {
  if (!layout.IsValid()) return Fail();
  auto image = std::make_unique<CDIB>(layout);
  return attachPixels(*image) ? Register(std::move(image)) : Fail();
} catch (...) {  // Whatever an allocation throws, the caller gets an empty handle.
  return Fail();
}

DIBHandle CDIBFactory::Fail() {
  m_AllocationFailed = true;
  return {};
}

PixelBlock CDIBFactory::Allocate(std::size_t bytes) try {
  // The lock lasts for this statement, so the gate is called under it, but the allocation below is
  // not covered by it.
  if (const std::lock_guard lock(m_Lock); m_AllocationGate && !m_AllocationGate(bytes)) return nullptr;
  PixelBlock block = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  if constexpr (kCheckedBuild) {
    // Different each time, so that a pixel left unwritten shows when two runs are compared.
    static std::atomic<std::uint8_t> poison;
    // The byte wraps at 256: 37, 74, 111, 148, 185, 222, then 3. Since 37 is odd, 256 allocations
    // pass before a value returns.
    std::fill_n(block.get(), bytes, poison += 37);
  }
  return block;
} catch (const std::bad_alloc&) {
  return nullptr;
}

bool CDIBFactory::AllocateBlock(CDIB& image) {
  image.m_Block = Allocate(image.GetImageSize());
  image.m_Bits = image.m_Block.get();
  return image.m_Bits != nullptr;
}

bool CDIBFactory::AllocateStrips(CDIB& image) {
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
  const std::size_t stride = image.GetAlignedStride();
  // A stride of 48000 gives 4194304 / 48000 = 87 whole rows, so 200 rows go into strips of 87, 87
  // and 26. A row longer than a strip gives 0, which must be refused, or the loop below would
  // never advance.
  const auto rowsPerStrip = static_cast<int>(kStripBytes / stride);
  // The wider rows of strips can take an image that fits in 4 GiB as one block past it.
  if (rowsPerStrip == 0 || std::uint64_t{stride} * image.GetHeight() > UINT32_MAX) return false;
  image.m_Stride = static_cast<int>(stride);
  for (int rowsLeft = image.GetHeight(); rowsLeft > 0; rowsLeft -= rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, rowsLeft);
    std::uint8_t* strip = image.m_Strips.emplace_back(Allocate(rows * stride)).get();
    if (!strip) return false;
    for (int y = 0; y < rows; ++y) image.m_StripRows.push_back(strip + y * stride);
  }
  return true;
}

DIBHandle CDIBFactory::Register(std::unique_ptr<CDIB> image) {
  const std::lock_guard lock(m_Lock);
  const void* key = RegistryKey(*image);
  // A fresh allocation is never shared: an image still known at its address has outlived the memory it borrowed.
  if (!image->m_Block && !image->IsInStrips()) {
    // Equal size is enough for a match: 40 x 10 and 20 x 20 at 8 bits both take 400 bytes, so the
    // caller may get an existing image whose layout differs from the one requested.
    for (const DIBHandle& known : ImagesAt(key)) {
      if (known->GetImageSize() != image->GetImageSize()) continue;
      image->SetOwnsMemory();
      return known;
    }
  }
  // The deleter holds the factory, so it outlives its registered images even after
  // ReleaseInstance. Unregister must run before `owner` destroys the image, whose row address it
  // reads. If the shared_ptr cannot be built, its constructor calls the deleter, so the image is
  // still freed.
  std::shared_ptr<CDIB> shared(image.release(), [factory = shared_from_this()](CDIB* dying) {
    const std::unique_ptr<CDIB> owner(dying);
    factory->Unregister(*dying);
  });
  m_Registry.emplace(key, RegistryEntry{shared.get(), shared});
  return shared;
}

void CDIBFactory::Unregister(const CDIB& image) {
  const std::lock_guard lock(m_Lock);
  const auto [first, last] = m_Registry.equal_range(RegistryKey(image));
  // Images can share an address, so the raw pointer decides; the weak reference has already
  // expired by now. Nothing is found when registration broke off early.
  const auto found = std::find_if(first, last, [&](const auto& entry) { return entry.second.Identity == &image; });
  if (found != last) m_Registry.erase(found);
}

// Takes no lock itself, so callers must hold m_Lock. Images whose last handle is gone but which
// are still listed are left out.
std::vector<DIBHandle> CDIBFactory::ImagesAt(const void* address) const {
  const auto [first, last] = m_Registry.equal_range(address);
  std::vector<DIBHandle> images;
  images.reserve(std::distance(first, last));
  for (auto entry = first; entry != last; ++entry) {
    if (auto image = entry->second.Image.lock()) images.emplace_back(std::move(image));
  }
  return images;
}

DIBHandle NewDIB(const DIBLayout& layout) { return CDIBFactory::GetInstance()->GetDIB(layout); }

DIBHandle NewDIB(int width, int height, PixelFormatCode format) { return NewDIB(DIBLayout::Of(width, height, format)); }

DIBHandle NewDIBLike(const CDIB& model) { return NewDIB(model.GetLayout()); }

DIBHandle NewDIBLike(const CDIB& model, int width, int height) {
  DIBLayout layout = model.GetLayout();
  layout.Width = width;
  layout.Height = height;
  return NewDIB(layout);
}

DIBHandle CopyDIB(const DIBHandle& source) { return CDIBFactory::GetInstance()->CopyDIB(source); }

DIBHandle Filled(DIBHandle image, FunctionRef<bool(CDIB&)> fill) noexcept try {
  // On failure this handle is dropped, and a half-written image goes with it unless the caller
  // kept another.
  if (!image || !fill(*image)) return {};
  return image;
} catch (...) {
  return {};
}

DIBHandle IP_MakeContiguousDIB(const DIBHandle& source) {
  // The result may be the source itself, so writing to it can change the source.
  if (!source || !source->IsInStrips()) return source;
  return CDIBFactory::GetInstance()->Copy(source, CDIBFactory::DIBStorage::OneBlock);
}

DIBHandle IP_CopyDIBRows(const DIBHandle& source) {
  if (!source) return {};
  DIBLayout layout = source->GetLayout();
  layout.Palette = {};
  return WithRowsOf(*source, CDIBFactory::GetInstance()->GetDIB(layout, source->GetFlags()));
}

}  // namespace qor
