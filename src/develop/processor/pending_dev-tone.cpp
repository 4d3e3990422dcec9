// Stand-in until the processor's construction part is merged.
#include "develop/processor/develop_processor.h"

namespace qor {

void CDevelopProcessor::SetRenderSettings(const DevelopRenderSettings& settings) { m_RenderSettings = settings; }

}  // namespace qor
