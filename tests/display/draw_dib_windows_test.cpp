#include <windows.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>

#include "display/default_display_transform.h"
#include "display/draw_dib.h"
#include "image/dib_windows.h"
#include "support/images.h"
#include "test_profiles.h"

namespace qor {
namespace {

constexpr Bgr24 kUntouched = {0xA5, 0x5A, 0x3C};

// A memory device context drawing into a top-down 24-bit DIB section of 13 x 9 pixels, all kUntouched; and the test
// profiles.
class DeviceCanvas : public TestProfiles {
 protected:
  static constexpr int kWidth = 13;
  static constexpr int kHeight = 9;

  void SetUp() override {
    m_DC = CreateCompatibleDC(nullptr);
    ASSERT_NE(m_DC, nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    m_Section = CreateDIBSection(m_DC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(m_Section, nullptr);
    m_Bits = static_cast<std::uint8_t*>(bits);
    m_Previous = SelectObject(m_DC, m_Section);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) Pixel(x, y) = kUntouched;
    }
  }
  void TearDown() override {
    if (m_DC) SelectObject(m_DC, m_Previous);
    if (m_Section) DeleteObject(m_Section);
    if (m_DC) DeleteDC(m_DC);
  }

  // (x, y from the top) of the canvas, as the device left it.
  Bgr24& Pixel(int x, int y) {
    GdiFlush();
    const int stride = (kWidth * 3 + 3) & ~3;
    return reinterpret_cast<Bgr24*>(m_Bits + y * stride)[x];
  }
  std::vector<int> BlueRow(int x, int y, int count) {
    std::vector<int> blues;
    blues.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) blues.push_back(Pixel(x + i, y).B);
    return blues;
  }
  // Pixels outside the rectangle (left, top, width, height) that the device changed.
  int TouchedOutside(int left, int top, int width, int height) {
    int touched = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= left && x < left + width && y >= top && y < top + height;
        touched += !inside && !(Pixel(x, y) == kUntouched);
      }
    }
    return touched;
  }

  HDC m_DC = nullptr;
  HBITMAP m_Section = nullptr;
  HGDIOBJ m_Previous = nullptr;
  std::uint8_t* m_Bits = nullptr;
};

Bgr24 Blue(int blue) { return {static_cast<std::uint8_t>(blue), 7, 99}; }

// An image whose pixel at (x, memory row y) is pixelAt(x, y).
template <class Pixel, class PixelAt>
DIBHandle ByMemoryRows(int width, int height, const PixelAt& pixelAt) {
  return MakeImage<Pixel>(width, height, [&](int x, int top) { return pixelAt(x, height - 1 - top); });
}

TEST_F(DeviceCanvas, DrawsEnlargedUprightFromTheTop) {
  // Blue of memory rows 10 200 50 / 40 100 250, by 3 both ways: the bottom row of the picture lands at the bottom.
  const int blues[2][3] = {{10, 200, 50}, {40, 100, 250}};
  const DIBHandle image = ByMemoryRows<Bgr24>(3, 2, [&](int x, int y) { return Blue(blues[y][x]); });
  EXPECT_EQ(IP_DrawDIB(m_DC, 2, 1, 9, 6, image->GetBitmapInfo(), image->GetBits(), 0, 0, 3, 2, true), 6);
  EXPECT_EQ(BlueRow(2, 6, 9), (std::vector<int>{10, 73, 136, 200, 150, 100, 50, 50, 50}));
  EXPECT_EQ(Pixel(2, 5), Blue(19));
  EXPECT_EQ(BlueRow(8, 1, 3), (std::vector<int>{250, 250, 250}));
  EXPECT_EQ(TouchedOutside(2, 1, 9, 6), 0);
}

