// Temporary: stand-ins until the stages are merged. Each fails, as a stage that cannot run does.
#include "develop/processor/develop_processor.h"

namespace qor {

DIBHandle CDevelopProcessor::RenderDetail(DIBHandle, const RECT*, const CDevelopParams&, bool, bool, bool) {
  return {};
}
DIBHandle CDevelopProcessor::RunRedEyeStep(DIBHandle, const RECT&, SIZE, SIZE, const CDevelopParams&, bool,
                                           const Progress&) {
  return {};
}
DIBHandle CDevelopProcessor::RunRgbColourCall(const DIBHandle&, RECT&, const CDevelopParams&, const RgbColourCall&) {
  return {};
}
DIBHandle CDevelopProcessor::RunRawColourPass(DIBHandle, RECT&, const CDevelopParams&, const ColourPassCall&,
                                              const ViewSizeRecord&) {
  return {};
}
DIBHandle CDevelopProcessor::RenderColorToneMode(DIBHandle, const CDevelopParams&) { return {}; }
DIBHandle CDevelopProcessor::RenderDetailView(DIBHandle, const CDevelopParams&) { return {}; }
DIBHandle CDevelopProcessor::RenderGeometryMode(DIBHandle, const CDevelopParams&) { return {}; }
DIBHandle CDevelopProcessor::RenderRepairMode(DIBHandle, const CDevelopParams&) { return {}; }

}  // namespace qor
