// Reducing true-colour rows to palette indices. Channel 0 is blue, 1 green and 2 red throughout.
//
// The one-pass quantiser maps rows onto a regular colour cube, by nearest colour, ordered dither or error diffusion,
// or dithers them down to 5-5-5 or 5 bits a channel. The two-pass quantiser first counts the picture's colours,
// chooses a palette by median cut, and maps rows onto it through an inverse colour map that it fills as it goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

enum class OnePassMode {
  Nearest = 0,         ///< The nearest cube colour; above 256 colours a 5-5-5 word, the low bits dropped.
  OrderedDither = 1,   ///< An 8 x 8 dither pattern per channel, then the cube.
  FloydSteinberg = 2,  ///< Error diffusion onto the cube, even rows left to right.
  Dither555 = 3,       ///< Ordered dither to a 5-5-5 word per pixel.
  Dither24 = 4,        ///< Ordered dither to three bytes per pixel with five significant bits each.
};

/// Colours above this ask the one-pass quantiser for 5-bit output instead of a palette.
inline constexpr int kMaxPaletteColours = 256;

class COnePassQuantizer {
 public:
  /// A quantiser for rows of `width` pixels of `sourceDepth` bits (1, 4 or 8 indices into `sourcePalette`, 16 for
  /// 5-5-5, 24 for blue-green-red bytes). A palette mode needs 8 to 256 colours (fewer make no cube); the 5-bit modes
  /// and nearest 5-5-5 output need more than 256. Null for anything else, or for an index depth without a palette.
  static std::unique_ptr<COnePassQuantizer> Create(int colours, OnePassMode mode, int width, int sourceDepth,
                                                   std::span<const RGBQUAD> sourcePalette = {});

  /// The cube's levels of blue, green and red: for 240 colours 5, 8, 6; else as even as the count allows, with green
  /// then red then blue given one level more while the product fits.
  static std::array<int, 3> CubeLevels(int colours);

  /// Maps pixels first..last (last -1: the row's end) of `source` into `target`, whose element is one index byte,
  /// one 5-5-5 word (two bytes) or three bytes per pixel, by the mode. Both spans start at pixel 0 of the row. `y` is
  /// the row number, which chooses the dither pattern row and the direction of error diffusion. Pixels outside the
  /// spans' sizes are not touched.
  void ConvertRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int y, int first = 0,
                  int last = -1);

  /// Writes the cube colours (fourth byte 0) and returns how many there are: 0 for the 5-bit modes.
  int GetPalette(std::span<RGBQUAD> out) const;
  int GetColourCount() const { return m_ColoursMade; }
  OnePassMode GetMode() const { return m_Mode; }

 private:
  COnePassQuantizer(int colours, OnePassMode mode, int width, int sourceDepth, std::span<const RGBQUAD> palette);

  bool HasPalette() const { return m_ColoursWanted <= kMaxPaletteColours; }
  void BuildCube();
  void BuildDitherTables();
  std::array<int, 3> ReadPixel(std::span<const std::uint8_t> row, int x) const;
  template <class Write>
  void DitherRow(std::span<const std::uint8_t> source, int y, int first, int last, const Write& write);
  void DiffuseRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int y, int first, int last);

  OnePassMode m_Mode;
  int m_Width;
  int m_ColoursWanted;
  int m_ColoursMade = 0;
  int m_SourceDepth;
  std::array<RGBQUAD, 256> m_SourcePalette{};
  std::array<int, 3> m_Levels{};
  std::array<std::vector<std::uint8_t>, 3> m_CubePalette;
  /// Per channel: value + 255 -> level x stride, for values -255..510.
  std::array<std::array<std::uint8_t, 766>, 3> m_ColourIndex{};
  /// [cell][channel][value]: the dithered index contribution or the dithered 5-bit level.
  std::vector<std::array<std::array<std::uint8_t, 256>, 3>> m_DitherTables;
  /// Errors in sixteenths, three channels a pixel, one spare pixel at each end.
  std::vector<std::int16_t> m_Errors;
};

class CTwoPassQuantizer {
 public:
  /// Up to `colours` (1..256; others are brought into that range) colours for rows of `width` pixels, with error
  /// diffusion when `dither` is set. A given palette is a list of blue, green, red triples; else it is zeroed.
  /// Throws std::bad_alloc when the error row does not fit in memory.
  CTwoPassQuantizer(int colours, bool dither, int width, std::span<const std::uint8_t> palette = {});

  /// Adds the pixels of a blue-green-red row (up to the width) to the histogram; each cell saturates at 65535.
  void CountRow(std::span<const std::uint8_t> row);
  /// Chooses the palette from the histogram by median cut. The count becomes the number of colours made.
  void SelectColors();
  /// Loads the colour count's entries (at most those given) as the palette, to map rows onto it.
  void SetPalette(std::span<const RGBQUAD> palette);
  /// Writes the palette (fourth byte 0) and returns its count.
  int GetPalette(std::span<RGBQUAD> out) const;
  int GetColourCount() const { return m_ColourCount; }

  /// One index byte per pixel of a blue-green-red row, for up to `width` pixels (and never more than the quantiser's).
  void ConvertRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> target, int width);

  /// The histogram, or after SelectColors or SetPalette the inverse map cache (0 unfilled, else index + 1).
  std::uint16_t HistogramCell(int blue, int green, int red) const { return m_Histogram[CellOf(blue, green, red)]; }

 private:
  static constexpr int CellOf(int blue, int green, int red) { return (blue * 64 + green) * 32 + red; }
  std::uint16_t& CacheFor(int blue, int green, int red);
  void FillInverseMap(int blueCell, int greenCell, int redCell);
  void ClearHistogram();

  std::array<std::array<std::uint8_t, 256>, 3> m_Palette{};
  int m_ColourCount;
  int m_Width;
  bool m_Dither;
  std::vector<std::uint16_t> m_Histogram;
  std::vector<std::int16_t> m_Errors;
  bool m_LeftToRight = true;
};

/// The display halftone palette: the 240-colour cube of 6 red, 8 green and 5 blue levels in cube index order, each
/// value passed through a gamma table of `gamma` unless it is 1.
std::array<RGBQUAD, 240> GetHalftonePalette(double gamma = 1.0);

}  // namespace qor
