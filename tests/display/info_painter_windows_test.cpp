#include <windows.h>

#include "display/info_painter.h"
#include "support/images.h"

namespace qor {
namespace {

// The screen's pixels in a rectangle, rows from the top, as copied into a 24-bit section.
std::vector<Bgr24> Grab(const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, section);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  std::vector<Bgr24> pixels;
  const int stride = (width * 3 + 3) & ~3;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const Bgr24*>(static_cast<const std::uint8_t*>(bits) + y * stride);
    pixels.insert(pixels.end(), row, row + width);
  }
  SelectObject(memory, previous);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

int Changed(const std::vector<Bgr24>& before, const std::vector<Bgr24>& after) {
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) changed += !(before[i] == after[i]);
  return changed;
}

TEST(DIBInfoPainter, LaysTilesOutLeftToRightWithCaptions) {
  const int top = 20;
  const RECT captions{0, top + 200, 200, top + 290};
  const RECT secondTile{210, top, 410, top + 200};
  const std::vector<Bgr24> captionsBefore = Grab(captions);
  const std::vector<Bgr24> secondBefore = Grab(secondTile);

  CDIBInfoPainter painter;
  // As large as the tile: drawn as it is, and captioned below.
  painter.DrawInfo(MakeFlat<Bgr24>(200, 200, Rgb8(250, 20, 30)), "A", top);
  EXPECT_EQ(painter.GetOffset(), 210);
  EXPECT_EQ(Grab({0, top, 200, top + 200}), std::vector<Bgr24>(200 * 200, Rgb8(250, 20, 30)));
  EXPECT_GT(Changed(captionsBefore, Grab(captions)), 0);

  // A deep image wider and lower than the tile: no drawing through mixed scaling, but the tile is used.
  painter.DrawInfo(MakeFlat<Rgba64>(301, 150, Rgb16(0, 65535, 0)), "deep", top);
  EXPECT_EQ(painter.GetOffset(), 420);
  EXPECT_EQ(Grab(secondTile), secondBefore);

  // Nothing for nothing.
  painter.DrawInfo({}, "none", top);
  EXPECT_EQ(painter.GetOffset(), 420);

  // A small image stretched by the device over its tile; 8-bit grey converted and enlarged by the engine.
  painter.DrawInfo(MakeFlat<Bgr24>(9, 7, Rgb8(10, 200, 90)), "small", top);
  EXPECT_EQ(Grab({520, top + 100, 521, top + 101}), std::vector<Bgr24>{Rgb8(10, 200, 90)});
  painter.DrawInfo(MakeFlat<Grey8>(5, 3, 77), "grey", top);
  EXPECT_EQ(Grab({730, top + 100, 731, top + 101}), std::vector<Bgr24>{Rgb8(77, 77, 77)});
  EXPECT_EQ(painter.GetOffset(), 840);

  painter.Reset();
  EXPECT_EQ(painter.GetOffset(), 0);
}

}  // namespace
}  // namespace qor
