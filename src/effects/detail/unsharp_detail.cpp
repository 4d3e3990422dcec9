#include "effects/detail/unsharp_detail.h"

#include <algorithm>

namespace qor {
namespace {

// The normal blend of a colour onto a pixel at an opacity below 256.
template <class Pixel>
void BlendNormal(Pixel& base, Bgr24 colour, int opacity) {
  constexpr int kShift = kLevelShift<Pixel>;
  const auto mix = [&](int level, int layer) { return level + (((layer << kShift) - level) * opacity >> 8); };
  base = WithRgb(base, mix(base.R, colour.R), mix(base.G, colour.G), mix(base.B, colour.B));
}

}  // namespace

SIZE DetailPlan::OutputSize(const CDIB& source, const CUnsharpMaskParams&) { return source.GetSize(); }

DetailPlan DetailPlan::Of(const CDIB& source, SIZE, const CUnsharpMaskParams& params) {
  DetailPlan plan;
  plan.Region = {.FirstRow = 0, .EndRow = source.GetHeight(), .FirstColumn = 0, .EndColumn = source.GetWidth()};
  plan.Scale = params.m_fSizeScale;
  return plan;
}

bool DetailPlan::NeedsOrdinaryPath(const CDIB& source, SIZE output) const {
  const SharpenRegion whole{
      .FirstRow = 0, .EndRow = source.GetHeight(), .FirstColumn = 0, .EndColumn = source.GetWidth()};
  const bool moved = Region.FirstRow != whole.FirstRow || Region.EndRow != whole.EndRow ||
                     Region.FirstColumn != whole.FirstColumn || Region.EndColumn != whole.EndColumn ||
                     Region.SourceRowOffset != 0 || Region.SourceColumnOffset != 0;
  return HasLocalAmounts() || HasTint() || moved || output != source.GetSize();
}

int DetailPlan::MaskColumn(int x) const {
  return Saturate<int>(std::int64_t{RoundHalfUp<int>(static_cast<float>(x * Scale))} + MaskColumnOffset);
}

int DetailPlan::MaskRow(int y) const { return Saturate<int>(std::int64_t{Truncate<int>(y * Scale)} + MaskRowOffset); }

int DetailPlan::LocalAmount(int x, int y, int amount) const {
  const int column = MaskColumn(x);
  const int row = MaskRow(y) - 1;
  double painted = 0;
  for (const DetailMaskSet& set : Sets) {
    for (std::size_t i = 0; i < set.Masks.size(); ++i) {
      const DIBHandle& mask = set.Masks[i];
      if (!mask || !Holds<Grey8>(*mask)) continue;
      // Each mask has a size of its own: its position is clamped into it.
      const int m = ReadView<Grey8>(*mask).Clamped(column, row);
      if (m != 0) painted += set.Values[i] * (m / 255.0);
    }
  }
  const std::int64_t local = std::int64_t{Truncate<int>(painted)} * 3 + amount;
  if (amount <= 0 && local <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(local, 1, 300));
}

namespace {

template <class Pixel>
void Tint(const DetailPlan& plan, const CDIB& mask, int column, int maskRowFromBottom, Pixel& pixel) {
  const int x = std::clamp(column, 0, mask.GetWidth() - 1);
  const int y = std::clamp(mask.GetHeight() - 1 - maskRowFromBottom, 0, mask.GetHeight() - 1);
  const int m = mask.GetPixel(x, y).B;
  if (m != 0) BlendNormal(pixel, plan.TintColour, Truncate<int>(m / 255.0 * 150));
}

}  // namespace

void DetailPlan::TintRow(std::span<Bgr24> row, int y) const {
  if (!HasTint()) return;
  const int maskRow = MaskRow(y) - 1;
  for (std::size_t i = 0; i < row.size(); ++i) {
    Tint(*this, *SelectedMask, MaskColumn(Region.FirstColumn + static_cast<int>(i)), maskRow, row[i]);
  }
}

void DetailPlan::TintRow(std::span<Rgba64> row, int y) const {
  if (!HasTint()) return;
  const int maskRow = MaskRow(y) - 1;
  for (std::size_t i = 0; i < row.size(); ++i) {
    Tint(*this, *SelectedMask, MaskColumn(Region.FirstColumn + static_cast<int>(i)), maskRow, row[i]);
  }
}

}  // namespace qor
