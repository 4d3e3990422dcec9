// Stand-ins until the light-curve set-up is merged.
#include "develop/processor/develop_processor.h"

namespace qor {}  // namespace qor

namespace qor {

void CDevelopProcessor::SetRenderSettings(const DevelopRenderSettings& settings) { m_RenderSettings = settings; }

}  // namespace qor
