// The settings of the last per-pixel stage of the Develop colour and tone render. They hold a colour matrix of the
// camera colour maths and point at the settings record, so they live with the Develop stages.
#pragma once

#include "develop/settings/develop_params.h"
#include "dng/colour_temperature.h"
#include "dng/dng_matrix.h"
#include "effects/framework/filter_params.h"
#include "platform/win32_types.h"

namespace qor {

/// Of the base record the stage reads the progress fields and the in-place flag. Copies share nothing but the settings
/// record that DevelopParams points at, which neither owns.
struct CDevelopTuningPartIIIParams : EffectParams<CDevelopTuningPartIIIParams> {
  /// Global clarity amount (the caller passes the exposure group's clarity strength).
  double Clarity = 0.0;
  /// Radius in pixels of the fast Gaussian blur that clarity and soft focus share.
  int BlurRadius = 50;
  /// Soft focus is on when the strength is not 0. Brightness is the screen part, contrast the overlay part, and the
  /// tonal width the width of the tone weight; the four carry the soft focus group of the settings, in its order.
  double SoftFocusStrength = 0.0;
  double SoftFocusBrightness = 0.0;
  double SoftFocusContrast = 0.0;
  double SoftFocusTonalWidth = 0.5;
  /// Tints clipped pixels: channels at or below ClipLow, or at or above ClipHigh (8-bit levels).
  bool ShowClipping = false;
  int ClipLow = 0;
  int ClipHigh = 255;
  /// Draws the selected local-adjustment mask over the picture.
  bool ShowOverlayMask = false;
  /// The transfer tables before and after ColorMatrix.
  TransferType TransferIn = TransferType::SRGBDecode;
  TransferType TransferOut = TransferType::SRGBEncode;
  /// The colour step's 3 x 3 matrix; empty (no rows or no columns) means no colour step.
  dng_matrix ColorMatrix;
  /// The post-crop vignette, on when the strength is not 0: positive lightens towards white, negative darkens
  /// towards black. Radius and feathering are fractions; roundness above 0 takes the ellipse towards a circle, below 0
  /// towards a rounded rectangle. The four carry the post-crop vignette group of the settings, in its order.
  double VignetteStrength = 0.0;
  double VignetteRadius = 0.5;
  double VignetteFeathering = 0.5;
  double VignetteRoundness = 0.0;
  /// Size in pixels of the full image that masks and vignette refer to; used only when both sides are not 0, else the
  /// source's size.
  SIZE FullSize{0, 0};
  /// Where the working image lies in the full image, rows from the top; used only when it has width and height.
  RECT Placement{0, 0, 0, 0};
  /// The part of the image that is processed and on which the vignette is centred, rows from the top; used only when
  /// it has width and height, else the whole source. Callers set Placement or Region, not both.
  RECT Region{0, 0, 0, 0};
  /// Whose tuning brushes and gradients give the local clarity and the shown mask; null for none. Not owned.
  const CDevelopParams* DevelopParams = nullptr;
};

}  // namespace qor
