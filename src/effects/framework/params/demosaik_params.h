// The settings of the demosaic stage. The RAW processor record embeds them, so they live apart from the stage.
#pragma once

#include <array>
#include <cstdint>

#include "effects/framework/filter_params.h"

namespace qor {

/// The colour filter code at (row, column), counted in storage order from row 0 and column 0, of a pattern word that
/// describes 8 rows by 2 columns in two bits a cell: 0 red, 1 green, 2 blue, 3 second green.
constexpr int CFAColourAt(std::uint32_t pattern, int row, int column) {
  return static_cast<int>(pattern >> (((row & 7) * 2 + (column & 1)) * 2) & 3);
}

/// Of the base record the stage reads the band rows, the progress fields and the conversion flag.
struct CDemosaikParams : EffectParams<CDemosaikParams> {
  /// See CFAColourAt. 0 makes the stage fail.
  std::uint32_t CFAPattern = 0;
  /// The sensor layout; only 0 is handled.
  std::uint32_t Layout = 0;
  /// 0 fast, 1 with a 3 x 3 median step, 2 with a 5 x 5 median step; other values make the stage fail.
  int Quality = 1;
  /// Above 1 the mosaic interleaves this many images row by row, and only the first is demosaiced.
  int SubImagesDown = 1;
  /// Above 1 selects the sub-image path.
  int SubImagesAcross = 1;
  /// The number of colour planes; only 3 is handled.
  int Colours = 3;
  /// Multipliers for the codes 0 to 3; positive.
  std::array<double, 4> WhiteBalance{1.0, 1.0, 1.0, 1.0};
  /// Applies the white balance before the interpolation and undoes it after.
  bool ColourBalance = true;
};

/// A demosaic of a sensor that records two interleaved sub-images, followed by their combination into one picture.
/// No stage runs it: the record is kept so that such settings can be carried and compared.
struct CDemosaikAndCombineFujiEXRParams : EffectParams<CDemosaikAndCombineFujiEXRParams> {
  /// The demosaic of the sub-images, with its own base record.
  CDemosaikParams Demosaic;
  /// How the sub-images are combined; 0 is the only way there is.
  int CombineMode = 0;
  int Reserved = 0;
  /// The number of interleaved sub-images.
  int SubImageCount = 2;
  /// The share of the combined picture, in percent, that the blend of the sub-images makes up.
  int CombinePercent = 100;
  /// The number of colour planes.
  int Colours = 3;
  /// Multipliers of the combined picture's channels, for codes 0 to 3.
  std::array<float, 4> ChannelScales{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace qor
