// A 64-bit fingerprint of what a picture shows, for caches that must never answer for a picture that was changed in
// place or replaced by another at the same address.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace qor {

/// Mixes 64 bits into a running hash so that every bit of the input reaches every bit of the result.
std::uint64_t MixHash(std::uint64_t hash, std::uint64_t value);

/// The picture's size, format, colour table and the used bytes of every row (padding is not read). Two pictures
/// that agree in it show the same pixels, whatever objects hold them. The image's flags word is not part of it.
std::uint64_t PictureFingerprint(const CDIB& image);

}  // namespace qor
