// What the display transform needs of the Windows colour system. Elsewhere there is none: nothing is built and every
// transform handle stays null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::detail {

/// A transform from `source` to `monitor` (intent relative colorimetric) or, when soft-proofing, from `source`
/// through `proof` (both with `intent`) to `monitor` (relative colorimetric). Null on any failure.
void* CreateWindowsColorTransform(const std::string& source, const std::string& monitor, const std::string& proof,
                                  bool softProofing, int intent);
void DeleteWindowsColorTransform(void* transform);
/// Translates each row in place as 24-bit triplets.
void TranslateWindowsColorRows(void* transform, std::uint8_t* rows, int rowCount, int width, std::ptrdiff_t stride);
/// The 128-byte headers of both profile files, compared; false when either does not open.
bool SameProfileFileHeader(const std::string& name1, const std::string& name2);

}  // namespace qor::detail
