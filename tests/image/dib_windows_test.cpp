/*
 * Carries images to the Windows forms, a packed DIB in a global memory block and a GDI bitmap, and
 * back again, and compares the result with the source. Ownership moves with the calls: making an
 * image from a block or a bitmap hands that object over, even when a bad block is refused.
 */
#include "image/dib_windows.h"

#include <cstring>

#include "support/images.h"

namespace qor {
namespace {

TEST(DIBWindows, PackedDIBsCarryTheHeaderTheTableAndTheRows) {
  for (const PixelFormatCode format : {PF_Indexed4, PF_Indexed8, PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(7, 3, format);
    HGLOBAL block = CreatePackedDIBOf(*source);
    ASSERT_NE(block, nullptr);
    const DIBHandle image = GetDIBFromPackedDIB(block);  // Owns the block from now on.
    EXPECT_TRUE(SameImage(image, source));
  }
}

TEST(DIBWindows, DIBSectionsCarryTheTableAndTheRows) {
  for (const PixelFormatCode format : {PF_Grey1, PF_Indexed4, PF_Indexed8, PF_RGB555, PF_BGR24}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(7, 3, format);
    HBITMAP bitmap = CreateDIBSectionOf(*source);
    ASSERT_NE(bitmap, nullptr);

    // Only reads the bitmap, which is still needed for the image made from it below.
    HGLOBAL packed = CreatePackedDIBFromBitmap(bitmap);
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(SameImage(GetDIBFromPackedDIB(packed), source));

    const DIBHandle image = GetDIBFromBitmap(bitmap);  // Owns the bitmap from now on.
    EXPECT_TRUE(SameImage(image, source));
    // The image is backed by the bitmap itself, so the same handle can be had from it.
    EXPECT_EQ(GetBitmap(*image), bitmap);
  }
}

TEST(DIBWindows, APackedDIBBecomesABitmapAndIsConsumed) {
  const DIBHandle source = MakeScene(9, 5);
  // The new block is passed straight in and freed by the call, so no handle to it is kept here.
  HBITMAP bitmap = CreateBitmapFromPackedDIB(CreatePackedDIBOf(*source));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(SameImage(GetDIBFromBitmap(bitmap), source));
}

TEST(DIBWindows, WhatGdiCannotHoldIsRefused) {
  // 16-bit grey and 64-bit pixels have no DIB section form.
  EXPECT_EQ(CreateDIBSectionOf(*MakeScene(5, 3, PF_Grey16)), nullptr);
  EXPECT_EQ(CreateDIBSectionOf(*MakeScene(5, 3, PF_RGBA64)), nullptr);
  // A packed DIB needs its rows in one run, which strips do not offer.
  EXPECT_EQ(CreatePackedDIBOf(*InStrips(MakeScene(5, 3, PF_RGBA64))), nullptr);
  EXPECT_FALSE(GetDIBFromBitmap(nullptr));
  EXPECT_EQ(CreatePackedDIBFromBitmap(nullptr), nullptr);

  // A header that promises more rows than the block holds.
  HGLOBAL block = CreatePackedDIBOf(*MakeScene(5, 3));
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  // The block was made for 3 rows, so trusting this height would read past its end.
  header->biHeight = 4;
  // Unlocked first, because the next call takes the block over and the pointer must not be used
  // after that.
  GlobalUnlock(block);
  EXPECT_FALSE(GetDIBFromPackedDIB(block));  // Frees the block.
}

}  // namespace
}  // namespace qor
