// The parts of the unsharp mask that its two source files share: the tent gain, the JFIF converters and what the
// Develop settings add to a run (the region, the local amounts and the tint of the selected mask).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "effects/framework/params/detail_params.h"
#include "image/image_view.h"
#include "image/row_convert.h"
#include "platform/rounding.h"

namespace qor {

/// How the gain depends on the size of a difference a between the blur and the pixel: it rises from 0 at a = 0 to the
/// amount at a = T, falls back to 0 at a = T + L and stays 0 beyond. Levels are the picture's own.
struct GainShape {
  /// The record's threshold in 8-bit levels, which sets the rising side's divisor at both depths.
  int Threshold8 = 0;
  std::int64_t Peak = 0;  ///< T
  std::int64_t End = 0;   ///< T + L
  int Width = 0;          ///< L
  int RisingShift = 9;    ///< 9 at 8 bits, 1 at 16.

  /// `maxLevel` is 255 or 65535.
  static GainShape Of(const CUnsharpMaskParams& params, int maxLevel);
};

/// The gain for one amount in percent. An amount of 0 or less gives none.
class TentGain {
 public:
  TentGain(const GainShape& shape, int amount)
      : m_Shape(&shape),
        m_None(amount <= 0),
        m_Rising(m_None ? 1 : MulDiv(shape.Threshold8, 51200, amount)),
        m_Falling(m_None ? 1 : MulDiv(shape.Width, 51200, amount)) {}

  /// What to take from the pixel for a difference d = blur - pixel.
  int Correction(int d) const {
    if (m_None || d == 0) return 0;
    const int a = d < 0 ? -d : d;
    if (a <= m_Shape->Peak) return MulDiv(d * (1 << m_Shape->RisingShift), a, m_Rising);
    if (a < m_Shape->End) return MulDiv(d * 512, Saturate<int>(m_Shape->End - a), m_Falling);
    return 0;
  }

 private:
  const GainShape* m_Shape;
  bool m_None;
  int m_Rising;
  int m_Falling;
};

/// The JFIF converters of a luminance depth.
template <class Luma>
struct JfifConverters {
  using Forward = CRGBToYCbCr;
  using Backward = CYCbCrToRGB;
};
template <>
struct JfifConverters<Grey16> {
  using Forward = CRGBToYCbCr16;
  using Backward = CYCbCrToRGB16;
};

/// The pixels that a run processes, as half-open ranges of positions x, y counted from the bottom, and where they are
/// read: the luminance and the blur at (x + SourceColumnOffset, y + SourceRowOffset). The result goes to (x, y).
struct SharpenRegion {
  int FirstRow = 0;
  int EndRow = 0;
  int FirstColumn = 0;
  int EndColumn = 0;
  int SourceRowOffset = 0;
  int SourceColumnOffset = 0;
};

/// The 8-bit masks of one Detail list and the Sharpness of each.
struct DetailMaskSet {
  std::vector<DIBHandle> Masks;
  std::vector<int> Values;
};

/// What the Develop settings add to one run. Without them: the whole picture, the run's own amount, no tint.
struct DetailPlan {
  SharpenRegion Region;

  std::vector<DetailMaskSet> Sets;  ///< Only of the lists that apply; empty when none does.
  double Scale = 1;                 ///< From picture to mask positions.
  int MaskRowOffset = 0;
  int MaskColumnOffset = 0;

  DIBHandle SelectedMask;  ///< May be empty.
  Bgr24 TintColour{};

  /// The size of the result.
  static SIZE OutputSize(const CDIB& source, const CUnsharpMaskParams& params);
  /// For a source and an output of that size; every range and offset lies inside both.
  static DetailPlan Of(const CDIB& source, SIZE output, const CUnsharpMaskParams& params);

  bool HasLocalAmounts() const { return !Sets.empty(); }
  bool HasTint() const { return SelectedMask.IsValid(); }
  /// Whether the run must take the ordinary path: the one-pass path knows nothing of the above.
  bool NeedsOrdinaryPath(const CDIB& source, SIZE output) const;
  /// Whether the processed range fills an output of this size.
  bool Covers(SIZE output) const;

  /// The amount at (x, y), in percent, from the masks of every set: within 1..300, or 0 when the run has no amount of
  /// its own and nothing is painted there.
  int LocalAmount(int x, int y, int amount) const;
  /// Blends the tint onto a converted row of pixels of the processed range at row y.
  void TintRow(std::span<Bgr24> row, int y) const;
  void TintRow(std::span<Rgba64> row, int y) const;

 private:
  int MaskColumn(int x) const;
  /// Counted from the bottom, and not yet clamped.
  int MaskRow(int y) const;
};

}  // namespace qor