TEST_F(DeviceCanvas, DrawsAReducedPartAndNothingForMixedScaling) {
  // The 16 x 16 part at column 3 and memory row 2 of a 21 x 18 picture (from the top: row 0) into 2 x 2: blue
  // x + 10 y averages over each 8 x 8 block to c + 10 r + 38.5.
  const DIBHandle image = ByMemoryRows<Bgr24>(21, 18, [](int x, int y) { return Blue(x + 10 * y); });
  EXPECT_EQ(IP_DrawDIB(m_DC, 4, 3, 2, 2, image->GetBitmapInfo(), image->GetBits(), 3, 0, 16, 16, true), 2);
  EXPECT_EQ(BlueRow(4, 4, 2), (std::vector<int>{61, 69}));
  EXPECT_EQ(BlueRow(4, 3, 2), (std::vector<int>{141, 149}));
  EXPECT_EQ(TouchedOutside(4, 3, 2, 2), 0);

  // Wider but lower, a part past the image, or negative sizes: nothing at all.
  const BITMAPINFO* info = image->GetBitmapInfo();
  EXPECT_EQ(IP_DrawDIB(m_DC, 0, 0, 13, 2, info, image->GetBits(), 0, 0, 5, 5, true), 0);
  EXPECT_EQ(IP_DrawDIB(m_DC, 0, 0, 4, 4, info, image->GetBits(), 18, 0, 8, 8, true), 0);
  EXPECT_EQ(IP_DrawDIB(m_DC, 0, 0, -4, -4, info, image->GetBits(), 0, 0, -8, -8, true), 0);
  EXPECT_EQ(TouchedOutside(4, 3, 2, 2), 0);
}

TEST_F(DeviceCanvas, DrawsEqualSizesUnscaledFromThePartsOrigin) {
  // The 5 x 3 part at column 1, row 1 from the top of a 7 x 5 picture whose blue is 10 x + y (rows from the top).
  const DIBHandle image = MakeImage<Bgr24>(7, 5, [](int x, int y) { return Blue(10 * x + y); });
  EXPECT_GT(IP_DrawDIBHandle(m_DC, 6, 2, 5, 3, image, 1, 1, 5, 3, 1), 0);  // The device counts the lines its own way.
  EXPECT_EQ(BlueRow(6, 2, 5), (std::vector<int>{11, 21, 31, 41, 51}));
  EXPECT_EQ(BlueRow(6, 4, 5), (std::vector<int>{13, 23, 33, 43, 53}));
  EXPECT_EQ(TouchedOutside(6, 2, 5, 3), 0);
  // A picture in strips is joined into one block for the device.
  EXPECT_GT(IP_DrawDIBHandle(m_DC, 6, 2, 5, 3, InStrips(image), 1, 1, 5, 3, 1), 0);
  EXPECT_EQ(BlueRow(6, 4, 5), (std::vector<int>{13, 23, 33, 43, 53}));
  // A rectangle whose width does not fit an int draws nothing.
  const RECT huge{-2147483647 - 1, 0, 2147483647, 3};
  EXPECT_EQ(IP_DrawDIBInRect(image, m_DC, &huge), 0);

  // 16-bit grey, which the device must not see, is composed at its own size.
  const DIBHandle grey = MakeImage<Grey16>(5, 3, [](int x, int y) { return (40 * x + y) << 8 | 0xFF; });
  const RECT rect{0, 0, 5, 3};
  EXPECT_EQ(IP_DrawDIBInRect(grey, m_DC, &rect), 3);
  EXPECT_EQ(Pixel(4, 2), Rgb8(162, 162, 162));
  EXPECT_EQ(IP_DrawDIBInRect({}, m_DC, &rect), 0);
  // Nor does it see the deep format, which no scaler reads: nothing is drawn.
  const DIBHandle deep = MakeFlat<Rgba64>(5, 3, Rgb16(0, 0, 65535));
  const RECT aside{7, 5, 12, 8};
  EXPECT_EQ(IP_DrawDIBInRect(deep, m_DC, &aside), 0);
  EXPECT_EQ(TouchedOutside(0, 0, 11, 5), 0);
}

