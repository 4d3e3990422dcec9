// The three small effects that the repair brush is made of: a fill from outside a stroke, the fine detail of an
// image as grey around mid-grey, and that detail added back onto a smooth fill. Each works on 24-bit and 64-bit
// images, where mid-grey is 128 or 32768, and makes a new image of the source's size and depth. Their records are
// the Develop stage records.
#pragma once

#include <vector>

#include "develop/stages/develop_stage_params.h"
#include "effects/framework/effect.h"

namespace qor {

/// Each pixel becomes the grey (c0 + c1 + c2) / 3 - MeanLevel + mid-grey, clamped to the levels, in all three colour
/// channels; the fourth word of a 64-bit pixel is the source's. Empty when cancelled.
class CExtractTexture : public Effect<CExtractTexture, CExtractTextureParams> {
 public:
  CExtractTexture();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

/// Fills the area of a stroke from just outside it, or, without FollowStroke, a central disc with the mean colour of
/// what lies around it. Empty when the source has another depth (the disc: any but 24 bits) or when cancelled.
class COutsideIn : public Effect<COutsideIn, COutsideInParams> {
 public:
  COutsideIn();

  /// `target`, of the source's size and depth, becomes the source with each stroke point's surroundings pulled in:
  /// along rays from the point, the pixel at distance i (i below the brush's radius r) takes the source pixel at
  /// r + i / 2. Rays fan 15 degrees either side of the perpendicular to the stroke, and all around its two ends; a ray
  /// stops where its target or its sample leaves the image. A point at y from the top lies on row height - 1 - y
  /// counted from the bottom, the row that it names. False for another depth or size.
  static bool FillAlongStroke(const CDIB& source, CDIB& target, const COutsideInParams& params);

  /// `target`, of the source's size, becomes the source with the disc of radius 0.4 x the diagonal about the centre
  /// (width / 2, height / 2, rows from the bottom) filled with the mean colour of the pixels beyond that radius
  /// (distances truncated; those at the radius itself are neither). With no pixel beyond it the disc keeps the
  /// source's pixels. Reports (row, height) after each row of both passes. False unless 24-bit, or when cancelled.
  static bool FillRing(const CDIB& source, CDIB& target, const Progress& progress);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

/// Each colour channel becomes Fill's + (Texture's blue - mid-grey), clamped to the levels; the fourth word of a
/// 64-bit pixel is Fill's. The source gives only the size and depth: Texture and Fill must have its depth and at
/// least its size, and are read from their bottom-left corner. Empty otherwise or when cancelled.
class CRepair : public Effect<CRepair, CRepairParams> {
 public:
  CRepair();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
