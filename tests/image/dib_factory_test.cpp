/*
 * Exercises the factory that creates images, wraps memory it is given and knows which image lives
 * at which address. The tests follow who owns the pixels: an image with its own block, a view that
 * keeps its parent alive, or memory that stays the caller's or the system's. Ownership shows in
 * pointers, use counts, release callbacks and the factory's image count; failures show in empty
 * handles, the allocation-failed flag and the trace. The tests share one factory, so counts are
 * compared with an earlier reading, and a test that sets the gate or allows strips undoes it
 * before it ends.
 */
#include "image/dib_factory.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Asks for the instance on each call instead of keeping it, because
// ImagesOutliveTheReleaseOfTheFactory replaces the instance while the program runs.
CDIBFactory& Factory() { return *CDIBFactory::GetInstance(); }

TEST(DIBFactory, ImagesOverOneAddressAreSharedOrViewed) {
  const std::size_t before = Factory().GetImageCount();
  DIBHandle owner = NewDIB({100, 50, 24});
  std::uint8_t* bits = owner->GetBits();

  // Same address and same size in bytes: the existing image comes back, not a second one over its
  // pixels.
  EXPECT_EQ(Factory().WrapBits({100, 50, 24}, bits), owner);
  // 64 x 32 and 32 x 64 at 24 bits both take 6144 bytes: images at one address differ by size in bytes alone.
  const DIBHandle wide = NewDIB({64, 32, 24});
  // The image found keeps its own shape, so the caller asked for 32 x 64 and holds one of 64 x 32.
  EXPECT_EQ(Factory().WrapBits({32, 64, 24}, wide->GetBits()), wide);

  // 10 rows of 300 bytes, 3000 of the owner's 15000, so this needs an image of its own over the
  // same address.
  DIBHandle band = Factory().WrapBits({100, 10, 24}, bits);
  ASSERT_TRUE(band);
  EXPECT_NE(band, owner);
  EXPECT_EQ(band->GetBits(), bits);
  // The owner, the wide image and the band.
  EXPECT_EQ(Factory().GetImageCount(), before + 3);
  EXPECT_EQ(Factory().WrapBits({100, 10, 24}, bits), band);  // The view is known at the address too.

  owner.Release();  // The view keeps its parent alive.
  // Memory rows run from the bottom up, so row 9 of 10 is the top one, read below as y = 0.
  std::fill_n(band->GetRowBits(9), band->GetStride(), 7);
  EXPECT_EQ(band->GetPixel(99, 0), Rgb8(7, 7, 7));
  band.Release();
  // The band was the last to hold its parent, so both are gone and only the wide image is left.
  EXPECT_EQ(Factory().GetImageCount(), before + 1);
}

TEST(DIBFactory, WrappedCallerMemoryStaysTheCallers) {
  // A row is 5 x 3 = 15 bytes, padded to 16.
  std::vector<std::uint8_t> memory(16 * 3, 5);
  const std::size_t before = Factory().GetImageCount();
  {
    // The braces end both handles before the count is read again.
    const DIBHandle first = Factory().WrapBits({5, 3, 24}, memory.data());
    // Wrapping by header goes through the same lookup by address, so it finds the first image.
    const DIBHandle second = Factory().WrapMemory(*first->GetBitmapInfo(), memory.data());
    EXPECT_EQ(first, second);
    EXPECT_EQ(Factory().GetImageCount(), before + 1);
    EXPECT_EQ(first->GetPixel(4, 0), Rgb8(5, 5, 5));
  }
  EXPECT_EQ(Factory().GetImageCount(), before);
  EXPECT_FALSE(Factory().WrapBits({5, 3, 24}, nullptr));
  EXPECT_FALSE(Factory().WrapBits({0, 3, 24}, memory.data()));
  // Bigger than the image that owns the memory.
  const DIBHandle owner = NewDIB({5, 3, 24});
  // 4 rows need 64 bytes and the owner has 48.
  EXPECT_FALSE(Factory().WrapBits({5, 4, 24}, owner->GetBits()));
}

