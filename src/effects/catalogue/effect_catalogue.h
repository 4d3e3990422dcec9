// Every effect of the engine, found by its class name or by the ID under which a band worker builds it.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "effects/framework/bands.h"
#include "effects/framework/image_filter.h"

namespace qor {

/// One effect class.
struct EffectEntry {
  /// The class's name, such as "CSwirl".
  std::string_view ClassName;
  /// The ID under which FilterThreadProc builds the class, 1 to 43; 0 when no worker builds it. It is the class's own
  /// GetFilterID but for the perspective correction (36, its own being 0) and the pyramid noise removal (37, its own
  /// being 9, which builds the hybrid median noise removal).
  int WorkerID = 0;
  /// A new object of the class, and a record of its class with every setting at its default.
  std::unique_ptr<CImageFilter> (*MakeEffect)() = nullptr;
  std::unique_ptr<CFilterParams> (*MakeParams)() = nullptr;
};

/// Every effect class of the engine below the Develop stages, in a fixed order.
std::span<const EffectEntry> GetEffectCatalogue();

/// The entry of a class name, or null when no effect has that name.
const EffectEntry* FindEffect(std::string_view className);

/// A new object of the class that a band worker builds for `filterID`; null for an ID outside 1 to 43 and for the
/// IDs in it that name no buildable class (3, 5, 8, 15, 16, 25, 27, 28, 38, 41, 42).
std::unique_ptr<CImageFilter> CreateFilterWorker(int filterID);

/// Runs one band as a worker does: builds the class of the record's filter ID and calls its Run directly on the
/// record's source and copy of the settings, with no conversion, device or further bands. The result is empty when
/// the record has no source or no settings, the ID builds no class, or the run fails, is cancelled or throws.
void FilterThreadProc(FilterThreadRecord& record) noexcept;

}  // namespace qor
