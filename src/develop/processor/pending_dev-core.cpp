// Temporary: stand-ins for the four editing views until they are built. Each renders nothing, as a view that cannot
// run does.
#include "develop/processor/develop_processor.h"

namespace qor {

DIBHandle CDevelopProcessor::RenderColorToneMode(DIBHandle, const CDevelopParams&) { return {}; }
DIBHandle CDevelopProcessor::RenderDetailView(DIBHandle, const CDevelopParams&) { return {}; }
DIBHandle CDevelopProcessor::RenderGeometryMode(DIBHandle, const CDevelopParams&) { return {}; }
DIBHandle CDevelopProcessor::RenderRepairMode(DIBHandle, const CDevelopParams&) { return {}; }

}  // namespace qor
