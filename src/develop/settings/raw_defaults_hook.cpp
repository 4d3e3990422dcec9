#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_params.h"

namespace qor {

void ApplyStoredRawDefaults(CDevelopParams& params) {
  DevelopGroupMask groups;
  groups.SetAll();
  groups.Fill(1);
  // The store of per-camera defaults is not part of this build yet, so none are stored.
  static_cast<void>(params);
}

}  // namespace qor
