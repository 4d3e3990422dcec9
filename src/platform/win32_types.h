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

using UINT = std::uint32_t;

// Registry keys: a handle that only the registry calls understand. The predefined roots are the addresses of objects
// of their own, which no key that the registry opens can share.
struct OpaqueRegistryKey {};
using HKEY = OpaqueRegistryKey*;
using REGSAM = DWORD;
inline OpaqueRegistryKey g_PredefinedRegistryKeys[4];
inline HKEY const HKEY_CLASSES_ROOT = &g_PredefinedRegistryKeys[0];
inline HKEY const HKEY_CURRENT_USER = &g_PredefinedRegistryKeys[1];
inline HKEY const HKEY_LOCAL_MACHINE = &g_PredefinedRegistryKeys[2];
inline HKEY const HKEY_USERS = &g_PredefinedRegistryKeys[3];

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// The Win32 error codes that the platform calls return.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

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
