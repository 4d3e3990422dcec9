/*
 * Checks RotateDIBSection on a real GDI section, reading the turned pixels straight from the
 * memory of the new bitmap.
 */
#include <cstring>

#include "image/row_convert_dib.h"
#include "support/images.h"

namespace qor {
namespace {

/// A bottom-up 8-bit DIB section of two rows, 1 2 3 above 4 5 6.
HBITMAP MakeSection() {
  // BITMAPINFO declares room for one colour only, so this layout puts all 256 directly behind the
  // header, where CreateDIBSection reads them through the cast.
  struct {
    BITMAPINFOHEADER Header;
    RGBQUAD Colours[256];
  } info{};
  info.Header = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
  for (int i = 0; i < 256; ++i) info.Colours[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  void* bits = nullptr;
  const HBITMAP section =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return nullptr;
  // Bottom row first, each row of three pixels padded to four bytes.
  const std::uint8_t rows[8] = {4, 5, 6, 0, 1, 2, 3, 0};
  std::memcpy(bits, rows, sizeof rows);
  return section;
}

TEST(RotateDIBSection, TurnsTheSectionIntoANewOne) {
  const HBITMAP section = MakeSection();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(RotateDIBSection(section, nullptr, 0), nullptr);
  const HBITMAP turned = RotateDIBSection(section, nullptr, 90);
  ASSERT_NE(turned, nullptr);
  DIBSECTION result{};
  // GetObject fills a whole DIBSECTION only for a DIB section; for a plain bitmap it would return
  // the smaller size of BITMAP.
  ASSERT_EQ(GetObject(turned, sizeof result, &result), int{sizeof result});
  EXPECT_EQ(result.dsBmih.biWidth, 2);
  EXPECT_EQ(result.dsBmih.biHeight, 3);
  // Clockwise, from the top: 4 1, 5 2, 6 3; memory holds the bottom row first, rows of 4 bytes.
  const auto* bits = static_cast<const std::uint8_t*>(result.dsBm.bmBits);
  // Bytes 2, 3, 6 and 7 are row padding and are left out.
  EXPECT_EQ((std::vector<int>{bits[0], bits[1], bits[4], bits[5], bits[8], bits[9]}),
            (std::vector<int>{6, 3, 5, 2, 4, 1}));
  DeleteObject(turned);
  DeleteObject(section);
}

}  // namespace
}  // namespace qor
