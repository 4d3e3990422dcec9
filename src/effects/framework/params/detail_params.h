// The settings of the blur and the unsharp mask. Lower layers embed these records, so they live apart from the effects
// (effects/detail/gaussian_blur.h, effects/detail/unsharp_mask.h).
#pragma once

#include "effects/framework/filter_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

class CDevelopParams;

/// How the blur forms its tent kernel.
enum class GaussianBlurMode : int {
  /// A fractional tent whose width follows the radius continuously.
  Precise = 0,
  /// A whole-number tent in integers. Every value other than 0 selects it.
  Fast = 1,
};

/// Of the base record the blur reads only the progress fields.
struct CGaussianBlurParams : EffectParams<CGaussianBlurParams> {
  /// In pixels. Below 0 the blur fails; 0 gives a copy.
  float Radius = 30.0f;
  GaussianBlurMode Mode = GaussianBlurMode::Precise;
};

/// Of the base record the unsharp mask reads the progress fields, the in-place flag and the size scale.
struct CUnsharpMaskParams : EffectParams<CUnsharpMaskParams> {
  /// Strength in percent. 0 means no global gain: only the Detail masks sharpen, and the tint still shows.
  int Amount = 200;
  /// Of the luminance blur, in pixels.
  float Radius = 4.0f;
  /// The difference, in 8-bit levels, at which the gain peaks.
  int Threshold = 0;
  /// Percent that sets how far beyond the threshold the gain falls back to 0.
  int Detail = 50;
  /// Kept for the record's layout; nothing reads it.
  int Reserved = 0;
  /// Allows the one-pass path for 64-bit images with a radius below 16.
  bool FastPath = false;
  /// Outputs the edge-mask weights as an image instead of the sharpened one.
  bool ShowMask = false;
  /// Edge-masking strength in percent; 0 masks nothing.
  int MaskAmount = 0;
  /// The image to make the edge map of instead of the source: grey or colour, at the source's bits per channel (else
  /// the source serves). Its map is used only when CropRect brings it to the source's size.
  DIBHandle PreBlurred;
  /// Crops the edge map also when only its width differs from the source's. Part of the edge map's key.
  bool CropFlag = false;
  /// The size of the image that the edge map is made from. Part of its key; 0 x 0 is never reused.
  SIZE MadeSize{0, 0};
  /// When MadeSize has both sides and differs from this, the edge map is resampled (Lanczos-3) to this size before it
  /// is cropped; a resample that fails leaves the edge masking out.
  SIZE NeededSize{0, 0};
  /// The part of the edge map to use, rows from the top, right and bottom exclusive.
  RECT CropRect{0, 0, 0, 0};
  /// Develop settings whose Detail lists add local sharpening and may limit the area. Not owned; may be null.
  const CDevelopParams* DevelopParams = nullptr;
  /// Tints the output where the selected Detail mask is set.
  bool ShowSelectedMask = false;
};

}  // namespace qor
