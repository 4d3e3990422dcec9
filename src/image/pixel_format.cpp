/*
 * Derives a format code from a bitmap header and ranks conversions between formats by a fixed cost
 * table. GetPixelFormat combines the bit count with what the colour table holds; FindNearestFormat
 * asks GetFormatConversionCost about each accepted format and keeps the cheapest. The functions
 * share only constants and keep no state.
 */
#include "image/pixel_format.h"

#include <algorithm>
#include <array>
#include <climits>
#include <ranges>

namespace qor {
namespace {

// Combined with a depth of 1, 4 or 8 these bits never overlap: 8 bits with a grey table is 8 | 64
// = 72, with a coloured one 8 | 128 = 136.
constexpr int kGreyPalette = 64;
constexpr int kColourPalette = 128;

// The order here is the order of both rows and columns in kCosts; change them together.
constexpr std::array kConvertible{PF_RGB555, PF_BGR24,  PF_RGBA64,   PF_Grey1,    PF_Grey4,
                                  PF_Grey8,  PF_Grey16, PF_Indexed1, PF_Indexed4, PF_Indexed8};

// Costs run from 0 to 9, below this bit, so both fit in one number: 9|L is 25, which splits into
// lossy and cost 9. Each row holds every cost once, so two different targets never tie.
constexpr int L = 16;  // Marks a lossy conversion.
// clang-format off
constexpr int kCosts[10][10] = {
//   555  BGR24 RGBA64 Grey1 Grey4 Grey8 Grey16 Ind1 Ind4 Ind8      <- to, from:
    {0,   1,    2,     9|L,  7|L,  5|L,  6|L,   8|L, 4|L, 3|L},  // 555
    {2|L, 0,    1,     9|L,  7|L,  5|L,  6|L,   8|L, 4|L, 3|L},  // BGR24
    {2|L, 1|L,  0,     9|L,  7|L,  6|L,  5|L,   8|L, 4|L, 3|L},  // RGBA64
    {7,   8,    9,     0,    2,    4,    6,     1,   3,   5},    // Grey1
    {5,   6,    7,     9|L,  0,    2,    4,     8|L, 1,   3},    // Grey4
    {5|L, 3,    4,     9|L,  7|L,  0,    2,     8|L, 6|L, 1},    // Grey8
    {5|L, 4|L,  1,     9|L,  7|L,  2|L,  0,     8|L, 6|L, 3|L},  // Grey16
    {5|L, 3,    4,     9|L,  8|L,  6|L,  7|L,   0,   1,   2},    // Indexed1
    {4|L, 2,    3,     9|L,  7|L,  5|L,  6|L,   8|L, 0,   1},    // Indexed4
    {3|L, 1,    2,     9|L,  7|L,  4|L,  5|L,   8|L, 6|L, 0},    // Indexed8
};
// clang-format on

}  // namespace

int GetFormatBitCount(PixelFormatCode format) {
  switch (format) {
    case PF_Grey1:
    case PF_Indexed1: return 1;
    case PF_Grey4:
    case PF_Indexed4: return 4;
    case PF_Grey8:
    case PF_Indexed8: return 8;
    case PF_RGB555:
    case PF_Grey16: return 16;
    case PF_BGR24: return 24;
    case PF_BGRA32: return 32;
    case PF_RGBA64: return 64;
    default: return 0;
  }
}

int GetColorCount(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed != 0) return static_cast<int>(std::min<DWORD>(header.biClrUsed, 256));
  return header.biBitCount <= 8 ? 1 << header.biBitCount : 0;
}

// Reads the table straight after a BITMAPINFOHEADER, without consulting biSize, so all
// GetColorCount entries must be there. Levels may come in any order.
bool IsGreyPalette(const BITMAPINFOHEADER* header) {
  if (!header || header->biBitCount > 8) return false;
  const auto* table = reinterpret_cast<const RGBQUAD*>(header + 1);
  return std::all_of(table, table + GetColorCount(*header),
                     [](RGBQUAD entry) { return entry.rgbRed == entry.rgbGreen && entry.rgbRed == entry.rgbBlue; });
}

PixelFormatCode GetPixelFormat(const BITMAPINFOHEADER* header) {
  if (!header) return PF_None;
  // Must come before the switch, where 16 bits would be taken for PF_RGB555.
  if (header->biCompression == BI_GREY16) return PF_Grey16;
  switch (header->biBitCount) {
    case 1:
    case 4:
    case 8: return PixelFormatCode(header->biBitCount | (IsGreyPalette(header) ? kGreyPalette : kColourPalette));
    case 16: return PF_RGB555;
    case 24: return PF_BGR24;
    case 32: return PF_BGRA32;
    case 64: return PF_RGBA64;
    default: return PF_None;
  }
}

int GetFormatConversionCost(PixelFormatCode from, PixelFormatCode to, bool* lossy) {
  if (lossy) *lossy = false;
  // PF_BGRA32 is not in kConvertible, so its only conversion is to itself.
  if (from == PF_BGRA32 && to == PF_BGRA32) return 0;
  const auto row = std::ranges::find(kConvertible, from);
  const auto column = std::ranges::find(kConvertible, to);
  if (row == kConvertible.end() || column == kConvertible.end()) return -1;

  const int entry = kCosts[row - kConvertible.begin()][column - kConvertible.begin()];
  if (lossy) *lossy = (entry & L) != 0;
  return entry & ~L;
}

// Only cost decides, not loss: from PF_BGR24, PF_Indexed8 (3) beats PF_Grey8 (5). With nothing
// reachable, or an empty list, the result is PF_Unreachable.
PixelFormatCode FindNearestFormat(PixelFormatCode from, std::span<const PixelFormatCode> accepted) {
  PixelFormatCode nearest = PF_Unreachable;
  int lowest = INT_MAX;
  // From the last entry, so that of two entries of one code the later wins.
  for (auto it = accepted.rbegin(); it != accepted.rend(); ++it) {
    const PixelFormatCode candidate = *it;
    const int cost = GetFormatConversionCost(from, candidate);
    // Without the first test, the -1 of an impossible conversion would win as the lowest cost.
    if (cost >= 0 && cost < lowest) {
      nearest = candidate;
      lowest = cost;
    }
  }
  return nearest;
}

}  // namespace qor
