/*
 * Finds no module string, so FindNameString always falls back to English.
 */
#include "effects/framework/filter_names.h"

namespace qor {

std::string LoadModuleString(ResourceModule, std::uint32_t) { return {}; }

}  // namespace qor
