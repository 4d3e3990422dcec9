#include "videofilter/directshow/time_stamp.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "videofilter/frame_resize.h"

namespace qor {
namespace {

std::atomic<int> g_BlinkCounter{0};

// True when this frame is the one of its blink cycle that shows no stamp.
bool SkipForBlink(const TimeStampSettings& settings) {
  if (settings.Blink == 0 || settings.BlinkPeriod == 0) return false;
  int count = g_BlinkCounter.load();
  int next = 0;
  do {
    next = count == INT32_MAX ? 1 : count + 1;
  } while (!g_BlinkCounter.compare_exchange_weak(count, next % settings.BlinkPeriod == 0 ? 0 : next));
  return next % settings.BlinkPeriod == 0;
}

void AppendTwoDigits(std::string& text, std::int64_t value) {
  if (value < 10) text.push_back('0');
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// The top-left corner of the text in a cell of the 3 x 3 grid, y from the top.
POINT CellPosition(int position, SIZE frame, SIZE text) {
  const int column = position >= 0 && position <= 8 ? position / 3 : 0;
  const int row = position >= 0 && position <= 8 ? position % 3 : 0;
  const int xs[] = {0, (frame.cx - text.cx) / 2, frame.cx - text.cx};
  const int ys[] = {0, (frame.cy - text.cy) / 2, frame.cy - text.cy};
  return {xs[column], ys[row]};
}

// The GDI objects of one drawing, released in reverse order of their making.
class DrawingSurface {
 public:
  ~DrawingSurface() {
    if (m_Context != nullptr) {
      if (m_OldFont != nullptr) SelectObject(m_Context, m_OldFont);
      if (m_OldBitmap != nullptr) SelectObject(m_Context, m_OldBitmap);
      DeleteDC(m_Context);
    }
    if (m_Font != nullptr) DeleteObject(m_Font);
    if (m_Bitmap != nullptr) DeleteObject(m_Bitmap);
  }

  // A DIB section of the frame's geometry selected into a memory context; false when either cannot be made.
  bool Make(const BITMAPINFOHEADER& header) {
    BITMAPINFO info{};
    info.bmiHeader = header;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biClrUsed = 0;
    m_Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_Bits, nullptr, 0);
    if (m_Bitmap == nullptr || m_Bits == nullptr) return false;
    m_Context = CreateCompatibleDC(nullptr);
    if (m_Context == nullptr) return false;
    m_OldBitmap = SelectObject(m_Context, m_Bitmap);
    return m_OldBitmap != nullptr;
  }
  void SelectFont(const TimeStampFont& font) {
    LOGFONTA description{};
    static_assert(sizeof description == sizeof font);
    std::memcpy(&description, &font, sizeof description);
    description.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_Font = CreateFontIndirectA(&description);
    if (m_Font != nullptr) m_OldFont = SelectObject(m_Context, m_Font);
  }

  HDC Context() const { return m_Context; }
  std::uint8_t* Bits() const { return static_cast<std::uint8_t*>(m_Bits); }

 private:
  HBITMAP m_Bitmap = nullptr;
  void* m_Bits = nullptr;
  HDC m_Context = nullptr;
  HGDIOBJ m_OldBitmap = nullptr;
  HFONT m_Font = nullptr;
  HGDIOBJ m_OldFont = nullptr;
};

}  // namespace

std::string FormatHMS(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  std::string text;
  AppendTwoDigits(text, seconds / 3600);
  text.push_back(':');
  AppendTwoDigits(text, seconds / 60 % 60);
  text.push_back(':');
  AppendTwoDigits(text, seconds % 60);
  return text;
}

std::string TimeStampText(const TimeStampSettings& settings) {
  constexpr std::int64_t kUnitsPerSecond = 10'000'000;
  std::string text = FormatHMS(settings.CurrentTime / kUnitsPerSecond);
  if (settings.Duration != 0) {
    text.push_back('/');
    text.append(FormatHMS(settings.Duration / kUnitsPerSecond));
  }
  return text;
}

bool DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits, const TimeStampSettings& settings) {
  if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biWidth > 65535 || header.biHeight < -65535 || header.biHeight > 65535) {
    return false;
  }
  const SIZE frame = {header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight};
  const auto bytes = static_cast<std::size_t>(ComputeImageBytes(frame.cx, frame.cy, 24));
  if (bits.size() < bytes) return false;
  if (SkipForBlink(settings)) return false;

  DrawingSurface surface;
  if (!surface.Make(header)) return false;
  std::memcpy(surface.Bits(), bits.data(), bytes);
  HDC context = surface.Context();
  SetBkMode(context, settings.Transparent > 0 ? TRANSPARENT : OPAQUE);
  SetBkColor(context, settings.BackColour);
  SetTextColor(context, settings.TextColour);
  if (settings.Font.FaceName[0] != '\0') surface.SelectFont(settings.Font);

  const std::string text = TimeStampText(settings);
  const int length = static_cast<int>(text.size());
  SIZE extent{};
  if (!GetTextExtentPoint32A(context, text.data(), length, &extent)) return false;
  if (settings.Position == 9) {
    // An empty extent would never step across the frame: nothing is drawn then.
    if (extent.cx > 0 && extent.cy > 0) {
      for (int y = 0; y < frame.cy; y += extent.cy) {
        for (int x = 0; x < frame.cx; x += extent.cx) TextOutA(context, x, y, text.data(), length);
      }
    }
  } else {
    const POINT at = CellPosition(settings.Position, frame, extent);
    TextOutA(context, at.x, at.y, text.data(), length);
  }
  GdiFlush();
  std::memcpy(bits.data(), surface.Bits(), bytes);
  return true;
}

}  // namespace qor
