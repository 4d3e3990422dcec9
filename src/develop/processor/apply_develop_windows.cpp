/*
 * Fetches a curve text from the host's string table; a failed load becomes nullopt.
 */
#include "develop/processor/apply_develop.h"
#include "develop/settings/resource_string.h"

namespace qor {

std::optional<std::string> LoadCurveTextResource(std::uint32_t id) {
  std::string text;
  if (!LoadResourceString(text, id)) return std::nullopt;
  return text;
}

}  // namespace qor
