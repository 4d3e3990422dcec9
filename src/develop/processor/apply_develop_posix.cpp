#include "develop/processor/apply_develop.h"

namespace qor {

// Only Windows modules carry string tables.
std::optional<std::string> LoadCurveTextResource(std::uint32_t) { return std::nullopt; }

}  // namespace qor
