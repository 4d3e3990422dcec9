/*
 * Reads GDI palettes back to check their colours, since PALETTEENTRY starts with red and RGBQUAD
 * with blue.
 */
#include "image/palette.h"

#include "image/quantize.h"
#include "support/images.h"

namespace qor {
namespace {

TEST(WindowsPalette, HoldsTheEntriesInRedGreenBlueOrder) {
  const HPALETTE halftone = IP_CreateHalftonePalette(1.0);
  ASSERT_NE(halftone, nullptr);
  PALETTEENTRY entries[240]{};
  ASSERT_EQ(GetPaletteEntries(halftone, 0, 240, entries), 240u);
  EXPECT_EQ(entries[1].peRed, 51);  // Red level 1 of 6.
  EXPECT_EQ(entries[48].peBlue, 64);
  DeleteObject(halftone);

  EXPECT_EQ(IP_CreateDIBPalette(*MakeScene(3, 2), 1.0), nullptr);
  // Entry 1 of 16 greys is level 17, and the gamma of 2.0 gives the exponent 0.5 below.
  const HPALETTE grey = IP_CreateDIBPalette(*NewDIB(3, 2, PF_Grey4), 2.0);
  ASSERT_NE(grey, nullptr);
  ASSERT_EQ(GetPaletteEntries(grey, 0, 16, entries), 16u);
  EXPECT_EQ(entries[1].peGreen, 65);  // 255 x (17 / 255)^0.5 = 65.8
  DeleteObject(grey);
}

}  // namespace
}  // namespace qor
