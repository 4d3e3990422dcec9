/*
 * Flattens the selected records of one overlay list into parallel arrays, and picks the one mask
 * to show on screen. GatherValues runs GatherMasks first and then walks the same records with the
 * same test, which is what keeps a mask and its value at the same index. Macros stamp out one
 * named function per list and field, all with the signatures that the gatherer pointer types
 * expect. The two CDevelopParams methods at the end share SelectedMask, which goes by the shown
 * record of each list instead of gathering, and also hands out the overlay colour.
 */
#include "develop/settings/overlay_masks.h"

#include <algorithm>
#include <concepts>

namespace qor {
namespace {

using List = OverlayList CDevelopParams::*;

// The pointer to member lets one body serve all the lists. The list's own Active flag is not
// consulted: a list with Active 0 still yields the masks of its selected records.
bool GatherMasks(List list, const CDevelopParams* params, OverlayMaskSet* out) {
  if (params == nullptr || out == nullptr) return false;
  // Count is cleared before the early return, while Masks keeps what an earlier call left there. A
  // caller that reuses a set must therefore go by Count or the result, not by the size of Masks.
  out->Count = 0;
  const std::vector<OverlayRecord>& records = (params->*list).Records;
  const auto count = std::ranges::count_if(records, &OverlayRecord::IsSelected);
  if (count == 0) return false;
  out->Count = static_cast<int>(count);
  out->Masks.clear();
  for (const OverlayRecord& record : records) {
    if (record.IsSelected()) out->Masks.push_back(record.Mask);
  }
  return true;
}

template <class Value>
void GatherValues(List list, Value OverlayValues::*value, const CDevelopParams* params, OverlayMaskSet* out) {
  // With nothing selected, both value arrays stay as they were and only Count tells that there is
  // nothing to read.
  if (!GatherMasks(list, params, out)) return;
  std::vector<Value> values;
  // With records 0, 2 and 5 selected, values[1] belongs to record 2, as does Masks[1]. A selection
  // test that differed from the one in GatherMasks would shift the pairs.
  for (const OverlayRecord& record : (params->*list).Records) {
    if (record.IsSelected()) values.push_back(record.*value);
  }
  // Just one array is replaced. Exposures and then contrasts of the same unchanged list can be
  // gathered into one set, and both arrays stay in step with Masks.
  if constexpr (std::same_as<Value, double>) {
    out->Values = std::move(values);
  } else {
    out->IntValues = std::move(values);
  }
}

}  // namespace

#define QOR_MASK_GATHERER(Name, ListMember)                             \
  bool Name(void*, const CDevelopParams* params, OverlayMaskSet* out) { \
    return GatherMasks(&CDevelopParams::ListMember, params, out);       \
  }
// The declared type of Field picks the array: the double fields Exposure and FillLight go to
// Values, the int fields to IntValues. A field of a third type does not compile, as its vector
// fits neither.
#define QOR_VALUE_GATHERER(Name, ListMember, Field)                                \
  void Name(void*, const CDevelopParams* params, OverlayMaskSet* out) {            \
    GatherValues(&CDevelopParams::ListMember, &OverlayValues::Field, params, out); \
  }

// Each line defines one function declared in the header, so a new list or value needs an entry in
// both places.
QOR_MASK_GATHERER(GetTuningBrushMasks, TuningBrushes)
QOR_MASK_GATHERER(GetTuningGradientMasks, TuningGradients)
QOR_MASK_GATHERER(GetTuningRadialGradientMasks, TuningRadialGradients)
QOR_MASK_GATHERER(GetDetailBrushMasks, DetailBrushes)
QOR_MASK_GATHERER(GetDetailGradientMasks, DetailGradients)
QOR_MASK_GATHERER(GetDetailRadialGradientMasks, DetailRadialGradients)

QOR_VALUE_GATHERER(GetTuningBrushExposures, TuningBrushes, Exposure)
QOR_VALUE_GATHERER(GetTuningGradientExposures, TuningGradients, Exposure)
QOR_VALUE_GATHERER(GetTuningRadialGradientExposures, TuningRadialGradients, Exposure)
QOR_VALUE_GATHERER(GetTuningBrushFillLights, TuningBrushes, FillLight)
QOR_VALUE_GATHERER(GetTuningGradientFillLights, TuningGradients, FillLight)
QOR_VALUE_GATHERER(GetTuningRadialGradientFillLights, TuningRadialGradients, FillLight)
QOR_VALUE_GATHERER(GetTuningBrushSaturations, TuningBrushes, Saturation)
QOR_VALUE_GATHERER(GetTuningGradientSaturations, TuningGradients, Saturation)
QOR_VALUE_GATHERER(GetTuningRadialGradientSaturations, TuningRadialGradients, Saturation)
QOR_VALUE_GATHERER(GetTuningBrushContrasts, TuningBrushes, Contrast)
QOR_VALUE_GATHERER(GetTuningGradientContrasts, TuningGradients, Contrast)
QOR_VALUE_GATHERER(GetTuningRadialGradientContrasts, TuningRadialGradients, Contrast)
QOR_VALUE_GATHERER(GetTuningBrushClarities, TuningBrushes, Clarity)
QOR_VALUE_GATHERER(GetTuningGradientClarities, TuningGradients, Clarity)
QOR_VALUE_GATHERER(GetTuningRadialGradientClarities, TuningRadialGradients, Clarity)
QOR_VALUE_GATHERER(GetDetailBrushSharpnessForSharpen, DetailBrushes, Sharpness)
QOR_VALUE_GATHERER(GetDetailGradientSharpnessForSharpen, DetailGradients, Sharpness)
QOR_VALUE_GATHERER(GetDetailRadialGradientSharpnessForSharpen, DetailRadialGradients, Sharpness)
QOR_VALUE_GATHERER(GetDetailBrushSharpnessForBlur, DetailBrushes, Sharpness)
QOR_VALUE_GATHERER(GetDetailGradientSharpnessForBlur, DetailGradients, Sharpness)
QOR_VALUE_GATHERER(GetDetailRadialGradientSharpnessForBlur, DetailRadialGradients, Sharpness)
QOR_VALUE_GATHERER(GetDetailBrushExtraAmounts, DetailBrushes, ExtraAmount)
QOR_VALUE_GATHERER(GetDetailGradientExtraAmounts, DetailGradients, ExtraAmount)
QOR_VALUE_GATHERER(GetDetailRadialGradientExtraAmounts, DetailRadialGradients, ExtraAmount)

#undef QOR_MASK_GATHERER
#undef QOR_VALUE_GATHERER

namespace {

// Each hit overwrites the one before, so the order of `lists` is a precedence with the last on
// top: if a brush and a radial gradient are both shown and chosen, the radial mask is returned.
DIBHandle SelectedMask(std::initializer_list<std::pair<bool, const OverlayList*>> lists, const OverlayList& colourList,
                       BYTE* colour8, WORD* colour16) {
  DIBHandle mask;
  for (const auto& [chosen, list] : lists) {
    const int index = chosen ? list->GetActiveOverlayIndex() : -1;
    if (index >= 0) mask = list->Records[index].Mask;
  }
  // The colour is written only with a mask to show and both buffers given; otherwise neither
  // buffer changes. colour8 needs room for 3 bytes and colour16 for 4 words.
  if (colour8 != nullptr && colour16 != nullptr && mask) {
    const COLORREF colour = colourList.OverlayColor;
    // The two buffers differ in channel order: blue first in 8 bits, red first in 16. The default
    // colour 255, pure red, gives 0, 0, 255 and 65280, 0, 0, 0; the shift by 8 makes 65280 the
    // highest value.
    colour8[0] = BlueOf(colour);
    colour8[1] = GreenOf(colour);
    colour8[2] = RedOf(colour);
    colour16[0] = static_cast<WORD>(RedOf(colour) << 8);
    colour16[1] = static_cast<WORD>(GreenOf(colour) << 8);
    colour16[2] = static_cast<WORD>(BlueOf(colour) << 8);
    colour16[3] = 0;
  }
  return mask;
}

}  // namespace

DIBHandle CDevelopParams::GetSelectedTuningMask(bool brushes, bool gradients, bool radial, BYTE* colour8,
                                                WORD* colour16) const {
  // The colour comes from the brush list even when the mask is a gradient's, so the OverlayColor
  // of the gradient lists has no effect here.
  return SelectedMask({{brushes, &TuningBrushes}, {gradients, &TuningGradients}, {radial, &TuningRadialGradients}},
                      TuningBrushes, colour8, colour16);
}

DIBHandle CDevelopParams::GetSelectedDetailMask(bool brushes, bool gradients, bool radial, BYTE* colour8,
                                                WORD* colour16) const {
  // Same precedence as for tuning, radial over gradient over brush, and again the brush list
  // supplies the colour.
  return SelectedMask({{brushes, &DetailBrushes}, {gradients, &DetailGradients}, {radial, &DetailRadialGradients}},
                      DetailBrushes, colour8, colour16);
}

}  // namespace qor
