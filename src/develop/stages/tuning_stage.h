// The last per-pixel stage of the develop colour and tone render. In one pass over the rows, and in this order, it
// applies clarity (local contrast against a blurred copy, weighted by tone, with the clarity of the brushes and
// gradients), soft focus (a tone-weighted blend towards the blurred copy with screen and overlay parts), the post-crop
// vignette, and, for colour images only, a colour step (transfer table, 3 x 3 matrix, transfer table back), the tint
// of clipped pixels and the overlay of the selected brush or gradient mask.
#pragma once

#include <vector>

#include "develop/settings/develop_params.h"
#include "dng/colour_temperature.h"
#include "dng/dng_matrix.h"
#include "effects/framework/effect.h"

namespace qor {

struct CDevelopTuningPartIIIParams : EffectParams<CDevelopTuningPartIIIParams> {
  /// The global clarity amount ("Exposure.ClarityStrength").
  double Clarity = 0;
  /// Of the fast Gaussian blur that clarity and soft focus share, in pixels.
  int BlurRadius = 50;
  /// Soft focus runs when the strength is not 0; brightness weighs the screen part and contrast the overlay part.
  double SoftFocusStrength = 0;
  double SoftFocusBrightness = 0;
  double SoftFocusContrast = 0;
  double SoftFocusTonalWidth = 0.5;
  /// Tints pixels with channels at or below ClipLow green and at or above ClipHigh red (levels of the image's depth).
  bool ShowClipping = false;
  int ClipLow = 0;
  int ClipHigh = 255;
  /// Draws the shown mask of the tuning brushes and gradients over the picture. Each row of the picture takes the
  /// mask row under its own, so the bottom row, like any place whose mask position lies outside the mask, shows none.
  bool ShowOverlayMask = false;
  /// The transfer curves before and after ColorMatrix.
  TransferType TransferIn = TransferType::SRGBDecode;
  TransferType TransferOut = TransferType::SRGBEncode;
  /// Applied to linear red, green and blue (rows give red, green, blue); empty means no colour step. Entries beyond
  /// a smaller matrix count as 0.
  dng_matrix ColorMatrix;
  /// The vignette runs when the strength is not 0: positive lightens towards white, negative darkens towards black.
  double VignetteStrength = 0;
  double VignetteRadius = 0.5;
  double VignetteFeathering = 0.5;
  /// Positive: the ellipse towards a circle; negative: towards a rounded rectangle.
  double VignetteRoundness = 0;
  /// The size of the full picture that the masks and the vignette refer to; used only when both sides are not 0,
  /// else the source's size. Brushes and gradients need it.
  SIZE FullSize{};
  /// Where the source lies within the full picture, top counted from the top; used only when not empty, else the
  /// whole source.
  RECT Placement{};
  /// The part of the source that is processed, top counted from the top, on which the vignette is centred; used only
  /// when not empty, else the whole source. It must lie inside the source. Pixels outside it keep their values.
  RECT Region{};
  /// Whose TuningBrushes, TuningGradients and TuningRadialGradients give the local clarity and the shown mask, and
  /// whose Exposure group switches the global clarity; null means no local adjustments.
  const CDevelopParams* DevelopParams = nullptr;
};

/// The shape of the post-crop vignette for one frame: semi-axes, the half-sizes of the inner rectangle of the rounded
/// rectangle, and the Gaussian's width.
struct VignetteShape {
  double Roundness = 0;
  double Feather = 0;  ///< fe.
  double A = 0;
  double B = 0;
  double InnerA = 0;
  double InnerB = 0;
  double Ratio = 0;

  /// The shape of the params' vignette over a frame of width x height pixels.
  static VignetteShape Of(const CDevelopTuningPartIIIParams& params, double width, double height);
};

/// Accepts 8-bit and 16-bit grey, 24-bit and 64-bit images; 64-bit images keep their fourth words. The result is a copy
/// of the source, or the source itself when the record says in place. It is empty when the region leaves the source,
/// a transfer type is unknown while ColorMatrix is set, the blur fails, memory runs out or the callback cancels (an
/// in-place run keeps the rows it had done). Reports nothing for the first 10 %, the blur up to 70 % and the pass after
/// it. One object serves one run at a time; it keeps the clarity tables of the last depth between runs.
class CDevelopTuningPartIII : public Effect<CDevelopTuningPartIII, CDevelopTuningPartIIIParams> {
 public:
  CDevelopTuningPartIII();

  DIBHandle RunWithDefaults(const DIBHandle& source) { return ApplyWithDefaults(source); }

  /// The passes of the two depths: read `source`, write `result`, which must be like it (or the same image). False on
  /// another depth, a bad region or transfer type, a failed blur or cancellation.
  bool ApplyTuning8(CDIB& result, const DIBHandle& source, const Params& params);
  bool ApplyTuning16(CDIB& result, const DIBHandle& source, const Params& params);

  /// The signed distance of (px, py), from the vignette's centre, to the edge of its shape: negative inside, 0 on the
  /// edge.
  static double GetVignetteDistance(double px, double py, const VignetteShape& shape);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
  bool ApplyTuning(CDIB& result, const DIBHandle& source, const Params& params, int maxLevel);

  std::vector<double> m_ClarityCurve;
  std::vector<double> m_ClaritySineTable;
  std::vector<std::uint32_t> m_TransferIn;
  std::vector<std::uint32_t> m_TransferOut;
};

}  // namespace qor
