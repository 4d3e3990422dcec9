// TEMPORARY: stand-ins for operations of other stages, until their branches are merged.
#include "develop/processor/develop_processor.h"
#include "develop/processor/local_adjustments.h"

namespace qor {

DIBHandle CDevelopProcessor::RenderLocalAdjustmentsRaw(const DIBHandle&, RECT&, const CDevelopParams&,
                                                       const LocalAdjustmentsCall&) {
  return {};
}

}  // namespace qor