TEST(DIBFactory, WrappingAnImageLeavesItTheOwner) {
  DIBHandle owner = NewDIB({5, 3, 24});
  const std::uint8_t* bits = owner->GetBits();
  EXPECT_EQ(Factory().WrapBits({5, 3, 24}, owner->GetBits()), owner);
  // This band ends with the statement, so nothing else holds the owner when it is detached below.
  EXPECT_TRUE(Factory().WrapBits({5, 1, 24}, owner->GetBits()));
  // Still the owner, so it hands out its own pixels rather than a copy.
  const PixelBlock detached = Factory().DetachBits(owner);
  EXPECT_EQ(detached.get(), bits);
  EXPECT_FALSE(owner);
}

TEST(DIBFactory, DetachBitsCopiesWhatIsSharedOrBorrowed) {
  DIBHandle image = MakeImage<Bgr24>({{Rgb8(1, 2, 3), Rgb8(4, 5, 6), Rgb8(7, 8, 9)}});
  const DIBHandle other = image;
  // The second handle still needs these pixels, so they are copied; the handle passed in is
  // emptied all the same.
  const PixelBlock copy = Factory().DetachBits(image);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(image);
  EXPECT_NE(copy.get(), other->GetBits());
  // In memory a pixel is blue, green, red.
  EXPECT_EQ(std::vector(copy.get(), copy.get() + 9), (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7}));

  std::vector<std::uint8_t> memory(16, 1);
  DIBHandle borrowed = Factory().WrapBits({5, 1, 24}, memory.data());
  // The image does not own the caller's vector and so cannot give it away.
  const PixelBlock own = Factory().DetachBits(borrowed);
  ASSERT_TRUE(own);
  EXPECT_NE(own.get(), memory.data());
  // Byte 15 is the padding after 15 bytes of pixels: whole rows are copied.
  EXPECT_EQ(own[15], 1);

  DIBHandle view = Factory().GetViewDIB({3, 1, 24}, other, 0);
  // A view's pixels belong to its parent, so they are copied too.
  EXPECT_NE(Factory().DetachBits(view).get(), other->GetBits());
  DIBHandle empty;
  EXPECT_FALSE(Factory().DetachBits(empty));

  // A copy that cannot be had leaves the handle as it was.
  Factory().ClearAllocationFailed();
  DIBHandle shared = other;
  {
    // Allocations are refused until the closing brace.
    const FailingAllocation failing;
    EXPECT_FALSE(Factory().DetachBits(shared));
  }
  EXPECT_EQ(shared, other);
  EXPECT_TRUE(Factory().GetAllocationFailed());
  Factory().ClearAllocationFailed();
}

TEST(DIBFactory, AdoptedMemoryIsFreedByTheImage) {
  PixelBlock block = std::make_unique<std::uint8_t[]>(8 * 2);
  const std::uint8_t* bits = block.get();
  // The block holds 2 rows of 8 bytes, 5 pixels padded to a multiple of 4.
  EXPECT_EQ(Factory().GetGreyDIB(5, 2, std::move(block))->GetBits(), bits);
  EXPECT_TRUE(Factory().GetDIB({5, 2, 8}, PixelBlock()));  // With pixels of its own.
  // Here an empty block is an error, whereas GetDIB above takes it as a request to allocate. The
  // temporary image lives to the end of the statement, which keeps its header valid for the call.
  EXPECT_FALSE(Factory().GetDIBFromMemory(*NewDIB({5, 2, 8})->GetBitmapInfo(), PixelBlock()));

  const DIBHandle model = NewDIB({5, 2, 8});
  const BITMAPINFOHEADER& header = model->GetBitmapInfo()->bmiHeader;
  std::vector<std::uint8_t> system(8 * 2, 3);
  int releases = 0;
  // The image only borrows the vector's bytes; the callback is how it gives them back, once, when
  // the last handle goes.
  DIBHandle adopted =
      Factory().AdoptSystemMemory(header, model->GetColorTable(), system.data(), &releases, [&] { ++releases; });
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->GetSystemObject(), &releases);
  EXPECT_EQ(adopted->GetPixel(4, 1), Rgb8(3, 3, 3));
  adopted.Release();
  EXPECT_EQ(releases, 1);

  adopted = Factory().AdoptSystemMemory(header, {}, system.data(), nullptr, [&] { ++releases; });
  // From here on the callback is not run at release, so the count below stays at 1.
  adopted->SetOwnsMemory();
  adopted.Release();
  EXPECT_EQ(releases, 1);

  BITMAPINFOHEADER unknown = header;
  unknown.biBitCount = 2;
  // A refused adoption runs the callback as well, so the caller must not release the memory a
  // second time. The unknown depth and the null address take the count from 1 to 3.
  EXPECT_FALSE(Factory().AdoptSystemMemory(unknown, {}, system.data(), nullptr, [&] { ++releases; }));
  EXPECT_FALSE(Factory().AdoptSystemMemory(header, {}, nullptr, nullptr, [&] { ++releases; }));
  EXPECT_EQ(releases, 3);
  Factory().ClearAllocationFailed();
}

