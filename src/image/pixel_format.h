// One code for each layout of pixels, and what it costs to get from one to another.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win32_types.h"

namespace qor {

/// The palette codes are the bit depth plus 64 (every entry grey) or plus 128.
enum PixelFormatCode : std::uint32_t {
  PF_None = 0,
  PF_RGB555 = 37,
  PF_BGR24 = 40,
  PF_RGBA64 = 48,
  PF_Grey1 = 65,
  PF_Grey4 = 68,
  PF_Grey8 = 72,
  PF_Grey16 = 80,
  PF_Indexed1 = 129,
  PF_Indexed4 = 132,
  PF_Indexed8 = 136,
  PF_BGRA32 = 296,
  PF_Unreachable = 0xFFFFFFFF,
};

/// Private values of biCompression, which GDI must never see: one grey sample of 16 bits; 16 bits per channel.
inline constexpr DWORD BI_GREY16 = 1000;
inline constexpr DWORD BI_DEEP = 1001;

/// Bits per pixel; 0 for a code that names no layout.
int GetFormatBitCount(PixelFormatCode format);

/// Entries in the colour table that follows the header: biClrUsed up to 256, or a full table when that is 0.
int GetColorCount(const BITMAPINFOHEADER& header);

/// Whether the image has a colour table, which must follow the header in memory, with nothing but greys in it.
bool IsGreyPalette(const BITMAPINFOHEADER* header);

/// PF_None without a header or for a depth that has no code. The colour table must follow the header in memory.
PixelFormatCode GetPixelFormat(const BITMAPINFOHEADER* header);

/// 0 for the same format, up to 9 for the worst choice, -1 when there is no such conversion.
int GetFormatConversionCost(PixelFormatCode from, PixelFormatCode to, bool* lossy = nullptr);

/// The accepted format that is cheapest to reach, or PF_Unreachable.
PixelFormatCode FindNearestFormat(PixelFormatCode from, std::span<const PixelFormatCode> accepted);

}  // namespace qor
