// The processor's caches and remembered state, for the tests to see and seed.
#pragma once

#include "develop/processor/develop_processor.h"

namespace qor {

// Reaches into the processor's private members for the tests. Most accessors return references to
// the members themselves, so an assignment through them changes the processor at once; the source
// size is a copy, to be read only.
struct DevelopProcessorProbe {
  static constexpr int kCacheCount = 6;
  static DIBHandle& Cache(CDevelopProcessor& p, int which) {
    // The order here gives each index its meaning, and nothing checks that the index is below
    // kCacheCount.
    DIBHandle* caches[kCacheCount] = {&p.m_GeometryCache, &p.m_GeometryLDCache, &p.m_DetailCacheViewRes,
                                      &p.m_DetailPreview, &p.m_RepairCache,     &p.m_EdgeMaskCache};
    return *caches[which];
  }
  static CDevelopParams& LastSettings(CDevelopProcessor& p) { return p.m_LastSettings; }
  static SIZE LastSourceSize(const CDevelopProcessor& p) { return p.m_LastSourceSize; }
  static CLocalContrastEnhancement& LocalContrast(CDevelopProcessor& p) { return p.m_LocalContrast; }
  static CloneHealCacheHandle& CloneHeal(CDevelopProcessor& p) { return p.m_CloneHealCache; }
  static bool& LightHistogramsValid(CDevelopProcessor& p) { return p.m_LightHistogramsValid; }
};

}  // namespace qor