TEST_F(DeviceCanvas, WarnsOfClippedPixels) {
  // White and black, repeated by 2: with the warning they show red and green.
  const DIBHandle image =
      MakeImage<Bgr24>(2, 1, [](int x, int) { return x == 0 ? Rgb8(255, 255, 255) : Rgb8(0, 0, 0); });
  const BITMAPINFOHEADER* header = &image->GetBitmapInfo()->bmiHeader;
  EXPECT_EQ(IP_DrawDIBPixelZoom(m_DC, 0, 0, 4, 2, header, image->GetBits(), nullptr, 0, 0, 2, 1, true, true, false, 1,
                                254, nullptr, {}),
            2);
  EXPECT_EQ(Pixel(1, 1), Rgb8(255, 0, 0));
  EXPECT_EQ(Pixel(2, 0), Rgb8(0, 255, 0));

  // The same from a DIB section through the shrinker, which hands its block over on request.
  const DIBHandle large =
      MakeImage<Bgr24>(7, 4, [](int x, int) { return x < 4 ? Rgb8(255, 255, 255) : Rgb8(0, 0, 0); });
  HBITMAP section = CreateDIBSectionOf(*large);
  ASSERT_NE(section, nullptr);
  PixelBlock kept;
  EXPECT_EQ(IP_DrawBitmap(m_DC, 5, 5, 3, 2, 0, 0, 7, 4, true, section, false, true, 1, 254, nullptr, &kept, true, {}),
            2);
  EXPECT_EQ(Pixel(5, 5), Rgb8(255, 0, 0));
  EXPECT_EQ(Pixel(7, 6), Rgb8(0, 255, 0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ((Bgr24{kept[0], kept[1], kept[2]}), Rgb8(255, 0, 0));
  EXPECT_EQ(
      IP_DrawBitmap(m_DC, 5, 5, 3, 2, 0, 0, 7, 4, true, nullptr, false, true, 1, 254, nullptr, nullptr, false, {}), 0);
  DeleteObject(section);
}

TEST_F(DeviceCanvas, IndexedSectionsTakeTheColoursOfTheSelectedPalette) {
  // A 3 x 1 section of indices 0 1 1, zoomed by 2; the palette maps 0 to red and 1 to blue.
  RGBQUAD table[256] = {};
  const DIBHandle indices = MakeFromBytes(3, 8, {{0, 1, 1}}, table);
  HBITMAP section = CreateDIBSectionOf(*indices);
  ASSERT_NE(section, nullptr);
  struct {
    WORD Version = 0x300;
    WORD Count = 2;
    PALETTEENTRY Entries[2] = {{200, 10, 20, 0}, {5, 6, 250, 0}};
  } logical;
  HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
  ASSERT_NE(palette, nullptr);
  HPALETTE before = SelectPalette(m_DC, palette, FALSE);
  EXPECT_EQ(IP_DrawBitmapPixelZoom(m_DC, 0, 0, 6, 2, 0, 0, 3, 1, true, section, false, false, 1, 254, nullptr, {}), 2);
  EXPECT_EQ(Pixel(1, 1), Rgb8(200, 10, 20));
  EXPECT_EQ(Pixel(2, 0), Rgb8(5, 6, 250));
  EXPECT_EQ(IP_DrawBitmapEnlarge(m_DC, 0, 4, 3, 1, 0, 0, 3, 1, true, section, nullptr, {}), 1);
  EXPECT_EQ(Pixel(0, 4), Rgb8(200, 10, 20));
  SelectPalette(m_DC, before, FALSE);
  DeleteObject(palette);
  DeleteObject(section);
}

TEST_F(DeviceCanvas, ShrinkingASectionReadsEveryIndexThroughThePalette) {
  // An 8-bit section that declares two colours but holds index 4: the selected palette's entry 4 shows, not the last
  // declared colour.
  struct {
    BITMAPINFOHEADER Header;
    RGBQUAD Colours[2];
  } declared{{sizeof(BITMAPINFOHEADER), 3, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {1, 1, 1, 0}}};
  void* bits = nullptr;
  HBITMAP section =
      CreateDIBSection(m_DC, reinterpret_cast<const BITMAPINFO*>(&declared), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  const std::uint8_t indices[] = {4, 1, 4};
  std::copy_n(indices, 3, static_cast<std::uint8_t*>(bits));
  struct {
    WORD Version = 0x300;
    WORD Count = 5;
    PALETTEENTRY Entries[5] = {{0, 0, 0, 0}, {5, 6, 250, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {200, 10, 20, 0}};
  } logical;
  HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
  ASSERT_NE(palette, nullptr);
  HPALETTE before = SelectPalette(m_DC, palette, FALSE);
  EXPECT_EQ(
      IP_DrawBitmap(m_DC, 0, 0, 3, 1, 0, 0, 3, 1, true, section, false, false, 1, 254, nullptr, nullptr, false, {}), 1);
  EXPECT_EQ(Pixel(0, 0), Rgb8(200, 10, 20));
  EXPECT_EQ(Pixel(1, 0), Rgb8(5, 6, 250));
  EXPECT_EQ(Pixel(2, 0), Rgb8(200, 10, 20));
  SelectPalette(m_DC, before, FALSE);
  DeleteObject(palette);
  DeleteObject(section);
}

TEST_F(DeviceCanvas, DrawsThroughTheTableAndTheDisplayTransformOfEitherEngine) {
  // Three lopsided pixels, unscaled through the enlarger: each byte through the gamma table, then sRGB to the wide
  // profile by Little CMS exactly, and by the Windows colour system within 2.
  const std::vector<std::uint8_t> pixels = {10, 200, 30, 90, 60, 220, 255, 128, 0};
  const DIBHandle image = MakeImage<Bgr24>(3, 1, [&](int x, int) {
    return Bgr24{pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2]};
  });
  CGammaTable table;
  table.SetGamma(2.2);
  std::vector<std::uint8_t> mapped;
  mapped.reserve(pixels.size());
  for (const std::uint8_t byte : pixels)
    mapped.push_back(static_cast<std::uint8_t>(255 * std::pow(byte / 255.0, 1 / 2.2)));
  const std::vector<std::uint8_t> expected = Reference(Srgb(), Wide(), mapped);

  DisplayProfileChoice choice;
  choice.MonitorProfileName = Wide();
  auto transform = std::make_shared<CDefaultDisplayColorTransform>(choice);
  auto holder = std::make_shared<DisplaySettingsHolder>();
  auto settings = std::make_shared<CDefaultDisplayColorSettings>();
  settings->SourceProfileName = Srgb();
  holder->Settings = settings;
  transform->SetSettingsHolder(holder);
  const DisplayTransformHandle handle(transform);
  const BITMAPINFOHEADER* header = &image->GetBitmapInfo()->bmiHeader;
  for (const bool windows : {false, true}) {
    SCOPED_TRACE(windows ? "Windows colour system" : "Little CMS");
    {
      const std::scoped_lock lock(holder->Lock);
      settings->WindowsColorSystem = windows;
    }
    transform->RequestRebuild();
    EXPECT_EQ(IP_DrawDIBEnlarge(m_DC, 1, 2, 3, 1, header, image->GetBits(), nullptr, 0, 0, 3, 1, true, &table, handle),
              1);
    EXPECT_EQ(handle.GetUseCount(), 2);  // This handle and the owner: the drawing's copy has gone.
    for (int i = 0; i < 9; ++i) {
      const Bgr24 pixel = Pixel(1 + i / 3, 2);
      const int drawn = i % 3 == 0 ? pixel.B : i % 3 == 1 ? pixel.G : pixel.R;
      EXPECT_LE(std::abs(drawn - expected[i]), windows ? 2 : 0) << "byte " << i;
    }
    EXPECT_EQ(TouchedOutside(1, 2, 3, 1), 0);
  }
}

}  // namespace
}  // namespace qor
