/*
 * Turns a string ID into display text in two stages: the string tables of the registered modules,
 * then a built-in English array. The module list is shared by all threads behind one mutex, which
 * adding, removing and looking up each take briefly. LoadModuleString does the platform's part of
 * the reading, and an empty text from it sends the search on to the next module and finally to the
 * English names.
 */
#include "effects/framework/filter_names.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace qor {

// Defined per platform: string `id` of one module, empty when it has none.
std::string LoadModuleString(ResourceModule module, std::uint32_t id);

namespace {

std::mutex g_ModulesLock;
std::vector<ResourceModule> g_Modules;

// Sorted by ID. The display name string IDs of the effects run from 8134 to 8206; several classes share one.
constexpr std::pair<std::uint32_t, std::string_view> kEnglishNames[] = {
    {8134, "Image Effect"},
    {8135, "Add Noise"},
    {8136, "Antialias Around Circle"},
    {8138, "Bulge"},
    {8139, "Channel Mixer"},
    {8141, "Colorize"},
    {8142, "Convolve"},
    {8143, "Crayon Drawing"},
    {8144, "Crosshatch"},
    {8145, "Curves"},
    {8146, "Dauber"},
    {8148, "Demosaic"},
    {8149, "Distortion Correction"},
    {8150, "Emboss"},
    {8151, "Rotate"},
    {8152, "Gaussian Blur"},
    {8153, "Hue, Saturation and Lightness"},
    {8154, "Hybrid Median Noise Removal"},
    {8155, "Median"},
    {8156, "Oil Paint"},
    {8157, "Perspective Correction"},
    {8158, "Posterize"},
    {8159, "Noise Removal"},
    {8160, "Radial Blur"},
    {8161, "Radial Waves"},
    {8162, "Resample"},
    {8163, "RGB"},
    {8164, "Ripple"},
    {8165, "Saturation"},
    {8166, "Shear"},
    {8167, "Sobel"},
    {8168, "Solarize"},
    {8169, "Swirl"},
    {8170, "Threshold"},
    {8176, "Glowing Edges"},
    {8179, "Negative"},
    {8180, "Old Photo"},
    {8182, "Pencil"},
    {8184, "Pixelate"},
    {8186, "Scattered Tiles"},
    {8189, "Stained Glass"},
    {8193, "Weave"},
    {8196, "Edge Detect"},
    {8200, "Split Toning"},
    {8206, "Crop"},
};
// GetEnglishFilterName searches by halves and relies on this order; an entry added out of place
// stops the build.
static_assert(std::ranges::is_sorted(kEnglishNames, {}, &std::pair<std::uint32_t, std::string_view>::first));

}  // namespace

void AddResourceModule(ResourceModule module) {
  const std::lock_guard lock(g_ModulesLock);
  // The search and the append share one lock, so two threads adding the same module cannot both
  // list it.
  if (std::ranges::find(g_Modules, module) == g_Modules.end()) g_Modules.push_back(module);
}

void RemoveResourceModule(ResourceModule module) {
  const std::lock_guard lock(g_ModulesLock);
  std::erase(g_Modules, module);
}

std::string LoadHostString(std::uint32_t id) {
  std::vector<ResourceModule> modules;
  {
    // A copy, so that no lock is held while a module's tables are read.
    const std::lock_guard lock(g_ModulesLock);
    modules = g_Modules;
  }
  // Works on the copy, so a module added or removed meanwhile changes only later lookups.
  for (const ResourceModule module : modules) {
    std::string text = LoadModuleString(module, id);
    if (!text.empty()) return text;
  }
  return {};
}

std::string_view GetEnglishFilterName(std::uint32_t id) {
  const auto* found =
      std::ranges::lower_bound(kEnglishNames, id, {}, &std::pair<std::uint32_t, std::string_view>::first);
  // The search gives the first ID not below `id`: 8137 lands on 8138 and fails the equality test,
  // while 8207 lands on the end, which must be ruled out before it is read.
  return found != std::end(kEnglishNames) && found->first == id ? found->second : std::string_view();
}

std::string FindNameString(std::uint32_t id) {
  std::string text = LoadHostString(id);
  return text.empty() ? std::string(GetEnglishFilterName(id)) : text;
}

}  // namespace qor