TEST(DIBFactory, ViewsStayInsideTheirParent) {
  const DIBHandle parent = MakeScene(9, 6);
  // The offset counts bytes from the bottom row in memory. Two rows up, the view covers memory
  // rows 2 and 3 of 6, so its lower row, y = 1, is the parent's y = 5 - 2 = 3.
  const DIBHandle view = Factory().GetViewDIB({9, 2, 24}, parent, 2 * parent->GetStride());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetPixel(8, 1), parent->GetPixel(8, 3));
  // Rows 5 and 6 are asked for, and the last one is 5.
  EXPECT_FALSE(Factory().GetViewDIB({9, 2, 24}, parent, 5 * parent->GetStride()));
  // Adding the view's size to this offset would wrap round to a small number, so a plain sum
  // cannot serve as the bounds check.
  EXPECT_FALSE(Factory().GetViewDIB({9, 1, 24}, parent, SIZE_MAX));
  // Strips have no single block for an offset to count into.
  EXPECT_FALSE(Factory().GetViewDIB({9, 1, 24}, InStrips(MakeScene(9, 6, PF_RGBA64)), 0));
  EXPECT_FALSE(Factory().GetViewDIB({9, 1, 24}, {}, 0));
  // Words at an odd address: refused at 16 and 64 bits, while 24-bit pixels may start anywhere.
  const DIBHandle deep = MakeScene(9, 6, PF_RGBA64);
  EXPECT_TRUE(Factory().GetViewDIB({4, 1, 64}, deep, 8));
  EXPECT_FALSE(Factory().GetViewDIB({4, 1, 64}, deep, 7));
  EXPECT_FALSE(Factory().GetViewDIB({4, 1, 16, {}, true}, MakeScene(9, 6, PF_Grey16), 3));
  EXPECT_TRUE(Factory().GetViewDIB({4, 1, 24}, parent, 3));
  Factory().ClearAllocationFailed();
}

TEST(DIBFactory, HandlesCountTheirHolders) {
  DIBHandle image = NewDIB({5, 3, 24});
  DIBHandle same = image;
  EXPECT_EQ(image.GetUseCount(), 2);
  // Assigning a handle of the same image, or the handle itself, must neither change the count nor
  // drop the image on the way.
  image = same;
  image = *&image;
  EXPECT_EQ(image.GetUseCount(), 2);
  EXPECT_TRUE(image == image.Get());
  EXPECT_FALSE(DIBHandle() == image.Get());
  EXPECT_TRUE(DIBHandle() == nullptr);
  EXPECT_FALSE(Factory().GetEmptyDIB());
}

