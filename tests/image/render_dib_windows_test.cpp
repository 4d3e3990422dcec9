#include "image/render_dib.h"

#include "support/images.h"

namespace qor {
namespace {

/// A memory device context drawing into a 24-bit bottom-up section of its own, first filled with one colour.
class SectionDC {
 public:
  SectionDC(int width, int height, Bgr24 fill) : m_Width(width), m_Height(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    m_DC = CreateCompatibleDC(nullptr);
    m_Bitmap = CreateDIBSection(m_DC, &info, DIB_RGB_COLORS, &m_Bits, nullptr, 0);
    m_Before = SelectObject(m_DC, m_Bitmap);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) At(x, y) = fill;
    }
    GdiFlush();
  }
  ~SectionDC() {
    SelectObject(m_DC, m_Before);
    DeleteObject(m_Bitmap);
    DeleteDC(m_DC);
  }

  HDC Get() const { return m_DC; }
  /// The pixel at (x, y from the top).
  Bgr24& At(int x, int y) {
    GdiFlush();
    const int stride = (m_Width * 3 + 3) & ~3;
    return *reinterpret_cast<Bgr24*>(static_cast<std::uint8_t*>(m_Bits) + stride * (m_Height - 1 - y) + 3 * x);
  }

 private:
  int m_Width;
  int m_Height;
  HDC m_DC = nullptr;
  HBITMAP m_Bitmap = nullptr;
  HGDIOBJ m_Before = nullptr;
  void* m_Bits = nullptr;
};

TEST(RenderDIB, DrawsPrivateFormatsAndStripsThroughAFormGdiReads) {
  const Bgr24 paper = Rgb8(1, 2, 3);
  {
    // Unstretched: the 16-bit grey words reach the device as their high bytes.
    SectionDC dc(6, 4, paper);
    const DIBHandle grey = MakeImage<Grey16>(Rows<Grey16>{{0x1200, 0x34FF, 0x5601}, {0xFF00, 0x0000, 0x8080}});
    const RECT rect{1, 1, 4, 3};
    EXPECT_EQ(IP_RenderDIB(grey, dc.Get(), &rect, 0), 2);
    EXPECT_EQ(dc.At(1, 1), Rgb8(0x12, 0x12, 0x12));
    EXPECT_EQ(dc.At(3, 1), Rgb8(0x56, 0x56, 0x56));
    EXPECT_EQ(dc.At(1, 2), Rgb8(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(dc.At(3, 2), Rgb8(0x80, 0x80, 0x80));
    EXPECT_EQ(dc.At(0, 0), paper);
    EXPECT_EQ(dc.At(4, 3), paper);
  }
  {
    // Stretched by the device: the corners of the rectangle take the corners of the picture.
    SectionDC dc(5, 3, paper);
    const DIBHandle deep = MakeImage<Rgba64>(Rows<Rgba64>{{Rgb16(0x1000, 0x2000, 0x3000), Rgb16(0xA000, 0, 0xB000)}});
    const RECT rect{0, 0, 4, 2};
    EXPECT_NE(IP_RenderDIB(deep, dc.Get(), &rect, COLORONCOLOR), 0);
    EXPECT_EQ(dc.At(0, 0), Rgb8(0x10, 0x20, 0x30));
    EXPECT_EQ(dc.At(3, 1), Rgb8(0xA0, 0, 0xB0));
    EXPECT_EQ(dc.At(4, 2), paper);
  }
  {
    SectionDC dc(7, 5, paper);
    const DIBHandle scene = MakeScene(7, 5, PF_RGBA64);
    const RECT rect{0, 0, 7, 5};
    EXPECT_EQ(IP_RenderDIB(InStrips(scene), dc.Get(), &rect, 0), 5);
    EXPECT_EQ(dc.At(6, 0), ToBgr24(PixelAt<Rgba64>(scene, 6, 0)));
    EXPECT_EQ(dc.At(2, 4), ToBgr24(PixelAt<Rgba64>(scene, 2, 4)));

    EXPECT_EQ(IP_RenderDIB(scene, dc.Get(), nullptr, 0), 0);
    EXPECT_EQ(IP_RenderDIB({}, dc.Get(), &rect, 0), 0);
  }
}

}  // namespace
}  // namespace qor
