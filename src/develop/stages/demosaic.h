// The demosaic stage: a camera mosaic, one sample per pixel behind a colour filter array, becomes full 16-bit RGB.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "effects/framework/effect.h"
#include "effects/framework/params/demosaik_params.h"

namespace qor {

/// The white-balance gains of a run: Gains[i] = f_i / max(f_0, f_1, f_2) in single precision, so the gains of the
/// first three codes are at most 1, and Inverse[i] = 1 / Gains[i]. A multiplier that is not a positive number counts
/// as 1.
struct DemosaicGains {
  std::array<float, 4> Gains{};
  std::array<float, 4> Inverse{};
};
DemosaicGains ComputeDemosaicGains(const std::array<double, 4>& whiteBalance);

/// The white balance of the demosaic on one row: each word times the gain of its position (R, G, B, A), to the nearest
/// integer with ties to even, at most 65535. Exact for any gains; finite positive gains take the quick way.
void BalanceDemosaicRow(std::span<Rgba64> pixels, const std::array<float, 4>& gains);
/// Undoes it: R, G and B times the inverse gains, rounded the same way and kept within 0 to 65535; A becomes the
/// balanced G.
void UndoDemosaicBalanceRow(std::span<Rgba64> pixels, const std::array<float, 4>& inverse);

/// Whether the processor takes on a run of `params` over the whole-image path of `image`: PF_RGBA64, a pattern word
/// other than 0, layout 0, 3 colours, quality 0 to 2, and a band of rows that is not empty and lies inside the image.
bool IsDemosaicRunValid(const CDIB& image, const CDemosaikParams& params);

class DemosaicKernels;

/// Demosaics a PF_RGBA64 mosaic in place and returns the source itself, or a contiguous copy of a source stored in
/// strips when sub-images are asked for. In the mosaic each pixel holds its one sample in the word of its colour code
/// (CFAColourAt): code 0 in R, 1 in G, 2 in B, 3 in the fourth word. Green comes first, by the direction of the
/// smaller gradient; red and blue follow as green minus an estimated colour difference; at qualities 1 and 2 green is
/// refined, red and blue estimated again and the differences median-filtered (3 x 3 or 5 x 5); a 3-pixel border is
/// filled by averaging. With the record's colour balance on, the white-balance gains are applied before and undone
/// after, and the fourth word ends as the balanced green; with it off, the fourth word keeps its input.
///
/// Processes the record's rows m_nFirstRow <= y < m_nEndRow (storage order) of the image, or of the first sub-image
/// when SubImagesDown > 1; the demosaiced sub-image rows are then repeated SubImagesDown times, the last one also
/// into any rows left over. On the sub-image path a (sub-)image of more than 160 rows is done whole whatever the band:
/// as two halves side by side, joined by a seam strip around the middle that is demosaiced first and reports its own
/// progress before the halves report theirs. Fails (empty result) for another format, a pattern word of 0, a layout
/// other than 0, a colour count other than 3, a quality other than 0, 1 or 2, a band that is empty or leaves the image,
/// when memory runs out, and when the callback cancels; the image may then be partly changed. The bytes of the result
/// do not depend on the number of threads.
///
/// While the shared OpenCL context is there and enabled, Apply tries the device first (RunOpenCL, in
/// demosaic_opencl.cpp), which hands the run back to the processor whenever it cannot do it whole.
class CDemosaik : public Effect<CDemosaik, CDemosaikParams> {
 public:
  CDemosaik();
  ~CDemosaik() override;

  bool UsesOpenCL() const override { return true; }

  /// The same demosaic on the OpenCL device, of the whole image in place; the source is the result. The device
  /// always balances and undoes the balance, whatever the record's ColourBalance, and always runs the full chain with
  /// the 3 x 3 median, whatever its Quality; it undoes the balance before it fills the border, and its fourth word
  /// ends as the input's, balanced and unbalanced again. Its results are close to the processor's, not equal: the
  /// colour differences are read back from the clamped words, and the device may compute the refined green in single
  /// precision.
  ///
  /// Fails, as the processor would, for a record of another class and for what IsDemosaicRunValid refuses. Sets
  /// `runOnCpu` instead, to have the processor do the run, for sub-images, a band that is not the whole image, a source
  /// in strips or with padded rows, a pattern that the kernels do not handle (see DemosaicKernelsHandle), no usable
  /// context or kernels, a device that another run holds, and any failure of the device up to the read back. A failed
  /// read back may have changed the source: it fails.
  DIBHandle RunOpenCL(const DIBHandle& source, const CFilterParams& params, bool& runOnCpu) override;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  /// The image of the run in progress; empty between runs.
  DIBHandle m_Working;
  /// Made on the first run on the device, and again when the shared context has changed since.
  std::unique_ptr<DemosaicKernels> m_Kernels;
};

}  // namespace qor
