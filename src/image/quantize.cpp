/*
 * Turns rows of pixels into palette indices or 5-bit colour by two routes that share one error
 * diffusion routine. The one-pass class does its thinking in the constructor, which tabulates a
 * colour cube and the dither patterns, so that converting a row is mostly table lookup. The
 * two-pass class needs an order of calls: count the rows, choose or load a palette, then convert,
 * because one array serves first as histogram and then as a cache of nearest colours. With
 * diffusion on, both classes keep the errors of the last row between calls, so rows must be
 * converted in picture order.
 */
#include "image/quantize.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "image/gamma_table.h"
#include "image/packed_indices.h"
#include "image/pixel.h"

namespace qor {
namespace {

constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// clang-format off
constexpr std::uint8_t kBayer[8][8] = {
    { 0, 32,  8, 40,  2, 34, 10, 42}, {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44,  4, 36, 14, 46,  6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    { 3, 35, 11, 43,  1, 33,  9, 41}, {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47,  7, 39, 13, 45,  5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
// Red has a pattern of its own, so that the three channels do not step together.
constexpr std::uint8_t kRedPattern[8][8] = {
    {44, 28, 35, 19, 47, 31, 32, 16}, { 4, 52, 11, 59,  7, 55,  8, 56},
    {36, 20, 43, 27, 39, 23, 50, 24}, {14, 62,  1, 49, 13, 61,  2, 50},
    {46, 30, 33, 17, 45, 29, 34, 18}, { 6, 54,  9, 57,  5, 53, 10, 58},
    {38, 22, 41, 26, 37, 21, 42, 26}, {12, 60,  3, 51, 15, 63,  0, 48}};
// clang-format on

/// The dither value of a cell (row * 8 + column) for a channel. Green uses the Bayer rows starting at row 5.
int PatternAt(int channel, int cell) {
  // Cell 0 reads row 0 for blue but row 5 for green, so the same pixel gets 0 for blue, 51 for
  // green and 44 for red.
  const int row = cell / 8;
  const int column = cell % 8;
  switch (channel) {
    case kBlue: return kBayer[row][column];
    case kGreen: return kBayer[(row + 5) % 8][column];
    default: return kRedPattern[row][column];
  }
}

// The remainder of a negative number is negative in C++, so 8 is added before the second
// remainder: -1 gives 7, and a negative row number still picks a valid pattern row.
constexpr int Mod8(int value) { return ((value % 8) + 8) % 8; }

constexpr int ClampSample(int value) { return std::clamp(value, 0, 255); }

// Expects samples of 0..255 and drops the low three bits of each. White gives 0x7C00 | 0x3E0 |
// 0x1F = 0x7FFF.
constexpr int Pack555(int blue, int green, int red) { return (red & 0xF8) << 7 | (green & 0xF8) << 2 | blue >> 3; }

/// Error diffusion in sixteenths over pixels first..last of a row, in either direction. `errors` holds three
/// channels for each column and a spare column at each end; it carries the errors for the next row.
/// `quantise(x, levels)` stores pixel x's output and returns the colour that it stands for.
template <class Read, class Limit, class Quantise>
void DiffuseErrors(std::span<std::int16_t> errors, int first, int last, bool leftToRight, const Read& read,
                   const Limit& limit, const Quantise& quantise) {
  const int step = leftToRight ? 1 : -1;
  int x = leftToRight ? first : last;
  // Column x + 1 of the error row belongs to pixel x, because of the spare column at the front.
  // The slot starts one pixel behind: 0 when going right from pixel 0, and width + 1 when going
  // left from the last pixel.
  std::size_t slot = static_cast<std::size_t>(x + 1 - step);
  std::array<int, 3> carried{};  // 7/16 of the last error, for the next pixel.
  std::array<int, 3> below{};    // 1/16 of the last error, for the pixel below the next.
  std::array<int, 3> belowBehind{};
  for (int n = last - first + 1; n > 0; --n) {
    const std::array<int, 3> pixel = read(x);
    std::array<int, 3> corrected{};
    for (int c = 0; c < 3; ++c) {
      // Reads this pixel's own column, one step ahead of the slot being written, so the old row's
      // error is used before it is overwritten. Adding 8 before the shift rounds to the nearest
      // whole: an earlier error of 10 carries 70, and 78 >> 4 is 4.
      const int error = limit((carried[c] + errors[(slot + step) * 3 + c] + 8) >> 4);
      corrected[c] = ClampSample(pixel[c] + error);
    }
    const std::array<int, 3> chosen = quantise(x, corrected);
    for (int c = 0; c < 3; ++c) {
      // Measured from the clamped colour, so the error stays within -255..255 and cannot build up
      // where the palette has no colour bright or dark enough.
      const int error = corrected[c] - chosen[c];
      // The column behind is now complete: 1/16 of the error before it, 5/16 of its own and 3/16
      // of this one. The weights add up to 9, so the largest value is 9 x 255 = 2295, which fits
      // 16 bits. The updates below must keep their order, since each uses the old value of the
      // next.
      errors[slot * 3 + c] = static_cast<std::int16_t>(belowBehind[c] + 3 * error);
      belowBehind[c] = below[c] + 5 * error;
      below[c] = error;
      carried[c] = 7 * error;
    }
    x += step;
    slot += step;
  }
  // The final pixel's column still waits for its sum, as no later pixel comes to add a 3/16 share.
  // The 1/16 share that would fall past the end is dropped.
  for (int c = 0; c < 3; ++c) errors[slot * 3 + c] = static_cast<std::int16_t>(belowBehind[c]);
}

}  // namespace

// ---- One pass ----

std::array<int, 3> COnePassQuantizer::CubeLevels(int colours) {
  if (colours == 240) return {5, 8, 6};
  int n = 1;
  while (std::int64_t{n + 1} * (n + 1) * (n + 1) <= colours) ++n;
  // Two levels a channel is the minimum, since the cube's spacing is worked out by dividing by
  // levels - 1.
  if (n < 2) return {0, 0, 0};
  std::array levels{n, n, n};
  // In 64 bits: near the largest count one more level passes 2^31.
  std::int64_t total = std::int64_t{n} * n * n;
  // For 256 colours n is 6 and the total 216. Green grows to 7 (252), red would make 294, so the
  // pass stops; the next pass finds green at 8 making 288 and ends with 6, 7, 6. The division is
  // exact because the total is the product of the levels.
  for (bool grew = true; grew;) {
    grew = false;
    for (const int channel : {kGreen, kRed, kBlue}) {
      const std::int64_t larger = total / levels[channel] * (levels[channel] + 1);
      if (larger > colours) break;
      ++levels[channel];
      total = larger;
      grew = true;
    }
  }
  return levels;
}

std::unique_ptr<COnePassQuantizer> COnePassQuantizer::Create(int colours, OnePassMode mode, int width, int sourceDepth,
                                                             std::span<const RGBQUAD> sourcePalette) {
  // The mode is checked as a number because a cast can put any integer in the enum.
  if (width < 0 || static_cast<int>(mode) < 0 || static_cast<int>(mode) > 4) return nullptr;
  if (sourceDepth != 1 && sourceDepth != 4 && sourceDepth != 8 && sourceDepth != 16 && sourceDepth != 24) {
    return nullptr;
  }
  if (sourceDepth <= 8 && sourcePalette.empty()) return nullptr;
  const bool fiveBit = mode == OnePassMode::Dither555 || mode == OnePassMode::Dither24;
  if (fiveBit) {
    // Whatever count was passed is replaced by one above the palette limit, so HasPalette is false
    // and no cube is built for these modes.
    colours = std::numeric_limits<int>::max();
  } else if (colours > kMaxPaletteColours) {
    // Above 256 colours an index no longer fits a byte, and ordered dither and error diffusion
    // both work through the cube.
    if (mode != OnePassMode::Nearest) return nullptr;
  } else if (CubeLevels(colours)[0] == 0) {
    return nullptr;  // Fewer than 8 colours make no cube.
  }
  try {
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<COnePassQuantizer>(new COnePassQuantizer(colours, mode, width, sourceDepth, sourcePalette));
  } catch (const std::bad_alloc&) {
    return nullptr;  // The error rows of a very wide row.
  }
}

COnePassQuantizer::COnePassQuantizer(int colours, OnePassMode mode, int width, int sourceDepth,
                                     std::span<const RGBQUAD> palette)
    : m_Mode(mode), m_Width(width), m_ColoursWanted(colours), m_SourceDepth(sourceDepth) {
  // Entries past the end of a short palette stay zero, so a pixel with such an index reads as
  // black.
  std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), m_SourcePalette.begin());
  // The cube comes first because the ordered dither tables are built from its levels and its index
  // table.
  if (HasPalette()) BuildCube();
  if (mode != OnePassMode::Nearest && mode != OnePassMode::FloydSteinberg) BuildDitherTables();
  if (mode == OnePassMode::FloydSteinberg) {
    m_Errors.assign((static_cast<std::size_t>(width) + 2) * 3, 0);
  }
}

void COnePassQuantizer::BuildCube() {
  m_Levels = CubeLevels(m_ColoursWanted);
  m_ColoursMade = m_Levels[0] * m_Levels[1] * m_Levels[2];
  // The number of entries after which a channel's pattern repeats. With 240 colours the strides
  // come out as 48 for blue, 6 for green and 1 for red, so an index is blue x 48 + green x 6 +
  // red.
  int blockDistance = m_ColoursMade;
  for (int c = 0; c < 3; ++c) {
    const int levels = m_Levels[c];
    const int stride = blockDistance / levels;
    m_CubePalette[c].assign(m_ColoursMade, 0);
    for (int level = 0; level < levels; ++level) {
      // Spreads the levels evenly over 0..255 with rounding: five levels give 0, 64, 128, 191 and
      // 255.
      const auto value = static_cast<std::uint8_t>((level * 255 + (levels - 1) / 2) / (levels - 1));
      // With 240 colours, green level 1 fills entries 6..11, then 54..59, and so on every 48
      // entries.
      for (int block = level * stride; block < m_ColoursMade; block += blockDistance) {
        std::fill_n(m_CubePalette[c].begin() + block, stride, value);
      }
    }
    // A value belongs to the nearest level: level j ends where v exceeds (2j + 1) x 255 / (2 (levels - 1)).
    auto& table = m_ColourIndex[c];
    int level = 0;
    // The last value that belongs to level 0. With five levels it is 259 / 8 = 32, and the
    // following ends are 96, 159 and 223; the one after is 287, so the level never passes the
    // last.
    int end = (levels - 1 + 255) / (2 * (levels - 1));
    for (int v = 0; v <= 255; ++v) {
      while (v > end) end = (levels - 1 + 255 + ++level * 510) / (2 * (levels - 1));
      // Storing level x stride lets a caller add three lookups to get the palette index, with no
      // multiplication.
      table[v + 255] = static_cast<std::uint8_t>(level * stride);
    }
    // Both ends repeat the values for 0 and 255, so a sample that a dither offset pushes out of
    // range is clamped by the lookup itself.
    std::fill_n(table.begin(), 255, table[255]);
    std::fill(table.begin() + 511, table.end(), table[510]);
    // The next channel's pattern repeats inside one run of this channel.
    blockDistance = stride;
  }
}

void COnePassQuantizer::BuildDitherTables() {
  m_DitherTables.resize(64);
  for (int cell = 0; cell < 64; ++cell) {
    for (int c = 0; c < 3; ++c) {
      const int pattern = PatternAt(c, cell);
      auto& table = m_DitherTables[cell][c];
      for (int v = 0; v < 256; ++v) {
        if (m_Mode == OnePassMode::OrderedDither) {
          // The offset spans about half a level step either way. With five levels it runs from 31
          // for pattern 0 to -29 for pattern 63; with two levels, the widest case, from 127 to
          // -119, which keeps the lookup inside the index table.
          const int offset = (16575 - pattern * 510) / (130 * (m_Levels[c] - 1));
          table[v] = m_ColourIndex[c][v + offset + 255];
        } else {
          // The low three bits decide how many of the 64 cells round up. For v = 100 the base is
          // 12 and the low bits are 4, so patterns 0..36 give 13 (stored as 104) and the others 12
          // (stored as 96).
          const int raised = (v >> 3) + ((v & 7) * 63 > (pattern - 1) * 7 ? 1 : 0);
          // Values from 248 up can be raised to 32, and 32 << 3 = 256 would wrap to 0 in a byte,
          // turning white into black.
          table[v] = static_cast<std::uint8_t>(std::min(raised << 3, 255));
        }
      }
    }
  }
}

// Gives blue, green, red in that order for every source depth, so the callers need not know the
// row's layout.
std::array<int, 3> COnePassQuantizer::ReadPixel(std::span<const std::uint8_t> row, int x) const {
  const std::size_t i = static_cast<std::size_t>(x);
  switch (m_SourceDepth) {
    case 24: return {row[3 * i], row[3 * i + 1], row[3 * i + 2]};
    case 16: {
      const Bgr24 p = ToBgr24(Rgb555{static_cast<std::uint16_t>(row[2 * i] | row[2 * i + 1] << 8)});
      return {p.B, p.G, p.R};
    }
    default: {
      // The table has 256 entries whatever the palette's size, so an index of up to 8 bits stays
      // inside it.
      const RGBQUAD entry = m_SourcePalette[GetIndex(row, m_SourceDepth, x)];
      return {entry.rgbBlue, entry.rgbGreen, entry.rgbRed};
    }
  }
}

template <class Write>
void COnePassQuantizer::DitherRow(std::span<const std::uint8_t> source, int y, int first, int last,
                                  const Write& write) {
  // The 5-bit modes start one pattern row later than the ordered dither onto the cube.
  const int patternRow = Mod8(m_Mode == OnePassMode::OrderedDither ? y : y + 1);
  for (int x = first; x <= last; ++x) {
    const auto& cell = m_DitherTables[patternRow * 8 + x % 8];
    const std::array<int, 3> pixel = ReadPixel(source, x);
    // What the three values mean depends on how the tables were built: index contributions to be
    // added up, or samples already reduced to five bits.
    write(x, cell[kBlue][pixel[kBlue]], cell[kGreen][pixel[kGreen]], cell[kRed][pixel[kRed]]);
  }
}

void COnePassQuantizer::DiffuseRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int y,
                                   int first, int last) {
  // The direction comes from the row number and the errors from the previous call. They are passed
  // on at full strength here, unlike in the two-pass class.
  DiffuseErrors(
      m_Errors, first, last, y % 2 == 0, [&](int x) { return ReadPixel(source, x); }, [](int error) { return error; },
      [&](int x, const std::array<int, 3>& levels) {
        std::array<int, 3> chosen{};
        int index = 0;
        for (int c = 0; c < 3; ++c) {
          const int contribution = m_ColourIndex[c][levels[c] + 255];
          index += contribution;
          // A contribution is itself a cube index, the first entry with that level in this
          // channel, so it finds the level's value directly. With 240 colours, blue 100 is level
          // 2, contribution 96, and entry 96 has blue 128.
          chosen[c] = m_CubePalette[c][contribution];
        }
        target[x] = static_cast<std::uint8_t>(index);
        return chosen;
      });
}

void COnePassQuantizer::ConvertRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int y,
                                   int first, int last) {
  // Decides the size of a target element as well as the form of output in Nearest mode.
  const bool palette = HasPalette() && m_Mode != OnePassMode::Dither555 && m_Mode != OnePassMode::Dither24;
  const int targetBytes = palette ? 1 : m_Mode == OnePassMode::Dither24 ? 3 : 2;
  // The smallest of the quantiser's width and what each span can hold. This also keeps error
  // diffusion inside the error row, which was sized from the width.
  const std::int64_t available =
      std::min({std::int64_t{m_Width}, static_cast<std::int64_t>(source.size() * 8 / m_SourceDepth),
                static_cast<std::int64_t>(target.size() / targetBytes)});
  if (last < 0 || last >= available) last = static_cast<int>(available - 1);
  first = std::max(first, 0);
  // With no pixels available, last has become -1 and first is at least 0, so empty spans end here.
  if (first > last) return;

  // Writes the low byte first, whatever the alignment of the target.
  const auto writeWord = [&](int x, int word) {
    target[2 * static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(word);
    target[2 * static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(word >> 8);
  };
  switch (m_Mode) {
    case OnePassMode::Nearest:
      for (int x = first; x <= last; ++x) {
        const std::array<int, 3> pixel = ReadPixel(source, x);
        if (palette) {
          target[x] = static_cast<std::uint8_t>(m_ColourIndex[kBlue][pixel[kBlue] + 255] +
                                                m_ColourIndex[kGreen][pixel[kGreen] + 255] +
                                                m_ColourIndex[kRed][pixel[kRed] + 255]);
        } else {
          writeWord(x, Pack555(pixel[kBlue], pixel[kGreen], pixel[kRed]));
        }
      }
      break;
    case OnePassMode::OrderedDither:
      DitherRow(source, y, first, last, [&](int x, int blue, int green, int red) {
        target[x] = static_cast<std::uint8_t>(blue + green + red);
      });
      break;
    case OnePassMode::FloydSteinberg: DiffuseRow(source, target, y, first, last); break;
    case OnePassMode::Dither555:
      DitherRow(source, y, first, last,
                [&](int x, int blue, int green, int red) { writeWord(x, Pack555(blue, green, red)); });
      break;
    case OnePassMode::Dither24:
      DitherRow(source, y, first, last, [&](int x, int blue, int green, int red) {
        const std::size_t at = 3 * static_cast<std::size_t>(x);
        target[at] = static_cast<std::uint8_t>(blue);
        target[at + 1] = static_cast<std::uint8_t>(green);
        target[at + 2] = static_cast<std::uint8_t>(red);
      });
      break;
  }
}

int COnePassQuantizer::GetPalette(std::span<RGBQUAD> out) const {
  // Without a cube the count made is 0, so nothing is written; a short span receives only the
  // entries that fit.
  const int count = std::min<int>(m_ColoursMade, static_cast<int>(out.size()));
  for (int i = 0; i < count; ++i) {
    out[i] = {m_CubePalette[kBlue][i], m_CubePalette[kGreen][i], m_CubePalette[kRed][i], 0};
  }
  return count;
}

// ---- Two pass ----

namespace {

// The histogram's axes: blue 5 bits, green 6, red 5. A cell's size times the channel's weight in distances.
constexpr int kCells[3] = {32, 64, 32};
// Shifting a sample right by this gives its cell; shifting a cell left gives the cell's lowest
// sample.
constexpr int kShift[3] = {3, 2, 3};
// The weights make a difference in green count most: the whole green axis is 63 x 4 x 3 = 756
// long, red 496 and blue 248.
constexpr int kWeight[3] = {1, 3, 2};
// The inverse map is filled a block of 4 x 8 x 4 cells at a time.
constexpr int kBlockLog[3] = {2, 3, 2};

// A range of histogram cells with both ends included. Volume is really the squared weighted
// diagonal, which is 0 exactly when the box is a single cell; Occupied counts cells, not pixels.
struct ColourBox {
  std::array<int, 3> Min;
  std::array<int, 3> Max;
  std::int64_t Volume = 0;
  std::int64_t Occupied = 0;
};

/// -255..255 -> the error actually passed on: small errors whole, middling ones at half slope, large ones capped at 32,
/// so that a wrong palette colour does not smear across the picture.
constexpr int LimitError(int error) {
  // Examples: 10 stays 10, 30 becomes 16 + 7 = 23, 200 becomes 32, and -30 becomes -23. The slopes
  // meet at 16 and 48 without a jump.
  const int magnitude = std::min(std::abs(error), 255);
  const int limited = magnitude < 16 ? magnitude : magnitude < 48 ? 16 + (magnitude - 16) / 2 : 32;
  return error < 0 ? -limited : limited;
}

template <class Visit>
void ForEachCell(const ColourBox& box, const Visit& visit) {
  for (int b = box.Min[0]; b <= box.Max[0]; ++b) {
    for (int g = box.Min[1]; g <= box.Max[1]; ++g) {
      for (int r = box.Min[2]; r <= box.Max[2]; ++r) visit(b, g, r);
    }
  }
}

}  // namespace

CTwoPassQuantizer::CTwoPassQuantizer(int colours, bool dither, int width, std::span<const std::uint8_t> palette)
    : m_ColourCount(std::clamp(colours, 1, 256)),
      m_Width(std::max(width, 0)),
      m_Dither(dither),
      m_Histogram(32 * 64 * 32, 0),
      m_Errors((static_cast<std::size_t>(m_Width) + 2) * 3, 0) {
  const int given = std::min<int>(m_ColourCount, static_cast<int>(palette.size() / 3));
  for (int i = 0; i < given; ++i) {
    for (int c = 0; c < 3; ++c) m_Palette[c][i] = palette[3 * static_cast<std::size_t>(i) + c];
  }
}

// Zero means no pixels to the counting pass and not yet filled to the mapping pass, so one fill
// prepares the array for either.
void CTwoPassQuantizer::ClearHistogram() { std::ranges::fill(m_Histogram, 0); }

// To be called before the palette is chosen or loaded. Later the same cells hold cached indices,
// which counting would change.
void CTwoPassQuantizer::CountRow(std::span<const std::uint8_t> row) {
  const std::size_t pixels = std::min<std::size_t>(m_Width, row.size() / 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint16_t& cell = m_Histogram[CellOf(row[3 * i] >> 3, row[3 * i + 1] >> 2, row[3 * i + 2] >> 3)];
    // Stops at the top, because wrapping to 0 would make the commonest colour look absent.
    if (cell < 65535) ++cell;
  }
}

void CTwoPassQuantizer::SelectColors() {
  const auto count = [&](int b, int g, int r) { return m_Histogram[CellOf(b, g, r)]; };

  // Shrinks a box to its occupied cells, and works out its weighted volume and the cells it occupies.
  const auto update = [&](ColourBox& box) {
    // Gathered apart from the box, whose own limits are steering the loop. The starting values lie
    // outside every cell number, so the first occupied cell replaces them all.
    ColourBox bounds{{255, 255, 255}, {-1, -1, -1}};
    std::int64_t occupied = 0;
    ForEachCell(box, [&](int b, int g, int r) {
      if (count(b, g, r) == 0) return;
      ++occupied;
      const std::array cell{b, g, r};
      for (int a = 0; a < 3; ++a) {
        bounds.Min[a] = std::min(bounds.Min[a], cell[a]);
        bounds.Max[a] = std::max(bounds.Max[a], cell[a]);
      }
    });
    // Only an empty histogram leaves a box with nothing in it, and that box keeps its limits.
    if (occupied > 0) {
      box.Min = bounds.Min;
      box.Max = bounds.Max;
    }
    box.Volume = 0;
    for (int a = 0; a < 3; ++a) {
      const std::int64_t length = (std::int64_t{box.Max[a] - box.Min[a]} << kShift[a]) * kWeight[a];
      box.Volume += length * length;
    }
    box.Occupied = occupied;
  };

  std::vector<ColourBox> boxes{{{0, 0, 0}, {31, 63, 31}}};
  update(boxes[0]);
  while (static_cast<int>(boxes.size()) < m_ColourCount) {
    // While there is room for twice as many boxes, split the most crowded; then the largest.
    const bool byCrowd = static_cast<int>(boxes.size()) * 2 <= m_ColourCount;
    ColourBox* chosen = nullptr;
    std::int64_t best = 0;
    for (ColourBox& box : boxes) {
      const std::int64_t measure = byCrowd ? box.Occupied : box.Volume;
      // A single-cell box has volume 0 and cannot be split, so it is passed over even when
      // crowding is the measure.
      if (measure > best && box.Volume > 0) {
        best = measure;
        chosen = &box;
      }
    }
    // Every occupied cell has its own box, or nothing was counted, so the palette ends up smaller
    // than asked.
    if (!chosen) break;

    // The longest axis by weighted length; ties go to green, then red, then blue.
    std::array<std::int64_t, 3> length{};
    for (int a = 0; a < 3; ++a) length[a] = (std::int64_t{chosen->Max[a] - chosen->Min[a]} << kShift[a]) * kWeight[a];
    int axis = kGreen;
    if (length[kRed] > length[axis]) axis = kRed;
    if (length[kBlue] > length[axis]) axis = kBlue;

    ColourBox second = *chosen;
    // Splits at the middle of the range, not by pixel count: cells 4..9 become 4..6 and 7..9.
    // Since the box was shrunk to its occupied cells, there is something at both ends, and neither
    // half is empty.
    const int middle = (chosen->Min[axis] + chosen->Max[axis]) / 2;
    chosen->Max[axis] = middle;
    second.Min[axis] = middle + 1;
    // Both halves are shrunk and measured again before the next choice, which compares these
    // figures.
    update(*chosen);
    update(second);
    boxes.push_back(second);  // After the last use of `chosen`, which this may move.
  }

  m_ColourCount = static_cast<int>(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::int64_t total = 0;
    std::array<std::int64_t, 3> sums{};
    ForEachCell(boxes[i], [&](int b, int g, int r) {
      const std::int64_t n = count(b, g, r);
      if (n == 0) return;
      total += n;
      const std::array cell{b, g, r};
      // Each pixel counts as the centre of its cell, weighted by the cell's count: blue samples
      // 80..87 all fall in cell 10 and count as 84.
      for (int a = 0; a < 3; ++a) sums[a] += ((cell[a] << kShift[a]) + (1 << kShift[a] >> 1)) * n;
    });
    // An empty histogram (nothing counted) leaves black rather than divide by zero.
    for (int a = 0; a < 3; ++a) {
      m_Palette[a][i] = total == 0 ? 0 : static_cast<std::uint8_t>((sums[a] + total / 2) / total);
    }
  }
  // From here on the cells are the inverse map cache. A count left behind would be taken for an
  // index plus one.
  ClearHistogram();
}

void CTwoPassQuantizer::SetPalette(std::span<const RGBQUAD> palette) {
  // The count can only shrink here, so a palette longer than the present count is cut off.
  m_ColourCount = std::min<int>(m_ColourCount, static_cast<int>(palette.size()));
  for (int i = 0; i < m_ColourCount; ++i) {
    m_Palette[kBlue][i] = palette[i].rgbBlue;
    m_Palette[kGreen][i] = palette[i].rgbGreen;
    m_Palette[kRed][i] = palette[i].rgbRed;
  }
  // Cached answers belong to the previous palette and must go with it.
  ClearHistogram();
}

int CTwoPassQuantizer::GetPalette(std::span<RGBQUAD> out) const {
  const int count = std::min<int>(m_ColourCount, static_cast<int>(out.size()));
  for (int i = 0; i < count; ++i) out[i] = {m_Palette[kBlue][i], m_Palette[kGreen][i], m_Palette[kRed][i], 0};
  return count;
}

// Samples must lie in 0..255. The reference stays good across the fill, which writes the cells in
// place and leaves this one non-zero.
std::uint16_t& CTwoPassQuantizer::CacheFor(int blue, int green, int red) {
  const int b = blue >> kShift[0];
  const int g = green >> kShift[1];
  const int r = red >> kShift[2];
  std::uint16_t& entry = m_Histogram[CellOf(b, g, r)];
  if (entry == 0) FillInverseMap(b, g, r);
  return entry;
}

// Works out the nearest colour for all 128 cells of the block around the one asked for, so that
// similar pixels later find their answer ready.
void CTwoPassQuantizer::FillInverseMap(int blueCell, int greenCell, int redCell) {
  const std::array cell{blueCell, greenCell, redCell};
  std::array<int, 3> base{};  // The block's first cell.
  std::array<int, 3> low{};   // The centre of that cell, in sample units.
  std::array<int, 3> high{};  // The centre of the block's last cell.
  for (int a = 0; a < 3; ++a) {
    // Clears the low bits to reach the block's start: blue cell 13 gives base 12, whose centre is
    // 100, and the block's last cell, 15, has its centre at 124.
    base[a] = cell[a] >> kBlockLog[a] << kBlockLog[a];
    low[a] = (base[a] << kShift[a]) + (1 << kShift[a] >> 1);
    high[a] = low[a] + ((1 << (kBlockLog[a] + kShift[a])) - (1 << kShift[a]));
  }

  // Only colours whose nearest point of the block is nearer than the smallest farthest point can win anywhere in it.
  std::array<std::int64_t, 256> nearest{};
  std::int64_t smallestFarthest = std::numeric_limits<std::int64_t>::max();
  for (int i = 0; i < m_ColourCount; ++i) {
    std::int64_t closest = 0;
    std::int64_t farthest = 0;
    for (int a = 0; a < 3; ++a) {
      const int x = m_Palette[a][i];
      const int centre = (low[a] + high[a]) >> 1;
      const auto square = [&](int d) { return std::int64_t{d * kWeight[a]} * (d * kWeight[a]); };
      // On each axis a colour outside the block is closest to the near end and farthest from the
      // other. Inside, the closest distance is 0 and the farthest end is the one across the
      // centre.
      if (x < low[a]) {
        closest += square(x - low[a]);
        farthest += square(x - high[a]);
      } else if (x > high[a]) {
        closest += square(x - high[a]);
        farthest += square(x - low[a]);
      } else {
        farthest += square(x <= centre ? x - high[a] : x - low[a]);
      }
    }
    nearest[i] = closest;
    smallestFarthest = std::min(smallestFarthest, farthest);
  }

  // Squared distances to each cell centre of the block, stepped by differences: (d + s)^2 = d^2 + 2 d s + s^2.
  constexpr int kBlock = 4 * 8 * 4;
  std::array<std::int64_t, kBlock> bestDistance;
  bestDistance.fill(std::numeric_limits<std::int64_t>::max());
  std::array<std::uint8_t, kBlock> bestColour{};
  std::array<std::int64_t, 3> stepOf{};
  for (int a = 0; a < 3; ++a) stepOf[a] = std::int64_t{1 << kShift[a]} * kWeight[a];
  for (int i = 0; i < m_ColourCount; ++i) {
    // The colour that set the limit passes this test itself, so at least one candidate remains
    // whenever there is a colour.
    if (nearest[i] > smallestFarthest) continue;
    std::array<std::int64_t, 3> increment{};
    std::int64_t distance0 = 0;
    for (int a = 0; a < 3; ++a) {
      const std::int64_t d = std::int64_t{low[a] - m_Palette[a][i]} * kWeight[a];
      distance0 += d * d;
      // The first difference, to which each step then adds 2 s^2. For red s is 16: with d = -32
      // the distance 1024 changes by -768 to 256, then by -256 to 0.
      increment[a] = d * 2 * stepOf[a] + stepOf[a] * stepOf[a];
    }
    int at = 0;
    std::int64_t step0 = increment[0];
    for (int b = 0; b < 1 << kBlockLog[0]; ++b) {
      std::int64_t distance1 = distance0;
      std::int64_t step1 = increment[1];
      for (int g = 0; g < 1 << kBlockLog[1]; ++g) {
        std::int64_t distance2 = distance1;
        std::int64_t step2 = increment[2];
        for (int r = 0; r < 1 << kBlockLog[2]; ++r, ++at) {
          // A strict comparison gives a tie to the lower palette index.
          if (distance2 < bestDistance[at]) {
            bestDistance[at] = distance2;
            bestColour[at] = static_cast<std::uint8_t>(i);
          }
          distance2 += step2;
          step2 += 2 * stepOf[2] * stepOf[2];
        }
        distance1 += step1;
        step1 += 2 * stepOf[1] * stepOf[1];
      }
      distance0 += step0;
      step0 += 2 * stepOf[0] * stepOf[0];
    }
  }

  int at = 0;
  for (int b = 0; b < 1 << kBlockLog[0]; ++b) {
    for (int g = 0; g < 1 << kBlockLog[1]; ++g) {
      for (int r = 0; r < 1 << kBlockLog[2]; ++r, ++at) {
        // Adding 1 keeps index 0 distinct from an unfilled cell, and index 255 becomes 256, which
        // is why the cells need more than a byte.
        m_Histogram[CellOf(base[0] + b, base[1] + g, base[2] + r)] = static_cast<std::uint16_t>(bestColour[at] + 1);
      }
    }
  }
}

void CTwoPassQuantizer::ConvertRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int width) {
  // Also limited by the quantiser's width, for which the error row was sized.
  const int pixels = static_cast<int>(
      std::min({std::int64_t{std::max(width, 0)}, std::int64_t{m_Width}, static_cast<std::int64_t>(source.size() / 3),
                static_cast<std::int64_t>(target.size())}));
  const auto read = [&](int x) {
    const std::size_t at = 3 * static_cast<std::size_t>(x);
    return std::array<int, 3>{source[at], source[at + 1], source[at + 2]};
  };
  // Stores the index and hands back the palette colour, from which the diffusion works out its
  // error. The plain loop ignores the result.
  const auto map = [&](int x, const std::array<int, 3>& levels) {
    const int index = CacheFor(levels[kBlue], levels[kGreen], levels[kRed]) - 1;
    target[x] = static_cast<std::uint8_t>(index);
    return std::array<int, 3>{m_Palette[kBlue][index], m_Palette[kGreen][index], m_Palette[kRed][index]};
  };
  if (!m_Dither) {
    for (int x = 0; x < pixels; ++x) map(x, read(x));
    return;
  }
  if (pixels > 0) DiffuseErrors(m_Errors, 0, pixels - 1, m_LeftToRight, read, LimitError, map);
  // The direction alternates by call, not by row number, so a skipped or repeated row changes the
  // pattern of those after it.
  m_LeftToRight = !m_LeftToRight;
}

// ---- Halftone palette ----

std::array<RGBQUAD, 240> GetHalftonePalette(double gamma) {
  std::array<RGBQUAD, 240> palette{};
  // Width 0 will do, since no row is converted and only the cube's colours are wanted. Blue
  // changes slowest: before gamma, entry 47 has no blue with full green and red, and entry 48
  // begins blue 64.
  const auto cube = COnePassQuantizer::Create(240, OnePassMode::OrderedDither, 0, 24);
  cube->GetPalette(palette);
  ApplyGamma(palette, gamma);
  return palette;
}

}  // namespace qor
