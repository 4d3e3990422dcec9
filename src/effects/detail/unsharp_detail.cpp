/*
 * Turns the Develop settings into a plan for one sharpening run and answers per-pixel questions
 * from it. DetailPlan::OutputSize comes first, because DetailPlan::Of needs the output's size to
 * cut its region. Of collects the masks of the three Detail lists, maps picture positions to
 * source and mask positions, and limits the ranges. After that the plan is only read: LocalAmount
 * and TintRow both find their mask position through MaskColumn and MaskRow, so they share one
 * scale and one pair of offsets.
 */
#include "effects/detail/unsharp_detail.h"

#include <algorithm>
#include <optional>

#include "develop/settings/overlay_masks.h"
#include "imaging/blend.h"
#include "imaging/region_offsets.h"
#include "platform/rect.h"

namespace qor {
namespace {

// The normal blend of a colour onto a pixel at an opacity below 256; 16-bit pixels take the colour's bytes x 256.
void BlendNormal(Bgr24& base, Bgr24 colour, int opacity) { IP_LerpPixel24(base, colour, opacity); }
void BlendNormal(Rgba64& base, Bgr24 colour, int opacity) {
  const Rgba64 layer = WithRgb(base, colour.R << 8, colour.G << 8, colour.B << 8);
  // The shift brings the opacity to the 16-bit scale, as the shifts above do for the colour: 150
  // becomes 38400.
  IP_LerpPixel16(base, layer, opacity << 8);
}

}  // namespace

namespace {

bool HasArea(const CUnsharpMaskParams& params) {
  const CDevelopParams* develop = params.DevelopParams;
  return develop && develop->DetailBrushes.Active && !IsEmpty(develop->DetailBrushes.AffectedArea);
}

// The Sharpness values and masks of a list's chosen records, or nothing when the list does not apply.
std::optional<DetailMaskSet> GatherDetail(const CDevelopParams& develop, const OverlayList& list,
                                          OverlayValueGatherer gather) {
  if (!list.Active || !list.HasActiveOverlay()) return std::nullopt;
  OverlayMaskSet gathered;
  gather(nullptr, &develop, &gathered);
  // Masks and values are paired by index, so both are cut to the shorter: 3 masks with 2 values
  // leave 2 pairs. LocalAmount relies on this when it indexes Values with a position in Masks.
  const std::size_t count = std::min(gathered.Masks.size(), gathered.IntValues.size());
  if (count == 0) return std::nullopt;
  gathered.Masks.resize(count);
  gathered.IntValues.resize(count);
  return DetailMaskSet{std::move(gathered.Masks), std::move(gathered.IntValues)};
}

// The half-open range [first, end) of positions p cut so that p + offset lies in [0, limit) and p in [0, room).
void Clamp(int& first, int& end, std::int64_t offset, std::int64_t limit, std::int64_t room) {
  // For the range [0, 100) with offset -20, limit 60 and room 70, low is 20 and high is min(100,
  // 80, 70) = 70. The 64-bit operands keep limit - offset from overflowing.
  const std::int64_t low = std::max<std::int64_t>({first, -offset, 0});
  const std::int64_t high = std::min<std::int64_t>({end, limit - offset, room});
  first = static_cast<int>(low);
  // When nothing is left, end equals first. The range is then empty but never negative, so its
  // length can size a buffer.
  end = static_cast<int>(std::max(low, high));
}

}  // namespace

SIZE DetailPlan::OutputSize(const CDIB& source, const CUnsharpMaskParams& params) {
  // Only the brushes' area can change the size of the result; gradients and radial gradients leave
  // it at the source's size.
  return HasArea(params) ? SizeOf(params.DevelopParams->DetailBrushes.AffectedArea) : source.GetSize();
}

DetailPlan DetailPlan::Of(const CDIB& source, SIZE output, const CUnsharpMaskParams& params) {
  DetailPlan plan;
  const int width = source.GetWidth(), height = source.GetHeight();
  plan.Region = {.FirstRow = 0, .EndRow = height, .FirstColumn = 0, .EndColumn = width};
  plan.Scale = params.m_fSizeScale;
  const CDevelopParams* develop = params.DevelopParams;
  if (develop) {
    const std::optional<DetailMaskSet> brushes =
        GatherDetail(*develop, develop->DetailBrushes, GetDetailBrushSharpnessForSharpen);
    const std::optional<DetailMaskSet> gradients =
        GatherDetail(*develop, develop->DetailGradients, GetDetailGradientSharpnessForSharpen);
    const std::optional<DetailMaskSet> radial =
        GatherDetail(*develop, develop->DetailRadialGradients, GetDetailRadialGradientSharpnessForSharpen);
    // Only lists that gave at least one pair are kept, which is why HasLocalAmounts can simply
    // test whether Sets is empty.
    for (const auto* set : {&brushes, &gradients, &radial}) {
      if (*set) plan.Sets.push_back(**set);
    }
    if (params.ShowSelectedMask) {
      BYTE colour8[3] = {};
      WORD colour16[4] = {};
      plan.SelectedMask = develop->GetSelectedDetailMask(brushes.has_value(), gradients.has_value(), radial.has_value(),
                                                         colour8, colour16);
      if (plan.SelectedMask) plan.TintColour = {colour8[0], colour8[1], colour8[2]};
    }
    // The first list that knows a mask size decides, in the order brushes, gradients, radial
    // gradients; if none does, the mapping gets 0 x 0.
    std::optional<SIZE> maskSize = develop->DetailBrushes.GetOverlayMaskSize();
    if (!maskSize) maskSize = develop->DetailGradients.GetOverlayMaskSize();
    if (!maskSize) maskSize = develop->DetailRadialGradients.GetOverlayMaskSize();

    // Matched by position to the routine's own names, which speak of a mask where this speaks of the output.
    const RegionOffsetInput input{.Clip = develop->DetailBrushes.MaskRect,
                                  .MaskArea = develop->DetailBrushes.AffectedArea,
                                  .Crop = params.CropRect,
                                  .Scale = params.m_fSizeScale,
                                  .MaskSize = output,
                                  .SourceSize = source.GetSize(),
                                  .ImageSize = maskSize.value_or(SIZE{0, 0}),
                                  .HasMask = brushes.has_value(),
                                  .HasClip = true,
                                  .RowStart = 0,
                                  .ColumnStart = 0};
    // The mapping starts out as the whole source with its end row and end column already filled
    // in.
    RegionOffsets mapped{.MaskAreaCopy = {0, 0, width, height}, .RowEnd = height, .ColumnEnd = width};
    IP_MapRegionOffsets(input, mapped);
    plan.Region = {.FirstRow = 0,
                   .EndRow = mapped.RowEnd,
                   .FirstColumn = 0,
                   .EndColumn = mapped.ColumnEnd,
                   .SourceRowOffset = mapped.MaskRow,
                   .SourceColumnOffset = mapped.MaskColumn};
    plan.MaskRowOffset = mapped.ImageRow;
    plan.MaskColumnOffset = mapped.ImageColumn;
  }
  // Whatever the settings say, every pixel read lies in the source and every pixel written in the output.
  SharpenRegion& region = plan.Region;
  Clamp(region.FirstRow, region.EndRow, region.SourceRowOffset, height, output.cy);
  Clamp(region.FirstColumn, region.EndColumn, region.SourceColumnOffset, width, output.cx);
  return plan;
}

bool DetailPlan::Covers(SIZE output) const {
  return Region.FirstRow == 0 && Region.FirstColumn == 0 && Region.EndRow == output.cy && Region.EndColumn == output.cx;
}

bool DetailPlan::NeedsOrdinaryPath(const CDIB& source, SIZE output) const {
  // The one-pass path processes every source row and column at offset 0 with a single amount, so
  // any departure from that rules it out, even one that leaves the size unchanged.
  const SharpenRegion whole{
      .FirstRow = 0, .EndRow = source.GetHeight(), .FirstColumn = 0, .EndColumn = source.GetWidth()};
  const bool moved = Region.FirstRow != whole.FirstRow || Region.EndRow != whole.EndRow ||
                     Region.FirstColumn != whole.FirstColumn || Region.EndColumn != whole.EndColumn ||
                     Region.SourceRowOffset != 0 || Region.SourceColumnOffset != 0;
  return HasLocalAmounts() || HasTint() || moved || output != source.GetSize();
}

int DetailPlan::MaskColumn(int x) const {
  // Columns are rounded while rows are truncated: at Scale 0.5, position 5 gives column 3 but row
  // 2, before the offsets. The offset is added in 64 bits and the sum saturated, so an extreme
  // offset cannot wrap round.
  return Saturate<int>(std::int64_t{RoundHalfUp<int>(static_cast<float>(x * Scale))} + MaskColumnOffset);
}

int DetailPlan::MaskRow(int y) const { return Saturate<int>(std::int64_t{Truncate<int>(y * Scale)} + MaskRowOffset); }

int DetailPlan::LocalAmount(int x, int y, int amount) const {
  const int column = MaskColumn(x);
  // Row 0 without an offset becomes -1 here, which the clamping below brings back to the mask's
  // first row.
  const int row = MaskRow(y) - 1;
  double painted = 0;
  for (const DetailMaskSet& set : Sets) {
    for (std::size_t i = 0; i < set.Masks.size(); ++i) {
      const DIBHandle& mask = set.Masks[i];
      if (!mask || !Holds<Grey8>(*mask)) continue;
      // Each mask has a size of its own: its position is clamped into it.
      const int m = ReadView<Grey8>(*mask).Clamped(column, row);
      // Multiplied before it is divided, so that a whole share (51 x 155 / 255 = 31) stays whole when truncated. The
      // product is exact in double for any Sharpness.
      if (m != 0) painted += static_cast<double>(set.Values[i]) * m / 255.0;
    }
  }
  // Shares from overlapping masks add up before this step. With an amount of 100, a painted sum of
  // 31 gives 31 x 3 + 100 = 193. A sum of -50 gives -50, which is raised to 1 because the run has
  // an amount of its own; with an amount of 0 the same sum gives 0.
  const std::int64_t local = std::int64_t{Truncate<int>(painted)} * 3 + amount;
  if (amount <= 0 && local <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(local, 1, 300));
}

namespace {

template <class Pixel>
void Tint(const DetailPlan& plan, const CDIB& mask, int column, int maskRowFromBottom, Pixel& pixel) {
  const int x = std::clamp(column, 0, mask.GetWidth() - 1);
  // The row arrives counted from the bottom and is turned over for GetPixel: in a mask 100 rows
  // high, row 10 becomes 89. A row of -1 becomes 100 and is clamped to 99.
  const int y = std::clamp(mask.GetHeight() - 1 - maskRowFromBottom, 0, mask.GetHeight() - 1);
  const int m = mask.GetPixel(x, y).B;
  // A full mask value of 255 gives opacity 150 and 128 gives 75, so the tint never hides the
  // picture and stays below the 256 that BlendNormal requires.
  if (m != 0) BlendNormal(pixel, plan.TintColour, Truncate<int>(m / 255.0 * 150));
}

}  // namespace

void DetailPlan::TintRow(std::span<Bgr24> row, int y) const {
  if (!HasTint()) return;
  const int maskRow = MaskRow(y) - 1;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // The span starts at the region's first column, so index i stands for position FirstColumn +
    // i. Passing a whole output row instead would shift the tint.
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
