// Brightening or darkening a picture towards its corners, to undo or add lens vignetting. The geometry stage of the
// Develop processor runs it on whole pictures and on regions of a larger one, which keep the vignette centred on it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "develop/stages/develop_stage_params.h"
#include "effects/framework/effect.h"

namespace qor {

/// 256 tone curves, one per mask level, each of 257 entries: entry 256 repeats entry 255 so that interpolating at the
/// top needs no test. Bytes for 24-bit pictures, words for 64-bit ones.
template <class Sample>
using VignetteGainTables = std::vector<std::array<Sample, 257>>;

/// The correction is a gain level per pixel, read from a radial mask that is 0 in the middle and rises with a Gaussian
/// profile towards the corners; its amplitude grows with |Strength|. The level picks a tone curve that brightens
/// (Strength above 0) or darkens (below 0); a 64-bit picture with DirectGain multiplies instead by 1 + level / 28160
/// for a positive strength and divides by it for a negative one, cut to the white level. The 8-bit mask is dithered,
/// so that its steps show no rings; the dither of each mask row follows from that row of the full picture alone, so
/// the result never depends on the threads or on the run.
///
/// Formats: 24-bit and 64-bit. Strength is held within -100..100 and the white level within 1..65535. Strength 0
/// leaves the pixels as they are. With the in-place flag the source itself is corrected and returned. Fails, with an
/// empty result, when a full size is given (both sides at least 1) and the region does not lie inside it or has not
/// the picture's size, when memory runs out and when cancelled.
///
/// The mask is kept between runs and built again only when the radius, the amplitude, the full size or the mask depth
/// changes, so that moving a region over one picture reuses it.
class CVignetteCorrection : public Effect<CVignetteCorrection, CVignetteCorrectionParams> {
 public:
  CVignetteCorrection();

  /// The per-depth workers: correct `source` into `destination`, which has its size and depth and may be the same
  /// image. False on a bad region, a failed allocation or a cancel.
  bool Correct24(CDIB& destination, const CDIB& source, const Params& params);
  bool Correct64(CDIB& destination, const CDIB& source, const Params& params);

  /// Makes the cached mask for a full picture of `fullSize`: `fullSize.cx` by `fullSize.cy / 2 + 1` levels of 8 bits
  /// (16 with `sixteenBit`), the top half of the picture's mask, each row mirrored left to right. `radius` is the width
  /// of the falloff in percent of the diagonal; `amplitude` the level at the corners. Reuses the mask when the key is
  /// the same. False when memory runs out or the size is not positive.
  bool BuildMask(int radius, SIZE fullSize, int amplitude, bool sixteenBit);
  /// The cached mask; empty before the first build.
  const DIBHandle& GetMask() const { return m_Mask; }

  /// The brightening tables for a positive strength, or the darkening ones for a negative strength; the other set is
  /// left empty, and both for strength 0. 8-bit entries scale levels 0..255; 16-bit ones entry i at level i x 256,
  /// with outputs up to `whiteLevel` (1..65535).
  static void BuildGainTables8(VignetteGainTables<std::uint8_t>& brightening,
                               VignetteGainTables<std::uint8_t>& darkening, int strength);
  static void BuildGainTables16(VignetteGainTables<std::uint16_t>& brightening,
                                VignetteGainTables<std::uint16_t>& darkening, int whiteLevel, int strength);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  template <class Pixel>
  bool Correct(CDIB& destination, const CDIB& source, const Params& params);

  struct MaskKey {
    int Radius = 0;
    int Amplitude = 0;
    SIZE FullSize{0, 0};
    bool SixteenBit = false;
    bool operator==(const MaskKey&) const = default;
  };

  DIBHandle m_Mask;
  MaskKey m_MaskKey;
};

}  // namespace qor
