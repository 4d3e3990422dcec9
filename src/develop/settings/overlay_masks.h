// Collecting the masks of the chosen brushes and gradients of one list, with one adjustment value of each.
#pragma once

#include <vector>

#include "develop/settings/develop_params.h"

namespace qor {

/// The masks of a list's selected records (mask and Active; Enabled does not matter), in list order, and one value
/// per mask: Values for the f64 adjustments, IntValues for the i32 ones. Count is the number of masks.
struct OverlayMaskSet {
  int Count = 0;
  std::vector<DIBHandle> Masks;
  std::vector<double> Values;
  std::vector<int> IntValues;
};

/// The shape of every gatherer; the context is not used. A mask gatherer tells whether a record was selected.
using OverlayMaskGatherer = bool (*)(void* context, const CDevelopParams* params, OverlayMaskSet* out);
using OverlayValueGatherer = void (*)(void* context, const CDevelopParams* params, OverlayMaskSet* out);

/// Fill Count and Masks; false, with Count 0 and nothing else changed, when no record is selected or an argument is
/// null.
bool GetTuningBrushMasks(void* context, const CDevelopParams* params, OverlayMaskSet* out);
bool GetTuningGradientMasks(void* context, const CDevelopParams* params, OverlayMaskSet* out);
bool GetTuningRadialGradientMasks(void* context, const CDevelopParams* params, OverlayMaskSet* out);
bool GetDetailBrushMasks(void* context, const CDevelopParams* params, OverlayMaskSet* out);
bool GetDetailGradientMasks(void* context, const CDevelopParams* params, OverlayMaskSet* out);
bool GetDetailRadialGradientMasks(void* context, const CDevelopParams* params, OverlayMaskSet* out);

/// As the mask gatherer of the list, and then the named value of each selected record, paired with its mask by
/// index. With nothing selected the values stay empty.
void GetTuningBrushExposures(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningGradientExposures(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningRadialGradientExposures(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningBrushFillLights(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningGradientFillLights(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningRadialGradientFillLights(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningBrushSaturations(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningGradientSaturations(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningRadialGradientSaturations(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningBrushContrasts(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningGradientContrasts(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningRadialGradientContrasts(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningBrushClarities(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningGradientClarities(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetTuningRadialGradientClarities(void* context, const CDevelopParams* params, OverlayMaskSet* out);
/// Sharpness as it is, for the sharpening stage and the variable blur alike: each reads the sign it needs.
void GetDetailBrushSharpnessForSharpen(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailGradientSharpnessForSharpen(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailRadialGradientSharpnessForSharpen(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailBrushSharpnessForBlur(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailGradientSharpnessForBlur(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailRadialGradientSharpnessForBlur(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailBrushExtraAmounts(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailGradientExtraAmounts(void* context, const CDevelopParams* params, OverlayMaskSet* out);
void GetDetailRadialGradientExtraAmounts(void* context, const CDevelopParams* params, OverlayMaskSet* out);

}  // namespace qor
