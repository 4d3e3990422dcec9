// The healing filter behind a heal stroke: it rebuilds the stroke's area from what lies around it and lays the fine
// texture of a chosen source area over that. The smooth base comes from the stroke's surroundings pulled in along the
// stroke and blurred; the detail is the source area's grey level less its blurred grey level, about mid-grey; the two
// are added and blended into the picture through the feathered stroke mask. Everything but the fill from outside is
// done on patches of the affected rectangle's size.
#pragma once

#include "develop/stages/develop_stage_params.h"
#include "effects/framework/effect.h"

namespace qor {

/// Repairs one stroke of a 24- or 64-bit picture with the record's rectangle, offset, mask, diameter, feather and
/// points (see CRepairBrushParams). It works on the source itself with the record's in-place flag, otherwise on a deep
/// copy, and returns that image. Empty on any failure of RepairArea, or when cancelled in a blur or sub-filter. Never
/// split into bands.
class CRepairBrush : public Effect<CRepairBrush, CRepairBrushParams> {
 public:
  CRepairBrush();

  /// Repairs the stroke of `params` into `work`, reading `source` (which may be `work` itself: every read happens
  /// before the one write). All rectangles count rows from the top, right and bottom exclusive; W x H is the source's
  /// size.
  ///  1. The target T is *AffectedRect and the source area S is T moved by *SourceOffset.
  ///  2. Where S or T starts left of or above the picture, both start that much later, so that the offset holds; S and
  ///     T are then held to the picture, T also to the mask (a smaller mask repairs what it covers), and both are cut
  ///     to the smaller of their widths and of their heights.
  ///  3. The mask patch is the mask cut to T, the source patch the source cut to S.
  ///  4. The fill is the whole source filled from outside along the stroke (COutsideIn), cut to T and blurred by
  ///     0.2 x the diameter.
  ///  5. The soft mask is the mask patch blurred by the feather (a copy when the feather is below 1).
  ///  6. The mean grey level of the source patch under the mask patch gives the texture (CExtractTexture), levelled by
  ///     LevelTexture, which CRepair adds to the smooth fill.
  ///  7. The result is composited at T's corner through the soft mask as 16-bit grey for a 64-bit source and 8-bit
  ///     grey for a 24-bit one, whatever the mask's depth.
  /// True, with nothing changed, for a stroke with a diameter below 1 or a negative feather: there is nothing to
  /// repair. False, with `work` unchanged, for a source other than 24 or 64 bits, a missing rectangle, offset or mask,
  /// an empty aligned target, or a step that fails or is cancelled.
  static bool RepairArea(const DIBHandle& work, const DIBHandle& source, const CRepairBrushParams& params);

  /// Levels the texture (of the source patch's size and depth) in place: the source patch is blurred by 0.6 x the
  /// diameter, and each colour channel of each texture pixel moves by mean - (c0 + c1 + c2) / 3 of the blurred pixel,
  /// held to the levels; the fourth word of a 64-bit pixel stays. False, with nothing changed, when the blur fails or
  /// the two images differ in size or depth.
  static bool LevelTexture(const DIBHandle& sourcePatch, const DIBHandle& texture, int mean, int diameter);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
