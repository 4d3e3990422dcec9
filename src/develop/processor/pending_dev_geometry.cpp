// Temporary stand-ins for operations of other stages, until their branches are merged.
#include "develop/processor/develop_processor.h"

namespace qor {

DIBHandle CDevelopProcessor::RenderCloneHeal(const CDevelopParams&, CloneHealCacheHandle cache, SIZE,
                                             const CropGroup*) {
  return cache ? cache->GetCachedDIB() : DIBHandle{};
}

}  // namespace qor
