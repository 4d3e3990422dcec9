// A blur whose radius changes from pixel to pixel: from a radius map, or from the Develop settings' detail brushes
// and gradients, where their Sharpness added to the global sharpening amount is negative.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "develop/settings/develop_params.h"
#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the run reads the size scale (brush mode: mask pixels per image pixel) and the progress fields.
struct CVariableBlurParams : EffectParams<CVariableBlurParams> {
  /// Map mode: the radius in pixels at map value 255, over all passes together. Below 0 counts as 0.
  float Radius = 50.0f;
  /// Map mode: an 8-bit map of the source's size, 0 = untouched, 255 = the largest radius.
  DIBHandle RadiusMap;
  /// Box passes run one after the other, at least 1; two approximate a smoother blur.
  int Passes = 2;
  /// When set, the brush mode runs, at every depth, and the map is not read. Not owned.
  const CDevelopParams* Settings = nullptr;
  /// Brush mode: tint the selected detail mask over the picture, as the last pass sees it.
  bool Overlay = false;
  /// Brush mode: the view rectangle, in source pixels from the top, that the image is part of.
  RECT WorkRect{};
};

/// The radii of one map pass: fr[v] = v x s / 255 in single precision with s = 0.7 x radius / passes, and ir[v] its
/// ceiling. The largest one-pass radius is thus 0.7 x radius / passes, 17.5 pixels with the defaults.
struct VariableBlurRadiusTable {
  VariableBlurRadiusTable(float radius, int passes);
  std::array<float, 256> Fraction{};
  std::array<int, 256> Whole{};
};

/// Each pass is a box blur done as a row pass and then a column pass, each with running sums, so that its cost does
/// not depend on the radius.
///
/// Map mode: a pixel of map value v and one-pass radius fr = ceiling r blends the window means of radius r and r - 1,
/// trunc(A + (B - A)(r - fr)); windows are cut at the edges and their sums divided by the pixels that they hold.
///
/// Brush mode: at each pixel t = Sharpening.Amount + the sum of Sharpness x mask / 255 over the Active, masked records
/// of the three detail lists that are in use (each mask read at the pixel's mask position, held inside that mask);
/// where t is negative the pixel gets the box mean of radius round-to-even(-t / 10) in both directions. The region
/// of the picture that the lists' affected area and clip give is worked on, and the result has that region's size.
///
/// Formats: 8-bit and 16-bit grey, 24-bit and 64-bit. Pixels that are blurred get the fourth word 255; others keep all
/// four. Fails, with an empty result, when there is neither a map nor settings, when passes are below 1 or above 1000,
/// on a map that is not 8-bit (in either mode) or not of the source's size (map mode), in map mode on a 16-bit or
/// 64-bit source wider or taller than 65535, in brush mode when no detail list has a mask, when memory runs out and
/// when cancelled.
class CVariableBlur : public Effect<CVariableBlur, CVariableBlurParams> {
 public:
  CVariableBlur();

  /// The map passes by depth, from `source` into `destination` of its size (they may be one image). The same
  /// workers serve images in one block and in strips. False on a wrong depth or size, or a cancel.
  bool BlurPass8(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);
  bool BlurPass16(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);
  bool BlurPass24(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);
  bool BlurPass64(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);
  /// The same passes for images in strips; they are those above, as the views reach strips row by row.
  bool BlurPass24Strips(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);
  bool BlurPass64Strips(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);

  /// One brush pass on a 24-bit picture, by the record's settings. With two images `destination` gets the region's
  /// size and is written from `source`; with one image (a later pass) it is blurred in place, after the selected
  /// mask is tinted over it when the overlay flag is set. False without settings or masks, on a wrong size or depth,
  /// and on a cancel.
  bool BlurPassBrushes24(CDIB& destination, const CDIB& source, const Params& params);

  /// Rows and columns done in the present run, out of (source width + height) x passes.
  int GetLinesDone() const { return m_LinesDone; }

 private:
  struct BrushPlan;

  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  template <class Pixel>
  bool MapPass(CDIB& destination, const CDIB& source, const CDIB& map, const Params& params);
  /// The region, radii and tint of the brush mode, worked out once for all passes; none without settings or masks,
  /// or when the region is empty.
  static std::optional<BrushPlan> PlanBrushes(const CDIB& source, const Params& params);
  template <class Pixel>
  bool BrushPass(CDIB& destination, const CDIB& source, const BrushPlan& plan, const Params& params);

  std::atomic<int> m_LinesDone = 0;
  std::int64_t m_LinesTotal = 1;
};

}  // namespace qor
