/*
 * Compares the routines that deliver a GDI bitmap with those that deliver an image: for the same
 * scene and amount, the pixel bytes must agree row by row. The section's bits are copied into
 * plain rows first, so the bitmap can be deleted afterwards. Refused input and cancelling must
 * both give a null handle.
 */
#include <cstring>

#include "imaging/soften_sharpen.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

/// The rows of a 24-bit DIB section, top row first, without their padding.
ByteRows SectionRows(HBITMAP bitmap) {
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a DIB section; anything else yields no rows, which
  // fails the comparison.
  if (GetObject(bitmap, sizeof section, &section) != int{sizeof section}) return {};
  const BITMAPINFOHEADER& header = section.dsBmih;
  // Rows are padded to four bytes: 7 pixels take 21 bytes, so the stride is 24.
  const int stride = (header.biWidth * 3 + 3) & ~3;
  ByteRows rows;
  // With a positive height the bottom row comes first in memory, so counting down gives top row
  // first.
  for (int y = header.biHeight - 1; y >= 0; --y) {
    const auto* row = static_cast<const std::uint8_t*>(section.dsBm.bmBits) + std::ptrdiff_t{stride} * y;
    rows.emplace_back(row, row + 3 * header.biWidth);
  }
  return rows;
}

TEST(FilterToBitmap, FillsANewSectionAsTheImageRoutinesFillAnImage) {
  const DIBHandle scene = InStrips(MakeScene(7, 5));
  struct Case {
    HBITMAP (*ToBitmap)(const DIBHandle&, int, const Progress&);
    DIBHandle (*ToImage)(const DIBHandle&, int, const Progress&);
  };
  for (const Case& c : {Case{&IP_SoftenToBitmap, &IP_SoftenDIB}, Case{&IP_SharpenToBitmap, &IP_SharpenDIB}}) {
    const HBITMAP bitmap = c.ToBitmap(scene, 70, {});
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SectionRows(bitmap), BytesOf(c.ToImage(scene, 70, {})));
    DeleteObject(bitmap);

    EXPECT_EQ(c.ToBitmap(scene, 101, {}), nullptr);
    EXPECT_EQ(c.ToBitmap(MakeScene(7, 5, PF_RGBA64), 70, {}), nullptr);
    EXPECT_EQ(c.ToBitmap({}, 70, {}), nullptr);
    EXPECT_EQ(c.ToBitmap(scene, 70, CancelAtOnce()), nullptr);
  }
}

}  // namespace
}  // namespace qor
