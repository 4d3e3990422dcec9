// The Win32 value types that the engine's interfaces are written in: the real ones on Windows, ours elsewhere.
// LONG and DWORD have 32 bits on both, but are `long` on Windows: write std::max<int>(rect.left, 0).
#pragma once

#include <cstdint>

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
/// 0x00BBGGRR: red is the low byte.
using COLORREF = DWORD;

struct POINT {
  LONG x, y;
};

struct SIZE {
  LONG cx, cy;
};

struct RECT {
  LONG left, top, right, bottom;
};

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

/// A header followed in memory by as many colours as it announces.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

inline constexpr DWORD BI_RGB = 0;

#endif

static_assert(sizeof(LONG) == 4 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4);

// Beside the types, so that defaulted comparisons and the standard algorithms find them.
constexpr bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
constexpr bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace qor {

constexpr COLORREF MakeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<COLORREF>(red | green << 8 | blue << 16);
}
constexpr std::uint8_t RedOf(COLORREF colour) { return colour & 0xFF; }
constexpr std::uint8_t GreenOf(COLORREF colour) { return colour >> 8 & 0xFF; }
constexpr std::uint8_t BlueOf(COLORREF colour) { return colour >> 16 & 0xFF; }

}  // namespace qor
