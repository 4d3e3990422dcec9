// The settings of the Develop processor's own stages: vignette correction, red-eye removal, and the repair brush with
// the three small effects it runs. Each stage's header includes its record from here.
#pragma once

#include <vector>

#include "develop/settings/develop_params.h"
#include "effects/framework/filter_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// Of the base record the stage reads the in-place flag and the progress fields.
struct CVignetteCorrectionParams : EffectParams<CVignetteCorrectionParams> {
  /// Width of the corner falloff, in percent of the half diagonal.
  int Radius = 50;
  /// -100 to 100: above 0 brightens the corners, below 0 darkens them.
  int Strength = 0;
  /// 64-bit images: the largest output level and the scale of the 16-bit gain tables.
  int WhiteLevel = 65535;
  /// 64-bit images: multiply by 1 + level / 28160 instead of going through the gain tables.
  bool DirectGain = false;
  /// Where the image lies in the full picture, rows from the top.
  RECT Region{0, 0, 0, 0};
  /// The full picture's size; 0 x 0 means the image is the full picture.
  SIZE FullSize{0, 0};

  /// The fields above to their defaults; the base record is left as it is.
  void SetDefaults() {
    Radius = 50;
    Strength = 0;
    WhiteLevel = 65535;
    DirectGain = false;
    Region = {0, 0, 0, 0};
    FullSize = {0, 0};
  }
};

/// One entry per eye in each of the three lists, which have equal lengths. Of the base record the stage reads the
/// in-place flag and the progress fields.
struct CRedEyeParams : EffectParams<CRedEyeParams> {
  /// Centres as fractions of the source's width and height.
  std::vector<DoublePoint> EyePositions;
  /// Radii as fractions of the source's diagonal.
  std::vector<double> EyeSizes;
  /// 0 to 1.
  std::vector<double> EyeDarkeningAmounts;
};

/// One stroke of the repair brush. Copies share the mask; the rectangle and the offset are the caller's.
struct CRepairBrushParams : EffectParams<CRepairBrushParams> {
  /// Width in pixels by which the mask is feathered.
  int FeatherPixels = 0;
  /// The brush's diameter in pixels; the brush is applied only above 0.
  int DiameterPixels = 0;
  /// The stroke mask of the whole image: 8-bit or 16-bit grey, white where the stroke is.
  DIBHandle MaskImage;
  /// The image rectangle to repair, rows from the top. Not owned; null for none.
  const RECT* AffectedRect = nullptr;
  /// Where the repair takes its pixels from, less where it puts them. Not owned; null for none.
  const POINT* SourceOffset = nullptr;
  /// The stroke's points in image pixels, rows from the top, in stroke order.
  std::vector<POINT> StrokePoints;
};

/// Turns an image into grey detail about mid-grey.
struct CExtractTextureParams : EffectParams<CExtractTextureParams> {
  /// The grey level that maps to mid-grey: it is taken from each pixel's channel mean.
  int MeanLevel = 0;
};

/// Fills the area of a brush stroke from just outside it.
struct COutsideInParams : EffectParams<COutsideInParams> {
  /// In pixels.
  int BrushDiameter = 0;
  /// Pull pixels in along the stroke; otherwise fill a central disc with the mean colour of its ring.
  bool FollowStroke = false;
  /// In image pixels, rows from the top.
  std::vector<POINT> StrokePoints;
};

/// Adds a detail image to a smooth fill. Copies share both images.
struct CRepairParams : EffectParams<CRepairParams> {
  /// Grey detail about mid-grey, as CExtractTextureParams's effect makes it.
  DIBHandle Texture;
  /// The smooth fill.
  DIBHandle Fill;
};

}  // namespace qor
