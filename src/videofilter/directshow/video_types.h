// The video media types that the filter reads: where their bitmap header lies, and their plain video-info form.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <amvideo.h>
#include <dvdmedia.h>

#include "videofilter/directshow/base/media_type.h"

namespace qor {

/// The records at the start of a video type's format block, as GetBitmapInfoHeader finds them.
struct VideoFormatHeaders {
  BITMAPINFOHEADER* Bitmap = nullptr;
  /// For video-info blocks, and MPEG-1 blocks, which start with one.
  VIDEOINFOHEADER* VideoInfo = nullptr;
  /// For video-info-2 blocks, and MPEG-2 blocks, which start with one.
  VIDEOINFOHEADER2* VideoInfo2 = nullptr;
};

/// Where the bitmap header of a video type lies, and the record that holds it, by the format type and the least
/// length of its block in bytes: video-info (88) and MPEG-1 (104) inside a VIDEOINFOHEADER, video-info-2 (112) and
/// MPEG-2 (136) inside a VIDEOINFOHEADER2; the other record is null. False, with every pointer that is given set to
/// null, for a null type, a type without a format block, another format type or a shorter block. Any of the three
/// pointers may be null.
bool GetBitmapInfoHeader(const AM_MEDIA_TYPE* type, BITMAPINFOHEADER** bitmap, VIDEOINFOHEADER** videoInfo,
                         VIDEOINFOHEADER2** videoInfo2);
/// The same records as one value; all null on failure.
VideoFormatHeaders GetBitmapInfoHeader(const AM_MEDIA_TYPE& type);

/// GetBitmapInfoHeader's bitmap header alone; null when it fails.
const BITMAPINFOHEADER* FindBitmapHeader(const AM_MEDIA_TYPE& type);
BITMAPINFOHEADER* FindBitmapHeader(AM_MEDIA_TYPE& type);

/// Uncompressed 24-bit RGB frames (subtype RGB24, a header found, 24 bits, BI_RGB); with `videoInfoOnly` also a
/// plain video-info block. The major type is not read.
bool IsRGB24Type(const AM_MEDIA_TYPE& type, bool videoInfoOnly);

/// The type with a plain 88-byte video-info block that carries the rectangles, rates, frame time and header of the
/// original. E_FAIL when the header is not found, E_OUTOFMEMORY.
HRESULT ToVideoInfoType(const AM_MEDIA_TYPE& type, MediaType& result);

}  // namespace qor
