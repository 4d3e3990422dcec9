// The display names of the effects and of the kernel presets: a host's own texts first, from the string tables of the
// resource modules that it registers, then the English names that the engine carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "effects/framework/resource_module.h"

namespace qor {

/// Appends `module` to the modules whose string tables are searched, in the order they were added. A module that is
/// already listed keeps its place. Called from any thread.
void AddResourceModule(ResourceModule module);
/// Takes `module` off the list; nothing happens when it is not listed.
void RemoveResourceModule(ResourceModule module);

/// String `id` of the first listed module that holds it, converted from UTF-16 to the thread's ANSI code page; empty
/// when no module holds it or it is empty. Elsewhere than on Windows modules carry no string tables: always empty.
std::string LoadHostString(std::uint32_t id);

/// The English name that the engine carries for an effect's name string ID; empty for an ID that names no effect.
std::string_view GetEnglishFilterName(std::uint32_t id);

/// LoadHostString, or, when no module holds the string, GetEnglishFilterName.
std::string FindNameString(std::uint32_t id);

}  // namespace qor
