#include "develop/processor/develop_processor.h"

namespace qor {

namespace {

FilterIdentity DevelopIdentity() {
  FilterIdentity identity;
  identity.Formats = {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16};
  return identity;
}

constexpr std::size_t kLightHistogramSize = 256 * 256;

}  // namespace

CDevelopProcessor::CDevelopProcessor()
    : Effect(DevelopIdentity()),
      m_CloneHealCache(std::make_shared<CCloneHealCacheMgr>()),
      m_DarkeningHistogram(kLightHistogramSize),
      m_BrighteningHistogram(kLightHistogramSize),
      m_ColourProcessor(std::make_unique<CAdvancedColorProcessor>()),
      m_ColourCurveSet(std::make_unique<CColorCurveSet>()),
      m_Demosaic(std::make_unique<CDemosaik>()) {
  m_LightCurves.SetUseResponseCurves(true);
}

CDevelopProcessor::~CDevelopProcessor() = default;

void CDevelopProcessor::ReleaseSource() {
  m_Source.Release();
  m_LocalContrast.ReleaseSource();
}

// Replaced by the dispatch of the render modes.
DIBHandle CDevelopProcessor::Render(const DIBHandle&, const CDevelopParams&) { return {}; }

}  // namespace qor