TEST(DIBFactory, ImagesOutliveTheReleaseOfTheFactory) {
  // A weak pointer, so that the test itself does not keep the factory alive.
  std::weak_ptr<CDIBFactory> first = CDIBFactory::GetInstance();
  DIBHandle image = MakeScene(7, 3);
  const DIBHandle copy = image;
  CDIBFactory::ReleaseInstance();
  EXPECT_FALSE(first.expired());  // Held by its images.

  CDIBFactory::CreateInstance();
  // The old factory still exists through its images, so the new one cannot have been given the
  // same address.
  EXPECT_NE(CDIBFactory::GetInstance(), first.lock());
  EXPECT_EQ(CDIBFactory::GetInstance()->GetImageCount(), 0u);
  const DIBHandle again = CDIBFactory::GetInstance()->WrapBits(image->GetLayout(), image->GetBits());
  EXPECT_NE(again, image);  // The new factory knows nothing of the old one's images.
  // The last pixel is read through the other handle after this, with the image's own factory no
  // longer the current one.
  image.Release();
  EXPECT_EQ(copy->GetPixel(6, 2), MakeScene(7, 3)->GetPixel(6, 2));
}

TEST(DIBFactory, AFailedAllocationIsTracedWithTheReport) {
  // 1001 x 3 = 3003 bytes, padded to 3004.
  const DIBHandle kept = NewDIB({1001, 700, 24});  // 3004 x 700 bytes: 2 MB.
  kept->SetName("kept");
  const DIBHandle band = Factory().GetViewDIB({1001, 100, 24}, kept, 3004);  // Starts inside `kept`: not listed.
  Factory().ClearAllocationFailed();
  const TraceLog log;
  {
    const FailingAllocation failing;
    // 20000 x 20000 x 8 bytes is 3,200,000,000, or 3125000 KB. That is below 4 GiB, so the layout
    // is valid and the request gets as far as the allocation.
    EXPECT_FALSE(Factory().GetDIB({20000, 20000, 64}));
  }
  EXPECT_TRUE(Factory().GetAllocationFailed());
  Factory().ClearAllocationFailed();
  EXPECT_FALSE(Factory().GetAllocationFailed());

  char line[200];
  // The report pads the sizes to fixed widths and shows only the low 32 bits of the address.
  std::snprintf(line, sizeof line, "CDIBFactory DIB size = 1001x 700, BPP=24, MB=  2, Bits=%08x, Name=kept\n",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(kept->GetBits())));
  // The total is 1 because the band lies in memory already counted for its parent.
  EXPECT_EQ(log.Text(), std::string("CDIBFactory::GetDIB: DIB allocation failed (20000 x 20000 x 64 BPP - 3125000 KB)\n"
                                    "----------------------\n"
                                    "CDIBFactory DIB Report\n"
                                    "----------------------\n") +
                            line +
                            "Total: 1 DIBs, 2.0 MB\n"
                            "----------------------\n\n");
}

TEST(DIBFactory, CopiesAndViewsFailInSilence) {
  const DIBHandle source = MakeScene(7, 3);
  Factory().ClearAllocationFailed();
  const TraceLog log;
  {
    const FailingAllocation failing;
    EXPECT_FALSE(Factory().CopyDIB(source));
    // Proves that the copy failed at the allocation and not on an earlier check.
    EXPECT_TRUE(failing.Happened());
  }
  EXPECT_FALSE(Factory().GetViewDIB({7, 4, 24}, source, 0));
  // Silent means no trace; the flag is still set, so a caller can find out.
  EXPECT_TRUE(Factory().GetAllocationFailed());
  EXPECT_EQ(log.Text(), "");
  Factory().ClearAllocationFailed();
}

TEST(DIBFactory, WhateverAnAllocationThrowsStaysInside) {
  const DIBHandle source = MakeScene(5, 3);
  // The gate is asked before memory is taken. What it throws must end as an empty handle and a set
  // flag, not reach the caller.
  Factory().SetAllocationGate([](std::size_t) -> bool { throw std::runtime_error("refused"); });
  EXPECT_FALSE(Factory().GetDIB({5, 3, 24}));
  EXPECT_FALSE(Factory().CopyDIB(source));
  // An empty gate lets allocations through again, which the tests after this one need.
  Factory().SetAllocationGate({});
  EXPECT_TRUE(Factory().GetAllocationFailed());
  Factory().ClearAllocationFailed();
}

