// The editing views of the Develop processor. While the user works on one aspect of a picture the host renders it in
// one of four views instead of the full render, each of which re-runs only the stages that the aspect needs:
//
//  - colour and tone: the view image (or the view rectangle of it) through the lighting, colour and tone, 8-bit,
//    red-eye and detail steps; nothing is kept;
//  - detail: the picture at view resolution through geometry, colour and tone and red-eye, kept, and then the detail
//    step alone;
//  - geometry editing: the picture through lens, vignette, colour fringe, clone/heal, lighting, colour, 8-bit and
//    detail steps, kept, and then the geometry, the post-crop vignette and red-eye alone;
//  - repair: the view image developed once and kept, with only the pending stroke's patches rendered anew.
//
// The member functions are declared in develop_processor.h; each returns an empty image on failure or cancel, and
// then keeps nothing it was building. A view never hands out, nor writes into, an image that a cache or the caller
// holds.
#pragma once

#include <cstdint>

#include "develop/settings/develop_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// A fingerprint of what a picture shows: its size, format, colour table, the used bytes of every row and its flags
/// word. 0 for an empty handle.
std::uint64_t ViewPictureFingerprint(const DIBHandle& image);

/// The crop rectangle of a picture of `size` pixels as the post-crop vignette is centred on it: left = trunc(w x Left
/// + 0.5), top likewise, right = left + trunc((Right - Left) w + 0.5) held to at most w, bottom likewise, then left
/// and top raised to 0. Saturates for edges that are not finite or too large.
RECT PostCropVignetteRect(SIZE size, const CropGroup& crop);

/// The size that clone and heal strokes refer to in a view: the first source's size times the detail scale, each side
/// rounded half away from zero.
SIZE DetailCanvasSize(SIZE first, double detailScale);

}  // namespace qor
