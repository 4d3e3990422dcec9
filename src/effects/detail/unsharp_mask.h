#pragma once

#include "effects/framework/effect.h"
#include "effects/framework/params/detail_params.h"

namespace qor {

struct DetailPlan;

/// Sharpens by pushing each pixel's luminance away from a blurred copy of it. The gain follows a tent over the size of
/// the difference: it rises from 0 to Amount percent at Threshold and falls back to 0 at Threshold plus a width set by
/// Detail, so that strong edges are not pushed further. Colour pictures are sharpened on their JFIF luminance alone.
/// An edge mask (MaskAmount, ShowMask) takes flat areas back towards the source. Develop settings add the local
/// sharpening of their Detail brushes and gradients, may limit the work to the brushes' area, and may tint the selected
/// mask.
///
/// Serves 8-bit and 16-bit grey, 24-bit and 64-bit colour; a 64-bit result has 0 in its fourth words. The result is a
/// new image, or the source itself when the record allows it and no edge mask is asked for. A new image has the size of
/// the Detail brushes' area when the Develop settings give one; the source keeps its own. It is empty when the blur
/// fails, memory runs out or the callback cancels. Reports percentages within the progress slice.
///
/// The luminance, its blur and the edge map are kept for later runs with the same radius and key: call ClearCache
/// whenever the source's content changes.
class CUnsharpMask : public Effect<CUnsharpMask, CUnsharpMaskParams> {
 public:
  CUnsharpMask();
  ~CUnsharpMask() override;

  /// Drops the luminance planes, their blur and the edge map.
  void ClearCache();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  /// The blur of the source's luminance, from the cache when it was made with this radius for a picture of this size.
  DIBHandle GetBlurredLuminance(const CDIB& source, float radius, const Progress& converting, const Progress& blurring);
  bool Sharpen(const CDIB& source, CDIB& output, const Params& params, const DetailPlan& plan,
               const Progress& progress);
  /// The edge map of `image`, kept while its key matches. Empty when it cannot be made; `cancelled` tells why.
  DIBHandle GetEdgeMap(const DIBHandle& image, const Params& params, const Progress& progress, bool& cancelled);

  // The JFIF planes of the last colour source: 8-bit grey, or 16-bit grey for 64-bit sources.
  DIBHandle m_Y;
  DIBHandle m_Cb;
  DIBHandle m_Cr;

  DIBHandle m_EdgeMap;
  SIZE m_EdgeMadeSize{-1, -1};
  RECT m_EdgeCropRect{};
  bool m_EdgeCropFlag = false;
};

}  // namespace qor