TEST(DIBFactory, DeepImagesFallBackToStripsOnlyWhenAllowed) {
  const DIBHandle source = MakeScene(9, 5, PF_RGBA64);
  {
    const FailingAllocation failing;
    // Strips are not allowed yet, so the failed block is final.
    EXPECT_FALSE(Factory().GetDIB({9, 5, 64}));
  }
  Factory().SetAllowStrips(true);
  {
    const FailingAllocation failing;
    // The single block is still refused, but now the copy is made in strips, with the same pixels.
    const DIBHandle copy = Factory().CopyDIB(source);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsInStrips());
    EXPECT_TRUE(SameImage(copy, source));
  }
  {
    const FailingAllocation failing;
    EXPECT_FALSE(Factory().GetDIB({9, 5, 24}));  // Not deep enough for strips.
  }
  Factory().SetAllowStrips(false);
  Factory().ClearAllocationFailed();

  const DIBHandle contiguous = IP_MakeContiguousDIB(InStrips(source));
  ASSERT_TRUE(contiguous);
  EXPECT_FALSE(contiguous->IsInStrips());
  EXPECT_TRUE(SameImage(contiguous, source));
  // An image already in one block is handed back as it is, without a copy.
  EXPECT_EQ(IP_MakeContiguousDIB(source), source);
}

TEST(DIBFactory, CopiesKeepTheTableTheGreyMarkerAndTheFlags) {
  const DIBHandle indexed = MakeNoise(7, 3, PF_Indexed8);
  indexed->AddFlags(0x40);
  const DIBHandle copy = CopyDIB(indexed);
  EXPECT_TRUE(SameImage(copy, indexed));
  EXPECT_EQ(copy->GetFlags(), 0x40u);
  EXPECT_NE(copy->GetBits(), indexed->GetBits());
  EXPECT_EQ(CopyDIB(MakeNoise(7, 3, PF_Grey16))->GetPixelFormat(), PF_Grey16);

  // Unlike CopyDIB this leaves the colour table behind: the same bytes now count as grey levels,
  // while the flags are kept.
  const DIBHandle rows = IP_CopyDIBRows(indexed);
  EXPECT_EQ(rows->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(rows->GetFlags(), 0x40u);
  EXPECT_TRUE(std::ranges::equal(ReadBytes(*rows).Row(2), ReadBytes(*indexed).Row(2)));
  EXPECT_FALSE(CopyDIB({}));
}

TEST(DIBFactory, ThreadsShareImagesOverTheSameMemory) {
  std::vector<std::uint8_t> memory(16 * 3);
  const std::size_t before = Factory().GetImageCount();
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const DIBHandle whole = Factory().WrapBits({5, 3, 24}, memory.data());
        // One or two rows, 16 or 32 bytes against the whole's 48. The threads thus keep finding,
        // creating and dropping three images at one address.
        const DIBHandle band = Factory().WrapBits({5, 1 + i % 2, 24}, memory.data());
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): copying a handle on many threads is the test.
        const DIBHandle copy = band;
        if (!whole || !copy) std::abort();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Factory().GetImageCount(), before);

  // While bands over its pixels come and go on other threads, the image that owns them stays the one found there.
  const DIBHandle owner = NewDIB({5, 3, 24});
  // Counted on the threads and compared only after they have been joined.
  std::atomic<int> strangers = 0;
  threads.clear();
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const DIBHandle band = Factory().WrapBits({5, 1 + i % 2, 24}, owner->GetBits());
        // The bands start at the owner's address too, so their coming and going must not displace
        // its entry there.
        if (Factory().WrapBits({5, 3, 24}, owner->GetBits()) != owner || !band) ++strangers;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(strangers, 0);
  // Only the owner is left; the bands went with their handles.
  EXPECT_EQ(Factory().GetImageCount(), before + 1);
}

}  // namespace
}  // namespace qor
