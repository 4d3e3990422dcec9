// The video media types that the filter reads: where their bitmap header lies, and their plain video-info form.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <amvideo.h>

#include "videofilter/directshow/base/media_type.h"

namespace qor {

/// Where the bitmap header of a video type lies: for video-info and MPEG-1 blocks inside a VIDEOINFOHEADER, for
/// video-info-2 and MPEG-2 blocks inside a VIDEOINFOHEADER2. Null when the format type is another or the block is
/// shorter than its record.
const BITMAPINFOHEADER* FindBitmapHeader(const AM_MEDIA_TYPE& type);
BITMAPINFOHEADER* FindBitmapHeader(AM_MEDIA_TYPE& type);

/// Uncompressed 24-bit RGB frames (subtype RGB24, a header found, 24 bits, BI_RGB); with `videoInfoOnly` also a
/// plain video-info block. The major type is not read.
bool IsRGB24Type(const AM_MEDIA_TYPE& type, bool videoInfoOnly);

/// The type with a plain 88-byte video-info block that carries the rectangles, rates, frame time and header of the
/// original. E_FAIL when the header is not found, E_OUTOFMEMORY.
HRESULT ToVideoInfoType(const AM_MEDIA_TYPE& type, MediaType& result);

}  // namespace qor
