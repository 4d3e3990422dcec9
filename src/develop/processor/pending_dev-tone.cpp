// Stand-ins until the light-curve set-up is merged.
#include "develop/processor/develop_processor.h"

namespace qor {

bool CDevelopProcessor::SetupLightCurves(DIBHandle, const CDevelopParams&) { return false; }
bool CDevelopProcessor::ComputeLightHistogramsRaw(DIBHandle, const CDevelopParams&, bool) { return false; }

}  // namespace qor
